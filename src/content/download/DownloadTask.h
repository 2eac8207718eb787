#pragma once

#include "DownloadItem.h"
#include "DownloadTaskDelegate.h"
#include "ItemLoader.h"

#include <memory>
#include <vector>

// An ordered list of items with a priority. It fetches its items one at a time, in order, and tells
// its delegate about progress over all its items, about completion and about failure. The check of
// a fetched file (a picture's data decoded, a sound's or film's header read) runs beside the
// fetches of the items after it, a few checks at once and at most 24 MB of files among them, so a
// list of large pictures costs its checks side by side on the cores rather than one after another;
// the first failure stops the task. Tasks are compared by identity (they key the download
// manager's maps); a copy is the task itself.
class DownloadTask : public ItemLoaderDelegate, public std::enable_shared_from_this<DownloadTask> {
public:
    enum Priority : int32_t {
        BackgroundPreload = 1,
        BackgroundContent = 3,
        Urgent = 4,
    };

    static std::shared_ptr<DownloadTask> taskWithItem(std::shared_ptr<DownloadItem> item, int32_t priority);
    // A task over a copy of the list (the items themselves stay shared), idle and without delegate.
    static std::shared_ptr<DownloadTask> taskWithItems(std::vector<std::shared_ptr<DownloadItem>> items, int32_t priority);

private:
    // Tasks are made only through the two factories: they are always owned by a shared_ptr.
    struct Key {
        explicit Key() = default;
    };

public:
    DownloadTask(Key, std::vector<std::shared_ptr<DownloadItem>> items, int32_t priority);
    ~DownloadTask() override;
    DownloadTask(DownloadTask const&) = delete;
    DownloadTask& operator=(DownloadTask const&) = delete;

    // The item of the current loader: being fetched, paused, or fetched last.
    std::shared_ptr<DownloadItem> currentItem() const;
    bool urgent() const { return m_priority == Urgent; }

    // Starts the first new item, or reports the task finished when none is left.
    void startNextItem();
    // Runs the task: a paused item resumes from the bytes it holds, else the next new item starts.
    void start();
    void pause();
    // Cancels every item still to come and then the current one; tells nobody.
    void cancelAll();
    // Cancels only the items that have not started; tells nobody.
    void cancelInactive();
    std::shared_ptr<DownloadTask> copy() { return shared_from_this(); }

    void loaderDidFinishLoading(ItemLoader* loader) override;
    void loaderIsChecking(ItemLoader* loader) override;
    void loader(ItemLoader* loader, float progress) override;
    void loader(ItemLoader* loader, std::optional<Net::Error> const& error) override;
    void loader(ItemLoader* loader, Net::Response const& response) override;
    // A preload (priority BackgroundPreload) fetches for no view that is there.
    bool fetchesAheadOfViews() const override { return m_priority <= BackgroundPreload; }

    std::vector<std::shared_ptr<DownloadItem>> const& downloadItems() const { return m_downloadItems; }
    int32_t priority() const { return m_priority; }
    void setPriority(int32_t priority) { m_priority = priority; }
    std::shared_ptr<ItemLoader> const& currentLoader() const { return m_currentLoader; }
    bool inProgress() const { return m_inProgress; }
    void setInProgress(bool inProgress) { m_inProgress = inProgress; }
    // Not owned: a message goes to the delegate only while it lives, and it is held during the message.
    std::weak_ptr<DownloadTaskDelegate> const& delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<DownloadTaskDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    bool isChecking(DownloadItem const& item) const;
    // Whether the loader's news is the task's: the loader fetching now, or one of the checks, which
    // is then taken out of them into `checking` (held until its news is handled).
    bool takeLoader(ItemLoader* loader, std::shared_ptr<ItemLoader>& checking);
    // Tells the delegate the share of the task done, `progress` being the share `from` holds.
    void reportProgress(ItemLoader* from, float progress);

    std::vector<std::shared_ptr<DownloadItem>> m_downloadItems;
    int32_t m_priority { 0 };
    std::shared_ptr<ItemLoader> m_currentLoader;
    // Loaders whose files are held whole and being checked, the current one's fetch going on beside
    // them.
    std::vector<std::shared_ptr<ItemLoader>> m_checking;
    // The current loader fetches (its file is not yet held whole).
    bool m_fetching { false };
    std::weak_ptr<DownloadTaskDelegate> m_delegate;
    bool m_inProgress { false };
};
