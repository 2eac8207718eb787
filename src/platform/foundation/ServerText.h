#pragma once

#include <foundation/Json.h>
#include <foundation/Value.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// Text that a server, a downloaded file or a shared file sends, made safe to show and store.
//
// Dropped: bidirectional embedding, override and isolate controls (U+202A-U+202E, U+2066-U+2069),
// which turn what follows them around, so a title can be dressed up as another; characters that
// take no room (zero-width space, word joiner, invisible operators, byte-order mark, soft hyphen,
// Hangul fillers, tags), so that two names that look the same are the same; a zero-width joiner or
// non-joiner too, unless it sits where a script or an emoji sequence needs it (between two letters of
// a script that joins, or two pictographs); the zero character, which cuts the text short wherever it
// is handed on as C text, and every other control character but the tab and the line breaks (a bell,
// an escape that a terminal or a log would act on, the C1 controls); the noncharacters (U+FDD0-U+FDEF
// and the last two code points of every plane), which Unicode keeps for a program's own use; and
// every combining mark past the fourth on one character, which only piles marks over the lines
// around it.
// The rest is brought to its composed form (NFC), so that one text spelled with a precomposed
// letter and another with a combining accent are the same text. Text that is not well-formed UTF-8
// loses only the characters above and is otherwise left as it came.
class ServerText {
public:
    static constexpr size_t MaxCombiningMarks = 4;

    static std::string clean(std::string_view text);
    // A text shown on one line (a name, a title): cleaned, and its tabs and line breaks each read as
    // a space.
    static std::string cleanLine(std::string_view text);
    // The text without the combining marks (Unicode's nonspacing and enclosing marks) that would put
    // more than MaxCombiningMarks on one character, as clean() leaves them, where it goes in between
    // `before` and `after`: the marks on the character it follows count, and those on the character
    // its last marks go onto. A mark that composes with its letter into one character (an acute
    // accent with a Latin letter) is none, as composing makes it.
    static std::string withBoundedMarks(std::string_view text, std::string_view before, std::string_view after);
    // Whether clean() would leave the text as it is.
    static bool isClean(std::string_view text);
    // Whether the text shows nothing: it holds only white space of any script (the no-break and
    // ideographic spaces too), direction marks and other characters that are drawn as nothing
    // (joiners, variation selectors, fillers). Cleaning keeps some of these, so a cleaned name may
    // still show nothing.
    static bool showsNothing(std::string_view text);
    // The text without the format characters that show nothing and change no other character's
    // look: the direction marks (U+200E, U+200F, U+061C), which clean() keeps for the texts they
    // order, and the rest of their kind (the Mongolian vowel separator, the deprecated format
    // characters U+206A-U+206F, the shorthand and musical format controls). Joiners and variation
    // selectors, which do change what shows, stay.
    static std::string withoutInvisibleFormatCharacters(std::string_view text);
    // Every text inside the value (dictionary values and array elements, at any depth); keys, which
    // are only ever looked up, stay as they are.
    static void cleanInPlace(Value& value);
    // A JSON answer of a server (Json::parse), its texts cleaned.
    static std::optional<Value> parseJson(std::string_view text);
    // The same, read with the options given; `why` receives the reason of a refusal (see Json::parse).
    static std::optional<Value> parseJson(std::string_view text, Json::ReadOptions options, std::string* why = nullptr);
    // The text cut to at most `characters` characters (code points), never inside what a person
    // reads as one character (a flag's pair of regional indicators, an emoji with its skin tone or
    // joined people, a letter with its marks): the cut falls on the last such boundary within the
    // limit, so a single one longer than the limit leaves nothing. Only the part kept is looked at.
    static std::string bounded(std::string_view text, size_t characters);
};

}
