#pragma once

#include <foundation/Value.h>

#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// The one JSON reader and writer for every text exchanged with outside services.
class Json {
public:
    // A dictionary (keys in the text's order) or an array; std::nullopt when the text is malformed,
    // nested deeper than 512 levels, or its top level is anything else. Whole numbers that fit
    // 64 bits read as integers, other numbers as reals; null reads as a null value.
    static std::optional<Value> parse(std::string_view text);

    struct ReadOptions {
        // A number that no real can hold (1e999, a whole number of 400 digits) reads as an infinite
        // real in its place, so that a reader of many entries can refuse the one that holds it and
        // keep the others, instead of the whole text being refused.
        bool keepNumbersOutOfRange { false };
    };
    // As above; when the text is refused and `why` is given, it receives what was wrong and where
    // (the byte, line and column), in words for the log.
    static std::optional<Value> parse(std::string_view text, ReadOptions options, std::string* why = nullptr);

    // Compact text (no spaces or line breaks), keys in the dictionary's order. Data is written as
    // its Base64 text, a date as its seconds since 1970, a non-finite real as null; invalid UTF-8
    // in a text is replaced by U+FFFD.
    static std::string write(Value const& value);
};

}
