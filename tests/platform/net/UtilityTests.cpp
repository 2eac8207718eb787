#include <net/FormEncoding.h>
#include <net/URLOpener.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Net;

TEST(FormEncoding, EachFieldIsEscapedOnItsOwn)
{
    struct Case {
        FormFields fields;
        char const* expected;
    };
    std::vector<Case> cases = {
        { { { "a", "1" }, { "b", "two words" } }, "a=1&b=two%20words" },
        { { { "subject", "x&password=y" } }, "subject=x%26password%3Dy" },
        { { { "message", "ab+/c==" } }, "message=ab%2B%2Fc%3D%3D" },
        { { { "m", "line\n\xC3\xA9" } }, "m=line%0A%C3%A9" },
        { { { "k", "-._~" }, { "e", "" } }, "k=-._~&e=" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(formEncode(c.fields), c.expected);
}

TEST(URLOpener, RecordsWithoutLaunchingUnderTests)
{
    auto& opener = URLOpener::shared();
    // The test runner's environment turns launching off; run by hand, the test turns it off itself.
    if (std::getenv("ZELVO_TEST_BUILD_DIR")) {
        EXPECT_FALSE(opener.launchesExternally());
    }
    opener.setLaunchesExternally(false);
    opener.clearOpenedURLs();
    EXPECT_TRUE(opener.openURL("mailto:someone@example.com?subject=Hi"));
    EXPECT_TRUE(opener.openURL("fb://page/123"));
    EXPECT_FALSE(opener.openURL("-no-scheme"));
    EXPECT_FALSE(opener.openURL("http://x/\nsecond"));
    EXPECT_FALSE(opener.openURL(""));
    EXPECT_EQ(opener.openedURLs(), (std::vector<std::string> { "mailto:someone@example.com?subject=Hi", "fb://page/123" }));
}
