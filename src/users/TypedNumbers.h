#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers typed into the profile and option screens: ASCII digits, and for weights and heights one
// decimal separator (the interface language's or the point), computed in 64 bits and held within
// sensible bounds, so no typed text can overflow or reach a store as nonsense.
namespace TypedNumbers {

inline constexpr int64_t MaxAge = 150;
inline constexpr int64_t MaxMinutes = 24 * 60;
inline constexpr float MaxKg = 1000;
inline constexpr float MaxCm = 500;

// The leading ASCII digits of the text as a number, at most `max`; 0 when it starts with none.
int64_t wholeNumber(std::string_view text, int64_t max);
// The age as stored: the whole years typed, "" when nothing was typed.
std::string ageText(std::string_view text);
// A typed weight in the user's units, in kilograms; 0 for an empty field, std::nullopt for a text
// that is no number in the interface's language.
std::optional<float> parseWeight(std::string_view text, int32_t system);
// A typed height in the user's units ("5'11" or "5.11" feet and inches when imperial), in
// centimetres; 0 for an empty field, std::nullopt for a text that cannot be read.
std::optional<float> parseHeight(std::string_view text, int32_t system);
// A stored weight text or height read back.
float weightKg(std::string_view stored);
float clampHeight(double cm);

}
