#pragma once

#include <foundation/Value.h>
#include <net/Connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace UI {
class AlertView;
}

// Small pieces the social-network and microblog clients share: one HTTP exchange that keeps itself
// alive until it ends, files readable only by their owner, and the parameters of a returned URL.
namespace Social {

// The biggest answer a social service may send us; more counts as a broken answer.
inline constexpr size_t MaximumAnswerBytes = 1024 * 1024;
// Seconds an answer has to arrive whole (plus the time its request's body takes to go out).
inline constexpr double AnswerDeadline = 60;

struct Answer {
    std::optional<Net::Response> response;
    std::string body;
    std::optional<Net::Error> error;

    bool isSuccess() const { return !error && response && response->isSuccess(); }
    long statusCode() const { return response ? response->statusCode : 0; }
};

// Sends the request on the main run loop and hands the whole answer (capped, and within
// AnswerDeadline) to `completion` on the main thread. Nothing has to hold the exchange: it lives
// until its completion has run.
void send(Net::Request request, std::function<void(Answer const&)> completion);

// "base/path" with exactly one "/" between; empty when the base is empty (the service is off).
std::string joinURL(std::string_view base, std::string_view path);
// The address without its query and fragment, for log lines.
std::string withoutQuery(std::string_view url);
// The parameters of a URL's query and fragment, percent-decoded, in order ("+" reads as a blank).
std::vector<std::pair<std::string, std::string>> urlParameters(std::string_view url);
std::optional<std::string> parameter(std::vector<std::pair<std::string, std::string>> const& parameters, std::string_view name);

// A property list written so that only its owner can read it (mode 0600, to a temporary name in
// the same folder, then renamed); never through a link.
bool writePrivatePlist(std::string const& path, Foundation::Value const& value);
std::optional<Foundation::Dictionary> readPrivatePlist(std::string const& path);

// An alert with a title, a message and one button, shown at once.
std::shared_ptr<UI::AlertView> showAlert(std::string const& title, std::string const& message, std::string const& button);

// A multipart/form-data body: text fields and files, in order.
struct MultipartPart {
    std::string name;
    std::string value;
    std::string fileName;
    std::string contentType;
};
std::string multipartBody(std::vector<MultipartPart> const& parts, std::string const& boundary);

}
