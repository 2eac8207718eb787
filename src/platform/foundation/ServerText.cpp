#include "ServerText.h"


#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace Foundation {

namespace {

bool isDirectionControl(UChar32 c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Characters that show nothing and take no room. The marks that only hint a direction (U+200E,
// U+200F, U+061C) and the variation selectors, which choose how the character before them looks,
// are not among them.
bool takesNoRoom(UChar32 c)
{
    switch (c) {
    case 0x00AD: // soft hyphen
    case 0x034F: // combining grapheme joiner
    case 0x115F:
    case 0x1160:
    case 0x3164:
    case 0xFFA0: // Hangul fillers
    case 0x17B4:
    case 0x17B5:
    case 0x180E:
    case 0x200B: // zero-width space
    case 0xFEFF: // zero-width no-break space
        return true;
    default:
        return (c >= 0x2060 && c <= 0x2064) || (c >= 0xE0000 && c <= 0xE007F);
    }
}

bool isJoiner(UChar32 c) { return c == 0x200C || c == 0x200D; }

bool isPictographic(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC); }

// A joiner between two letters (or marks) of one script that shapes its letters by them (Indic and
// Arabic scripts, for instance), or a zero-width joiner inside an emoji sequence.
bool joinerIsNeeded(UChar32 joiner, UChar32 before, UChar32 after)
{
    if (before < 0 || after < 0)
        return false;
    if (joiner == 0x200D && (isPictographic(before) || before == 0xFE0F || (before >= 0x1F3FB && before <= 0x1F3FF)) && isPictographic(after))
        return true;
    UErrorCode status = U_ZERO_ERROR;
    auto script = uscript_getScript(before, &status);
    if (U_FAILURE(status) || script != uscript_getScript(after, &status) || U_FAILURE(status))
        return false;
    switch (script) {
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
        return false;
    default:
        return true;
    }
}

// Control characters (but the tab and the line breaks a text may be laid out by) and the code points
// Unicode keeps for a program's own use, which no text exchanged between programs may hold.
bool isControlOrNoncharacter(UChar32 c)
{
    if (c < 0x20)
        return c != '\t' && c != '\n' && c != '\r';
    if (c >= 0x7F && c <= 0x9F)
        return true;
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

bool isCombiningMark(UChar32 c)
{
    return (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0;
}

// Bytes that start no well-formed sequence are copied as they came, one at a time.
template<typename Visit>
void forEachCharacter(std::string_view text, Visit visit)
{
    int32_t length = int32_t(std::min<size_t>(text.size(), INT32_MAX));
    auto const* bytes = reinterpret_cast<uint8_t const*>(text.data());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        visit(c, text.substr(size_t(start), size_t(i - start)), i);
    }
}

UChar32 characterAt(std::string_view text, int32_t at)
{
    int32_t length = int32_t(std::min<size_t>(text.size(), INT32_MAX));
    if (at >= length)
        return -1;
    UChar32 c;
    U8_NEXT(reinterpret_cast<uint8_t const*>(text.data()), at, length, c);
    return c;
}

// Printable ASCII, tabs and line breaks: nothing to clean.
bool isPlainASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 && byte < 0x7F) || c == '\t' || c == '\n' || c == '\r';
    });
}

}

std::string ServerText::clean(std::string_view text)
{
    if (isPlainASCII(text))
        return std::string(text);

    std::string kept;
    kept.reserve(text.size());
    bool wellFormed = true;
    UChar32 previous = -1;
    // Whether the last piece kept is a malformed sequence, and whether a character went since.
    bool afterMalformed = false;
    bool droppedSince = false;
    forEachCharacter(text, [&](UChar32 c, std::string_view bytes, int32_t next) {
        if (c < 0) {
            wellFormed = false;
            // A stray continuation byte would complete the cut sequence before the dropped character
            // into a character of its own (a direction control, say): it goes as well.
            if (afterMalformed && droppedSince && (static_cast<unsigned char>(bytes[0]) & 0xc0) == 0x80)
                return;
            kept.append(bytes);
            previous = -1;
            afterMalformed = true;
            droppedSince = false;
            return;
        }
        if (isControlOrNoncharacter(c) || isDirectionControl(c) || takesNoRoom(c)
            || (isJoiner(c) && !joinerIsNeeded(c, previous, characterAt(text, next)))) {
            droppedSince = true;
            return;
        }
        kept.append(bytes);
        previous = c;
        afterMalformed = false;
        droppedSince = false;
    });

    if (wellFormed) {
        UErrorCode status = U_ZERO_ERROR;
        auto const* nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_SUCCESS(status) && !nfc->isNormalizedUTF8(kept, status) && U_SUCCESS(status)) {
            std::string composed;
            icu::StringByteSink<std::string> sink(&composed, int32_t(kept.size()));
            nfc->normalizeUTF8(0, kept, sink, nullptr, status);
            if (U_SUCCESS(status))
                kept = std::move(composed);
        }
    }

    std::string out;
    out.reserve(kept.size());
    size_t marks = 0;
    forEachCharacter(kept, [&](UChar32 c, std::string_view bytes, int32_t) {
        if (c >= 0 && isCombiningMark(c)) {
            if (++marks > MaxCombiningMarks)
                return;
        } else {
            marks = 0;
        }
        out.append(bytes);
    });
    return out;
}

std::string ServerText::cleanLine(std::string_view text)
{
    auto line = clean(text);
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return line;
}

std::string ServerText::withBoundedMarks(std::string_view text, std::string_view before, std::string_view after)
{
    UErrorCode status = U_ZERO_ERROR;
    auto const* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        nfc = nullptr;
    // The character the text goes in after, with the marks on it that count.
    size_t marksBefore = 0;
    UChar32 base = -1;
    {
        auto const* bytes = reinterpret_cast<uint8_t const*>(before.data());
        int32_t at = int32_t(std::min<size_t>(before.size(), INT32_MAX));
        std::vector<UChar32> marks;
        while (at > 0 && marks.size() <= MaxCombiningMarks + 1) {
            UChar32 c;
            U8_PREV(bytes, 0, at, c);
            if (c < 0 || !isCombiningMark(c)) {
                base = c;
                break;
            }
            marks.push_back(c);
        }
        for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
            UChar32 composed = marksBefore == 0 && base >= 0 && nfc ? nfc->composePair(base, *mark) : -1;
            if (composed >= 0)
                base = composed;
            else
                ++marksBefore;
        }
    }
    size_t marksAfter = 0;
    {
        auto const* bytes = reinterpret_cast<uint8_t const*>(after.data());
        int32_t length = int32_t(std::min<size_t>(after.size(), INT32_MAX));
        for (int32_t at = 0; at < length && marksAfter <= MaxCombiningMarks;) {
            UChar32 c;
            U8_NEXT(bytes, at, length, c);
            if (c < 0 || !isCombiningMark(c))
                break;
            ++marksAfter;
        }
    }
    std::string kept;
    kept.reserve(text.size());
    size_t run = marksBefore;
    // Where each mark kept on the last character starts; all of them are on the character before
    // the text while it holds only marks.
    std::vector<size_t> counted;
    bool onlyMarks = true;
    forEachCharacter(text, [&](UChar32 c, std::string_view bytes, int32_t) {
        if (c >= 0 && isCombiningMark(c)) {
            UChar32 composed = run == 0 && base >= 0 && nfc ? nfc->composePair(base, c) : -1;
            if (composed >= 0) {
                base = composed;
            } else {
                if (run >= MaxCombiningMarks)
                    return;
                ++run;
                counted.push_back(kept.size());
            }
        } else {
            run = 0;
            base = c;
            counted.clear();
            onlyMarks = false;
        }
        kept.append(bytes);
    });
    // The marks that end it sit on the same character as those after it.
    size_t onCharacter = counted.size() + (onlyMarks ? marksBefore : 0);
    if (!counted.empty() && onCharacter + marksAfter > MaxCombiningMarks) {
        size_t excess = std::min(counted.size(), onCharacter + marksAfter - MaxCombiningMarks);
        kept.resize(counted[counted.size() - excess]);
    }
    return kept;
}

bool ServerText::isClean(std::string_view text)
{
    return isPlainASCII(text) || clean(text) == text;
}

bool ServerText::showsNothing(std::string_view text)
{
    bool nothing = true;
    forEachCharacter(text, [&](UChar32 c, std::string_view, int32_t) {
        // The blank Braille pattern is drawn as an empty cell: it passes for a space.
        nothing = nothing && c >= 0
            && (u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || c == 0x2800);
    });
    return nothing;
}

std::string ServerText::withoutInvisibleFormatCharacters(std::string_view text)
{
    if (isPlainASCII(text))
        return std::string(text);
    std::string kept;
    kept.reserve(text.size());
    forEachCharacter(text, [&](UChar32 c, std::string_view bytes, int32_t) {
        if (c >= 0 && !isJoiner(c) && u_charType(c) == U_FORMAT_CHAR && u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            return;
        kept.append(bytes);
    });
    return kept;
}

void ServerText::cleanInPlace(Value& value)
{
    if (value.isString()) {
        auto const& text = value.asString();
        if (isPlainASCII(text))
            return;
        auto cleaned = clean(text);
        if (cleaned != text)
            value = Value(std::move(cleaned));
    } else if (value.isArray()) {
        for (auto& element : value.array())
            cleanInPlace(element);
    } else if (value.isDictionary()) {
        for (auto& entry : value.dictionary())
            cleanInPlace(entry.second);
    }
}

std::string ServerText::bounded(std::string_view text, size_t characters)
{
    // The byte where the character past the limit starts: the text is within the limit when there
    // is none. A malformed byte counts as one character, as everywhere here.
    size_t limitEnd = text.size();
    size_t counted = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80 && ++counted > characters) {
            limitEnd = i;
            break;
        }
    }
    if (limitEnd == text.size())
        return std::string(text);
    // A grapheme cluster's boundaries depend on a few characters after it at most, so the break
    // iterator reads just past the limit, never the whole text.
    size_t window = std::min(text.size(), limitEnd + 64);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(utext_openUTF8(nullptr, text.data(), int64_t(window), &status), &utext_close);
    std::unique_ptr<icu::BreakIterator> graphemes(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !utext || !graphemes)
        return std::string(text.substr(0, limitEnd));
    graphemes->setText(utext.get(), status);
    if (U_FAILURE(status))
        return std::string(text.substr(0, limitEnd));
    // The UTF-8 text's indexes are byte offsets.
    auto cut = graphemes->isBoundary(int32_t(limitEnd)) ? int32_t(limitEnd) : graphemes->preceding(int32_t(limitEnd));
    if (cut == icu::BreakIterator::DONE || cut < 0)
        cut = 0;
    return std::string(text.substr(0, size_t(cut)));
}

std::optional<Value> ServerText::parseJson(std::string_view text)
{
    return parseJson(text, Json::ReadOptions {}, nullptr);
}

std::optional<Value> ServerText::parseJson(std::string_view text, Json::ReadOptions options, std::string* why)
{
    auto parsed = Json::parse(text, options, why);
    // Cleaning copies texts: an answer that leaves no memory for that is refused as unreadable.
    try {
        if (parsed)
            cleanInPlace(*parsed);
    } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Under the fuzzer a throw is a finding, not a refusal.
        throw;
#endif
        if (why)
            *why = "its texts cannot be held";
        return std::nullopt;
    }
    return parsed;
}

}
