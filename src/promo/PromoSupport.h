#pragma once

#include <net/Response.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What the promotion clients share: link resolving, checked loads with byte caps, escaping, safe
// folder names and the worker threads their checks run on.
namespace PromoSupport {

inline constexpr uint64_t kMaxAnswerBytes = 1u << 20;
// Seconds an answer of the maker's services has to arrive whole, however steadily it trickles.
inline constexpr double kAnswerDeadline = 60;
inline constexpr uint64_t kMaxPictureBytes = 4u << 20;

// `link` joined to `base` as a browser joins a link to its page. An absolute link is kept as it is
// whatever the base; nothing when the link cannot be parsed, or is relative and the base is empty
// or does not parse.
std::optional<std::string> resolveLink(std::string_view base, std::string_view link);
bool isWebURL(std::string_view url);
// The joined link when it is http or https, else nothing.
std::optional<std::string> webLink(std::string_view base, std::string_view link);
// A link a promotion service answers with, relative to its own address: an absolute link as it
// stands; a relative one is the service address followed directly by it, so that a service with a
// path keeps it ("/go/7" under "http://host/promo" is "http://host/promo/go/7"), with a "/" put
// between where the link begins with none, so that it never runs on into the host's name. Nothing
// when the result is no http or https address, or the link is relative and the address is empty.
std::optional<std::string> serviceLink(std::string_view serviceAddress, std::string_view link);
// Opens the address outside the application only when it is http or https; any other address but
// an empty one is told to the user as a link that cannot be opened.
bool openWebURL(std::string const& url);
// A service's link for a button: the address serviceLink made of it, or, where it made none, the
// link as the service gave it, told as a link that cannot be opened (nothing when it gave none).
bool openServiceLink(std::optional<std::string> const& url, std::string const& given);

std::string htmlEscape(std::string_view text);
// A plain name of letters, digits, '-', '_' and '.', not only dots: safe as one folder name.
bool isSafeName(std::string_view name);
// "http://host/" without the trailing slashes.
std::string trimmedBase(std::string base);

struct Load {
    std::optional<std::string> body;
    std::optional<Net::Error> error;
    long status { 0 };
};
// A blocking GET (or POST with a form body) that succeeds only with a 2xx status and a body
// within the cap, whole within kAnswerDeadline; only http and https.
Load load(std::string const& url, uint64_t maxBytes = kMaxAnswerBytes, std::string const& method = "GET",
    std::string const& formBody = {});

// The per-install identifier (40 hexadecimal digits), and 12 hexadecimal digits derived from it
// where a protocol wants a hardware-address-sized device identifier.
std::string installIdentifier();
std::string installIdentifierDigits();

// Runs the job on a new worker thread; activeWorkers() says how many are still running.
void startWorker(std::function<void()> job);
int activeWorkers();

}
