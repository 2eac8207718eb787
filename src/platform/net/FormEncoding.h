#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Net {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded, field by field: every byte of a name or value outside the
// unreserved set is %-escaped, so a value can hold "&", "=" or "+" without adding a field.
std::string formEncode(FormFields const& fields);
std::string percentEscape(std::string_view text);

}
