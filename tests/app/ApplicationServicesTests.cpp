#include <ApplicationServices.h>

#include <download/DownloadManager.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <magazine/screens/MagazineSharing.h>
#include <foundation/Settings.h>
#include <net/Reachability.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// What a run ended half-way leaves of its films in the home's temporary folder is gone after the
// next start: a trim's partial file and its finished part, a picked film's copy, a camera's film,
// a form's working folder with what it held. A download's partial file, and anything else, is not
// this sweep's.
TEST(ApplicationStart, LeftoversOfFilmsAreRemoved)
{
    auto home = (std::filesystem::temp_directory_path() / ("zelvo-leftovers-" + Foundation::Digest::uuidString())).string();
    Foundation::Paths::setHome(home);
    auto tmp = Foundation::Paths::tmp();
    auto put = [&](std::string const& name) {
        EXPECT_TRUE(Foundation::FileSystem::writeFileAtomically(Foundation::Paths::join(tmp, name), std::string_view("film")));
        return name;
    };
    auto uuid = [] { return Foundation::Digest::uuidString(); };
    put("trimmed-" + uuid() + ".mp4.partial");
    put("trimmed-" + uuid() + ".mp4");
    put("picked-" + uuid() + ".MOV");
    put("capture-" + uuid() + ".mp4");
    auto empty = "own-asana-" + uuid();
    auto held = "own-asana-" + uuid();
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(Foundation::Paths::join(tmp, empty)));
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(Foundation::Paths::join(tmp, held)));
    put(held + "/test_video.mp4");
    put(held + "/test_record.caf");
    std::vector<std::string> kept { put(uuid() + ".tmp"), put("kept.txt") };
    std::sort(kept.begin(), kept.end());

    EXPECT_EQ(removeFilmWorkLeftovers(), 6u);
    EXPECT_EQ(Foundation::FileSystem::list(tmp), kept);
    Foundation::Paths::setHome({});
    std::filesystem::remove_all(home);
}

// The main menu's magazine corner starts an update with no stored article only when the shell's
// services say the network is there; the application answers what the download manager reports,
// which follows the reachability monitor.
TEST(ApplicationShellServices, NetworkIsReachableAsTheMonitorSays)
{
    auto& monitor = Net::Reachability::shared();
    DownloadManager::update();
    ApplicationShellServices services;
    struct Case {
        Net::Reachability::Status status;
        bool reachable;
    };
    for (auto [status, reachable] : { Case { Net::Reachability::NotReachable, false }, Case { Net::Reachability::ReachableViaWWAN, true },
             Case { Net::Reachability::ReachableViaWiFi, true }, Case { Net::Reachability::NotReachable, false } }) {
        monitor.setStatus(status);
        EXPECT_EQ(services.isInternetReachable(), reachable) << status;
    }
    monitor.setStatus(Net::Reachability::ReachableViaWiFi);
    EXPECT_TRUE(services.isInternetReachable());
    MagazineSharing::install(nullptr);
    DownloadManager::update();
}

// A magazine feed in a local folder needs no network: the magazine corner updates from it offline.
TEST(ApplicationShellServices, LocalMagazineFeedIsReachableOffline)
{
    auto& monitor = Net::Reachability::shared();
    DownloadManager::update();
    ApplicationShellServices services;
    struct Case {
        char const* feed;
        Net::Reachability::Status status;
        bool reachable;
    };
    for (auto [feed, status, reachable] : { Case { "file:///srv/content/magazine/magazine.json", Net::Reachability::NotReachable, true },
             Case { "http://127.0.0.1:9/magazine.php", Net::Reachability::NotReachable, false },
             Case { "http://127.0.0.1:9/magazine.php", Net::Reachability::ReachableViaWWAN, true } }) {
        Foundation::Settings::setOverride("MagazineFeedURL", feed);
        monitor.setStatus(status);
        EXPECT_EQ(services.isMagazineFeedReachable(), reachable) << feed << " " << status;
    }
    Foundation::Settings::removeOverride("MagazineFeedURL");
    monitor.setStatus(Net::Reachability::ReachableViaWiFi);
    MagazineSharing::install(nullptr);
    DownloadManager::update();
}

}
