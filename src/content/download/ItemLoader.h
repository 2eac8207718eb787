#pragma once

#include "BaseWithFileHandleLoader.h"
#include "ContentFileCheck.h"
#include "DownloadItem.h"
#include "ItemLoaderDelegate.h"

// Fetches one item into a partial file, retries at once from the bytes held after a failed attempt,
// fails the item on the third failed attempt in a row (data in between starts the count again), and
// moves the finished file to the item's local path.
//
// Only addresses with the content server's scheme are fetched (http, https, or file when the content
// base is a local folder, and then only files inside that folder); any other fails the item at once.
// A file is at most MaximumFileBytes; the transfer's budget (retries and bytes in all, see
// BaseWithFileHandleLoader) bounds what one item can cost, however the server behaves.
//
// A whole transfer is moved into place only once it is what the item's name promises (see
// ContentFileCheck): that check reads the file on a worker thread, and an answer that fails it fails
// the item at once, as a web page or an empty answer does, keeping any file already at the local
// path. A pause or cancel during the check drops its verdict.
class ItemLoader : public BaseWithFileHandleLoader {
public:
    static constexpr int32_t MaximumAttempts = 3;
    static constexpr uint64_t MaximumFileBytes = 256ull << 20;

    ItemLoader(std::shared_ptr<DownloadItem> item, ItemLoaderDelegate* delegate);
    ~ItemLoader() override;

    std::string const& localPath() const { return m_downloadItem->localPath(); }
    std::string const& serverPath() const { return m_downloadItem->serverPath(); }
    // The share of the whole file held so far, from 0 to 1.
    double currentProgress() const;

    void start() override;
    void cancel();
    void pause();
    void resume();

    std::shared_ptr<DownloadItem> const& downloadItem() const { return m_downloadItem; }
    void setDownloadItem(std::shared_ptr<DownloadItem> item) { m_downloadItem = std::move(item); }
    ItemLoaderDelegate* delegate() const { return m_delegate; }
    void setDelegate(ItemLoaderDelegate* delegate) { m_delegate = delegate; }
    int32_t attempts() const { return m_attempts; }
    // What the check of the file holds while it runs: a PNG's check reads the file as it decodes it
    // and holds the decode kept for the views, any other the file whole; and what its decode holds
    // besides (ContentFileCheck::memoryToCheck).
    uint64_t bytesHeldByCheck() const;

    // Whether the content server's scheme allows this address: the scheme of "ContentServerBaseURL"
    // (http, https or file, a file only inside the base's folder), or http and https when no base
    // is set.
    static bool isAllowedServerURL(std::string const& url);

protected:
    void processReceivedData() override;
    void processDidReceiveResponse(Net::Response const& response) override;
    void processDidReceiveData() override;
    void processDidFailWithError(std::optional<Net::Error> const& error) override;

private:
    void fail(std::optional<Net::Error> error);
    void checked(uint64_t check, ContentFileCheck::Checked const& result);
    // Moves the file into place; a picture's decode made by its check is kept for its views first.
    void placeFile(Pictures::PictureDecoder::Result const* picture = nullptr);

    std::shared_ptr<DownloadItem> m_downloadItem;
    int32_t m_attempts { 0 };
    ItemLoaderDelegate* m_delegate { nullptr };
    bool m_finished { false };
    // The content check in flight, 0 when none: a verdict counts only for the check it answers.
    uint64_t m_check { 0 };
    uint64_t m_checks { 0 };
    // What the running check holds besides the file and the decode it keeps.
    uint64_t m_checkMemory { 0 };
    // Whether the running check's decode is kept for the picture's views.
    bool m_keepsDecode { true };
};
