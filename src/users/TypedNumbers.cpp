#include "TypedNumbers.h"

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

// Only digits and the separators the fields allow; anything else ends the number.
std::string_view plain(std::string_view text)
{
    size_t end = 0;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.' || text[end] == '\''))
        ++end;
    return cut(text.substr(0, end));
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

float parseWeight(std::string_view text, int32_t system)
{
    auto value = MeasuresConverter::converterWithSystem(system).kgFromFormattedString(plain(text), system);
    return clampValue(value, MaxKg);
}

float parseHeight(std::string_view text, int32_t system)
{
    auto value = MeasuresConverter::converterWithSystem(system).cmFromFormattedString(plain(text), system);
    return clampValue(value, MaxCm);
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
