#pragma once

#include <foundation/Value.h>

#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// Text that a server or a downloaded file sends, made safe to show and store. Bidirectional
// embedding, override and isolate controls (U+202A-U+202E, U+2066-U+2069) turn what follows them
// around, so a title can be dressed up as another; a zero character cuts the text short wherever it
// is handed on as C text. Both are dropped; every other character stays as it came.
class ServerText {
public:
    static std::string clean(std::string_view text);
    // Every text inside the value (dictionary values and array elements, at any depth); keys, which
    // are only ever looked up, stay as they are.
    static void cleanInPlace(Value& value);
    // A JSON answer of a server (Json::parse), its texts cleaned.
    static std::optional<Value> parseJson(std::string_view text);
};

}
