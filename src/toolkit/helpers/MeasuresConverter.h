#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Converts, formats and parses a person's weight (stored in kilograms) and height (stored in
// centimetres) in the measurement system of the profile: 1 metric, 0 imperial (pounds, feet and
// inches); every value other than 0 counts as metric.
class MeasuresConverter {
public:
    static constexpr int32_t Imperial = 0;
    static constexpr int32_t Metric = 1;

    static MeasuresConverter converter();
    static MeasuresConverter converterWithSystem(int32_t system);

    // The default system: the current profile's when a user has logged in before (user defaults
    // "NSUserDefaultsLastUserKey"), else by the current locale's country ("GB", "LR", "MM", "US"
    // imperial, others metric).
    MeasuresConverter();
    MeasuresConverter(MeasuresConverter const& other) : m_measurementSystem(other.measurementSystem()) { }
    MeasuresConverter& operator=(MeasuresConverter const& other)
    {
        setMeasurementSystem(other.measurementSystem());
        return *this;
    }

    // The options manager installs the current profile's measuring system here.
    static void setProfileMeasuringSystemProvider(std::function<int32_t()> provider);

    float lbsFromKg(float kg) const;
    float kgFromLbs(float lb) const;
    float kgFromLbsOrKg(float value) const;
    float inchesFromCm(float cm) const;
    float cmFromInches(float inches) const;
    float ftFromCm(float cm) const;
    float cmFromFt(float ft) const;
    float cmFromInchesOrCm(float value) const;

    // Plain numbers show two decimals with the interface language's separator ("70,00" in German);
    // feet and inches show as "5'10" in every language.
    std::string formattedWeightFromKg(float kg, int32_t system) const;
    std::string formattedWeightFromKg(float kg) const;
    std::string formattedLengthFromCm(float cm, bool useFeets, int32_t system) const;
    std::string formattedLengthFromCm(float cm, bool useFeets) const;
    std::string formattedLengthInchesFromCm(float cm) const;
    // Feet and inches of the rounded inches: 177.8 cm gives "5'10".
    std::string formattedLengthFtInchesFromCm(float cm) const;

    float cmFromFormattedString(std::string_view text, int32_t system) const;
    float cmFromFormattedString(std::string_view text) const;
    float kgFromFormattedString(std::string_view text, int32_t system) const;
    float kgFromFormattedString(std::string_view text) const;

    int32_t measurementSystem() const { return m_measurementSystem.load(); }
    void setMeasurementSystem(int32_t system) { m_measurementSystem.store(system); }

private:
    static bool isMetric(int32_t system) { return system != Imperial; }

    std::atomic<int32_t> m_measurementSystem { Metric };
};
