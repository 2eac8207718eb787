/*
 * Gives the loader tests a delegate that records reports, a home folder of their own and a local
 * HTTP server. A test serves a path, starts a loader and runs the main loop through waitFor until
 * the delegate is done. It then compares the recorded events, the file on disk and the ranges the
 * server was asked for.
 */
#pragma once

#include <loading/HXItemLoader.h>
#include <support/TestServer.h>

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

#include <filesystem>

// Records what a loader reports, in order.
struct RecordingDelegate : HXFileLoaderDelegate {
    std::vector<std::string> events;
    std::vector<float> progress;
    std::vector<long> statuses;
    std::optional<Net::Error> error;
    bool finished { false };
    bool failed { false };
    std::function<void(HXFileLoader*)> onProgress;

    void loaderDidFinishLoading(HXFileLoader*) override
    {
        events.push_back("finish");
        finished = true;
    }
    void loader(HXFileLoader* loader, float value) override
    {
        // Consecutive progress reports become one event, so the expected order does not depend on
        // how many chunks arrive. Every value is still kept in progress.
        if (events.empty() || events.back() != "progress")
            events.push_back("progress");
        progress.push_back(value);
        // Called after the value is recorded, so a callback that cancels the loader still leaves
        // that value in the list.
        if (onProgress)
            onProgress(loader);
    }
    void loader(HXFileLoader*, std::optional<Net::Error> const& failure) override
    {
        events.push_back("fail");
        failed = true;
        error = failure;
    }
    void loader(HXFileLoader*, Net::Response const& response) override
    {
        events.push_back("response");
        statuses.push_back(response.statusCode);
    }
    bool done() const { return finished || failed; }
};

class LoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain();
        auto const* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep tests run in parallel out of each other's
        // folders.
        home = (std::filesystem::temp_directory_path() / ("zelvo-loading-" + std::to_string(::getpid()) + "-" + info->name())).string();
        std::filesystem::remove_all(home);
        Foundation::Paths::setHome(home);
    }
    void TearDown() override
    {
        Foundation::Paths::setHome({});
        std::filesystem::remove_all(home);
    }

    std::string localPath(std::string const& name) const { return home + "/Library/Caches/items/" + name; }
    // A missing file reads as "<missing>", so a comparison fails instead of throwing.
    static std::string read(std::string const& path) { return Foundation::FileSystem::readText(path).value_or("<missing>"); }
    size_t temporaryFileCount() const { return Foundation::FileSystem::list(Foundation::Paths::tmp()).size(); }
    bool waitFor(std::function<bool()> const& predicate) { return Foundation::RunLoop::main().runUntil(predicate, 20); }
    // A request without a Range header is listed as "none", so the length of the list is also the
    // number of requests.
    std::vector<std::string> ranges(std::string const& path) const
    {
        std::vector<std::string> found;
        for (auto const& request : server.requests(path))
            found.push_back(request.header("Range").value_or("none"));
        return found;
    }

    std::string home;
    TestSupport::TestServer server;
};
