/*
 * Carries one download from its first bytes to a file at its destination. The base class's hooks
 * drive it: a chunk of data refills the retry count and reports progress, a failed attempt either
 * resumes from the bytes held or ends in the delegate's error call, and a complete transfer is
 * moved into place before its finish is reported. The retry count and the finished flag are the
 * state these hooks share.
 */
#include "HXItemLoader.h"

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <unistd.h>

std::shared_ptr<HXItemLoader> HXItemLoader::loaderWithName(std::string const& name, std::string const& localPath,
    std::string const& serverPath, bool startImmediately)
{
    return std::make_shared<HXItemLoader>(name, localPath, serverPath, nullptr, startImmediately);
}

// The base is built before the members, so it reads serverPath before the move empties it.
HXItemLoader::HXItemLoader(std::string name, std::string localPath, std::string serverPath, HXFileLoaderDelegate* delegate,
    bool startImmediately)
    : HXFileLoader(serverPath, delegate, startImmediately)
    , m_localPath(std::move(localPath))
    , m_serverPath(std::move(serverPath))
    , m_name(std::move(name))
{
}

HXItemLoader::~HXItemLoader() = default;

double HXItemLoader::currentProgress() const
{
    if (!isFileOpen())
        return 0;
    double held = double(fileSize());
    if (bytesCount() < 0)
        return m_finished ? 1.0 : 0.0;
    // With 700 bytes held, 100 of them downloaded and a count of 400, the whole is 700 - 100 + 400
    // = 1000 and the progress 0.7, so a resumed transfer does not fall back to 0.
    double whole = held - downloadedBytes() + bytesCount();
    if (whole <= 0)
        return m_finished ? 1.0 : 0.0;
    return held / whole;
}

void HXItemLoader::autoLoadingStart()
{
    // The file at the destination stays until the new one is complete and takes its place.
    HXFileLoader::start();
}

void HXItemLoader::start()
{
    if (m_autoLoading)
        return;
    autoLoadingStart();
}

void HXItemLoader::cancel()
{
    HXFileLoader::cancel();
}

void HXItemLoader::processReceivedData()
{
    m_finished = true;
    auto folder = Foundation::Paths::deletingLastComponent(m_localPath);
    bool placed = false;
    if (!filePath().empty() && (folder.empty() || Foundation::FileSystem::createDirectories(folder))) {
        // A rename replaces the destination in one step; the open handle still reads the file.
        placed = Foundation::FileSystem::move(filePath(), m_localPath);
        if (placed)
            fileWasMoved();
    }
    HXFileLoaderDelegate* target = delegate();
    if (!placed) {
        closeFile();
        if (target)
            target->loader(this, std::optional<Net::Error>(Net::Error { Net::Error::CannotWriteFile, 0, "cannot move the file into place" }));
        return;
    }
    if (target)
        target->loader(this, float(currentProgress()));
    // The delegate is read again, as the progress call may have replaced or cleared it.
    if (delegate())
        delegate()->loaderDidFinishLoading(this);
}

void HXItemLoader::processDidReceiveResponse(Net::Response const& response)
{
    if (delegate())
        delegate()->loader(this, response);
}

void HXItemLoader::processDidReceiveData()
{
    m_repeatCount = 3;
    if (delegate())
        delegate()->loader(this, float(currentProgress()));
}

void HXItemLoader::processDidFailWithError(std::optional<Net::Error> const& error)
{
    --m_repeatCount;
    // From 3, two failures in a row leave 2 and 1 and may resume; a third leaves 0 and ends the
    // transfer. takeRetry() is asked last, so a failure that cannot resume spends no budget.
    if (m_repeatCount >= 1 && isFileOpen() && takeRetry()) {
        reloadFromByte(fileSize());
        return;
    }
    // Failed for good: the partial file is of no further use.
    closeFile();
    if (!filePath().empty())
        ::unlink(filePath().c_str());
    if (delegate())
        delegate()->loader(this, error);
}
