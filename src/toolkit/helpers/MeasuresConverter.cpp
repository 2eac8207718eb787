/*
 * Converts weights and lengths between metric and imperial units, writes them as text and reads
 * them back. Formatting starts from kilograms or centimetres, and parsing returns to them. A
 * converter gets its system on construction, from the profile provider or the locale's country,
 * and the overloads without a system argument pass that one on. The provider is shared by the
 * whole process and guarded by a mutex.
 */
#include <helpers/MeasuresConverter.h>

#include <foundation/Formatter.h>
#include <foundation/Locale.h>
#include <foundation/NumberFormatter.h>
#include <foundation/UserDefaults.h>
#include <foundation/Value.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

using namespace Foundation;

namespace {

// Each factor serves both directions, multiplied one way and divided the other, so a value
// converted there and back returns to itself but for float rounding.
constexpr double kPoundsPerKilogram = 2.20462262;
constexpr double kCentimetresPerInch = 2.54;
constexpr double kFeetPerCentimetre = 0.032808399;

std::mutex s_providerMutex;
std::function<int32_t()> s_profileSystem;

// Two decimals, with the separator of the interface's language.
std::string twoDecimals(float value)
{
    return NumberFormatter::decimal(double(value), 2, 2);
}

}

void MeasuresConverter::setProfileMeasuringSystemProvider(std::function<int32_t()> provider)
{
    std::lock_guard lock(s_providerMutex);
    s_profileSystem = std::move(provider);
}

MeasuresConverter::MeasuresConverter()
{
    std::function<int32_t()> provider;
    {
        std::lock_guard lock(s_providerMutex);
        // Copied under the lock and called after its release, so a provider that sets another
        // provider does not deadlock.
        provider = s_profileSystem;
    }
    // The profile decides only while the defaults hold this key; otherwise the country does, even
    // with a provider set.
    if (provider && UserDefaults::standard().contains("NSUserDefaultsLastUserKey")) {
        setMeasurementSystem(provider());
        return;
    }
    auto country = Locale::countryCode();
    bool imperial = country == "GB" || country == "LR" || country == "MM" || country == "US";
    setMeasurementSystem(imperial ? Imperial : Metric);
}

MeasuresConverter MeasuresConverter::converter()
{
    return MeasuresConverter();
}

MeasuresConverter MeasuresConverter::converterWithSystem(int32_t system)
{
    // The default constructor runs in full first, so the provider may be called although its
    // choice is replaced on the next line.
    MeasuresConverter converter;
    converter.setMeasurementSystem(system);
    return converter;
}

float MeasuresConverter::lbsFromKg(float kg) const { return float(double(kg) * kPoundsPerKilogram); }
float MeasuresConverter::kgFromLbs(float lb) const { return float(double(lb) / kPoundsPerKilogram); }
// The value is taken to be in the converter's own system, so a metric one passes through
// unchanged.
float MeasuresConverter::kgFromLbsOrKg(float value) const { return isMetric(measurementSystem()) ? value : kgFromLbs(value); }
float MeasuresConverter::inchesFromCm(float cm) const { return float(double(cm) / kCentimetresPerInch); }
float MeasuresConverter::cmFromInches(float inches) const { return float(double(inches) * kCentimetresPerInch); }
float MeasuresConverter::ftFromCm(float cm) const { return float(double(cm) * kFeetPerCentimetre); }
float MeasuresConverter::cmFromFt(float ft) const { return float(double(ft) / kFeetPerCentimetre); }
float MeasuresConverter::cmFromInchesOrCm(float value) const { return isMetric(measurementSystem()) ? value : cmFromInches(value); }

std::string MeasuresConverter::formattedWeightFromKg(float kg, int32_t system) const
{
    return twoDecimals(isMetric(system) ? kg : lbsFromKg(kg));
}

std::string MeasuresConverter::formattedWeightFromKg(float kg) const
{
    return formattedWeightFromKg(kg, measurementSystem());
}

std::string MeasuresConverter::formattedLengthFromCm(float cm, bool useFeets, int32_t system) const
{
    if (isMetric(system))
        return twoDecimals(cm);
    // useFeets matters only here; metric lengths have already returned in centimetres.
    return useFeets ? formattedLengthFtInchesFromCm(cm) : formattedLengthInchesFromCm(cm);
}

std::string MeasuresConverter::formattedLengthFromCm(float cm, bool useFeets) const
{
    return formattedLengthFromCm(cm, useFeets, measurementSystem());
}

std::string MeasuresConverter::formattedLengthInchesFromCm(float cm) const
{
    return twoDecimals(inchesFromCm(cm));
}

std::string MeasuresConverter::formattedLengthFtInchesFromCm(float cm) const
{
    // Whole inches are rounded before the split so that the inches stay below 12: 182 cm is 71.65
    // inches, rounds to 72 and gives 6'0, where splitting first would give 5'12.
    double rounded = std::round(double(inchesFromCm(cm)));
    // Far beyond any body height; kept finite so the whole-number conversion stays defined.
    if (!std::isfinite(rounded) || std::fabs(rounded) > 1e15)
        rounded = 0;
    auto inches = int64_t(rounded);
    int64_t feet = inches / 12;
    return Formatter::format("%d'%d", feet, inches - 12 * feet);
}

float MeasuresConverter::cmFromFormattedString(std::string_view text, int32_t system) const
{
    if (isMetric(system))
        return float(leadingDouble(text));
    // The dot is looked for first and the apostrophe only without one. Both part feet from inches,
    // so "5.11" is 5 feet 11 inches, as "5'11" is, and not a decimal fraction.
    auto separator = text.find('.');
    if (separator == std::string_view::npos)
        separator = text.find('\'');
    // With no separator, or nothing behind it, the text is feet alone: "6" gives about 182.88 cm.
    if (separator == std::string_view::npos || separator + 1 == text.size())
        return cmFromFt(float(leadingDouble(text)));
    auto feet = leadingInteger(text.substr(0, separator));
    auto inches = leadingInteger(text.substr(separator + 1));
    // Joined as inches before converting: "5'11" is 12 * 5 + 11 = 71 inches, or 180.34 cm.
    return cmFromInches(float(12.0 * double(feet) + double(inches)));
}

float MeasuresConverter::cmFromFormattedString(std::string_view text) const
{
    return cmFromFormattedString(text, measurementSystem());
}

float MeasuresConverter::kgFromFormattedString(std::string_view text, int32_t system) const
{
    auto value = float(leadingDouble(text));
    // Outside the metric system the number is pounds: "220" gives about 99.79 kg.
    return isMetric(system) ? value : kgFromLbs(value);
}

float MeasuresConverter::kgFromFormattedString(std::string_view text) const
{
    return kgFromFormattedString(text, measurementSystem());
}
