#pragma once

#include <optional>
#include <string>

// Rules the value cells share.
namespace HXValueCellSupport {

// Whether every character of the replacement is one of the allowed characters (UTF-8 both); no set
// allows anything, and an empty replacement (a deletion) is always allowed.
bool acceptsReplacement(std::optional<std::string> const& allowed, std::string const& replacement);

// The value as editing starts: a zero is emptied and a fraction of zeros (".0", ",00" where the
// language writes the comma, "'0") is dropped, so 70.00 and German 70,00 become 70 and 5'0 becomes 5.
// Only a plain measurement is touched: a value with other digits after the separator (70.05), or any
// text that is not a number (a name, a password, an e-mail address), stays as it is. The separators
// are the point and the interface language's decimal separator; `emptiesPlainZero` is whether "0"
// itself is emptied; `feetAndInches` whether the "'" forms are trimmed.
std::string trimmedForEditing(std::string const& text, bool emptiesPlainZero, bool feetAndInches);

// Characters of a UTF-8 text.
size_t characterCount(std::string const& text);

}
