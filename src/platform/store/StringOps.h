#pragma once

#include <string>
#include <string_view>

namespace Store::StringOps {

// Comparison options of the predicate language's string operators: [c] ignores letter case,
// [d] ignores diacritics. The SQL functions and the in-memory evaluation both call these, so a
// fetch and a filter on objects in memory always agree.
enum Options : unsigned { None = 0, CaseInsensitive = 1, DiacriticInsensitive = 2 };

enum class Operator { Equal, BeginsWith, EndsWith, Contains, Like, Matches };

std::string fold(std::string_view text, unsigned options);
bool apply(Operator op, std::string_view text, std::string_view pattern, unsigned options);

// Three-way comparisons used by sort descriptors and the store's collations.
int compareBinary(std::string_view a, std::string_view b);
int compareCaseInsensitive(std::string_view a, std::string_view b);
// Case-insensitive comparison in the order of the user's language (ICU collation, secondary strength).
int compareLocalizedCaseInsensitive(std::string_view a, std::string_view b);

}
