#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace UI {

// One argument of a script call: the text of a string literal (UTF-8) or the value of an integer
// literal.
using ScriptValue = std::variant<std::string, int64_t>;

// A script that is one call of a named function with literal arguments, such as
// `setupProgram("Morning", "It\'s \"easy\"", "20 min", "/a/b.png");` or `showPage(2);`.
struct ScriptCall {
    std::string function;
    std::vector<ScriptValue> arguments;
};

// Reads a script of exactly one call: a plain name ([A-Za-z_$][A-Za-z0-9_$]*), "(", literal
// arguments separated by ",", ")", then nothing but ";" and white space. An argument is
//   - a string literal in double or single quotes, with the escapes \n \r \t \b \f \v \0 \" \' \\ \/,
//     \xXX and \uXXXX (a surrogate pair becomes one character; a lone surrogate U+FFFD); a line
//     break inside it, any other escape or a missing closing quote make the script unreadable;
//   - a decimal integer with an optional sign, without leading zeros, within 64 bits.
// Anything else (several statements, expressions, names or calls as arguments) gives std::nullopt:
// the script is not something a native function may answer, and nothing of it is run.
std::optional<ScriptCall> parseScriptCall(std::string_view script);

// The text of a call argument: a string as it is, an integer in decimal, nothing when absent.
std::string scriptArgumentText(std::vector<ScriptValue> const& arguments, size_t index);

}
