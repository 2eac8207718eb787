#include "ItemLoader.h"

#include "ContentFileCheck.h"

#include <pictures/KeptDecodes.h>

#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <net/URL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

// The path with every link resolved; empty when it cannot be worked out.
static std::string canonical(std::string const& path)
{
    std::error_code error;
    auto result = std::filesystem::weakly_canonical(path, error);
    return error ? std::string() : result.string();
}

bool ItemLoader::isAllowedServerURL(std::string const& url)
{
    std::string scheme = Net::URL::schemeOf(url);
    if (scheme != "http" && scheme != "https" && scheme != "file")
        return false;
    std::string base = Foundation::Settings::string("ContentServerBaseURL");
    std::string baseScheme = Net::URL::schemeOf(base);
    if (baseScheme.empty())
        return scheme != "file";
    if (scheme != baseScheme)
        return false;
    if (scheme != "file")
        return true;
    // A local content folder serves only what lies inside it, links followed before comparing.
    auto folderPath = Net::URL::filePath(base);
    auto filePath = Net::URL::filePath(url);
    if (!folderPath || !filePath)
        return false;
    auto folder = canonical(*folderPath);
    auto file = canonical(*filePath);
    // A folder that is not there keeps the slash its address ends with.
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.pop_back();
    return !folder.empty() && !file.empty() && file.starts_with(folder == "/" ? folder : folder + "/");
}

// Why an address of the local content folder is refused before anything is opened. A name inside
// the folder whose links lead out of it, or round in a loop, is no regular file of the folder (it is
// a link there), and one whose way may not be entered cannot be read; only an address that was never
// inside the folder is none of the content server's.
static Net::Error refusalOf(std::string const& url)
{
    Net::Error notOfTheServer { Net::Error::UnsupportedURL, 0, "not an address of the content server" };
    auto folderPath = Net::URL::filePath(Foundation::Settings::string("ContentServerBaseURL"));
    auto filePath = Net::URL::filePath(url);
    if (Net::URL::schemeOf(url) != "file" || !folderPath || !filePath)
        return notOfTheServer;
    auto folder = std::filesystem::path(*folderPath).lexically_normal().string();
    auto file = std::filesystem::path(*filePath).lexically_normal().string();
    if (!folder.ends_with('/'))
        folder += '/';
    if (!file.starts_with(folder) || file.size() == folder.size())
        return notOfTheServer;
    std::error_code error;
    static_cast<void>(std::filesystem::weakly_canonical(*filePath, error));
    if (error.value() == EACCES || error.value() == EPERM)
        return Net::Error { Net::Error::NotReadable, 0, "the way to the file may not be entered: " + error.message() };
    if (error.value() == ELOOP)
        return Net::Error { Net::Error::NotRegularFile, 0, "it is not a regular file (a link in a loop)" };
    if (error)
        return notOfTheServer;
    return Net::Error { Net::Error::NotRegularFile, 0, "it is not a regular file (a link leading out of the content folder)" };
}

ItemLoader::ItemLoader(std::shared_ptr<DownloadItem> item, ItemLoaderDelegate* delegate)
    : BaseWithFileHandleLoader(item ? item->serverPath() : std::string())
    , m_downloadItem(item ? std::move(item) : DownloadItem::ItemWithLocalPath({}, {}))
    , m_delegate(delegate)
{
    request().allowFile = Net::URL::schemeOf(request().url) == "file";
    setMaxBytes(MaximumFileBytes);
}

ItemLoader::~ItemLoader() = default;

double ItemLoader::currentProgress() const
{
    if (m_finished)
        return 1;
    if (!isFileOpen() || expectedBytes() <= 0)
        return 0;
    double held = double(heldBytes());
    double whole = held + expectedBytes() - downloadedBytes();
    if (whole <= 0)
        return 0;
    return std::clamp(held / whole, 0.0, 1.0);
}

uint64_t ItemLoader::bytesHeldByCheck() const
{
    auto const& path = m_downloadItem->localPath();
    auto dot = path.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    for (auto& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The decode kept for the views: at most 1400 x 1400 pixels of four bytes.
    constexpr uint64_t KeptDecodeBytes = 1400ull * 1400ull * 4;
    // A PNG is read as it is decoded; a JPEG is held whole. Either may hold more while it is
    // decoded (memoryToCheck).
    return (extension == "png" ? 0 : heldBytes()) + KeptDecodeBytes + m_checkMemory;
}

void ItemLoader::start()
{
    if (m_downloadItem->downloadState() == DownloadItem::Done) {
        if (m_delegate)
            m_delegate->loaderDidFinishLoading(this);
        return;
    }
    m_downloadItem->setDownloadState(DownloadItem::Loading);
    if (!isAllowedServerURL(request().url)) {
        failLater(refusalOf(request().url));
        return;
    }
    // A link inside a local content folder is read at the file it leads to, as checked above: the
    // open that follows no link then takes it, and a link put there after the check is refused.
    if (request().allowFile) {
        auto path = Net::URL::filePath(request().url);
        auto resolved = path ? Net::URL::fileURL(canonical(*path)) : std::nullopt;
        if (resolved)
            request().url = *resolved;
    }
    BaseWithFileHandleLoader::start();
}

void ItemLoader::pause()
{
    if (m_downloadItem->downloadState() == DownloadItem::Done)
        return;
    m_check = 0;
    stop();
    m_downloadItem->setDownloadState(DownloadItem::Paused);
}

void ItemLoader::cancel()
{
    if (m_downloadItem->downloadState() == DownloadItem::Done)
        return;
    m_check = 0;
    stop();
    m_downloadItem->setDownloadState(DownloadItem::Cancelled);
}

void ItemLoader::resume()
{
    if (isFileOpen())
        reloadFromByte(heldBytes());
    else
        reloadFromStart();
}

// A web page answered for a photo, a voice or a film (a captive portal, a server's error page sent
// with 200) is not the file, and would pass for it once stored.
static bool isWebPage(Net::Response const& response)
{
    auto type = response.header("Content-Type");
    if (!type)
        return false;
    std::string lowered;
    for (char c : *type)
        lowered += char(std::tolower(static_cast<unsigned char>(c)));
    return lowered.starts_with("text/html") || lowered.starts_with("application/xhtml");
}

void ItemLoader::processDidReceiveResponse(Net::Response const& response)
{
    if (response.isSuccess() && isWebPage(response)) {
        giveUp(Net::Error { Net::Error::BadServerResponse, 0, "the server answered a web page" });
        return;
    }
    if (m_delegate)
        m_delegate->loader(this, response);
}

void ItemLoader::processDidReceiveData()
{
    m_attempts = 0;
    if (m_delegate)
        m_delegate->loader(this, float(currentProgress()));
}

void ItemLoader::processDidFailWithError(std::optional<Net::Error> const& error)
{
    ++m_attempts;
    // Retrying cannot make a refused address acceptable, nor a file smaller, nor the budget larger,
    // nor bring a file into a local content folder that does not hold it (or holds something else
    // than a regular file there, or one that may not be read).
    bool local = request().allowFile && Net::URL::schemeOf(request().url) == "file";
    bool missingLocally = local && error
        && (error->code == Net::Error::FileNotFound || error->code == Net::Error::BadServerResponse || error->code == Net::Error::NotRegularFile
            || error->code == Net::Error::NotReadable);
    if (m_attempts >= MaximumAttempts || (error && error->code == Net::Error::UnsupportedURL) || missingLocally || hasGivenUp()
        || !takeRetry()) {
        fail(error);
        return;
    }
    resume();
}

void ItemLoader::fail(std::optional<Net::Error> error)
{
    m_downloadItem->setDownloadState(DownloadItem::Failed);
    // Failed for good: the partial file is of no further use.
    closeFile();
    removeFile();
    // The alert names the file of a local content folder that is missing or damaged, and so does
    // the log: the transport's own message ("Couldn't read a file:// file") names none.
    // The address asked for, not the file a link there led to.
    if (error && (error->failingURL.empty() || error->failingURL == request().url))
        error->failingURL = m_downloadItem->serverPath();
    Foundation::Log::message("content - not fetched %@: %@", m_downloadItem->serverPath(), error ? error->message : std::string("no answer"));
    if (m_delegate)
        m_delegate->loader(this, error);
}

void ItemLoader::processReceivedData()
{
    // No photo, voice or film is empty: an empty answer must not stand for one.
    if (heldBytes() == 0) {
        closeFile();
        fail(Net::Error { Net::Error::BadServerResponse, 0, "the server answered nothing" });
        return;
    }
    closeFile();
    auto kind = ContentFileCheck::kindOf(m_downloadItem->localPath());
    if (kind == ContentFileCheck::Kind::Other || filePath().empty()) {
        placeFile();
        return;
    }
    // A picture is decoded to be checked, which is no work for the window's thread; what it will
    // hold is known from the file's first bytes before it starts.
    m_checkMemory = ContentFileCheck::memoryToCheck(filePath(), kind);
    uint64_t check = m_check = ++m_checks;
    std::weak_ptr<BaseWithFileHandleLoader> weak = weak_from_this();
    auto work = Foundation::RealWork::begin();
    // A picture is decoded for the views waiting for it, so that the first of them is made from
    // this decode.
    auto box = Pictures::KeptDecodes::checkBox(m_downloadItem->localPath());
    // Fetched ahead of any view and waited for by none (the whole content), a picture is checked at
    // the least a whole check costs and nothing is kept for views: decodes made for views that were
    // not there went from the kept ones unused, and took the cores the window's thread and the fetch
    // use. It is checked as for a first view of a pixel: a JPEG in one scan at an eighth of its size
    // (every coded block is still read and checked), any other in the views' box, where its decode
    // costs no more (a JPEG in several scans would hold every coefficient at an eighth).
    m_keepsDecode = !(m_delegate && m_delegate->fetchesAheadOfViews() && box.firstViewWidth <= 0 && box.firstViewHeight <= 0);
    if (!m_keepsDecode) {
        box.firstViewWidth = 1;
        box.firstViewHeight = 1;
    }
    ContentFileCheck::checkApart(filePath(), kind, box, [weak, check, work](ContentFileCheck::Checked result) mutable {
        Foundation::RunLoop::main().performOnMain([weak, check, result = std::move(result), work = std::move(work)] {
            if (auto self = std::static_pointer_cast<ItemLoader>(weak.lock()))
                self->checked(check, result);
        });
    });
    if (m_delegate)
        m_delegate->loaderIsChecking(this);
}

void ItemLoader::checked(uint64_t check, ContentFileCheck::Checked const& result)
{
    if (check != m_check)
        return;
    m_check = 0;
    if (auto const& problem = result.problem) {
        Foundation::Log::message("content - refused %@: %@", m_downloadItem->serverPath(), problem->reason);
        // A file larger than its kind may be is the server's fault as a damaged one is, and is
        // fetched again as one is, but the user is told it is too large.
        fail(Net::Error { problem->tooLarge ? Net::Error::PictureTooLarge : Net::Error::BadServerResponse, 0,
            "the server's answer is not the file: " + problem->reason });
        return;
    }
    placeFile(m_keepsDecode ? &result.picture : nullptr);
}

void ItemLoader::placeFile(Pictures::PictureDecoder::Result const* picture)
{
    std::string const& destination = m_downloadItem->localPath();
    auto folder = Foundation::Paths::deletingLastComponent(destination);
    bool placed = false;
    errno = 0;
    if (!destination.empty() && !filePath().empty()) {
        // One rename replaces the file at the destination, so a failed move keeps the old one. The
        // folder is made when the rename finds it missing.
        placed = Foundation::FileSystem::move(filePath(), destination);
        if (!placed && errno == ENOENT && !folder.empty() && Foundation::FileSystem::createDirectories(folder))
            placed = Foundation::FileSystem::move(filePath(), destination);
    }
    if (!placed) {
        // The reason (a full disk among them) goes with the error for the alert.
        fail(Net::Error { Net::Error::CannotWriteFile, errno, "cannot move the file into place" });
        return;
    }
    // What was kept of the picture this one replaces goes with it.
    if (ContentFileCheck::kindOf(destination) == ContentFileCheck::Kind::Picture)
        Pictures::KeptDecodes::forget(destination);
    // The decode the check made is what the picture's first views are made from, kept before the
    // file is said to be there: a view that asks at once (the asana base's photo, a pose) would
    // otherwise decode the file again beside it on a worker.
    if (picture && *picture)
        Pictures::KeptDecodes::keep(destination, *picture);
    fileWasMoved();
    m_finished = true;
    if (m_delegate)
        m_delegate->loader(this, float(currentProgress()));
    m_downloadItem->setDownloadState(DownloadItem::Done);
    if (m_delegate)
        m_delegate->loaderDidFinishLoading(this);
}
