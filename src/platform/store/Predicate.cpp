/*
 * Turns a predicate format string and its arguments into a tree of predicates and evaluates such a
 * tree in memory against a plain value or a managed object. The lexer cuts the text into tokens,
 * and a recursive-descent parser, one token ahead, builds the tree from loosest to tightest
 * binding: OR, AND, NOT, then a comparison. For evaluation, both sides of a comparison become
 * lists of items by walking key paths, and the items are compared pairwise under the value rules
 * in ValueCompare. A failed parse gives a null predicate and no partial tree, while evaluation has
 * no error result: operands that do not fit an operator mostly make it false.
 */
#include "Predicate.h"

#include "ManagedObject.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace Store {

using Foundation::Value;

// ---------------------------------------------------------------------------------------------
// Tokens and parser

namespace {

// `number` is filled for Number tokens only. For a Placeholder, `text` is the single conversion
// character, so "%lld" arrives as "d".
struct Token {
    enum class Type { End, Word, Number, String, Placeholder, Symbol, Error };
    Type type { Type::End };
    std::string text;
    Value number;
};

// Reads the format on demand, one token per call to next(). It keeps a view, not a copy, so the
// text must outlive it.
class Lexer {
public:
    explicit Lexer(std::string_view input)
        : m_input(input)
    {
    }

    Token next()
    {
        // The cast matters here and below: the <cctype> functions are undefined for negative char
        // values, which bytes of UTF-8 text can be.
        while (m_pos < m_input.size() && std::isspace(static_cast<unsigned char>(m_input[m_pos])))
            ++m_pos;
        Token token;
        // At the end of input each further call gives an End token again, so the parser may look
        // past the end freely.
        if (m_pos >= m_input.size())
            return token;
        char c = m_input[m_pos];
        // A leading '#' marks a word as a plain name even if it spells a keyword. It stays in the
        // token text, so "#any" does not match ANY, and the parser strips it later. A leading '@'
        // also stays, which lets the parser refuse such names.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '@') {
            size_t start = m_pos;
            if (c == '#')
                ++start;
            ++m_pos;
            while (m_pos < m_input.size()
                && (std::isalnum(static_cast<unsigned char>(m_input[m_pos])) || m_input[m_pos] == '_'))
                ++m_pos;
            token.type = Token::Type::Word;
            token.text = std::string(m_input.substr(start, m_pos - start));
            if (c == '#')
                token.text = "#" + token.text;
            return token;
        }
        // A sign or a dot starts a number only when a digit follows directly, so "-5" and ".5" are
        // numbers, while the dot in "a.b" is left to become a symbol.
        if (std::isdigit(static_cast<unsigned char>(c))
            || ((c == '-' || c == '+' || c == '.') && m_pos + 1 < m_input.size()
                && std::isdigit(static_cast<unsigned char>(m_input[m_pos + 1])))) {
            size_t start = m_pos;
            ++m_pos;
            bool real = c == '.';
            while (m_pos < m_input.size()) {
                char d = m_input[m_pos];
                if (std::isdigit(static_cast<unsigned char>(d))) {
                    // A second dot ends the number, because `real` is already set by the first
                    // one.
                    ++m_pos;
                } else if (d == '.' && !real) {
                    real = true;
                    ++m_pos;
                } else if ((d == 'e' || d == 'E') && m_pos + 1 < m_input.size()) {
                    real = true;
                    ++m_pos;
                    // A sign is taken only straight after the exponent letter, so "1e-3" is one
                    // token.
                    if (m_input[m_pos] == '-' || m_input[m_pos] == '+')
                        ++m_pos;
                } else {
                    break;
                }
            }
            std::string text(m_input.substr(start, m_pos - start));
            token.type = Token::Type::Number;
            token.text = text;
            if (real) {
                double d = std::strtod(text.c_str(), nullptr);
                // A real too large for a double, such as 1e999, becomes infinity and is refused
                // here, which fails the whole parse.
                if (!std::isfinite(d))
                    return error();
                token.number = d;
            } else {
                // strtoll sets errno on overflow but does not clear it on success, so a stale
                // ERANGE would otherwise be taken for this number's.
                errno = 0;
                long long i = std::strtoll(text.c_str(), nullptr, 10);
                // An integer outside the 64-bit range is kept as a double rather than refused:
                // 9223372036854775808, one above the maximum, loses its exactness but still
                // compares by size.
                if (errno == ERANGE)
                    token.number = std::strtod(text.c_str(), nullptr);
                else
                    token.number = i;
            }
            return token;
        }
        // Either quote may enclose a string, and the other one is then ordinary text inside it. A
        // placeholder within quotes is ordinary text too: '%@' is the two characters and takes no
        // argument.
        if (c == '"' || c == '\'') {
            char quote = c;
            ++m_pos;
            std::string text;
            while (m_pos < m_input.size() && m_input[m_pos] != quote) {
                char d = m_input[m_pos++];
                // A backslash makes the next character literal, apart from n, t and r, so an
                // escaped quote does not end the string.
                if (d == '\\' && m_pos < m_input.size()) {
                    char e = m_input[m_pos++];
                    switch (e) {
                    case 'n': text += '\n'; break;
                    case 't': text += '\t'; break;
                    case 'r': text += '\r'; break;
                    default: text += e; break;
                    }
                } else {
                    text += d;
                }
            }
            // The text ran out before the closing quote.
            if (m_pos >= m_input.size())
                return error();
            ++m_pos;
            token.type = Token::Type::String;
            token.text = std::move(text);
            return token;
        }
        if (c == '%') {
            ++m_pos;
            // At most two 'l' length modifiers are skipped. They carry no meaning afterwards,
            // since arguments already hold typed values.
            size_t start = m_pos;
            // %@ %K and the numeric conversions callers may write (%d %i %u %f %ld %lld %lu %lf).
            while (m_pos < m_input.size() && m_input[m_pos] == 'l' && m_pos - start < 2)
                ++m_pos;
            if (m_pos >= m_input.size())
                return error();
            char conversion = m_input[m_pos++];
            if (std::string_view("@Kdiuf").find(conversion) == std::string_view::npos)
                return error();
            token.type = Token::Type::Placeholder;
            token.text = std::string(1, conversion);
            return token;
        }
        static constexpr std::string_view twoChar[] = { "==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||" };
        // Two-character symbols are tried before single ones; otherwise "<=" would come out as "<"
        // followed by "=". A lone '&' or '|' matches neither set and is an error.
        for (auto symbol : twoChar) {
            if (m_input.substr(m_pos, 2) == symbol) {
                m_pos += 2;
                token.type = Token::Type::Symbol;
                token.text = std::string(symbol);
                return token;
            }
        }
        if (std::string_view("()[]{},.=<>!").find(c) != std::string_view::npos) {
            ++m_pos;
            token.type = Token::Type::Symbol;
            token.text = std::string(1, c);
            return token;
        }
        return error();
    }

private:
    // Moves to the end of the input so that nothing after the bad character is read. The Error
    // token matches no grammar rule and is not End, so the parser cannot step over it or accept
    // the text before it.
    Token error()
    {
        m_pos = m_input.size();
        Token token;
        token.type = Token::Type::Error;
        return token;
    }

    std::string_view m_input;
    size_t m_pos { 0 };
};

std::string upper(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Expects an upper-case word. It is asked only about the first name of a key path; a keyword can
// still be used there when written with '#'.
bool isReserved(std::string const& upperWord)
{
    static constexpr std::string_view words[] = { "AND", "OR", "NOT", "ANY", "SOME", "ALL", "NONE", "TRUE", "FALSE",
        "YES", "NO", "NULL", "NIL", "SELF", "CONTAINS", "BEGINSWITH", "ENDSWITH", "LIKE", "MATCHES", "IN",
        "TRUEPREDICATE", "FALSEPREDICATE", "BETWEEN" };
    return std::find(std::begin(words), std::end(words), upperWord) != std::end(words);
}

}

// Each parse method starts with m_token on the first token of its construct and, on success,
// leaves it on the first token after. The arguments are held by reference and must outlive the
// parser.
class PredicateParser {
public:
    PredicateParser(std::string_view format, Arguments const& arguments)
        : m_lexer(format)
        , m_arguments(arguments)
    {
        // Loads the first token, as the parse methods look at m_token before they advance.
        advance();
    }

    // Succeeds only if the whole text was used: "a = 1 b" parses a comparison, but the left-over
    // word makes the result null. The parser can run once, since the lexer does not rewind.
    std::shared_ptr<Predicate const> parse()
    {
        auto predicate = parseOr();
        if (!predicate || m_failed || m_token.type != Token::Type::End)
            return nullptr;
        return predicate;
    }

private:
    using Ptr = std::shared_ptr<Predicate>;

    void advance() { m_token = m_lexer.next(); }
    bool isSymbol(std::string_view symbol) const { return m_token.type == Token::Type::Symbol && m_token.text == symbol; }
    bool isWord(std::string_view word) const { return m_token.type == Token::Type::Word && upper(m_token.text) == word; }
    Ptr fail()
    {
        m_failed = true;
        return nullptr;
    }

    // Counts the nesting for the life of one parse call and undoes it on every return path. It
    // bounds the recursion, so deeply nested input fails instead of exhausting the stack.
    struct DepthGuard {
        explicit DepthGuard(int& depth)
            : m_depth(depth)
        {
            ++m_depth;
        }
        ~DepthGuard() { --m_depth; }
        int& m_depth;
    };
    bool tooDeep() const { return m_depth > Predicate::kMaximumDepth; }

    // Both this method and parseNot count towards the depth, so one pair of parentheses uses up
    // two levels.
    Ptr parseOr()
    {
        DepthGuard guard(m_depth);
        if (tooDeep())
            return fail();
        return parseJunction("OR", "||", Predicate::Kind::Or, &PredicateParser::parseAnd);
    }

    // A run of terms joined by one connective ("a AND b AND c") becomes one compound predicate.
    Ptr parseJunction(char const* word, char const* symbol, Predicate::Kind kind, Ptr (PredicateParser::*parseTerm)())
    {
        // The term parser binds tighter than the connective, which gives the precedence: "a = 1 OR
        // b = 2 AND c = 3" becomes Or[a = 1, And[b = 2, c = 3]].
        auto first = (this->*parseTerm)();
        if (!first)
            return nullptr;
        std::vector<std::shared_ptr<Predicate const>> terms { first };
        // The loop keeps the tree flat: a run of a thousand AND terms adds no depth, neither in
        // parsing nor in evaluation.
        while (isWord(word) || isSymbol(symbol)) {
            advance();
            auto next = (this->*parseTerm)();
            if (!next)
                return nullptr;
            terms.push_back(next);
        }
        // A single term is handed up unwrapped, so a plain comparison is not buried in an Or
        // holding an And.
        if (terms.size() == 1)
            return first;
        auto result = std::make_shared<Predicate>();
        result->m_kind = kind;
        result->m_subpredicates = std::move(terms);
        return result;
    }

    Ptr parseAnd()
    {
        return parseJunction("AND", "&&", Predicate::Kind::And, &PredicateParser::parseNot);
    }

    Ptr parseNot()
    {
        DepthGuard guard(m_depth);
        if (tooDeep())
            return fail();
        // Recursing into parseNot, not parseAnd, lets NOT repeat and bind tighter than AND: "NOT a
        // = 1 AND b = 2" is And[Not[a = 1], b = 2].
        if (isWord("NOT") || isSymbol("!")) {
            advance();
            auto inner = parseNot();
            if (!inner)
                return nullptr;
            auto result = std::make_shared<Predicate>();
            result->m_kind = Predicate::Kind::Not;
            result->m_subpredicates = { inner };
            return result;
        }
        return parsePrimary();
    }

    Ptr parsePrimary()
    {
        // Parentheses group whole predicates, not values: "(a) = 1" fails, because "a" alone is no
        // comparison.
        if (isSymbol("(")) {
            advance();
            auto inner = parseOr();
            if (!inner)
                return nullptr;
            if (!isSymbol(")"))
                return fail();
            advance();
            return inner;
        }
        if (isWord("TRUEPREDICATE") || isWord("FALSEPREDICATE")) {
            auto result = std::make_shared<Predicate>();
            // The kind has to be read before advance(), which overwrites the word being tested.
            result->m_kind = isWord("TRUEPREDICATE") ? Predicate::Kind::True : Predicate::Kind::False;
            advance();
            return result;
        }
        return parseComparison();
    }

    // Parses modifier, left expression, operator and right expression, in that order. Placeholders
    // take their arguments in the same order, so "%K = %@" uses the first argument as the key and
    // the second as the value.
    Ptr parseComparison()
    {
        auto result = std::make_shared<Predicate>();
        result->m_kind = Predicate::Kind::Comparison;
        if (isWord("ANY") || isWord("SOME")) {
            result->m_modifier = Predicate::Modifier::Any;
            advance();
        } else if (isWord("ALL")) {
            result->m_modifier = Predicate::Modifier::All;
            advance();
        } else if (isWord("NONE")) {
            result->m_modifier = Predicate::Modifier::None;
            advance();
        }
        if (!parseExpression(result->m_left))
            return fail();
        if (!parseOperator(*result))
            return fail();
        if (!parseExpression(result->m_right))
            return fail();
        return result;
    }

    // Sets the operator and any bracketed options. It returns false without calling fail(); the
    // caller does that.
    bool parseOperator(Predicate& predicate)
    {
        using Op = Predicate::Operator;
        bool stringOperator = false;
        if (m_token.type == Token::Type::Symbol) {
            auto const& s = m_token.text;
            if (s == "=" || s == "==")
                predicate.m_operator = Op::Equal;
            else if (s == "!=" || s == "<>")
                predicate.m_operator = Op::NotEqual;
            else if (s == "<")
                predicate.m_operator = Op::Less;
            else if (s == "<=" || s == "=<")
                predicate.m_operator = Op::LessEqual;
            else if (s == ">")
                predicate.m_operator = Op::Greater;
            else if (s == ">=" || s == "=>")
                predicate.m_operator = Op::GreaterEqual;
            else
                return false;
            // Equality may carry string options as the text operators can, so "name ==[cd] %@" is
            // accepted. The ordering operators and IN may not: a "[" after them is left for
            // parseExpression, which refuses it.
            stringOperator = predicate.m_operator == Op::Equal || predicate.m_operator == Op::NotEqual;
        } else if (m_token.type == Token::Type::Word) {
            auto word = upper(m_token.text);
            stringOperator = true;
            if (word == "CONTAINS")
                predicate.m_operator = Op::Contains;
            else if (word == "BEGINSWITH")
                predicate.m_operator = Op::BeginsWith;
            else if (word == "ENDSWITH")
                predicate.m_operator = Op::EndsWith;
            else if (word == "LIKE")
                predicate.m_operator = Op::Like;
            else if (word == "MATCHES")
                predicate.m_operator = Op::Matches;
            else if (word == "IN") {
                predicate.m_operator = Op::In;
                stringOperator = false;
            } else
                return false;
        } else {
            return false;
        }
        advance();
        if (stringOperator && isSymbol("[")) {
            advance();
            // The options arrive as one word, "cd" for "[cd]", and are read letter by letter in
            // either case. Empty brackets fail here; 'n' is accepted and changes nothing.
            if (m_token.type != Token::Type::Word)
                return false;
            for (char c : m_token.text) {
                switch (std::tolower(static_cast<unsigned char>(c))) {
                case 'c': predicate.m_options |= StringOps::CaseInsensitive; break;
                case 'd': predicate.m_options |= StringOps::DiacriticInsensitive; break;
                case 'n': break;
                default: return false;
                }
            }
            advance();
            if (!isSymbol("]"))
                return false;
            advance();
        }
        return true;
    }

    // Hands out arguments in the order their placeholders appear; a placeholder with no argument
    // left fails the parse. The pointer leads into the caller's list and is not owned.
    bool takeArgument(Argument const*& argument)
    {
        if (m_nextArgument >= m_arguments.size())
            return false;
        argument = &m_arguments[m_nextArgument++];
        return true;
    }

    // Splits "a.b" into "a" and "b". An empty part, as in "", ".a" or "a..b", is refused; parts
    // already added then stay in `path`, which does no harm as the caller drops the expression.
    static bool splitKeyPath(std::string_view text, std::vector<std::string>& path)
    {
        size_t start = 0;
        while (true) {
            auto dot = text.find('.', start);
            auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
            if (part.empty())
                return false;
            path.emplace_back(part);
            if (dot == std::string_view::npos)
                return true;
            start = dot + 1;
        }
    }

    // Reads a constant, object, list or key path. It calls itself for list elements, so nested
    // braces count against the depth limit too.
    bool parseExpression(Predicate::Expression& expression)
    {
        using Kind = Predicate::Expression::Kind;
        DepthGuard guard(m_depth);
        if (tooDeep())
            return false;
        switch (m_token.type) {
        case Token::Type::Number:
            expression.kind = Kind::Constant;
            expression.constant = m_token.number;
            advance();
            return true;
        case Token::Type::String:
            expression.kind = Kind::Constant;
            expression.constant = m_token.text;
            advance();
            return true;
        case Token::Type::Placeholder: {
            Argument const* argument = nullptr;
            if (!takeArgument(argument))
                return false;
            // Only %K is told apart. For the other conversions the argument's own type decides, so
            // "%d" given a string yields a string constant.
            if (m_token.text == "K") {
                if (argument->object || !argument->value.isString())
                    return false;
                expression.kind = Kind::KeyPath;
                // A key from %K may be a keyword or a dotted path without any '#', as it does not
                // pass through the lexer. More names may follow in the format: "%K.name" is
                // continued by parseKeyPathTail.
                if (!splitKeyPath(argument->value.asString(), expression.keyPath))
                    return false;
                advance();
                return parseKeyPathTail(expression);
            }
            if (argument->object) {
                expression.kind = Kind::Object;
                expression.object = argument->object;
            } else if (argument->value.isArray()) {
                // An array argument becomes a list, so "x IN %@" and "x IN {1, 2}" evaluate alike.
                // An array nested inside it stays one constant.
                expression.kind = Kind::List;
                for (auto const& element : argument->value.asArray()) {
                    Predicate::Expression item;
                    item.kind = Kind::Constant;
                    item.constant = element;
                    expression.items.push_back(std::move(item));
                }
            } else {
                expression.kind = Kind::Constant;
                expression.constant = argument->value;
            }
            advance();
            return true;
        }
        case Token::Type::Symbol:
            if (m_token.text == "{") {
                advance();
                expression.kind = Kind::List;
                if (isSymbol("}")) {
                    advance();
                    return true;
                }
                while (true) {
                    Predicate::Expression item;
                    // Key paths, SELF included, are refused in a list, so its contents do not
                    // depend on the subject. A trailing comma fails as well, since "}" starts no
                    // expression.
                    if (!parseExpression(item) || item.kind == Kind::KeyPath)
                        return false;
                    expression.items.push_back(std::move(item));
                    if (isSymbol(",")) {
                        advance();
                        continue;
                    }
                    if (!isSymbol("}"))
                        return false;
                    advance();
                    return true;
                }
            }
            return false;
        case Token::Type::Word: {
            auto word = upper(m_token.text);
            if (word == "TRUE" || word == "YES" || word == "FALSE" || word == "NO") {
                expression.kind = Kind::Constant;
                expression.constant = (word == "TRUE" || word == "YES");
                advance();
                return true;
            }
            if (word == "NULL" || word == "NIL") {
                expression.kind = Kind::Constant;
                expression.constant = nullptr;
                advance();
                return true;
            }
            expression.kind = Kind::KeyPath;
            // SELF leaves the key path empty, which evaluates to the subject itself; "SELF.name"
            // therefore equals "name".
            if (word == "SELF") {
                advance();
                return parseKeyPathTail(expression);
            }
            if (isReserved(word))
                return false;
            // The name is copied because advance() replaces m_token.
            auto name = m_token.text;
            if (name[0] == '#')
                name.erase(0, 1);
            // The name is empty when the text held a lone '#'.
            if (name.empty() || name[0] == '@')
                return false;
            expression.keyPath.push_back(name);
            advance();
            return parseKeyPathTail(expression);
        }
        default:
            return false;
        }
    }

    // Reads any further ".name" parts. Reserved words are not checked here, since after a dot only
    // a name can follow: "task.all" is valid without '#'.
    bool parseKeyPathTail(Predicate::Expression& expression)
    {
        while (isSymbol(".")) {
            advance();
            if (m_token.type != Token::Type::Word)
                return false;
            auto name = m_token.text;
            if (name[0] == '#')
                name.erase(0, 1);
            if (name.empty() || name[0] == '@')
                return false;
            expression.keyPath.push_back(name);
            advance();
        }
        return true;
    }

    Lexer m_lexer;
    Arguments const& m_arguments;
    size_t m_nextArgument { 0 };
    Token m_token;
    int m_depth { 0 };
    bool m_failed { false };
};

// Returns null when the format exceeds 65536 bytes or does not parse. The parser borrows both
// parameters, which is fine as it ends with this call.
std::shared_ptr<Predicate const> Predicate::parse(std::string_view format, Arguments const& arguments)
{
    if (format.size() > 64 * 1024)
        return nullptr;
    PredicateParser parser(format, arguments);
    return parser.parse();
}

// Null entries are dropped, so callers may pass optional conditions as they are. A single survivor
// is returned as the same shared object, not a copy; with none left, the result is a
// default-constructed predicate.
std::shared_ptr<Predicate const> Predicate::conjunction(std::vector<std::shared_ptr<Predicate const>> predicates)
{
    std::erase(predicates, nullptr);
    if (predicates.size() == 1)
        return predicates.front();
    auto result = std::make_shared<Predicate>();
    if (predicates.empty())
        return result;
    result->m_kind = Kind::And;
    result->m_subpredicates = std::move(predicates);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Comparison rules. They follow SQLite's: numbers (booleans and dates too) sort before text, text
// compares byte by byte, nil compares unequal to everything but nil and cannot be ordered.

namespace ValueCompare {

namespace {

// The group by which values of different kinds sort. Kinds in group 4, such as arrays and
// dictionaries, have no order among themselves.
int rank(Value const& v)
{
    if (v.isNumber() || v.isDate())
        return 1;
    if (v.isString())
        return 2;
    if (v.isData())
        return 3;
    return 4;
}

double number(Value const& v)
{
    if (v.isDate())
        return v.asDate()->seconds;
    return v.toDouble();
}

// True only when the entire text is a number. "42" gives the integer 42, and "4.5" stops strtoll
// at the dot and becomes a real; "42 " and " 42" stay text, as does "inf". Integers past 64 bits
// fail the first attempt through errno and become reals.
bool looksNumeric(std::string const& text, Value& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long long i = std::strtoll(text.c_str(), &end, 10);
    if (end && *end == 0 && errno == 0 && !std::isspace(static_cast<unsigned char>(text[0]))) {
        out = i;
        return true;
    }
    double d = std::strtod(text.c_str(), &end);
    if (end && *end == 0 && std::isfinite(d) && !std::isspace(static_cast<unsigned char>(text[0]))) {
        out = d;
        return true;
    }
    return false;
}

std::string numberText(Value const& v)
{
    if (v.isReal()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", v.toDouble());
        std::string text = buffer;
        // Keeps a whole real distinguishable from an integer: 3.0 prints as "3" and becomes "3.0".
        // Text with a dot or exponent, like "1e+20", is left alone, and the 'n' covers "inf" and
        // "nan".
        if (text.find_first_of(".eEn") == std::string::npos)
            text += ".0";
        return text;
    }
    return std::to_string(v.toInt());
}

}

// Fits an untyped value to the type of the attribute it is compared with. Against a String
// attribute 5 becomes "5" and true becomes "1"; against a numeric or date one "42" becomes 42.
// What cannot be converted is returned unchanged, so "abc" stays text and ranks after every
// number.
Value coerce(Value const& value, AttributeType type)
{
    switch (type) {
    case AttributeType::String:
        if (value.isInteger() || value.isReal())
            return numberText(value);
        if (value.isBool())
            return value.toBool() ? "1" : "0";
        return value;
    case AttributeType::Integer:
    case AttributeType::Boolean:
    case AttributeType::Real:
    case AttributeType::Date: {
        Value number;
        if (value.isString() && looksNumeric(value.asString(), number))
            return number;
        return value;
    }
    }
    return value;
}

// Returns -1, 0 or 1, or 2 when there is no order. Callers must test for 2 first, or it reads as
// "greater".
int order(Value const& a, Value const& b)
{
    if (a.isNull() || b.isNull())
        return 2;
    int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 1) {
        // Integers are compared as integers because a double holds only 53 bits: 9007199254740993
        // and 9007199254740992 would come out equal after conversion.
        if ((a.isInteger() || a.isBool()) && (b.isInteger() || b.isBool())) {
            auto x = a.toInt(), y = b.toInt();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        double x = number(a), y = number(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ra == 2)
        return StringOps::compareBinary(a.asString(), b.asString());
    if (ra == 3) {
        auto const& x = a.asData();
        auto const& y = b.asData();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return 2;
}

// The options matter only when both values are strings; otherwise equality means that order()
// gives 0.
bool equal(Value const& a, Value const& b, unsigned options)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (options && a.isString() && b.isString())
        return StringOps::apply(StringOps::Operator::Equal, a.asString(), b.asString(), options);
    return order(a, b) == 0;
}

// Unlike order(), this has to place every pair for sorting: nil comes first, two nils tie, and
// values without an order count as tied.
int sortOrder(Value const& a, Value const& b, int stringComparison)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.isString() && b.isString()) {
        if (stringComparison == 1)
            return StringOps::compareCaseInsensitive(a.asString(), b.asString());
        if (stringComparison == 2)
            return StringOps::compareLocalizedCaseInsensitive(a.asString(), b.asString());
    }
    int result = order(a, b);
    return result == 2 ? 0 : result;
}

}

// ---------------------------------------------------------------------------------------------
// In-memory evaluation

namespace {

// One value met while walking a key path: either a plain `value` or a borrowed `object`.
struct Item {
    Value value;
    ManagedObject const* object { nullptr };
    // Set only for an attribute read from a managed object; it drives the coercion of the other
    // side.
    std::optional<AttributeType> type;
    bool isObjectSlot { false }; // a relationship end or SELF of an object, even when nil
};

// `collection` tells a to-many result from a single one, even when it has no or one item; the
// count alone could not.
struct Operand {
    std::vector<Item> items;
    bool collection { false };
};

// Applies one key to one item and appends what it finds. Outside a collection a dead end yields
// one nil item, so the comparison still has something to test; inside a collection it adds
// nothing.
void step(Item const& item, std::string const& key, bool inCollection, std::vector<Item>& out, bool& becameCollection)
{
    if (item.object && !item.object->managedObjectContext()) {
        // An object whose context is gone reads as nil all the way down.
        if (!inCollection)
            out.push_back(Item {});
        return;
    }
    if (item.object) {
        auto const& entity = item.object->entity();
        if (auto const* relationship = entity.relationship(key)) {
            if (relationship->toMany) {
                // Set even if the relationship has no targets, so that ANY over it is false and
                // ALL is true.
                becameCollection = true;
                for (auto const& target : item.object->objects(key))
                    out.push_back(Item { {}, target.get(), std::nullopt, true });
            } else {
                auto target = item.object->object(key);
                // A nil end is dropped inside a collection: "kids.school" over three kids, one
                // without a school, gives two items. A nil attribute is kept, so "kids.age" gives
                // three.
                if (target || !inCollection)
                    out.push_back(Item { {}, target.get(), std::nullopt, true });
            }
            return;
        }
        Item result;
        result.value = item.object->valueForKey(key);
        if (auto const* attribute = entity.attribute(key))
            result.type = attribute->type;
        out.push_back(std::move(result));
        return;
    }
    // The key goes to each element, so [{"a": 1}, {"a": 2}] stepped by "a" gives 1 and 2. Passing
    // `true` drops elements that have no keys.
    if (item.value.isArray()) {
        becameCollection = true;
        for (auto const& element : item.value.asArray()) {
            Item elementItem { element, nullptr, std::nullopt, false };
            bool ignored = false;
            step(elementItem, key, true, out, ignored);
        }
        return;
    }
    if (item.isObjectSlot) {
        // nil relationship end: the key path goes on through nil.
        if (!inCollection)
            out.push_back(Item {});
        return;
    }
    if (item.value.isDictionary()) {
        out.push_back(Item { item.value[key], nullptr, std::nullopt, false });
        return;
    }
    // A number, a string or nil has no keys to follow.
    if (!inCollection)
        out.push_back(Item {});
}

Operand evaluateExpression(Predicate::Expression const& expression, Item const& subject)
{
    using Kind = Predicate::Expression::Kind;
    Operand operand;
    switch (expression.kind) {
    case Kind::Constant:
        operand.items.push_back(Item { expression.constant, nullptr, std::nullopt, false });
        return operand;
    case Kind::Object:
        operand.items.push_back(Item { {}, expression.object.get(), std::nullopt, true });
        return operand;
    case Kind::List:
        operand.collection = true;
        // Inner lists are flattened: {%@, 3} with [1, 2] as argument gives the items 1, 2 and 3.
        for (auto const& element : expression.items) {
            auto inner = evaluateExpression(element, subject);
            for (auto& item : inner.items)
                operand.items.push_back(std::move(item));
        }
        return operand;
    case Kind::KeyPath:
        break;
    }
    std::vector<Item> current { subject };
    // Each round replaces the current items by what the key leads to. Once one step is to-many,
    // the operand stays a collection. A path that ends on an array value has not stepped into it,
    // and is still a single item.
    for (auto const& key : expression.keyPath) {
        std::vector<Item> next;
        for (auto const& item : current)
            step(item, key, operand.collection, next, operand.collection);
        current = std::move(next);
    }
    operand.items = std::move(current);
    return operand;
}

// Takes both items by value because coercion may rewrite one of them.
bool compareItems(Item a, Item b, Predicate::Operator op, unsigned options)
{
    using Op = Predicate::Operator;
    if (a.isObjectSlot || b.isObjectSlot || a.object || b.object) {
        // Objects compare by identity; nil on either side only equals nil.
        bool aNil = !a.object && a.value.isNull();
        // A plain nil counts as well, so a relationship can be compared with NULL: "owner = NULL"
        // is true when the owner is nil.
        bool bNil = !b.object && b.value.isNull();
        bool same = (a.object && a.object == b.object) || (aNil && bNil);
        if (op == Op::Equal)
            return same;
        if (op == Op::NotEqual)
            return !same;
        return false;
    }
    // Coercion happens only when exactly one side has an attribute type. Two attributes are
    // compared as they are.
    if (a.type && !b.type)
        b.value = ValueCompare::coerce(b.value, *a.type);
    else if (b.type && !a.type)
        a.value = ValueCompare::coerce(a.value, *b.type);
    switch (op) {
    case Op::Equal:
        return ValueCompare::equal(a.value, b.value, options);
    case Op::NotEqual:
        return !ValueCompare::equal(a.value, b.value, options);
    case Op::Less:
    case Op::LessEqual:
    case Op::Greater:
    case Op::GreaterEqual: {
        int result = ValueCompare::order(a.value, b.value);
        // Without an order, as with nil on either side, all four ordering operators are false, so
        // both "age < 5" and "age >= 5" fail for a nil age.
        if (result == 2)
            return false;
        if (op == Op::Less)
            return result < 0;
        if (op == Op::LessEqual)
            return result <= 0;
        if (op == Op::Greater)
            return result > 0;
        return result >= 0;
    }
    case Op::Contains:
    case Op::BeginsWith:
    case Op::EndsWith:
    case Op::Like:
    case Op::Matches: {
        if (!a.value.isString() || !b.value.isString())
            return false;
        auto stringOp = op == Op::Contains ? StringOps::Operator::Contains
            : op == Op::BeginsWith        ? StringOps::Operator::BeginsWith
            : op == Op::EndsWith          ? StringOps::Operator::EndsWith
            : op == Op::Like              ? StringOps::Operator::Like
                                          : StringOps::Operator::Matches;
        return StringOps::apply(stringOp, a.value.asString(), b.value.asString(), options);
    }
    case Op::In:
        break;
    }
    return false;
}

// Evaluates both sides, builds a test for one item, then applies it to the side that may be a
// collection, as the modifier says.
bool evaluateComparison(Predicate const& predicate, Item const& subject)
{
    using Op = Predicate::Operator;
    using Mod = Predicate::Modifier;
    auto left = evaluateExpression(predicate.left(), subject);
    auto right = evaluateExpression(predicate.right(), subject);

    std::function<bool(Item const&)> test;
    std::vector<Item> members;
    if (predicate.op() == Op::In) {
        if (right.collection) {
            // The right side of IN may be a list or to-many path, or a single item whose value is
            // an array, as in "'x' IN tags" with an array under "tags". Anything else makes IN
            // false, whatever the modifier.
            members = right.items;
        } else if (!right.items.empty() && right.items.front().value.isArray()) {
            for (auto const& element : right.items.front().value.asArray())
                members.push_back(Item { element, nullptr, std::nullopt, false });
        } else {
            return false;
        }
        test = [&](Item const& item) {
            // nil is in no list, not even in one that holds nil.
            if (!item.object && item.value.isNull())
                return false;
            // Members are compared exactly, without string options, but coercion still applies: an
            // Integer attribute of 5 is found in {"5", 6}.
            return std::any_of(members.begin(), members.end(),
                [&](Item const& member) { return compareItems(item, member, Op::Equal, 0); });
        };
        right.collection = false;
    } else {
        if (left.collection && right.collection)
            return false;
        if (right.collection) {
            // A collection on the right is compared element by element against the left value.
            auto const& value = left.items.empty() ? Item {} : left.items.front();
            // `value` is captured by copy because it goes out of scope before the test runs, and
            // because `left` is overwritten next.
            test = [&, value](Item const& item) { return compareItems(value, item, predicate.op(), predicate.options()); };
            left = right;
        } else {
            auto value = right.items.empty() ? Item {} : right.items.front();
            test = [&, value](Item const& item) { return compareItems(item, value, predicate.op(), predicate.options()); };
        }
    }
    // With a single value ANY and ALL change nothing, and NONE negates the result.
    if (!left.collection) {
        bool result = !left.items.empty() && test(left.items.front());
        return predicate.modifier() == Mod::None ? !result : result;
    }
    switch (predicate.modifier()) {
    // Without a modifier a collection behaves as with ANY: "kids.age > 10" holds if one kid is
    // older than 10.
    case Mod::Direct:
    case Mod::Any:
        return std::any_of(left.items.begin(), left.items.end(), test);
    // True for an empty collection, as is NONE.
    case Mod::All:
        return std::all_of(left.items.begin(), left.items.end(), test);
    case Mod::None:
        return std::none_of(left.items.begin(), left.items.end(), test);
    }
    return false;
}

// Walks the tree recursively. And and Or stop at the first part that settles the result, and Not
// reads just its first subpredicate, so it must have one.
bool evaluatePredicate(Predicate const& predicate, Item const& subject)
{
    switch (predicate.kind()) {
    case Predicate::Kind::True:
        return true;
    case Predicate::Kind::False:
        return false;
    case Predicate::Kind::And:
        return std::all_of(predicate.subpredicates().begin(), predicate.subpredicates().end(),
            [&](auto const& sub) { return evaluatePredicate(*sub, subject); });
    case Predicate::Kind::Or:
        return std::any_of(predicate.subpredicates().begin(), predicate.subpredicates().end(),
            [&](auto const& sub) { return evaluatePredicate(*sub, subject); });
    case Predicate::Kind::Not:
        return !evaluatePredicate(*predicate.subpredicates().front(), subject);
    case Predicate::Kind::Comparison:
        return evaluateComparison(predicate, subject);
    }
    return false;
}

}

bool Predicate::evaluate(Value const& subject) const
{
    // A plain subject is no object slot, so SELF is compared by value here.
    return evaluatePredicate(*this, Item { subject, nullptr, std::nullopt, false });
}

bool Predicate::evaluate(ManagedObject const& subject) const
{
    // Marked as an object slot, so SELF is compared by identity. The pointer is borrowed for this
    // call only.
    return evaluatePredicate(*this, Item { {}, &subject, std::nullopt, true });
}

}
