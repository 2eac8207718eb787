/*
 * Tests and orders UTF-8 strings, leaving the Unicode work to ICU. The operator test brings text
 * and pattern to folded UTF-16 the same way and compares the units, except for Matches, which runs
 * ICU's regex engine over the text. The three-way comparisons return -1, 0 or 1, and the localized
 * one shares a single collator between calls under a mutex. ICU failures are not reported: they
 * end as less folded text, an empty string, no match or a simpler order.
 */
#include "StringOps.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uregex.h>
#include <unicode/unorm2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>
#include <mutex>
#include <vector>

namespace Store::StringOps {

namespace {

// Malformed bytes become U+FFFD instead of failing the conversion.
std::u16string toUtf16(std::string_view text)
{
    std::u16string result;
    // A UTF-8 byte yields at most one UTF-16 unit, so the byte count is room enough, with one unit
    // more for ICU's terminator. The later resize cuts the string to its real length.
    result.resize(text.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(result.data()), int32_t(result.size()), &length, text.data(),
        int32_t(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    result.resize(size_t(length));
    return result;
}

std::string toUtf8(std::u16string_view text)
{
    std::string result;
    // A UTF-16 unit takes at most three bytes: the euro sign is one unit and three bytes, a
    // surrogate pair two units and four bytes.
    result.resize(text.size() * 3 + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(result.data(), int32_t(result.size()), &length, reinterpret_cast<UChar const*>(text.data()),
        int32_t(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    result.resize(size_t(length));
    return result;
}

std::u16string foldUtf16(std::string_view text, unsigned options)
{
    auto value = toUtf16(text);
    // Decomposing splits "é" into "e" and U+0301, and dropping the non-spacing marks leaves "e".
    // If ICU fails, the text goes on with its accents.
    if (options & DiacriticInsensitive) {
        UErrorCode status = U_ZERO_ERROR;
        auto const* nfd = unorm2_getNFDInstance(&status);
        if (U_SUCCESS(status)) {
            std::u16string decomposed;
            decomposed.resize(value.size() * 4 + 4);
            int32_t length = unorm2_normalize(nfd, reinterpret_cast<UChar const*>(value.data()), int32_t(value.size()),
                reinterpret_cast<UChar*>(decomposed.data()), int32_t(decomposed.size()), &status);
            if (U_SUCCESS(status)) {
                decomposed.resize(size_t(length));
                std::u16string stripped;
                for (char16_t c : decomposed) {
                    if (u_charType(c) != U_NON_SPACING_MARK)
                        stripped.push_back(c);
                }
                value = std::move(stripped);
            }
        }
    }
    // Full case folding can lengthen the text, as "ß" becomes "ss", so the buffer allows three
    // units for each one.
    if (options & CaseInsensitive) {
        std::u16string folded;
        folded.resize(value.size() * 3 + 1);
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), int32_t(folded.size()),
            reinterpret_cast<UChar const*>(value.data()), int32_t(value.size()), U_FOLD_CASE_DEFAULT, &status);
        if (U_SUCCESS(status)) {
            folded.resize(size_t(length));
            value = std::move(folded);
        }
    }
    return value;
}

// LIKE with "*" for any run and "?" for one character, iterative with one back-track point so a
// long pattern cannot explode.
bool like(std::u16string_view text, std::u16string_view pattern)
{
    // starP is the last star seen and starT the place in the text where its run ends. On a
    // mismatch the star takes one more character and matching resumes behind it. For "abcb"
    // against "*b", the first "b" matches too early, so the run grows to "abc" and the last "b"
    // ends the match.
    size_t t = 0, p = 0;
    size_t starP = std::u16string_view::npos, starT = 0;
    while (t < text.size()) {
        // A backslash makes the next character literal, so "\*" matches a star alone. At the very
        // end of the pattern there is nothing to escape, and the backslash stands for itself.
        if (p < pattern.size() && pattern[p] == u'\\' && p + 1 < pattern.size()) {
            if (pattern[p + 1] == text[t]) {
                p += 2;
                ++t;
                continue;
            }
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starT = t;
            continue;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
            continue;
        }
        if (starP == std::u16string_view::npos)
            return false;
        p = starP + 1;
        t = ++starT;
    }
    // With the text used up, leftover stars can match an empty run, but anything else fails: "ab"
    // does not match "ab?".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool matches(std::string_view text, std::string_view pattern, unsigned options)
{
    UErrorCode status = U_ZERO_ERROR;
    // Case is left to the engine's flag because folding the pattern would change its meaning,
    // turning "\S" into "\s".
    uint32_t flags = (options & CaseInsensitive) ? UREGEX_CASE_INSENSITIVE : 0;
    UParseError parseError;
    auto pattern16 = toUtf16(pattern);
    auto text16 = toUtf16(text);
    if (options & DiacriticInsensitive) {
        text16 = foldUtf16(text, DiacriticInsensitive);
    }
    URegularExpression* regex = uregex_open(reinterpret_cast<UChar const*>(pattern16.data()), int32_t(pattern16.size()),
        flags, &parseError, &status);
    if (U_FAILURE(status) || !regex)
        return false;
    // A pattern comes from a caller, not from us; bound its running time so it cannot hang the app.
    uregex_setTimeLimit(regex, 1000, &status);
    // ICU keeps a pointer to this text and does not copy it, so text16 must outlive the regex.
    uregex_setText(regex, reinterpret_cast<UChar const*>(text16.data()), int32_t(text16.size()), &status);
    // The whole text has to match, not just a part: "b" does not match "abc". Running out of time
    // sets a failing status, which counts as no match.
    bool result = U_SUCCESS(status) && uregex_matches(regex, 0, &status);
    if (U_FAILURE(status))
        result = false;
    uregex_close(regex);
    return result;
}

}

// Without options the bytes come back untouched, even malformed ones, as no conversion takes
// place.
std::string fold(std::string_view text, unsigned options)
{
    if (options == None)
        return std::string(text);
    return toUtf8(foldUtf16(text, options));
}

bool apply(Operator op, std::string_view text, std::string_view pattern, unsigned options)
{
    if (op == Operator::Matches)
        return matches(text, pattern, options);
    // Both sides need the same options, or an unfolded pattern would miss folded text. An empty
    // pattern is found in every text by BeginsWith, EndsWith and Contains.
    auto t = foldUtf16(text, options);
    auto p = foldUtf16(pattern, options);
    switch (op) {
    case Operator::Equal:
        return t == p;
    case Operator::BeginsWith:
        return t.size() >= p.size() && t.compare(0, p.size(), p) == 0;
    case Operator::EndsWith:
        return t.size() >= p.size() && t.compare(t.size() - p.size(), p.size(), p) == 0;
    case Operator::Contains:
        return t.find(p) != std::u16string::npos;
    case Operator::Like:
        return like(t, p);
    case Operator::Matches:
        break;
    }
    return false;
}

int compareBinary(std::string_view a, std::string_view b)
{
    int result = a.compare(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Orders by the folded UTF-16 units, not by language, so "é" comes after "z".
int compareCaseInsensitive(std::string_view a, std::string_view b)
{
    auto fa = foldUtf16(a, CaseInsensitive);
    auto fb = foldUtf16(b, CaseInsensitive);
    int result = fa.compare(fb);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int compareLocalizedCaseInsensitive(std::string_view a, std::string_view b)
{
    static std::mutex mutex;
    // Opened on the first call and kept for the life of the process, so a later change of the
    // default locale has no effect here.
    static UCollator* collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // Under the C locale ICU picks en_US_POSIX, whose order puts every capital before every
        // small letter; the root order is the sensible language-neutral one then.
        std::string locale = uloc_getDefault();
        if (locale.rfind("en_US_POSIX", 0) == 0 || locale == "c" || locale.empty())
            locale = "";
        UCollator* made = ucol_open(locale.c_str(), &status);
        if (U_FAILURE(status))
            return static_cast<UCollator*>(nullptr);
        // Secondary strength ignores case but still tells accents apart: "a" equals "A" and
        // differs from "á".
        ucol_setStrength(made, UCOL_SECONDARY);
        return made;
    }();
    if (!collator)
        return compareCaseInsensitive(a, b);
    std::lock_guard lock(mutex);
    UErrorCode status = U_ZERO_ERROR;
    auto result = ucol_strcollUTF8(collator, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
    if (U_FAILURE(status))
        return compareCaseInsensitive(a, b);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

}
