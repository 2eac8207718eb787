#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One content file: where it must lie on the device, where it comes from on the content server and
// how far its download has come. Items are shared between their maker and the tasks that fetch them,
// so the maker sees every change of state.
class DownloadItem {
public:
    enum DownloadState : int32_t {
        New = 0,
        Loading = 1,
        Paused = 2,
        Cancelled = 3,
        Done = 4,
        Failed = 5,
    };

    // `serverPath` is the file's full URL as text; it is used as given, without escaping.
    static std::shared_ptr<DownloadItem> ItemWithLocalPath(std::string localPath, std::string serverPath);

    DownloadItem(std::string localPath, std::string serverPath)
        : m_localPath(std::move(localPath))
        , m_serverPath(std::move(serverPath))
    {
    }

    // Same local path and same server path.
    bool isEqualToItem(DownloadItem const& other) const;

    std::string const& localPath() const { return m_localPath; }
    void setLocalPath(std::string path) { m_localPath = std::move(path); }
    std::string const& serverPath() const { return m_serverPath; }
    void setServerPath(std::string path) { m_serverPath = std::move(path); }
    int32_t downloadState() const { return m_downloadState; }
    void setDownloadState(int32_t state) { m_downloadState = state; }

private:
    std::string m_localPath;
    std::string m_serverPath;
    int32_t m_downloadState { New };
};
