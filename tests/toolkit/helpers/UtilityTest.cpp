/*
 * Checks the device helpers and the measure conversions against tables of inputs and expected
 * results. The code under test answers from process-wide state, such as the stored defaults, the
 * preferred languages, the locale, the environment, the simulated device and the reachability
 * status, so a test first sets that state and then asks. The two fixtures put part of it back in
 * TearDown. The environment, the indicator callback and the preferred languages are restored at
 * the end of the test that changes them.
 */
#include "HelpersFixture.h"

#include <foundation/DeviceInfo.h>
#include <foundation/Locale.h>
#include <foundation/Strings.h>
#include <helpers/HXNetworkActivityManager.h>
#include <helpers/MeasuresConverter.h>
#include <helpers/Utility.h>
#include <net/Reachability.h>
#include <ui/Application.h>

using namespace Foundation;

class UtilityTest : public HelpersFixture {
protected:
    // The simulated scale, system version and connection outlive a test. They are undone here
    // rather than in the test body, so this also happens after a fatal assertion has left the body
    // early.
    void TearDown() override
    {
        DeviceInfo::reset();
        Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
        HelpersFixture::TearDown();
    }
};

TEST_F(UtilityTest, ContentLanguage)
{
    // Only an exact match in the preferred list counts: "fr-CA" is not taken as "fr", so {
    // "fr-CA", "it" } gives "it". A list without any match, such as "zh-Hans" alone, falls back to
    // "en".
    struct Case {
        std::vector<std::string> preferred;
        char const* expected;
    } cases[] = {
        { { "de", "en" }, "de" },
        { { "fr-CA", "it" }, "it" },
        { { "de-CH", "ru" }, "ru" },
        { { "zh-Hans" }, "en" },
        { { "es" }, "es" },
    };
    for (auto const& c : cases) {
        Array languages;
        for (auto const& l : c.preferred)
            languages.push_back(l);
        defaults().set("AppleLanguages", languages);
        EXPECT_EQ(Utility::deviceLanguageForContent(), c.expected) << c.preferred.front();
    }
    // The order is compared too. The last case left "es" as the preference, yet the list still
    // starts with "en", so it does not follow the user's choice.
    EXPECT_EQ(Utility::deviceLanguagesForContent(), (std::vector<std::string> { "en", "ru", "de", "es", "it", "fr" }));
}

// With no language chosen in the options, the desktop's locale decides both the language of the
// screens (the strings table found) and the language of the voices, and the two are one.
TEST_F(UtilityTest, DesktopLocaleGivesOneInterfaceAndContentLanguage)
{
    // A null pointer means the variable is unset, which is a different case from an empty string.
    struct Case {
        char const* language; // LANGUAGE
        char const* all; // LC_ALL
        char const* messages; // LC_MESSAGES
        char const* lang; // LANG
        std::vector<std::string> preferred;
        char const* expected; // interface and content language
    };
    // Here a region is dropped before the lookup, so "de_AT" becomes "de" and finds its table;
    // "pt_PT" keeps its region and Chinese is told apart by script. The first language that has a
    // table wins: "pt_BR:ru:de" gives pt, ru, de, and as pt has none the answer is "ru". Repeats
    // are folded, so "fr_CA.UTF-8:fr:it" lists "fr" once.
    Case const cases[] = {
        { nullptr, nullptr, nullptr, "de_DE.UTF-8", { "de" }, "de" },
        { nullptr, nullptr, nullptr, "de_AT", { "de" }, "de" },
        { nullptr, nullptr, nullptr, "de_CH.UTF-8", { "de" }, "de" },
        { nullptr, nullptr, nullptr, "ru_RU.UTF-8", { "ru" }, "ru" },
        { nullptr, nullptr, nullptr, "es_ES.UTF-8", { "es" }, "es" },
        { nullptr, nullptr, nullptr, "fr_FR.UTF-8@euro", { "fr" }, "fr" },
        { nullptr, nullptr, nullptr, "it_IT.UTF-8", { "it" }, "it" },
        { nullptr, nullptr, nullptr, "en_GB.UTF-8", { "en" }, "en" },
        { nullptr, nullptr, nullptr, "pt_BR", { "pt" }, "en" },
        { nullptr, nullptr, nullptr, "pt_PT.UTF-8", { "pt-PT" }, "en" },
        { nullptr, nullptr, nullptr, "zh_CN.UTF-8", { "zh-Hans" }, "en" },
        { nullptr, nullptr, nullptr, "zh_TW.UTF-8", { "zh-Hant" }, "en" },
        { nullptr, nullptr, nullptr, "C", { "en" }, "en" },
        { nullptr, nullptr, nullptr, "POSIX", { "en" }, "en" },
        { nullptr, nullptr, nullptr, "", { "en" }, "en" },
        { nullptr, nullptr, nullptr, nullptr, { "en" }, "en" },
        // LANGUAGE is the list; it counts only beside a locale other than "C", as in gettext.
        { "de_DE:en", nullptr, nullptr, "fr_FR.UTF-8", { "de", "en" }, "de" },
        { "de_DE:en", nullptr, nullptr, "C.UTF-8", { "en" }, "en" },
        { "de_DE:en", nullptr, nullptr, nullptr, { "en" }, "en" },
        { "pt_BR:ru:de", nullptr, nullptr, "pt_BR.UTF-8", { "pt", "ru", "de" }, "ru" },
        { "fr_CA.UTF-8:fr:it", nullptr, nullptr, "fr_CA.UTF-8", { "fr", "it" }, "fr" },
        { "", nullptr, nullptr, "it_IT.UTF-8", { "it" }, "it" },
        // LC_ALL, then LC_MESSAGES, then LANG.
        { nullptr, "it_IT.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8", { "it" }, "it" },
        { nullptr, nullptr, "es_ES.UTF-8", "de_DE.UTF-8", { "es" }, "es" },
        { nullptr, "C", nullptr, "de_DE.UTF-8", { "en" }, "en" },
    };
    char const* const names[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    // Values are copied because a later setenv may invalidate the pointer getenv returned. The
    // optional keeps an unset variable apart from an empty one, so each can be restored as it was.
    std::vector<std::optional<std::string>> saved;
    for (auto name : names)
        saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    // The last argument of setenv overwrites an existing value; with 0 the variables inherited
    // from the desktop would win over the case. A null value has to go through unsetenv, since
    // setenv needs a string.
    auto set = [](char const* name, char const* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "LANGUAGE=" << (c.language ? c.language : "<unset>") << " LC_ALL="
                                        << (c.all ? c.all : "<unset>") << " LC_MESSAGES=" << (c.messages ? c.messages : "<unset>")
                                        << " LANG=" << (c.lang ? c.lang : "<unset>"));
        set("LANGUAGE", c.language);
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        // The environment changes between cases within one process, so these three answers must
        // follow it on every call and cannot be kept from the first.
        EXPECT_EQ(defaults().preferredLanguages(), c.preferred);
        EXPECT_EQ(Strings::languageFor("Localizable"), c.expected) << "the interface language";
        EXPECT_EQ(Utility::deviceLanguageForContent(), c.expected) << "the content language";
    }
    // The entries of saved stand in the order of names. The loop above uses only EXPECT checks,
    // which do not leave the test, so this is reached after a failed case as well.
    for (size_t i = 0; i < std::size(names); ++i)
        set(names[i], saved[i] ? saved[i]->c_str() : nullptr);
}

TEST_F(UtilityTest, DeviceQuestions)
{
    Net::Reachability::shared().setStatus(Net::Reachability::NotReachable);
    EXPECT_FALSE(Utility::isInternetConnectionReachable());
    // A cellular link counts as a connection just as Wi-Fi does.
    Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWWAN);
    EXPECT_TRUE(Utility::isInternetConnectionReachable());

    EXPECT_TRUE(Utility::isIpad());
    // Retina needs both a scale of 2 and a recent enough system: scale 2 passes with 4.2 but not
    // with 3.2, and 5.0 does not help at scale 1.
    DeviceInfo::setScale(2);
    DeviceInfo::setSystemVersion("4.2");
    EXPECT_TRUE(Utility::isRetina());
    DeviceInfo::setSystemVersion("3.2");
    EXPECT_FALSE(Utility::isRetina());
    DeviceInfo::setSystemVersion("5.0");
    DeviceInfo::setScale(1);
    EXPECT_FALSE(Utility::isRetina());
}

TEST_F(UtilityTest, NetworkActivityIndicator)
{
    // No second manager can be allocated; manager() hands out the same object each time, which the
    // address comparison confirms.
    EXPECT_EQ(HXNetworkActivityManager::alloc(), nullptr);
    auto& manager = HXNetworkActivityManager::manager();
    EXPECT_EQ(&manager, &HXNetworkActivityManager::manager());
    std::vector<bool> shown;
    manager.onIndicatorChange = [&](bool visible) { shown.push_back(visible); };
    // The window's status bar shows what the manager says.
    auto const& app = UI::Application::shared();
    // Activities are kept by name, not counted: "download" is added twice, yet one removal ends
    // it. Were it counted, the indicator would still be on after "upload" is removed.
    manager.addActivity("download");
    manager.addActivity("download");
    manager.addActivity("upload");
    EXPECT_TRUE(manager.isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    manager.removeActivity("download");
    EXPECT_TRUE(manager.isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    manager.removeActivity("upload");
    EXPECT_FALSE(manager.isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
    // Five adds and removals give only two reports, because the callback runs when the visibility
    // changes and not on every call.
    EXPECT_EQ(shown, (std::vector<bool> { true, false }));
    // The callback holds a reference to the local vector, while the manager lives on after the
    // test.
    manager.onIndicatorChange = nullptr;
}

class MeasuresConverterTest : public HelpersFixture {
protected:
    // Both settings are static. Left in place, they would decide the default measuring system in
    // whichever test runs next.
    void TearDown() override
    {
        Locale::setCurrent({});
        MeasuresConverter::setProfileMeasuringSystemProvider(nullptr);
        HelpersFixture::TearDown();
    }
};

TEST_F(MeasuresConverterTest, Formats)
{
    auto imperial = MeasuresConverter::converterWithSystem(MeasuresConverter::Imperial);
    auto metric = MeasuresConverter::converterWithSystem(MeasuresConverter::Metric);
    EXPECT_EQ(imperial.formattedWeightFromKg(70), "154.32");
    EXPECT_EQ(metric.formattedWeightFromKg(70), "70.00");
    // The system passed as an argument wins over the converter's own.
    EXPECT_EQ(metric.formattedWeightFromKg(70, MeasuresConverter::Imperial), "154.32");
    EXPECT_EQ(imperial.formattedLengthFromCm(180, false), "70.87");
    // 180 cm are 70.87 inches, that is 5 feet and 10.87 inches, and the inches are rounded to 11.
    EXPECT_EQ(imperial.formattedLengthFromCm(180, true), "5'11");
    EXPECT_EQ(imperial.formattedLengthFtInchesFromCm(177.8f), "5'10");
    EXPECT_EQ(imperial.formattedLengthFtInchesFromCm(152.4f), "5'0");
    EXPECT_EQ(metric.formattedLengthFromCm(180, true), "180.00");
    // A system that is neither 0 nor 1 is treated as metric, so the request for feet has no
    // effect.
    EXPECT_EQ(MeasuresConverter::converterWithSystem(2).formattedLengthFromCm(180, true), "180.00");
    // So many inches fit no 64-bit integer, and converting such a float is undefined in C++; the
    // expected answer is zero instead.
    EXPECT_EQ(imperial.formattedLengthFtInchesFromCm(1e30f), "0'0");
}

TEST_F(MeasuresConverterTest, ConversionsAndParsing)
{
    auto imperial = MeasuresConverter::converterWithSystem(MeasuresConverter::Imperial);
    EXPECT_FLOAT_EQ(imperial.lbsFromKg(70), 154.3235834f);
    EXPECT_FLOAT_EQ(imperial.cmFromInches(70), 177.8f);
    EXPECT_FLOAT_EQ(imperial.ftFromCm(30.48f), 1.0f);
    // The "OrKg" and "OrCm" forms convert in an imperial converter and return the value unchanged
    // in a metric one.
    EXPECT_FLOAT_EQ(imperial.kgFromLbsOrKg(154.32f), imperial.kgFromLbs(154.32f));
    EXPECT_FLOAT_EQ(MeasuresConverter::converterWithSystem(1).cmFromInchesOrCm(70), 70);

    // The point splits feet from inches and is no decimal point: "5.5" is 5 feet 5, so 65 inches
    // or 165.1 cm, not 5.5 feet. Inches that are missing or unreadable count as 0. Feet too large
    // for 64 bits stop at the largest value, 9223372036854775807. Metric text may carry spaces
    // before the number and a unit after it.
    struct Case {
        char const* text;
        int32_t system;
        float cm;
    } heights[] = {
        { "5'10", 0, 177.8f }, { "5.10", 0, 177.8f }, { "6", 0, 182.88f }, { "5'", 0, 152.4f }, { "5.", 0, 152.4f },
        { "", 0, 0 }, { "5.5", 0, 165.1f }, { "5'x", 0, 152.4f }, { " 180.5cm", 1, 180.5f }, { "180", 2, 180 },
        { "99999999999999999999'1", 0, float(12.0 * 9223372036854775807.0 * 2.54) },
    };
    // The tolerance grows with the value because floats near the last case lie about 1.8e13 apart;
    // the fixed 0.01 covers the case that expects 0.
    for (auto const& h : heights)
        EXPECT_NEAR(imperial.cmFromFormattedString(h.text, h.system), h.cm, std::abs(h.cm) * 1e-5 + 0.01) << h.text;
    // Without a system argument the converter's own applies, so the text is read as pounds. Text
    // with no number in it gives 0.
    EXPECT_NEAR(imperial.kgFromFormattedString("154.32"), 69.998f, 0.001);
    EXPECT_FLOAT_EQ(imperial.kgFromFormattedString("154.32", 1), 154.32f);
    EXPECT_EQ(imperial.kgFromFormattedString("abc"), 0);

    // Shown in German with the language's separator; typed texts are read by TypedNumber.
    Strings::setPreferredLanguages({ "de" });
    EXPECT_EQ(imperial.formattedWeightFromKg(70, 1), "70,00");
    EXPECT_EQ(imperial.formattedLengthFromCm(177.8f, true, 0), "5'10");
    // This fixture's own TearDown does not reset the languages, so the test does.
    Strings::setPreferredLanguages({});
}

TEST_F(MeasuresConverterTest, DefaultSystem)
{
    // With no user stored, the locale's region decides. Great Britain counts as imperial, and a
    // locale without a region, such as "fr", as metric.
    Locale::setCurrent("en_US");
    EXPECT_EQ(MeasuresConverter::converter().measurementSystem(), MeasuresConverter::Imperial);
    Locale::setCurrent("de_DE");
    EXPECT_EQ(MeasuresConverter::converter().measurementSystem(), MeasuresConverter::Metric);
    Locale::setCurrent("en_GB");
    EXPECT_EQ(MeasuresConverter::converter().measurementSystem(), MeasuresConverter::Imperial);
    Locale::setCurrent("fr");
    EXPECT_EQ(MeasuresConverter::converter().measurementSystem(), MeasuresConverter::Metric);

    // Once a user has logged in, the profile decides.
    MeasuresConverter::setProfileMeasuringSystemProvider([] { return MeasuresConverter::Imperial; });
    // The provider alone changes nothing: the locale is still "fr", so the answer stays metric
    // until a last user is stored in the defaults.
    EXPECT_EQ(MeasuresConverter::converter().measurementSystem(), MeasuresConverter::Metric);
    defaults().set("NSUserDefaultsLastUserKey", "5A1C...");
    EXPECT_EQ(MeasuresConverter::converter().measurementSystem(), MeasuresConverter::Imperial);
}
