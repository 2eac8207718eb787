#pragma once

#include <string_view>

// Numbers of a stored profile read back: whatever an older version or a damaged store holds, the
// screens get a weight and a height within the bounds a field takes, never an overflow.
namespace TypedNumbers {

inline constexpr float MaxKg = 1000;
inline constexpr float MaxCm = 500;

// A stored weight text, in kilograms.
float weightKg(std::string_view stored);
// A stored height, in centimetres.
float clampHeight(double cm);

}
