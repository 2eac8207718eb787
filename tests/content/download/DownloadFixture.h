#pragma once

#include <download/DownloadManager.h>
#include <support/TestServer.h>

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <net/Reachability.h>
#include <pictures/KeptDecodes.h>
#include <ui/Image.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

// Records what a task reports, in order; optional hooks act from inside the reports.
struct TaskRecorder : DownloadTaskDelegate {
    std::vector<std::string> events;
    std::vector<float> progress;
    std::optional<Net::Error> error;
    bool finished { false };
    bool failed { false };
    std::function<void(std::shared_ptr<DownloadTask> const&, float)> onProgress;
    // After a finish or a failure.
    std::function<void()> onFinish;

    void downloadTaskFinished(std::shared_ptr<DownloadTask> const&) override
    {
        events.push_back("finish");
        finished = true;
        if (onFinish)
            onFinish();
    }
    void downloadTask(std::shared_ptr<DownloadTask> const&, std::optional<Net::Error> const& failure) override
    {
        events.push_back("fail");
        failed = true;
        error = failure;
        if (onFinish)
            onFinish();
    }
    void downloadTask(std::shared_ptr<DownloadTask> const& task, float value) override
    {
        progress.push_back(value);
        if (onProgress)
            onProgress(task, value);
    }
    bool done() const { return finished || failed; }
};

class DownloadTest : public testing::Test {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain();
        auto const* info = testing::UnitTest::GetInstance()->current_test_info();
        home = (std::filesystem::temp_directory_path()
            / ("zelvo-download-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name())).string();
        std::filesystem::remove_all(home);
        Foundation::Paths::setHome(home);
        Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(server.url("/zelvo")));
        Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
        DownloadManager::update();
    }
    void TearDown() override
    {
        DownloadManager::update();
        Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
        Foundation::Settings::removeOverride("ContentServerBaseURL");
        Foundation::Paths::setHome({});
        // A large picture fetched has its decode for the views made beside it on a worker.
        Pictures::KeptDecodes::waitForKeptPictures();
        std::filesystem::remove_all(home);
    }

    std::string localPath(std::string const& name) const { return home + "/Library/Caches/content.bundle/" + name; }
    // Serves the bytes under "/zelvo/<name>" and gives an item for them. The transfer and queue tests
    // name their files ".dat", a kind the loader takes as it comes, so any bytes will do; what each
    // kind of content must be is tested on its own.
    std::shared_ptr<DownloadItem> servedItem(std::string const& name, std::string content, std::vector<TestSupport::Reply> replies = {})
    {
        server.serveFile("/zelvo/" + name, std::move(content), std::move(replies));
        return DownloadItem::ItemWithLocalPath(localPath(name), server.url("/zelvo/" + name));
    }
    static std::string read(std::string const& path) { return Foundation::FileSystem::readText(path).value_or("<missing>"); }
    size_t partialFileCount() const { return Foundation::FileSystem::list(Foundation::Paths::tmp()).size(); }
    bool waitFor(std::function<bool()> const& predicate, double seconds = 20) { return Foundation::RunLoop::main().runUntil(predicate, seconds); }
    std::vector<std::string> ranges(std::string const& name) const
    {
        std::vector<std::string> found;
        for (auto const& request : server.requests("/zelvo/" + name))
            found.push_back(request.header("Range").value_or("none"));
        return found;
    }

    std::string home;
    TestSupport::TestServer server;
};
