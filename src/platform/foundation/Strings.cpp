/*
 * Answers text look-ups from strings tables that are parsed on first use and then kept for the
 * whole process. A look-up picks a language, fetches that language's table through the cache, and
 * falls back to English and then to the key itself. On a cache miss the file's bytes are decoded
 * to UTF-8 by their byte order mark and handed to a small recursive-free parser. One mutex guards
 * both the language list and the tables; the table fetch does not lock, so its callers must
 * already hold it.
 */
#include <foundation/Strings.h>

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/UserDefaults.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cctype>
#include <exception>
#include <mutex>

namespace Foundation {

namespace {

struct Cache {
    // Guards both members below. It is not recursive, so code holding it must not call a Strings
    // method that locks it again.
    std::mutex mutex;
    std::vector<std::string> languages;
    // (bundle, language, table) -> table; a missing or malformed file is kept as nullopt.
    std::map<std::string, std::optional<Strings::Table>, std::less<>> tables;
};

Cache& cache()
{
    // Never destroyed: workers that are still running while the process exits (a promotion or a
    // download waiting on its server) look up their messages here after main has returned.
    static Cache& c = *new Cache;
    return c;
}

void appendUTF8(std::string& out, uint32_t code)
{
    // Surrogates and values past the Unicode range become U+FFFD, so the bytes appended are always
    // well-formed UTF-8.
    if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        code = 0xfffd;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        // Two bytes carry 5 and 6 bits: U+00E9 gives 0xc3 0xa9.
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC gives 0xe2 0x82 0xac.
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

std::optional<std::string> utf16ToUTF8(std::string_view bytes, bool bigEndian)
{
    // Each unit takes two bytes, so an odd length is malformed. The check also lets unit() read
    // bytes[i + 1] without a test of its own.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        // A high surrogate is joined only when a whole second unit follows, hence i + 3.
        if (u >= 0xd800 && u <= 0xdbff && i + 3 < bytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xdc00 && low <= 0xdfff) {
                // Each half gives 10 bits: 0xd83d 0xde00 becomes 0x10000 + 0xf400 + 0x200 =
                // 0x1f600. The extra step of 2 below skips the low half.
                appendUTF8(out, 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner also lands here and is written as U+FFFD.
        appendUTF8(out, u);
    }
    return out;
}

// Reads a table in one forward pass, with m_pos always at the next unread byte. It holds only a
// view, so the text must outlive it. A syntax error anywhere gives up the whole table, including
// the entries already read.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) { }

    std::optional<Strings::Table> run()
    {
        Strings::Table table;
        while (true) {
            if (!skipSpaceAndComments())
                return std::nullopt;
            if (atEnd())
                return table;
            // One entry per pass: a key, an optional "=" with a value, and a semicolon. Space and
            // comments may stand between any two of these.
            auto key = token();
            if (!key || !skipSpaceAndComments())
                return std::nullopt;
            std::string value;
            if (peek() == '=') {
                ++m_pos;
                if (!skipSpaceAndComments())
                    return std::nullopt;
                auto v = token();
                if (!v || !skipSpaceAndComments())
                    return std::nullopt;
                value = std::move(*v);
            } else {
                // "key"; alone maps the key to itself.
                value = *key;
            }
            // The last entry needs its semicolon too: at the end of the text peek() gives '\0',
            // which fails here.
            if (peek() != ';')
                return std::nullopt;
            ++m_pos;
            // A repeated key keeps its last value.
            table[std::move(*key)] = std::move(value);
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The '\0' given at the end matches none of the characters callers compare with, so they need
    // no end test first.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }

    // False on an unterminated block comment.
    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            char c = m_text[m_pos];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_pos;
            } else if (m_text.substr(m_pos, 2) == "//") {
                auto end = m_text.find('\n', m_pos);
                // A line comment may end with the text, without a newline.
                m_pos = end == std::string_view::npos ? m_text.size() : end + 1;
            } else if (m_text.substr(m_pos, 2) == "/*") {
                auto end = m_text.find("*/", m_pos + 2);
                if (end == std::string_view::npos)
                    return false;
                m_pos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    static bool isBareChar(char c)
    {
        // The cast matters because isalnum does not accept negative values, which bytes above 0x7f
        // could become. A slash is a bare character, so "a//b" is one token; comments are
        // recognised only between tokens.
        return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_.-$:/").find(c) != std::string_view::npos;
    }

    std::optional<std::string> token()
    {
        if (peek() == '"')
            return quoted();
        std::string out;
        while (!atEnd() && isBareChar(m_text[m_pos]))
            out += m_text[m_pos++];
        // An unquoted token cannot be empty, whereas a quoted one ("") can.
        if (out.empty())
            return std::nullopt;
        return out;
    }

    // Reads exactly four hex digits: "00e9" gives 0xe9. On a bad digit m_pos has already moved, so
    // the caller must give up or restore it.
    std::optional<uint32_t> hexUnit()
    {
        if (m_pos + 4 > m_text.size())
            return std::nullopt;
        uint32_t u = 0;
        for (int k = 0; k < 4; ++k) {
            char c = m_text[m_pos++];
            u <<= 4;
            if (c >= '0' && c <= '9')
                u |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                u |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                u |= uint32_t(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return u;
    }

    // Expects m_pos on the opening quote and leaves it after the closing one. Line breaks inside
    // the quotes are kept as they are.
    std::optional<std::string> quoted()
    {
        ++m_pos;
        std::string out;
        while (true) {
            if (atEnd())
                return std::nullopt;
            char c = m_text[m_pos++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd())
                return std::nullopt;
            char e = m_text[m_pos++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '0': out += '\0'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'u':
            case 'U': {
                auto u = hexUnit();
                if (!u)
                    return std::nullopt;
                uint32_t code = *u;
                // A high surrogate looks ahead for a second escape to pair with.
                if (code >= 0xd800 && code <= 0xdbff && m_text.substr(m_pos, 2).size() == 2 && m_text[m_pos] == '\\'
                    && (m_text[m_pos + 1] == 'u' || m_text[m_pos + 1] == 'U')) {
                    auto saved = m_pos;
                    m_pos += 2;
                    auto low = hexUnit();
                    if (low && *low >= 0xdc00 && *low <= 0xdfff)
                        code = 0x10000 + ((code - 0xd800) << 10) + (*low - 0xdc00);
                    else
                        m_pos = saved;
                }
                appendUTF8(out, code);
                break;
            }
            default:
                // \" \\ \' and any other character stand for themselves.
                out += e;
                break;
            }
        }
    }

    std::string_view m_text;
    size_t m_pos { 0 };
};

// The caller must hold the cache's mutex for as long as it uses the result, which refers into the
// map. Adding other tables does not move it, but clearCache destroys it.
std::optional<Strings::Table> const& tableFor(std::string const& bundle, std::string_view language, std::string_view table)
{
    auto& c = cache();
    // The line breaks keep the parts apart, so "a" with "bc" and "ab" with "c" get different keys.
    std::string cacheKey = bundle + '\n' + std::string(language) + '\n' + std::string(table);
    auto it = c.tables.find(cacheKey);
    if (it != c.tables.end())
        return it->second;
    std::optional<Strings::Table> parsed;
    // A name that is not plain never becomes part of a path; it is kept as a missing table.
    if (Paths::isPlainName(language) && Paths::isPlainName(table)) {
        auto path = Paths::join(bundle, std::string(language) + ".lproj/" + std::string(table) + ".strings");
        if (auto data = FileSystem::readFile(path))
            parsed = Strings::parse(std::string_view(reinterpret_cast<char const*>(data->data()), data->size()));
    }
    // Failures are kept as well, so a file added later is seen only after clearCache.
    return c.tables.emplace(std::move(cacheKey), std::move(parsed)).first->second;
}

// Puts the bare language right after each regional one: "de-CH", "fr" gives "de-CH", "de", "fr".
// The cut is at the first separator, so "zh-Hant-TW" adds "zh", not "zh-Hant".
std::vector<std::string> candidates(std::vector<std::string> const& preferred)
{
    std::vector<std::string> out;
    for (auto const& language : preferred) {
        out.push_back(language);
        auto dash = language.find_first_of("-_");
        if (dash != std::string::npos)
            out.push_back(language.substr(0, dash));
    }
    return out;
}

}

static std::optional<Strings::Table> parseTable(std::string_view bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xff && static_cast<unsigned char>(bytes[1]) == 0xfe) {
        // The converted text is a local that lives until run() returns, as the parser only views
        // it.
        auto text = utf16ToUTF8(bytes.substr(2), false);
        return text ? Parser(*text).run() : std::nullopt;
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xfe && static_cast<unsigned char>(bytes[1]) == 0xff) {
        auto text = utf16ToUTF8(bytes.substr(2), true);
        return text ? Parser(*text).run() : std::nullopt;
    }
    // Without a UTF-16 mark the bytes are taken as UTF-8 and are not checked for validity.
    if (bytes.substr(0, 3) == "\xef\xbb\xbf")
        bytes.remove_prefix(3);
    return Parser(bytes).run();
}

std::optional<Strings::Table> Strings::parse(std::string_view bytes)
{
    // A table that cannot be held (no memory for it) is malformed like any other.
    try {
        return parseTable(bytes);
    } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Under the fuzzer a throw is a finding, not a refusal.
        throw;
#endif
        return std::nullopt;
    }
}

void Strings::setPreferredLanguages(std::vector<std::string> languages)
{
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    // Tables already read stay: each is kept under its own language.
    c.languages = std::move(languages);
}

std::vector<std::string> Strings::preferredLanguages()
{
    {
        auto& c = cache();
        std::lock_guard lock(c.mutex);
        if (!c.languages.empty())
            return c.languages;
    }
    // Called after the lock is released, since the user defaults take locks of their own and may
    // read their file.
    return UserDefaults::standard().preferredLanguages();
}

std::string Strings::languageFor(std::string_view table)
{
    // Must come before the lock below: preferredLanguages() takes the same mutex, and locking it
    // twice would deadlock.
    auto preferred = preferredLanguages();
    auto bundle = Paths::bundle();
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    for (auto const& language : candidates(preferred)) {
        if (tableFor(bundle, language, table))
            return language;
    }
    // Given even when there is no English table; look-ups then end in the key.
    return "en";
}

std::string Strings::localized(std::string_view key, std::string_view table)
{
    return localized(key, table, languageFor(table));
}

std::string Strings::localized(std::string_view key, std::string_view table, std::string_view language)
{
    auto bundle = Paths::bundle();
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    // When the language is already "en", the second pass finds the same kept table.
    for (auto lang : { language, std::string_view("en") }) {
        auto const& t = tableFor(bundle, lang, table);
        if (!t)
            continue;
        // An entry with an empty value counts as found and gives an empty string. The copy is made
        // while the lock is held.
        if (auto it = t->find(key); it != t->end())
            return it->second;
    }
    return std::string(key);
}

void Strings::clearCache()
{
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    c.tables.clear();
}

std::string Strings::capitalized(std::string_view text)
{
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    // With no iterator given, ICU uses its own for title case. The root locale keeps the result
    // independent of the user's language: "i" becomes "I", even for a Turkish user.
    unicode.toTitle(nullptr, icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}
