#include <net/FormEncoding.h>
#include <net/URLOpener.h>

#include <support/PrivateDesktop.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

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

TEST(URLOpener, KnowsWhetherTheDesktopHasAProgramForTheScheme)
{
    std::string const handler = "[Desktop Entry]\nType=Application\nName=Social\nExec=social %u\nMimeType=text/plain;x-scheme-handler/fb;\n";
    struct Case {
        char const* what;
        std::string entry; // the text of "social.desktop", none when empty
        std::string associations; // the user's mimeapps.list
        char const* desktop; // XDG_CURRENT_DESKTOP
        bool expected;
    };
    Case const cases[] = {
        { "nothing installed", "", "", "", false },
        { "an entry that declares the scheme", handler, "", "", true },
        { "an entry for other types only", "[Desktop Entry]\nType=Application\nExec=x\nMimeType=x-scheme-handler/fbx;\n", "", "", false },
        { "a hidden entry", handler + "Hidden=true\n", "", "", false },
        { "an entry that runs nothing", "[Desktop Entry]\nType=Application\nMimeType=x-scheme-handler/fb;\n", "", "", false },
        { "the user removed the association", handler, "[Removed Associations]\nx-scheme-handler/fb=social.desktop;\n", "", false },
        { "the desktop's own list removes it", handler, "", "Test", false },
        { "a default naming no installed entry", "", "[Default Applications]\nx-scheme-handler/fb=gone.desktop\n", "", false },
        { "an added association to an entry of other types",
            "[Desktop Entry]\nType=Application\nExec=x\nMimeType=text/plain;\n",
            "[Added Associations]\nx-scheme-handler/fb=social.desktop;\n", "", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::PrivateDesktop desktop;
        if (!c.entry.empty())
            desktop.installEntry("social.desktop", c.entry);
        if (!c.associations.empty())
            desktop.writeUserAssociations(c.associations);
        if (*c.desktop) {
            desktop.setCurrentDesktop(c.desktop);
            std::ofstream(desktop.root() / "config/test-mimeapps.list") << "[Removed Associations]\nx-scheme-handler/fb=social.desktop\n";
        }
        EXPECT_EQ(URLOpener::canOpenURL("fb://page/123"), c.expected);
        EXPECT_EQ(URLOpener::canOpenURL("FB://page/123"), c.expected) << "schemes are compared in any case";
        EXPECT_FALSE(URLOpener::canOpenURL("mailto:someone@example.com")) << "no program takes mail here";
    }
}
