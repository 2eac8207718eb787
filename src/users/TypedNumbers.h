#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Numbers typed into the profile and option screens: only ASCII digits count (a text's leading
// digits, as the fields read them), computed in 64 bits and held within sensible bounds, so no
// typed text can overflow or reach a store as nonsense.
namespace TypedNumbers {

inline constexpr int64_t MaxAge = 150;
inline constexpr int64_t MaxMinutes = 24 * 60;
inline constexpr float MaxKg = 1000;
inline constexpr float MaxCm = 500;

// The leading ASCII digits of the text as a number, at most `max`; 0 when it starts with none.
int64_t wholeNumber(std::string_view text, int64_t max);
// The age as stored: the whole years typed, "" when nothing was typed.
std::string ageText(std::string_view text);
// A typed weight in the user's units, in kilograms.
float parseWeight(std::string_view text, int32_t system);
// A typed height in the user's units ("5'11" or "5.11" feet and inches when imperial), in centimetres.
float parseHeight(std::string_view text, int32_t system);
// A stored weight text or height read back.
float weightKg(std::string_view stored);
float clampHeight(double cm);

}
