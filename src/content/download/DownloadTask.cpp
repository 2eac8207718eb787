#include "DownloadTask.h"

#include <algorithm>
#include <thread>

namespace {

// Checks at once beside a fetch, one a core (a picture's check is its decode, which its library
// takes the time it takes for: a start's pictures are checked side by side on every core), and the
// bytes they hold together: a JPEG's check reads its file whole, a PNG's reads it as it decodes,
// either holds the decode kept for the views, and a JPEG in several scans the coefficients it is
// made from (an interlaced PNG its bitmap), so that large pictures are checked a few at a time,
// within what a start may hold.
size_t checksAtOnce()
{
    // Asked once: the count reads a file of the system's each time, and is asked for every file.
    static size_t const count = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    return count;
}
constexpr uint64_t CheckedBytesAtOnce = 96ull << 20;

}

std::shared_ptr<DownloadTask> DownloadTask::taskWithItem(std::shared_ptr<DownloadItem> item, int32_t priority)
{
    std::vector<std::shared_ptr<DownloadItem>> items;
    if (item)
        items.push_back(std::move(item));
    return taskWithItems(std::move(items), priority);
}

std::shared_ptr<DownloadTask> DownloadTask::taskWithItems(std::vector<std::shared_ptr<DownloadItem>> items, int32_t priority)
{
    return std::make_shared<DownloadTask>(Key(), std::move(items), priority);
}

DownloadTask::DownloadTask(Key, std::vector<std::shared_ptr<DownloadItem>> items, int32_t priority)
    : m_priority(priority)
{
    for (auto& item : items) {
        if (item)
            m_downloadItems.push_back(std::move(item));
    }
}

DownloadTask::~DownloadTask()
{
    if (m_currentLoader)
        m_currentLoader->setDelegate(nullptr);
    for (auto const& loader : m_checking)
        loader->setDelegate(nullptr);
}

std::shared_ptr<DownloadItem> DownloadTask::currentItem() const
{
    return m_currentLoader ? m_currentLoader->downloadItem() : nullptr;
}

bool DownloadTask::isChecking(DownloadItem const& item) const
{
    return std::any_of(m_checking.begin(), m_checking.end(), [&](auto const& loader) { return loader->downloadItem().get() == &item; });
}

void DownloadTask::startNextItem()
{
    auto self = shared_from_this();
    // Another fetch waits while the checks running hold what they may; the end of one starts it.
    uint64_t checkedBytes = 0;
    for (auto const& loader : m_checking)
        checkedBytes += loader->bytesHeldByCheck();
    if (!m_checking.empty() && (m_checking.size() >= checksAtOnce() || checkedBytes >= CheckedBytesAtOnce))
        return;
    for (auto const& item : m_downloadItems) {
        if (item->downloadState() != DownloadItem::New)
            continue;
        // A file listed twice is fetched once: the copy waits for the check of the first.
        if (std::any_of(m_checking.begin(), m_checking.end(), [&](auto const& loader) { return loader->downloadItem()->isEqualToItem(*item); }))
            continue;
        if (m_currentLoader && !isChecking(*m_currentLoader->downloadItem()))
            m_currentLoader->setDelegate(nullptr);
        // The previous loader may be the one whose callback brought us here; it keeps itself alive
        // until that callback returns.
        m_currentLoader = std::make_shared<ItemLoader>(item, this);
        m_inProgress = true;
        m_fetching = true;
        auto loader = m_currentLoader;
        loader->start();
        return;
    }
    // The task ends with the last of its checks.
    if (!m_checking.empty())
        return;
    m_inProgress = false;
    if (auto delegate = m_delegate.lock())
        delegate->downloadTaskFinished(self);
}

void DownloadTask::start()
{
    if (m_inProgress)
        return;
    m_inProgress = true;
    if (m_currentLoader && m_currentLoader->downloadItem()->downloadState() == DownloadItem::Paused) {
        auto loader = m_currentLoader;
        loader->resume();
        return;
    }
    startNextItem();
}

void DownloadTask::pause()
{
    m_inProgress = false;
    // The checks under way need no network, and go on.
    if (m_currentLoader && !isChecking(*m_currentLoader->downloadItem()))
        m_currentLoader->pause();
}

void DownloadTask::cancelInactive()
{
    for (auto const& item : m_downloadItems) {
        if (item->downloadState() == DownloadItem::New)
            item->setDownloadState(DownloadItem::Cancelled);
    }
}

void DownloadTask::cancelAll()
{
    m_inProgress = false;
    m_fetching = false;
    cancelInactive();
    if (m_currentLoader)
        m_currentLoader->cancel();
    auto checking = std::move(m_checking);
    m_checking.clear();
    for (auto const& loader : checking) {
        loader->setDelegate(nullptr);
        loader->cancel();
    }
}

void DownloadTask::loaderDidFinishLoading(ItemLoader* loader)
{
    auto self = shared_from_this();
    std::shared_ptr<ItemLoader> keep;
    if (!takeLoader(loader, keep))
        return;
    auto done = loader->downloadItem();
    // A file listed twice is fetched once.
    for (auto const& item : m_downloadItems) {
        if (item != done && item->isEqualToItem(*done))
            item->setDownloadState(done->downloadState());
    }
    if (keep) {
        reportProgress(nullptr, 0);
        // A fetch held back by the checks, or the end of the task, may come now.
        if (m_inProgress && !m_fetching)
            startNextItem();
        return;
    }
    m_fetching = false;
    startNextItem();
}

bool DownloadTask::takeLoader(ItemLoader* loader, std::shared_ptr<ItemLoader>& checking)
{
    auto found = std::find_if(m_checking.begin(), m_checking.end(), [&](auto const& other) { return other.get() == loader; });
    if (found == m_checking.end())
        return loader == m_currentLoader.get();
    checking = *found;
    m_checking.erase(found);
    return true;
}

void DownloadTask::loaderIsChecking(ItemLoader* loader)
{
    if (loader != m_currentLoader.get())
        return;
    auto self = shared_from_this();
    m_checking.push_back(m_currentLoader);
    m_fetching = false;
    if (m_inProgress)
        startNextItem();
}

void DownloadTask::loader(ItemLoader* loader, float progress)
{
    bool checking = std::any_of(m_checking.begin(), m_checking.end(), [&](auto const& other) { return other.get() == loader; });
    if (loader != m_currentLoader.get() && !checking)
        return;
    reportProgress(loader, progress);
}

void DownloadTask::reportProgress(ItemLoader* from, float progress)
{
    if (m_downloadItems.empty())
        return;
    auto self = shared_from_this();
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    // Items done, and those held whole and being checked, count whole; the one being fetched by
    // its share held.
    auto fetching = m_fetching && m_currentLoader ? m_currentLoader->downloadItem() : nullptr;
    int done = 0;
    for (auto const& item : m_downloadItems) {
        if (item != fetching && (item->downloadState() == DownloadItem::Done || isChecking(*item)))
            ++done;
    }
    float part = !fetching ? 0.0f : from == m_currentLoader.get() ? progress : float(m_currentLoader->currentProgress());
    float share = (float(done) + part) / float(m_downloadItems.size());
    delegate->downloadTask(self, share);
}

void DownloadTask::loader(ItemLoader* loader, std::optional<Net::Error> const& error)
{
    auto self = shared_from_this();
    std::shared_ptr<ItemLoader> keep;
    if (!takeLoader(loader, keep))
        return;
    if (keep) {
        // A file refused by its check stops the task as a failed fetch does: the fetch of a later
        // item going on beside it stops, and that item is left to be fetched again. The checks of
        // earlier items still running end as they would.
        if (m_fetching && m_currentLoader && m_currentLoader.get() != loader) {
            auto fetching = m_currentLoader;
            fetching->setDelegate(nullptr);
            fetching->cancel();
            fetching->downloadItem()->setDownloadState(DownloadItem::New);
        }
    }
    m_fetching = false;
    m_inProgress = false;
    if (auto delegate = m_delegate.lock())
        delegate->downloadTask(self, error);
}

void DownloadTask::loader(ItemLoader*, Net::Response const&)
{
}
