#include <HXZendeskAddUserTicketConnection.h>
#include <HXZendeskConnection.h>
#include <HXZendeskTicketIdentifier.h>

#include <foundation/ServerText.h>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The help desk's exchanges: the first line is the Location header of a new ticket, the rest an
// answer. The ticket number read from a Location is plain digits or nothing; an answer is read as
// the desk reads it, and what it holds, written back as a request body, is well-formed XML.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view input(reinterpret_cast<char const*>(data), size);
    auto newline = input.find('\n');
    std::string location(input.substr(0, newline));
    std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    if (auto ticket = HXZendeskAddUserTicketConnection::ticketIdentifierFromLocation(location)) {
        if (!isPlainTicketIdentifier(*ticket))
            __builtin_trap();
    }
    auto answer = Foundation::ServerText::parseJson(body);
    if (!answer)
        return 0;
    if (auto xml = HXZendeskConnection::XMLRepresentationOfObject(*answer)) {
        pugi::xml_document document;
        auto wrapped = "<r>" + *xml + "</r>";
        if (!document.load_buffer(wrapped.data(), wrapped.size(), pugi::parse_default, pugi::encoding_utf8))
            __builtin_trap();
    }
    return 0;
}
