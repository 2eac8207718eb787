#include "TypedNumbers.h"

#include <foundation/NumberFormatter.h>
#include <helpers/MeasuresConverter.h>

#include <algorithm>
#include <cmath>

namespace TypedNumbers {

namespace {

// Longer texts cannot be sensible values; cutting them keeps every conversion in range.
constexpr size_t MaxTypedLength = 12;

float clampValue(double value, float max)
{
    if (!std::isfinite(value) || value < 0)
        return 0;
    return float(std::min(value, double(max)));
}

std::string_view cut(std::string_view text)
{
    return text.substr(0, std::min(text.size(), MaxTypedLength));
}

}

int64_t wholeNumber(std::string_view text, int64_t max)
{
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value >= max)
            return max;
    }
    return value;
}

std::string ageText(std::string_view text)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return {};
    return std::to_string(wholeNumber(text, MaxAge));
}

std::optional<float> parseWeight(std::string_view text, int32_t system)
{
    auto kg = MeasuresConverter::converterWithSystem(system).kgFromTypedString(text, system);
    if (!kg)
        return std::nullopt;
    return clampValue(*kg, MaxKg);
}

std::optional<float> parseHeight(std::string_view text, int32_t system)
{
    auto cm = MeasuresConverter::converterWithSystem(system).cmFromTypedString(text, system);
    if (!cm)
        return std::nullopt;
    return clampValue(*cm, MaxCm);
}

float weightKg(std::string_view stored)
{
    return clampValue(MeasuresConverter::converterWithSystem(MeasuresConverter::Metric).kgFromFormattedString(cut(stored),
                          MeasuresConverter::Metric),
        MaxKg);
}

float clampHeight(double cm)
{
    return clampValue(cm, MaxCm);
}

}
