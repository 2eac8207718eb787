#include <ApplicationServices.h>

#include <download/DownloadManager.h>
#include <magazine/screens/MagazineSharing.h>
#include <foundation/Settings.h>
#include <net/Reachability.h>

#include <gtest/gtest.h>

namespace {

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
