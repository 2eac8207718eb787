#include <net/FormEncoding.h>
#include <net/PartialFiles.h>
#include <net/ResumeBudget.h>
#include <net/URLOpener.h>

#include <support/OpenerThatCannotStart.h>
#include <support/OpenerThatFails.h>
#include <support/PrivateDesktop.h>
#include <foundation/DesktopEnvironment.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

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

// An address whose opener cannot be started is not handed on, and the caller learns why; a refused
// one (no scheme) is told apart from it.
TEST(URLOpener, AnOpenerThatCannotStartIsToldApart)
{
    auto& opener = URLOpener::shared();
    opener.clearOpenedURLs();
    {
        TestSupport::OpenerThatCannotStart missing;
        EXPECT_EQ(opener.open("https://example.com/page"), URLOpener::Outcome::NotStarted);
        EXPECT_FALSE(opener.openURL("mailto:someone@example.com"));
        EXPECT_EQ(opener.open("-no-scheme"), URLOpener::Outcome::Refused);
    }
    EXPECT_EQ(opener.open("https://example.com/page"), URLOpener::Outcome::Handed);
    opener.clearOpenedURLs();
}

// A started opener is not an opened address: how the opener ended is heard on the main run loop, off
// its thread, and only an end with a status other than 0 (xdg-open's 3 when no program takes the
// address) says the address was not opened; an opener ended by a signal has said nothing of it.
TEST(URLOpener, HowAStartedOpenerEndedIsHeardOnTheRunLoop)
{
    Foundation::RunLoop::resetMain();
    struct Case {
        char const* what;
        std::string script;
        bool failed;
    };
    std::vector<Case> const cases {
        { "no program for the address", "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n", true },
        { "the action failed", "exit 4\n", true },
        { "opened", "exit 0\n", false },
        { "ended by a signal", "kill -TERM $$\n", false },
    };
    auto& opener = URLOpener::shared();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::OpenerThatFails program(c.script);
        std::optional<bool> ended;
        bool onMain = false;
        ASSERT_EQ(opener.open("mailto:guru@example.com", [&](bool failed) {
            ended = failed;
            onMain = Foundation::RunLoop::main().isMainThread();
        }), URLOpener::Outcome::Handed);
        // Only a ceiling: the wait ends as soon as the opener's end is heard.
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return ended.has_value(); }, 120));
        EXPECT_EQ(*ended, c.failed);
        EXPECT_TRUE(onMain);
    }
    opener.clearOpenedURLs();
}

// The programs the application starts get the environment the desktop gave it, not what the
// application set for itself (the bus address that keeps its own D-Bus clients from autolaunching
// one, where the desktop offers no bus).
TEST(URLOpener, TheOpenerGetsTheDesktopsEnvironment)
{
    auto folder = std::filesystem::temp_directory_path() / ("zelvo-opener-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto report = folder / "environment";
    ASSERT_EQ(::mkfifo(report.c_str(), 0600), 0);
    auto program = folder / "xdg-open";
    std::ofstream(program) << "#!/bin/sh\nenv > '" << report.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    char const* desktopBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::optional<std::string> keptBus = desktopBus ? std::optional<std::string>(desktopBus) : std::nullopt;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("ZELVO_DESKTOP_MARK", "from the desktop", 1);
    Foundation::DesktopEnvironment::keep();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    ::setenv("ZELVO_DESKTOP_MARK", "ours", 1);

    auto& opener = URLOpener::shared();
    bool launched = opener.launchesExternally();
    opener.setProgram(program.string());
    opener.setLaunchesExternally(true);
    bool handed = opener.openURL("https://example.com/page");
    std::string environment;
    if (handed) {
        // The program writes what it got and ends; its end closes the pipe.
        std::ifstream in(report);
        environment.assign(std::istreambuf_iterator<char>(in), {});
    }
    opener.setLaunchesExternally(launched);
    opener.setProgram("xdg-open");
    opener.clearOpenedURLs();
    ::unsetenv("ZELVO_DESKTOP_MARK");
    if (keptBus)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", keptBus->c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    Foundation::DesktopEnvironment::keep();
    std::filesystem::remove_all(folder);

    ASSERT_TRUE(handed);
    EXPECT_NE(("\n" + environment).find("\nZELVO_DESKTOP_MARK=from the desktop\n"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("DBUS_SESSION_BUS_ADDRESS"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("=ours"), std::string::npos) << environment;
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

// Every transfer's partial file has a name of its own, of the form the sweep at start knows.
TEST(PartialFiles, EveryNameIsNewAndOfThePartialFilesForm)
{
    std::set<std::string> names;
    for (int i = 0; i < 2000; ++i) {
        auto name = Foundation::Paths::lastComponent(PartialFiles::newPath());
        EXPECT_TRUE(PartialFiles::isPartialFileName(name)) << name;
        EXPECT_TRUE(names.insert(name).second) << name;
    }
}

TEST(PartialFiles, OnlyPartialFilesOfAStoppedRunAreRemoved)
{
    auto home = (std::filesystem::temp_directory_path() / ("zelvo-partial-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(home);
    Foundation::Paths::setHome(home);
    auto tmp = Foundation::Paths::tmp();
    auto partial = PartialFiles::newPath();
    auto other = PartialFiles::newPath();
    EXPECT_NE(partial, other);
    EXPECT_EQ(Foundation::Paths::deletingLastComponent(partial), tmp);
    auto lower = tmp + "/" + Foundation::Digest::uuidString() + ".tmp";
    for (auto& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (auto const& path : { partial, other, lower, tmp + "/notes.tmp", tmp + "/opened-urls.socket", tmp + "/rewards-1" })
        Foundation::FileSystem::writeFileAtomically(path, std::string_view("x"));
    // A folder named like a partial file, and what a link of that name points to, stay.
    auto folder = PartialFiles::newPath();
    Foundation::FileSystem::createDirectories(folder);
    auto target = home + "/kept.bin";
    Foundation::FileSystem::writeFileAtomically(target, std::string_view("kept"));
    auto link = PartialFiles::newPath();
    std::filesystem::create_symlink(target, link);

    EXPECT_EQ(PartialFiles::removeLeftovers(), 4u);
    auto left = Foundation::FileSystem::list(tmp);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> { Foundation::Paths::lastComponent(folder), "notes.tmp", "opened-urls.socket", "rewards-1" }));
    EXPECT_TRUE(Foundation::FileSystem::exists(target));
    Foundation::Paths::setHome({});
    std::filesystem::remove_all(home);
}

TEST(ResumeBudget, RetriesAndBytesAreCountedInAll)
{
    ResumeBudget budget(10000, 2);
    EXPECT_EQ(budget.allowance(), 20000u);
    budget.noteWholeSize(3000);
    budget.noteWholeSize(5000);
    EXPECT_EQ(budget.allowance(), 6000u);
    EXPECT_TRUE(budget.receive(5000));
    EXPECT_FALSE(budget.receive(1001));
    EXPECT_TRUE(budget.receive(1000));
    EXPECT_EQ(budget.received(), 6000u);
    // A smaller size told later never lets more bytes through.
    budget.noteWholeSize(100);
    EXPECT_FALSE(budget.receive(1));
    EXPECT_TRUE(budget.takeRetry());
    EXPECT_TRUE(budget.takeRetry());
    EXPECT_FALSE(budget.takeRetry());
    EXPECT_EQ(budget.retries(), 2);
    EXPECT_EQ(ResumeBudget().allowance(), std::numeric_limits<uint64_t>::max());
}
