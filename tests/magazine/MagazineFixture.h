#pragma once

#include <magazine/HXMZArticle.h>
#include <magazine/HXMZArticleFiles.h>
#include <magazine/HXMZManager.h>

#include <foundation/DateSource.h>
#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <support/TestServer.h>
#include <support/ZipBuilder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace MagazineTest {

using Foundation::FileSystem;
using Foundation::Paths;
using TestSupport::Reply;
using TestSupport::ZipEntry;

// A temporary home with its own magazine store, a feed served on 127.0.0.1 and a count of the
// update notifications.
class MagazineTestBase : public testing::Test {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain();
        auto const* info = testing::UnitTest::GetInstance()->current_test_info();
        root = (std::filesystem::temp_directory_path()
            / ("zelvo-magazine-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name()))
                   .string();
        std::filesystem::remove_all(root);
        home = root + "/home";
        std::filesystem::create_directories(home);
        Paths::setHome(home);
        Foundation::Strings::setPreferredLanguages({ "en" });
        Foundation::Settings::setOverride("MagazineFeedURL", Foundation::Value(server.url("/feed")));
        HXMZManager::reset();
        HXMZArticleFiles::reset();
        observer = Foundation::NotificationCenter::defaultCenter().addObserver(HXMZManagerDidUpdateArticlesNotification,
            [this](Foundation::Notification const&) { ++notifications; });
    }
    void TearDown() override
    {
        observer.reset();
        HXMZManager::reset();
        HXMZArticleFiles::reset();
        Foundation::Settings::reload();
        Foundation::Strings::setPreferredLanguages({});
        Foundation::DateSource::reset();
        Paths::setHome({});
        std::filesystem::remove_all(root);
    }

    static std::string json(Foundation::Value const& value) { return Foundation::Json::write(value); }

    // Article files are read on a worker: asks once (which sends them there), waits until the worker
    // has read them, and asks again.
    template<typename Ask>
    static auto afterReading(Ask ask)
    {
        ask();
        HXMZArticleFiles::shared().waitUntilRead();
        return ask();
    }

    // A feed entry with the usual fields; files under "/files/<id>/".
    Foundation::Dictionary entry(int64_t id, std::string const& type = "article", double timestamp = 1700000000)
    {
        std::string base = "/files/" + std::to_string(id) + "/";
        return Foundation::Dictionary { { "id", id }, { "type", type }, { "title", "Title " + std::to_string(id) },
            { "timestamp", int64_t(timestamp) }, { "thumb-url", server.url(base + "thumb.jpg") },
            { "archive-url", server.url(base + "archive.zip") } };
    }
    void serveFeed(Foundation::Array articles)
    {
        server.respond("/feed", 200, json(Foundation::Dictionary { { "status", 200 }, { "articles", std::move(articles) } }),
            "application/json");
    }
    // A page archive: an English title, the attribute list and a template using it.
    static std::string pageArchive(std::string const& title, std::vector<ZipEntry> extra = {})
    {
        std::vector<ZipEntry> entries = {
            ZipEntry::file("variables_en.json", json(Foundation::Dictionary { { "title", title }, { "body", "Body of " + title } })),
            ZipEntry::file("attributes.json", json(Foundation::Array { "title", "body" })),
            ZipEntry::file("index.tpl", "<html><body><h1>%@</h1><p>%@</p></body></html>"),
        };
        entries.insert(entries.end(), extra.begin(), extra.end());
        return TestSupport::buildZip(entries);
    }
    void serveFiles(int64_t id, std::string const& archive, std::string const& thumb = "thumb-bytes")
    {
        std::string base = "/files/" + std::to_string(id) + "/";
        server.serveFile(base + "thumb.jpg", thumb);
        server.serveFile(base + "archive.zip", archive);
    }

    // Runs one update to its end (or to a time-out when it never ends).
    bool runUpdate()
    {
        HXMZManager::manager().update();
        return Foundation::RunLoop::main().runUntil([] { return !HXMZManager::manager().isUpdating(); }, 30);
    }

    static std::shared_ptr<HXMZArticle> article(int64_t id) { return HXMZArticle::articleWithId(id); }
    // Every path under the test's root folder, relative to it.
    std::vector<std::string> filesUnderRoot() const
    {
        std::vector<std::string> found;
        for (auto const& item : std::filesystem::recursive_directory_iterator(root))
            found.push_back(item.path().string().substr(root.size()));
        return found;
    }
    // What an article folder holds, by name.
    static std::vector<std::string> folderNames(std::string const& folder)
    {
        auto names = FileSystem::list(folder);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root;
    std::string home;
    TestSupport::TestServer server;
    Foundation::ObserverToken observer;
    int notifications { 0 };
};

}
