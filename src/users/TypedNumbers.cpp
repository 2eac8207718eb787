/*
 * Turns stored weight and height into bounded floats: weightKg cuts the text and parses it as
 * metric, then both functions go through clampValue.
 */
#include "TypedNumbers.h"

#include <helpers/MeasuresConverter.h>

#include <algorithm>
#include <cmath>

namespace TypedNumbers {

namespace {

// Longer texts cannot be sensible values; cutting them keeps every conversion in range.
constexpr size_t MaxStoredLength = 12;

float clampValue(double value, float max)
{
    // NaN, infinity and negatives give 0; with a max of 500, 720 gives 500.
    if (!std::isfinite(value) || value < 0)
        return 0;
    return float(std::min(value, double(max)));
}

}

float weightKg(std::string_view stored)
{
    stored = stored.substr(0, std::min(stored.size(), MaxStoredLength));
    return clampValue(MeasuresConverter::converterWithSystem(MeasuresConverter::Metric).kgFromFormattedString(stored, MeasuresConverter::Metric),
        MaxKg);
}

float clampHeight(double cm)
{
    return clampValue(cm, MaxCm);
}

}
