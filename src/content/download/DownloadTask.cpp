#include "DownloadTask.h"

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
}

std::shared_ptr<DownloadItem> DownloadTask::currentItem() const
{
    return m_currentLoader ? m_currentLoader->downloadItem() : nullptr;
}

void DownloadTask::startNextItem()
{
    auto self = shared_from_this();
    for (auto const& item : m_downloadItems) {
        if (item->downloadState() != DownloadItem::New)
            continue;
        if (m_currentLoader)
            m_currentLoader->setDelegate(nullptr);
        // The previous loader may be the one whose callback brought us here; it keeps itself alive
        // until that callback returns.
        m_currentLoader = std::make_shared<ItemLoader>(item, this);
        m_inProgress = true;
        auto loader = m_currentLoader;
        loader->start();
        return;
    }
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
    if (m_currentLoader)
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
    cancelInactive();
    if (m_currentLoader)
        m_currentLoader->cancel();
}

void DownloadTask::loaderDidFinishLoading(ItemLoader* loader)
{
    if (loader != m_currentLoader.get())
        return;
    auto self = shared_from_this();
    auto current = currentItem();
    // A file listed twice is fetched once.
    for (auto const& item : m_downloadItems) {
        if (item != current && item->isEqualToItem(*current))
            item->setDownloadState(current->downloadState());
    }
    startNextItem();
}

void DownloadTask::loader(ItemLoader* loader, float progress)
{
    if (loader != m_currentLoader.get() || m_downloadItems.empty())
        return;
    auto self = shared_from_this();
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    auto current = currentItem();
    int done = 0;
    for (auto const& item : m_downloadItems) {
        if (item != current && item->downloadState() == DownloadItem::Done)
            ++done;
    }
    float share = (float(done) + progress) / float(m_downloadItems.size());
    delegate->downloadTask(self, share);
}

void DownloadTask::loader(ItemLoader* loader, std::optional<Net::Error> const& error)
{
    if (loader != m_currentLoader.get())
        return;
    auto self = shared_from_this();
    m_inProgress = false;
    if (auto delegate = m_delegate.lock())
        delegate->downloadTask(self, error);
}

void DownloadTask::loader(ItemLoader*, Net::Response const&)
{
}
