// The opener and the browser or mail program it starts outlive the tap that started them: they get
// the standard descriptors and none of the application's, whoever opened those.
#include <net/URLOpener.h>

#include <support/InheritedDescriptors.h>
#include <support/OpenerThatFails.h>
#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

TEST(URLOpener, TheStartedProgramHoldsNoDescriptorOfTheApplication)
{
    Foundation::RunLoop::resetMain();
    auto folder = std::filesystem::temp_directory_path() / ("zelvo-opener-descriptors-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    TestSupport::InheritableDescriptors leaked(folder);
    ASSERT_TRUE(leaked.areOpen());
    auto listing = folder / "descriptors";
    std::optional<bool> ended;
    {
        TestSupport::OpenerThatFails program(TestSupport::listDescriptorsInto(listing));
        ASSERT_EQ(Net::URLOpener::shared().open("https://example.com/page", [&](bool failed) { ended = failed; }),
            Net::URLOpener::Outcome::Handed);
        // Only a ceiling: the wait ends as soon as the opener's end is heard.
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return ended.has_value(); }, 120));
    }
    EXPECT_FALSE(*ended);
    auto held = TestSupport::listedDescriptors(listing);
    std::string described;
    for (auto const& [number, target] : held)
        described += std::to_string(number) + " -> " + target + "\n";
    EXPECT_EQ(held.size(), 3u) << described;
    EXPECT_TRUE(held.count(0) && held.count(1) && held.count(2)) << described;
    Net::URLOpener::shared().clearOpenedURLs();
    std::filesystem::remove_all(folder);
}
