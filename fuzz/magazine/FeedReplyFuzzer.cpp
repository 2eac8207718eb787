#include <magazine/HXMZArticle.h>
#include <magazine/HXMZManager.h>

#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

// One whole magazine update from any reply: the feed is a local file, read on the update's worker,
// its entries chosen and merged into a store made fresh for each input, their files registered and
// fetched. The reply's reader gives either the entries or why it refuses them; whatever the reply,
// the store holds no more articles than the reply has usable entries and at most a reply's worth,
// each with at most its links, and every address kept is a web address or a file inside the feed's
// own folder.
namespace {

std::string home;
std::string feedFolder;
std::string feedPath;

bool acceptable(std::optional<std::string> const& address)
{
    if (!address)
        return true;
    return address->starts_with("http://") || address->starts_with("https://") || address->starts_with("file://" + feedFolder + "/");
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Memory-backed when the machine has it: every run writes a store.
    std::string pattern = Foundation::FileSystem::isDirectory("/dev/shm") ? "/dev/shm/zelvo-fuzz-feed-XXXXXX" : "/tmp/zelvo-fuzz-feed-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    home = pattern;
    std::atexit([] { Foundation::FileSystem::remove(home); });
    Foundation::Paths::setHome(home);
    Foundation::Strings::setPreferredLanguages({ "en" });
    Foundation::Log::setSink([](std::string_view) { });
    feedFolder = Foundation::Paths::join(home, "feed");
    Foundation::FileSystem::createDirectories(feedFolder);
    feedPath = Foundation::Paths::join(feedFolder, "feed.json");
    Foundation::Settings::setOverride("MagazineFeedURL", Foundation::Value("file://" + feedPath));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto reply = HXMZManager::entriesOfReply(std::string_view(reinterpret_cast<char const*>(data), size));
    if (reply.entries.has_value() == !reply.refusal.empty())
        std::abort();
    size_t usable = 0;
    if (reply.entries) {
        for (auto const& entry : *reply.entries)
            usable += !HXMZManager::unusableEntry(entry);
    }

    std::ofstream(feedPath, std::ios::binary | std::ios::trunc).write(reinterpret_cast<char const*>(data), std::streamsize(size));
    HXMZManager::reset();
    Foundation::FileSystem::remove(Foundation::Paths::caches());
    auto& manager = HXMZManager::manager();
    manager.update();
    if (!Foundation::RunLoop::main().runUntil([&manager] { return !manager.isUpdating(); }, 60))
        std::abort();
    auto articles = HXMZArticle::articlesWithType(HXMZArticle::AnyType, false);
    if (articles.size() > HXMZManager::MaxArticlesPerReply || articles.size() > usable)
        std::abort();
    for (auto const& article : articles) {
        if (!article->identifier() || *article->identifier() < 0 || article->linkedArticles().size() > HXMZManager::MaxLinksPerArticle)
            std::abort();
        if (!acceptable(article->thumbURL()) || !acceptable(article->archiveURL()) || !acceptable(article->programURL()))
            std::abort();
    }
    HXMZManager::reset();
    return 0;
}
