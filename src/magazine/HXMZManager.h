#pragma once

#include <data/HXDataBaseManager.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Net {
class Connection;
}
class HXMZArticle;

// Posted (no object) when an update that got a feed reply has ended and when all articles are
// marked read.
extern char const* const HXMZManagerDidUpdateArticlesNotification;

// The magazine: its store "HXMZMagazine.sqlite" in the caches folder, the feed update and the
// download of each article's thumbnail and page archive into "<caches>/articles/<identifier>".
//
// An update asks the feed once, records new articles, refreshes the known ones that never finished
// loading, then fetches their files one at a time in the order they were registered. An article
// counts as loaded only when every file it names arrived and its archive was unpacked; loaded
// articles are left alone by later updates.
//
// The reply is parsed, and its entries chosen, on a worker thread; the rest runs on the main thread.
// Everything from the feed is checked before use: entries that are not objects or lack a whole
// id are skipped, addresses are http or https (or files inside the feed's own folder when the feed
// itself is a local file), and the feed, thumbnails and archives each have a byte cap. Archives go
// through the confined unpack. Main thread only.
//
// What one feed can make the application store is bounded: a reply gives at most
// MaxArticlesPerReply articles, the newest by their timestamps (the rest of the reply is skipped),
// each with at most MaxLinksPerArticle links; the store keeps only the newest articlesKept()
// articles, older ones going with their folders as a reply is merged; and the article files in the
// caches folder stay within MaxCacheBytes: a file that does not fit in what is left is not fetched
// or unpacked, and its article stays unloaded.
class HXMZManager {
public:
    static constexpr uint64_t MaxFeedBytes = 4ull << 20;
    // A thumbnail may be any picture the one checked decode takes (at most 50 MB): one larger is no
    // picture to show.
    static constexpr uint64_t MaxThumbBytes = 50ull << 20;
    // An entry of a page archive may be any picture the page may show (at most 50 MB, the cap of
    // every picture), and the archive and what it unpacks hold such a picture with its page.
    static constexpr uint64_t MaxArchiveBytes = 64ull << 20;
    static constexpr size_t MaxArchiveEntries = 256;
    static constexpr uint64_t MaxArchiveEntryBytes = 50ull << 20;
    static constexpr uint64_t MaxUnpackedBytes = 64ull << 20;
    static constexpr double RequestTimeout = 60;
    // The whole feed reply has this long to arrive.
    static constexpr double FeedDeadline = 120;
    static constexpr size_t MaxArticlesPerReply = 100;
    // Links of an article beyond the first ones of its feed entry are ignored.
    static constexpr size_t MaxLinksPerArticle = 20;
    // Articles the store keeps when the setting "MagazineArticlesKept" does not say otherwise.
    static constexpr int64_t DefaultArticlesKept = 200;
    static constexpr uint64_t MaxCacheBytes = 256ull << 20;

    static HXMZManager& manager();
    // Drops the instance with everything it is loading; the next manager() opens the store of the
    // current caches folder again (tests, after moving the application's home).
    static void reset();

    HXMZManager();
    ~HXMZManager();
    HXMZManager(HXMZManager const&) = delete;
    HXMZManager& operator=(HXMZManager const&) = delete;

    // Starts an update unless one is running.
    void update();
    HXDataBaseManager& dbManager() { return *m_dbManager; }
    bool isUpdating() const { return m_isUpdating; }
    // Whether the last feed reply was refused (an error status such as a missing feed's 404, too
    // large, or no feed the reader can use), until a later reply is taken: waiting will not bring
    // that magazine. A request that got no reply at all (no connection) changes nothing.
    bool feedRefused() const { return m_feedRefused; }
    // Whether the last feed request ended without a reply (the server not reached, or silent past
    // its time), until a reply comes: the magazine is not on its way either.
    bool feedUnanswered() const { return m_feedUnanswered; }

    // The feed address: the setting "MagazineFeedURL" when set, else the services server followed
    // by "/store/zelvo/magazine.php"; empty when neither is set.
    static std::string feedURL();
    // The address of a feed field resolved against the feed, when it may be fetched: http or https,
    // or a file inside the feed's folder when the feed is a local file. Nothing otherwise.
    static std::optional<std::string> acceptedAddress(std::string const& feed, Foundation::Value const& field);

    // The newest articles the store keeps: the setting "MagazineArticlesKept", or DefaultArticlesKept
    // when it is unset or below 1.
    static size_t articlesKept();

    // The entries of a feed reply's list of articles, or, when the reply is not a JSON object with
    // status 200 and such a list, nothing and why (what, and where in the reply, for the log). A
    // number out of any real's range reads as infinity in its entry, which the merge then skips.
    // Safe on any thread: the update calls it on a worker.
    struct FeedReply {
        std::optional<Foundation::Array> entries;
        std::string refusal;
    };
    static FeedReply entriesOfReply(std::string_view body);
    // Why the reader cannot use a feed entry (what, and where in it), or nothing when it can: an
    // entry that is no object, without a whole non-negative "id", with a number out of range anywhere
    // in it, or with a "timestamp" no date can hold.
    static std::optional<std::string> unusableEntry(Foundation::Value const& entry);
    // Records or refreshes one feed entry and registers its file loaders.
    void parseArticle(Foundation::Value const& entry);
    // The entries of a feed reply that are taken, newest first (at most `limit`, a reply's cap unless
    // a caller measures the merge itself), merged in that order; then articles beyond the newest
    // articlesKept() are deleted, all in one transaction, and the folders of the deleted ones go.
    void mergeArticles(Foundation::Array const& entries, size_t limit = MaxArticlesPerReply);
    // Bytes the article files hold in the caches folder (links not followed).
    static uint64_t cacheBytes();
    // Wipes the article folder and registers loaders for its thumbnail and archive.
    void loadArticleContent(std::shared_ptr<HXMZArticle> const& article);
    // Starts the next registered loader, or ends the update.
    void loadNextName();
    void cancelLoadingWithName(std::string name);
    void cancelContentLoading();

    // Why an article's archive was refused since its files were last asked for: larger than its
    // caps (the download itself, an entry, the entries' count or what they unpack to), or not to
    // be unpacked (damaged, unsafe names or links). Not when only the cache's room held it back,
    // which a later update with room mends. Known while the application runs: the next update
    // fetches it again.
    enum class ArchiveRefusal { TooLarge, CannotUnpack };
    std::optional<ArchiveRefusal> archiveRefusal(int64_t identifier) const
    {
        auto found = m_refusedArchives.find(identifier);
        return found == m_refusedArchives.end() ? std::nullopt : std::optional<ArchiveRefusal>(found->second);
    }
    bool archiveWasRefused(int64_t identifier) const { return m_refusedArchives.count(identifier) != 0; }

    // The loaders of the current update that have not ended, in registration order, each with the
    // identifier of its article.
    std::vector<std::pair<std::string, int64_t>> const& loaderNames() const { return m_loaderNames; }

private:
    struct Pending {
        int files { 0 };
        bool failed { false };
    };

    void handleReply(long status, std::string body);
    void replyRead(FeedReply const& reply);
    void endRequestWithoutReply();
    void loaderFinished(std::string name);
    void loaderFailed(std::string name);
    void forgetLoader(std::string name);
    bool unpackArchive(std::string const& archivePath, std::string const& folder, int64_t identifier);
    void fileEnded(int64_t identifier, bool arrived);
    uint64_t cacheBytesLeft();
    void spendCacheBytes(uint64_t bytes);
    // Deletes the stored articles beyond the newest articlesKept() (not saved); their identifiers.
    std::vector<int64_t> deleteOldestArticles(std::map<int64_t, std::shared_ptr<HXMZArticle>> const& stored);

    std::unique_ptr<HXDataBaseManager> m_dbManager;
    bool m_isUpdating { false };
    bool m_feedRefused { false };
    bool m_feedUnanswered { false };
    std::string m_feed;
    std::unique_ptr<Net::Connection> m_request;
    long m_replyStatus { 0 };
    std::string m_replyBody;
    bool m_replyTooLarge { false };
    std::vector<std::pair<std::string, int64_t>> m_loaderNames;
    std::map<std::string, std::vector<Foundation::ObserverToken>> m_observers;
    std::map<int64_t, Pending> m_pending;
    std::map<int64_t, ArchiveRefusal> m_refusedArchives;
    // While a reply is merged: the stored articles by identifier, and the articles to save and load.
    std::map<int64_t, std::shared_ptr<HXMZArticle>>* m_known { nullptr };
    std::vector<std::shared_ptr<HXMZArticle>>* m_merged { nullptr };
    std::string m_articlesFolder;
    // What the article files may still take during this update; measured at its first file.
    std::optional<uint64_t> m_cacheBytesLeft;
    // Tells a reply read on the worker whether this manager and its update are still there.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    uint64_t m_replyGeneration { 0 };
};
