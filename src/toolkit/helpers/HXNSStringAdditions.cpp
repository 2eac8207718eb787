/*
 * Builds paths inside the application's folders, tests and escapes text, and passes digests, UUIDs
 * and formatting on to the foundation helpers. The path-adding methods take their folder from the
 * getters below or from Paths and join the name to it. The escapers and the e-mail test work on
 * single bytes: the former build a new string, the latter gives up at the first part that does not
 * fit. No state is kept between calls.
 */
#include <helpers/HXNSStringAdditions.h>

#include <foundation/Digest.h>
#include <foundation/Formatter.h>
#include <foundation/Paths.h>

using namespace Foundation;

namespace {

// The slash is put in without looking at either side, so a name that begins with one gives two in
// a row.
std::string joined(std::string const& folder, std::string_view name)
{
    return Formatter::format("%@/%@", folder, name);
}

// Plain ASCII ranges keep the test free of the C locale, and no byte of a longer UTF-8 character
// counts as a letter.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}

std::string HXNSStringAdditions::addDocumentsPath(std::string_view name) { return joined(documentsPath(), name); }
std::string HXNSStringAdditions::addLibraryPath(std::string_view name) { return joined(libraryPath(), name); }
std::string HXNSStringAdditions::addTmpPath(std::string_view name) { return joined(tmpPath(), name); }
std::string HXNSStringAdditions::addCachesPath(std::string_view name) { return joined(cachesPath().value_or(""), name); }
std::string HXNSStringAdditions::addcontentBundlePath(std::string_view name) { return joined(contentBundlePath(), name); }
std::string HXNSStringAdditions::addBundlePath(std::string_view name) { return joined(Paths::bundle(), name); }

std::string HXNSStringAdditions::md5(std::string_view text)
{
    auto zero = text.find('\0');
    if (zero != std::string_view::npos)
        text = text.substr(0, zero);
    return Digest::md5Hex(text);
}

std::string HXNSStringAdditions::path2x(std::string_view path)
{
    auto extension = Paths::extension(path);
    auto base = Paths::deletingExtension(path);
    // The dot comes from the format, not from the extension, so it is written even when the
    // extension is empty.
    return base + Formatter::format("@2x.%@", extension);
}

// The whole text must match [A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}. Written out by hand so
// a long text costs linear time; the final part has no ".", so it follows the last ".".
bool HXNSStringAdditions::isContainsEmail(std::string_view text)
{
    // The first @ splits the text. A second one falls into the domain, where the loop over it
    // refuses it.
    auto at = text.find('@');
    if (at == std::string_view::npos || at == 0)
        return false;
    for (char c : text.substr(0, at)) {
        if (!(isLetter(c) || isDigit(c) || std::string_view("._%+-").find(c) != std::string_view::npos))
            return false;
    }
    auto domain = text.substr(at + 1);
    for (char c : domain) {
        if (!(isLetter(c) || isDigit(c) || c == '.' || c == '-'))
            return false;
    }
    auto dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    auto top = domain.substr(dot + 1);
    // A domain that ends in a dot leaves this part empty, and the lower limit refuses it.
    if (top.size() < 2 || top.size() > 4)
        return false;
    for (char c : top) {
        if (!isLetter(c))
            return false;
    }
    return true;
}

std::string HXNSStringAdditions::documentsPath() { return Paths::documents(); }
std::string HXNSStringAdditions::libraryPath() { return Paths::library(); }
std::string HXNSStringAdditions::tmpPath() { return Paths::tmp(); }
std::optional<std::string> HXNSStringAdditions::cachesPath() { return Paths::caches(); }
std::string HXNSStringAdditions::contentBundlePath() { return Formatter::format("%@/Content.bundle", cachesPath().value_or("")); }
// The rule is one of UTF-16 code units, all of whose changes fall below U+0080. In UTF-8 those
// characters are single bytes and every byte of a longer character is 0x80 or above, so going
// through the bytes gives what going through the code units does, without converting.
std::string HXNSStringAdditions::htmlEscapedString(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // The output is not read again, so the & of an entity added here stays single. An entity
        // already in the text does get its & escaped once more, so escape a text only once.
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '\0': out += "&#xFFFD;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string HXNSStringAdditions::jsEscapedString(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative. Without the cast they would pass
        // the "below 0x1F" test and break up longer UTF-8 characters.
        auto unit = static_cast<unsigned char>(c);
        switch (unit) {
        case 0x0A: out += "\\n"; break;
        case 0x0D: out += "\\r"; break;
        case 0x22: out += "\\\""; break;
        case 0x27: out += "\\'"; break;
        case 0x5C: out += "\\\\"; break;
        default:
            if (unit < 0x1F || unit == 0x7F)
                out += Formatter::format("\\u%04X", int(unit));
            else
                out += c;
        }
    }
    return out;
}

std::string HXNSStringAdditions::generateUUID() { return Digest::uuidString(); }

std::string HXNSStringAdditions::stringWithFormat(std::string_view format, Array const& arguments)
{
    return Formatter::format(format, arguments);
}
