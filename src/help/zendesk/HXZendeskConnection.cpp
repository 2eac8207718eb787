/*
 * Runs one help-desk request from start to its single end and collects the answer for the delegate
 * and the subclasses. start checks the address and the credential, writes the body and connects
 * the network reports to didReceiveResponse, didReceiveData and didFinish. Headers are handed to
 * processResponse at once, while the body gathers in m_data and is decoded at the finish. While it
 * runs, the request owns itself through m_self; failure, finish and an oversized answer all pass
 * through cancel, which gives that ownership up.
 */
#include "HXZendeskConnection.h"

#include <foundation/Json.h>
#include <foundation/ServerText.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return result;
}

// The result is a view into the argument and must not outlive it. Line breaks are not trimmed, and
// a text of spaces and tabs alone gives an empty view.
std::string_view trimmedOfSpacesAndTabs(std::string_view text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Credentials go only over https, or to this machine (a local test or relay).
bool mayCarryCredential(std::string const& url)
{
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    auto scheme = lowered(std::string_view(url).substr(0, schemeEnd));
    std::string_view rest = std::string_view(url).substr(schemeEnd + 3);
    // With none of these characters present find_first_of gives npos, which the minimum turns into
    // the whole rest.
    auto authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    // A user name in the address would be sent beside the account's own.
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return false;
    if (scheme == "https")
        return true;
    if (scheme != "http")
        return false;
    // The port is taken off before the comparison: "localhost:8080" becomes "localhost", and a
    // bracketed address keeps its brackets so that the colons inside it are not taken for a port.
    // A bracket that is never closed gives an empty host, which matches no name.
    std::string_view host = authority;
    if (host.starts_with('[')) {
        host = host.substr(0, host.find(']') + 1);
    } else if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    auto name = lowered(host);
    return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

// Unlike the check above, this drops the brackets: "[::1]:80" gives "::1". No user name needs
// removing here, because start calls it only after mayCarryCredential has refused addresses with
// an at sign.
std::string hostOf(std::string const& url)
{
    auto schemeEnd = url.find("://");
    std::string_view rest = std::string_view(url).substr(schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
    std::string_view host = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    if (host.starts_with('['))
        return std::string(host.substr(1, host.find(']') - 1));
    if (auto colon = host.rfind(':'); colon != std::string_view::npos)
        host = host.substr(0, colon);
    return std::string(host);
}

// The text with only what XML 1.0 allows in character data: tab, line feed, carriage return and
// every code point from U+0020 on, apart from the surrogates, U+FFFE and U+FFFF. Malformed UTF-8 goes too.
std::string xmlCharacters(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length of the sequence; 0 marks a byte that cannot begin one.
        size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xe ? 3 : (byte >> 3) == 0x1e ? 4 : 0;
        // Only one byte is skipped on malformed input, so a valid character right after a broken
        // sequence is kept.
        if (length == 0 || i + length > text.size()) {
            ++i;
            continue;
        }
        char32_t code = length == 1 ? byte : length == 2 ? (byte & 0x1f) : length == 3 ? (byte & 0x0f) : (byte & 0x07);
        bool wellFormed = true;
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) {
                wellFormed = false;
                break;
            }
            code = (code << 6) | (next & 0x3f);
        }
        // Indexed by length, this gives the smallest code point that needs so many bytes, and so
        // catches overlong forms: C0 AF decodes to 0x2F, which is below 0x80, and both bytes are
        // dropped.
        static constexpr char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (!wellFormed || code < smallest[length] || code > 0x10ffff) {
            ++i;
            continue;
        }
        bool allowed = code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code <= 0xd7ff)
            || (code >= 0xe000 && code <= 0xfffd) || code >= 0x10000;
        if (allowed)
            result.append(text.substr(i, length));
        i += length;
    }
    return result;
}

// Stricter than XML itself, which also allows colons and many other letters. pugixml writes names
// as given, so an unchecked key could break the markup.
bool isXMLName(std::string const& name)
{
    if (name.empty())
        return false;
    auto first = static_cast<unsigned char>(name[0]);
    if (!(std::isalpha(first) || first == '_'))
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; });
}

// Appends what the value renders to; false when it renders to nothing.
bool appendXML(pugi::xml_node parent, Foundation::Value const& value)
{
    if (value.isString()) {
        parent.append_child(pugi::node_pcdata).set_value(xmlCharacters(value.asString()).c_str());
        return true;
    }
    if (!value.isDictionary())
        return false;
    for (auto const& [key, entry] : value.asDictionary()) {
        if (!isXMLName(key) || !(entry.isString() || entry.isDictionary()))
            continue;
        // The result can be ignored: only texts and dictionaries get this far, and for both the
        // call returns true.
        appendXML(parent.append_child(key.c_str()), entry);
    }
    return true;
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    // pugixml may deliver its output in several pieces, so each one is appended.
    void write(void const* data, size_t size) override { text.append(static_cast<char const*>(data), size); }
};

}

HXZendeskConnection::~HXZendeskConnection()
{
    if (m_timeout)
        m_timeout->invalidate();
}

std::optional<std::string> HXZendeskConnection::XMLRepresentationOfObject(Foundation::Value const& object)
{
    // Text may not stand at a document's top, so the value is written inside a wrapper that is
    // taken off again.
    pugi::xml_document document;
    auto wrapper = document.append_child("r");
    if (!appendXML(wrapper, object))
        return std::nullopt;
    StringWriter writer;
    // Raw output adds no indentation or line breaks to the content. Without empty element tags an
    // empty wrapper is still written as an opening and a closing tag, the form the stripping below
    // expects.
    wrapper.print(writer, "", pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags, pugi::encoding_utf8);
    constexpr std::string_view open = "<r>", close = "</r>";
    auto const& text = writer.text;
    if (text.size() < open.size() + close.size() || !text.starts_with(open) || !text.ends_with(close))
        return std::string();
    return text.substr(open.size(), text.size() - open.size() - close.size());
}

// Returns false, with nothing started, when the address is empty or may not carry a credential,
// when the account user is missing, or when a connection already exists. The object must be owned
// by a shared_ptr, since shared_from_this is used below.
bool HXZendeskConnection::start(Net::Request request, std::optional<Net::Credential> const& credential,
    std::optional<Foundation::Dictionary> const& params)
{
    if (request.url.empty() || !credential || credential->user.empty() || m_connection)
        return false;
    if (!mayCarryCredential(request.url))
        return false;
    m_credential = *credential;
    m_credential.host = hostOf(request.url);
    request.credential = m_credential;
    request.timeout = TimeoutInterval;
    if (params) {
        // Parameters become a body only for these two exact types; with another type, or one
        // followed by a charset, the request keeps the body it came with.
        auto type = lowered(request.header("Content-Type").value_or(""));
        if (type == "application/xml")
            request.body = XMLRepresentationOfObject(Foundation::Value(*params)).value_or("");
        else if (type == "application/json")
            request.body = Foundation::Json::write(Foundation::Value(*params));
    }
    request.setAnswerDeadline(AnswerDeadline);

    m_connection = std::make_unique<Net::Connection>(std::move(request));
    std::weak_ptr<HXZendeskConnection> weak = weak_from_this();
    // Each report holds the request until it returns, whatever its owner does meanwhile.
    m_connection->onResponse = [weak](Net::Response const& response) {
        if (auto self = weak.lock())
            self->didReceiveResponse(response);
    };
    m_connection->onData = [weak](char const* bytes, size_t length) {
        if (auto self = weak.lock())
            self->didReceiveData(bytes, length);
    };
    m_connection->onFinish = [weak](std::optional<Net::Error> const& error) {
        if (auto self = weak.lock())
            self->didFinish(error);
    };
    // Keeps the request alive without an outside owner until cancel. It is set before the
    // connection starts, so that a cancel during the start also clears it.
    m_self = shared_from_this();
    m_connection->start();
    restartTimeout();
    return true;
}

// Does not tell the delegate. A second call finds the members already empty and changes nothing,
// so a delegate may cancel from within a report even though the caller cancels afterwards.
void HXZendeskConnection::cancel()
{
    // The last owner may be the request itself; it stays until this call returns.
    auto keep = std::move(m_self);
    if (m_timeout) {
        m_timeout->invalidate();
        m_timeout.reset();
    }
    if (m_connection) {
        m_connection->cancel();
        m_connection.reset();
    }
    m_data.clear();
    m_data.shrink_to_fit();
}

// Limits silence, not the whole transfer: the start, the headers and every piece of data begin the
// period anew. The timer holds only a weak reference and so does not prolong the request's life.
void HXZendeskConnection::restartTimeout()
{
    if (m_timeout)
        m_timeout->invalidate();
    std::weak_ptr<HXZendeskConnection> weak = weak_from_this();
    m_timeout = Foundation::RunLoop::main().scheduleTimer(TimeoutInterval, false, [weak](Foundation::Timer&) {
        if (auto self = weak.lock()) {
            if (self->isRunning())
                self->fail(Net::Error { Net::Error::TimedOut, 0, "the help desk did not answer in time" });
        }
    });
}

// The delegate is told first, while the request is still in place, and only then is everything
// released. The error is taken by value, so it does not depend on the connection that cancel
// destroys.
void HXZendeskConnection::fail(Net::Error error)
{
    processLoadingDidFail(error);
    cancel();
}

void HXZendeskConnection::processLoadingDidFail(std::optional<Net::Error> const& error)
{
    if (m_delegate)
        m_delegate->zendeskConnection(*this, error);
}

void HXZendeskConnection::didReceiveResponse(Net::Response const& response)
{
    restartTimeout();
    // Stored before anything else looks at it, because decodedAnswer needs the status and the
    // content type once the body is complete.
    m_response = response;
    // The credential has been offered and turned down: one failure, and the answer is not reported.
    if (response.statusCode == 401) {
        fail(Net::Error { Net::Error::Unknown, 0, "the help desk refused the account" });
        return;
    }
    processResponse(response);
}

void HXZendeskConnection::didReceiveData(char const* bytes, size_t length)
{
    restartTimeout();
    // An answer of exactly the maximum length is still accepted. A longer one ends the request as
    // finished without an object, not as an error, and the rest of the transfer is cancelled.
    if (m_data.size() + length > MaximumAnswerLength) {
        processDidFinishLoadingWithObject(std::nullopt);
        cancel();
        return;
    }
    m_data.append(bytes, length);
}

void HXZendeskConnection::didFinish(std::optional<Net::Error> const& error)
{
    if (error) {
        fail(*error);
        return;
    }
    // Decoding has to precede cancel, which empties m_data.
    processDidFinishLoadingWithObject(decodedAnswer());
    cancel();
}

// Gives nothing unless the status is exactly 200, so a 201 with a JSON body is not decoded either.
std::optional<Foundation::Value> HXZendeskConnection::decodedAnswer() const
{
    if (m_data.empty() || m_response.statusCode != 200)
        return std::nullopt;
    auto type = m_response.header("Content-Type");
    if (!type)
        return std::nullopt;
    // Parameters and letter case do not matter: "Application/JSON; charset=utf-8" is reduced to
    // "application/json".
    auto mediaType = lowered(trimmedOfSpacesAndTabs(std::string_view(*type).substr(0, type->find(';'))));
    if (mediaType != "application/json")
        return std::nullopt;
    auto text = trimmedOfSpacesAndTabs(m_data);
    if (text.empty())
        return std::nullopt;
    return Foundation::ServerText::parseJson(text);
}
