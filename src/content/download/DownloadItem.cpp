/*
 * Builds items in shared ownership and compares two by both paths, so download state plays no part
 * in equality.
 */
#include "DownloadItem.h"

std::shared_ptr<DownloadItem> DownloadItem::ItemWithLocalPath(std::string localPath, std::string serverPath)
{
    return std::make_shared<DownloadItem>(std::move(localPath), std::move(serverPath));
}

bool DownloadItem::isEqualToItem(DownloadItem const& other) const
{
    return m_localPath == other.m_localPath && m_serverPath == other.m_serverPath;
}
