#pragma once

#include <net/Response.h>

#include <memory>
#include <optional>

class DownloadTask;

// Receiver of a task's reports. Every method has an empty default, which is what a delegate that
// does not answer it gets.
class DownloadTaskDelegate {
public:
    virtual ~DownloadTaskDelegate() = default;

    // No new item is left and none failed: the items are done, or cancelled when the task was cut short.
    virtual void downloadTaskFinished(std::shared_ptr<DownloadTask> const&) { }
    // failedWithError: an item failed and the task stopped; no error when the last attempt came up short
    // or the network was gone.
    virtual void downloadTask(std::shared_ptr<DownloadTask> const&, std::optional<Net::Error> const& /*error*/) { }
    // progres: the share of the task's items fetched, from 0 to 1, every item counting equally.
    virtual void downloadTask(std::shared_ptr<DownloadTask> const&, float /*progress*/) { }
};
