#pragma once

#include <foundation/Value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// Property lists (XML and binary) to and from the value tree.
//
// Reading: the format is recognised by its bytes; anything malformed, truncated or nested deeper
// than 512 levels gives std::nullopt, and so does a list that would need more memory than there
// is: no exception leaves a reader. Both forms are read by our own readers, in time linear in the
// size of the list (keys go into the dictionaries' hashed index, arrays are read in one pass) and
// without recursion that outside input could make deep: the XML reader tokenizes XML's own syntax,
// so a tag inside a comment, a CDATA section or a processing instruction never counts, and it stops
// at the 513th level of the tags that build the tree. A document type with an internal subset is
// refused. Integers are read as signed 64-bit (the stored form has no sign, so a negative number
// written by us reads back as itself). Dates are exact to the microsecond in binary lists and to the
// second in XML lists; they must lie between 1933 and 2069 (the stored form counts 32-bit seconds
// from 2001; a list with a date it cannot hold is malformed). A UID (keyed archives) reads as an
// integer. A text or key that is not well-formed UTF-8 (a lone UTF-16 surrogate included), or holds
// a zero character, makes the list malformed. Of a key repeated in one dictionary, the last value
// counts, in the place of the first.
//
// A binary list may name one object from many places, which the tree then holds as many times, so a
// small file can stand for a huge tree. Its size is therefore counted on the object table before
// anything is read, each object as often as it is named: more values, or more bytes of texts, keys
// and data, than the limits allow refuse the list (TooLarge). An XML list has no shared objects; its
// text bounds it.
//
// Writing: the standard XML form, by our own writer (declaration, doctype, tab indentation, keys in
// the dictionary's order), or the binary form, through libplist. Null values have no place in a
// property list: a null element of an array or dictionary is left out and a null root is written as
// an empty dictionary.
// Texts must be UTF-8 without zero characters: toXML and toBinary write U+FFFD for a byte that is
// not, and writeFile writes nothing (false) for such a value, so a written file always reads back
// equal.
class Plist {
public:
    enum class Format { XML, Binary };
    enum class Error { Malformed, TooLarge };

    // No list is larger: a longer text or file is refused unread.
    static constexpr uint64_t MaxListBytes = 0xffffffff;

    // What a list may expand to. The defaults hold every list the application keeps; readers of
    // lists from outside pass their own.
    struct Limits {
        uint64_t maxValues { 1ull << 20 };
        uint64_t maxBytes { 64ull << 20 };
    };

    static std::optional<Value> parse(std::string_view bytes) { return parse(bytes, Limits()); }
    static std::optional<Value> parse(Data const& bytes) { return parse(bytes, Limits()); }
    static std::optional<Value> readFile(std::string const& path) { return readFile(path, Limits()); }
    static std::optional<Value> parse(std::string_view bytes, Limits const& limits, Error* error = nullptr);
    static std::optional<Value> parse(Data const& bytes, Limits const& limits, Error* error = nullptr);
    static std::optional<Value> readFile(std::string const& path, Limits const& limits, Error* error = nullptr);

    static std::string toXML(Value const& value);
    static Data toBinary(Value const& value);
    // Written to a temporary name and renamed, so a reader never sees a partial file.
    static bool writeFile(std::string const& path, Value const& value, Format format = Format::XML);
};

}
