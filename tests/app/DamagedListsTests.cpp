// The executable started on a home whose stored defaults are damaged: it starts, keeps the damaged
// list beside its place and goes on with the defaults, saying so once.
#include <support/CraftedList.h>

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#ifdef ZELVO_TEST_EXECUTABLE

namespace {

namespace fs = std::filesystem;

std::string readText(fs::path const& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t occurrences(std::string const& text, std::string const& part)
{
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The 59-byte list as Library/Preferences/UserDefaults.plist ended every start (status 134).
TEST(DamagedListsTest, AStartOnDamagedDefaultsSetsThemAsideAndGoesOn)
{
    std::string pattern = (fs::temp_directory_path() / "zelvo-damaged-lists-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path home = pattern;
    auto preferences = home / "Library" / "Preferences";
    fs::create_directories(preferences);
    auto damaged = TestSupport::wrappingCountList();
    ASSERT_EQ(damaged.size(), 59u);
    {
        std::ofstream(preferences / "UserDefaults.plist", std::ios::binary) << damaged;
    }
    auto script = home / "start.script";
    std::ofstream(script) << "wait 1\nexpect \"Add a new profile\"\n";
    auto errors = home / "errors";
    // Headless, on this home alone, whatever display the tests run beside.
    auto command = "env -u DISPLAY -u WAYLAND_DISPLAY ZELVO_HOME='" + home.string() + "' '" + std::string(ZELVO_TEST_EXECUTABLE) + "' --headless --script '"
        + script.string() + "' 2>'" + errors.string() + "' >/dev/null";
    auto asideFiles = [&] {
        std::vector<fs::path> found;
        for (auto const& entry : fs::directory_iterator(preferences)) {
            if (entry.path().filename().string().starts_with("UserDefaults-damaged-"))
                found.push_back(entry.path());
        }
        return found;
    };

    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << readText(errors);
    auto said = readText(errors);
    EXPECT_EQ(occurrences(said, "UserDefaults.plist cannot be read (it is damaged)"), 1u) << said;
    auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 1u) << said;
    EXPECT_EQ(readText(aside[0]), damaged) << "kept byte for byte";
    EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;

    // The next start meets nothing damaged: it says nothing of it and keeps one list aside.
    status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << readText(errors);
    said = readText(errors);
    EXPECT_EQ(said.find("cannot be read"), std::string::npos) << said;
    EXPECT_EQ(asideFiles().size(), 1u);

    std::error_code ignored;
    fs::remove_all(home, ignored);
}

}

#endif
