#include "ServerText.h"

#include "Json.h"

namespace Foundation {

namespace {

// U+202A-U+202E are E2 80 AA-AE in UTF-8, U+2066-U+2069 are E2 81 A6-A9.
size_t controlLength(std::string_view text, size_t i)
{
    if (text[i] == '\0')
        return 1;
    if (static_cast<unsigned char>(text[i]) != 0xe2 || i + 2 >= text.size())
        return 0;
    auto second = static_cast<unsigned char>(text[i + 1]), third = static_cast<unsigned char>(text[i + 2]);
    if ((second == 0x80 && third >= 0xaa && third <= 0xae) || (second == 0x81 && third >= 0xa6 && third <= 0xa9))
        return 3;
    return 0;
}

}

std::string ServerText::clean(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (size_t skip = controlLength(text, i)) {
            i += skip;
            continue;
        }
        out += text[i++];
    }
    return out;
}

void ServerText::cleanInPlace(Value& value)
{
    if (value.isString()) {
        auto const& text = value.asString();
        bool alreadyClean = true;
        for (size_t i = 0; i < text.size() && alreadyClean; ++i)
            alreadyClean = controlLength(text, i) == 0;
        if (!alreadyClean)
            value = Value(clean(text));
    } else if (value.isArray()) {
        for (auto& element : value.array())
            cleanInPlace(element);
    } else if (value.isDictionary()) {
        for (auto& entry : value.dictionary())
            cleanInPlace(entry.second);
    }
}

std::optional<Value> ServerText::parseJson(std::string_view text)
{
    auto parsed = Json::parse(text);
    if (parsed)
        cleanInPlace(*parsed);
    return parsed;
}

}
