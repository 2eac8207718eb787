#pragma once

#include <foundation/Value.h>

#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// Property lists (XML and binary) to and from the value tree.
//
// Reading: the format is recognised by its bytes; anything malformed, truncated or nested deeper
// than 512 levels gives std::nullopt. Integers are read as signed 64-bit (the stored form has no
// sign, so a negative number written by us reads back as itself). Dates are exact to the
// microsecond in binary lists and to the second in XML lists; a binary list with a text that holds
// a zero character is refused (the library would abort on it); they must lie between 1933 and 2069
// (the stored form counts 32-bit seconds from 2001; a binary list with a date it cannot hold is
// malformed). A UID (keyed archives) reads as an integer.
// A text or key that is not well-formed UTF-8, or holds a zero character, makes the list malformed.
//
// Writing: the standard XML form (declaration, doctype, tab indentation, keys in the dictionary's
// order) or the binary form. Null values have no place in a property list: a null element of an
// array or dictionary is left out and a null root is written as an empty dictionary. Texts must be
// UTF-8 without zero characters: toXML and toBinary write U+FFFD for a byte that is not, and
// writeFile writes nothing (false) for such a value, so a written file always reads back equal.
class Plist {
public:
    enum class Format { XML, Binary };

    static std::optional<Value> parse(std::string_view bytes);
    static std::optional<Value> parse(Data const& bytes);
    static std::optional<Value> readFile(std::string const& path);

    static std::string toXML(Value const& value);
    static Data toBinary(Value const& value);
    // Written to a temporary name and renamed, so a reader never sees a partial file.
    static bool writeFile(std::string const& path, Value const& value, Format format = Format::XML);
};

}
