#include "ContentFailureAlert.h"

#include <ContentPaths.h>
#include <foundation/Formatter.h>
#include <foundation/Paths.h>
#include <foundation/Strings.h>
#include <net/URL.h>

#include <cerrno>
#include <filesystem>
#include <vector>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// What the server said, when it said something: it was reached, so the connection is not to blame.
bool isServerAnswer(Net::Error::Code code)
{
    return code == Net::Error::BadServerResponse || code == Net::Error::TooManyRedirects || code == Net::Error::UnsupportedURL
        || code == Net::Error::FileTooLarge || code == Net::Error::PictureTooLarge || code == Net::Error::NotRegularFile
        || code == Net::Error::NotReadable;
}

}

std::optional<std::string> ContentFailureAlert::fileInFolder(std::optional<Net::Error> const& error, std::string const& folder)
{
    if (!error)
        return std::nullopt;
    auto path = Net::URL::filePath(error->failingURL);
    if (!path || path->empty())
        return std::nullopt;
    std::string inside = folder.ends_with('/') ? folder : folder + "/";
    if (path->starts_with(inside) && path->size() > inside.size())
        return path->substr(inside.size());
    return path;
}

std::optional<ContentFailureAlert::Disk> ContentFailureAlert::diskHolding(std::string const& path)
{
    std::string folder = path;
    struct stat info { };
    while (!folder.empty() && ::stat(folder.c_str(), &info) != 0) {
        auto parent = Foundation::Paths::deletingLastComponent(folder);
        if (parent == folder)
            return std::nullopt;
        folder = parent;
    }
    struct statvfs space { };
    if (folder.empty() || ::statvfs(folder.c_str(), &space) != 0)
        return std::nullopt;
    // The mount point is the highest folder above that still lies on the same device.
    std::filesystem::path mountPoint(folder);
    while (mountPoint.has_relative_path()) {
        auto parent = mountPoint.parent_path();
        struct stat above { };
        if (parent.empty() || ::stat(parent.c_str(), &above) != 0 || above.st_dev != info.st_dev)
            break;
        mountPoint = parent;
    }
    return Disk { mountPoint.string(), uint64_t(space.f_bavail) * uint64_t(space.f_frsize) };
}

std::string ContentFailureAlert::byteCountText(uint64_t bytes)
{
    constexpr uint64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
    if (bytes >= GB)
        return Foundation::Formatter::format(Foundation::Strings::localized("SizeInGigabytes"), int64_t(bytes / GB));
    if (bytes >= MB)
        return Foundation::Formatter::format(Foundation::Strings::localized("SizeInMegabytes"), int64_t(bytes / MB));
    return Foundation::Formatter::format(Foundation::Strings::localized("SizeInKilobytes"), int64_t(bytes / KB));
}

ContentFailureAlert ContentFailureAlert::forWriteError(Net::Error const& error)
{
    // Only a disk that is short of room is said to be full; a file that cannot be written for another
    // reason (a folder that cannot be made, no permission) says just that.
    if (!ContentFailureAlert::isDiskFull(error.transportCode))
        return { Foundation::Strings::localized("ContentNotWrittenAlertTitle"), {} };
    ContentFailureAlert alert { Foundation::Strings::localized("ContentNotSavedAlertTitle"), {} };
    // A transfer writes its partial file in the temporary folder and then moves it into the
    // content folder; of the disks holding the two, the one with less room is the full one.
    std::optional<Disk> full;
    for (auto const& folder : { Foundation::Paths::tmp(), ContentPaths::contentFolder() }) {
        auto disk = diskHolding(folder);
        if (disk && (!full || disk->availableBytes < full->availableBytes))
            full = disk;
    }
    if (full)
        alert.message = Foundation::Formatter::format(Foundation::Strings::localized("ContentDiskFullAlertMessage"), full->mountPoint,
            byteCountText(full->availableBytes));
    return alert;
}

bool ContentFailureAlert::isDiskFull(int reason) { return reason == ENOSPC || reason == EDQUOT; }

bool ContentFailureAlert::isNotWritable(int reason) { return reason == EROFS || reason == EACCES || reason == EPERM; }

std::string ContentFailureAlert::writeRefusalReason(int reason, std::string const& path)
{
    if (isDiskFull(reason)) {
        auto disk = diskHolding(path);
        if (!disk)
            return {};
        return Foundation::Formatter::format(Foundation::Strings::localized("ContentDiskFullAlertMessage"), disk->mountPoint,
            byteCountText(disk->availableBytes));
    }
    if (reason == ENOTDIR || reason == EEXIST) {
        // The deepest part of the path that is there is no folder (a file where a folder was to be).
        std::string part = path;
        struct stat link { };
        while (!part.empty() && ::lstat(part.c_str(), &link) != 0) {
            auto parent = Foundation::Paths::deletingLastComponent(part);
            if (parent == part)
                return {};
            part = parent;
        }
        struct stat target { };
        if (part.empty() || (::stat(part.c_str(), &target) == 0 && S_ISDIR(target.st_mode)))
            return {};
        return Foundation::Formatter::format(Foundation::Strings::localized("PathThroughFileAlertMessage"), part);
    }
    if (!isNotWritable(reason))
        return {};
    std::string folder = path;
    struct stat info { };
    while (!folder.empty() && !(::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
        auto parent = Foundation::Paths::deletingLastComponent(folder);
        if (parent == folder)
            return {};
        folder = parent;
    }
    return Foundation::Formatter::format(Foundation::Strings::localized("FolderNotWritableAlertMessage"), folder);
}

ContentFailureAlert ContentFailureAlert::forRefusedChange(int reason, std::string const& path)
{
    return { Foundation::Strings::localized("ChangeSaveFailedAlert"), writeRefusalReason(reason, path) };
}

ContentFailureAlert ContentFailureAlert::forUnrecordedPractice(int reason, std::string const& path, PracticeKept kept)
{
    std::vector<std::string> parts;
    if (auto why = writeRefusalReason(reason, path); !why.empty())
        parts.push_back(std::move(why));
    if (kept == PracticeKept::InFolder)
        parts.push_back(Foundation::Strings::localized("PracticeKeptAlertMessage"));
    else if (kept == PracticeKept::ForThisRun)
        parts.push_back(Foundation::Strings::localized("PracticeKeptForThisRunAlertMessage"));
    std::string message;
    for (auto const& part : parts)
        message += (message.empty() ? "" : "\n") + part;
    return { Foundation::Strings::localized("PracticeNotRecordedAlert"), message };
}

ContentFailureAlert ContentFailureAlert::forError(std::optional<Net::Error> const& error)
{
    std::string base = ContentPaths::serverBaseURL();
    bool localFolder = Net::URL::schemeOf(base) == "file";
    // A file that could not be written here (a full disk) is no fault of the connection or the folder.
    if (error && error->code == Net::Error::CannotWriteFile)
        return forWriteError(*error);
    // A file larger than its kind may be (more bytes than any content file, a picture too large to
    // open) is told as too large, wherever it comes from; the disk is not to blame, and fetching it
    // again would bring the same file, so the user is not asked to try again later.
    bool picture = error && error->code == Net::Error::PictureTooLarge;
    bool tooLarge = picture || (error && error->code == Net::Error::FileTooLarge);
    if (!localFolder && tooLarge)
        return { Foundation::Strings::localized("ContentTooLargeAlertTitle"),
            Foundation::Strings::localized(picture ? "ContentPictureTooLargeAlertMessage" : "ContentTooLargeAlertMessage") };
    if (!localFolder) {
        if (error && isServerAnswer(error->code))
            return { Foundation::Strings::localized("ContentServerErrorAlertTitle"), {} };
        return { Foundation::Strings::localized("InternetErrorAlertTitle"), {} };
    }
    std::string folder = Net::URL::filePath(base).value_or(base);
    auto file = fileInFolder(error, folder);
    // Something else stands at the file's name (a folder, a pipe, a device, a link): no copy of the
    // file would be read through it, so the alert says what it is not.
    if (error && error->code == Net::Error::NotRegularFile) {
        ContentFailureAlert alert { Foundation::Strings::localized("ContentNotRegularInFolderAlertTitle"), {} };
        if (file)
            alert.message = Foundation::Formatter::format(Foundation::Strings::localized("ContentNotRegularInFolderAlertMessage"), folder, *file);
        return alert;
    }
    // The file is there but may not be read here (its rights, or a folder on its way): neither
    // missing nor damaged, and a copy would only be needed if its rights cannot be changed.
    if (error && error->code == Net::Error::NotReadable) {
        ContentFailureAlert alert { Foundation::Strings::localized("ContentUnreadableInFolderAlertTitle"), {} };
        if (file)
            alert.message = Foundation::Formatter::format(Foundation::Strings::localized("ContentUnreadableInFolderAlertMessage"), folder, *file);
        return alert;
    }
    // The transfer found the file but refused what it holds (a web page saved under a picture's
    // name, a cut film, more bytes than any content file): the alert names the file and why, and
    // asks for a whole copy of a damaged one (a picture too large stays too large).
    if (error && (error->code == Net::Error::BadServerResponse || tooLarge)) {
        ContentFailureAlert alert { Foundation::Strings::localized(tooLarge ? "ContentTooLargeInFolderAlertTitle" : "ContentDamagedInFolderAlertTitle"), {} };
        if (file) {
            char const* message = !tooLarge ? "ContentDamagedInFolderAlertMessage"
                : picture                  ? "ContentPictureTooLargeInFolderAlertMessage"
                                           : "ContentTooLargeInFolderAlertMessage";
            alert.message = Foundation::Formatter::format(Foundation::Strings::localized(message), folder, *file);
        }
        return alert;
    }
    // The alert names the missing file, so that the user can put that one there.
    if (file)
        return { Foundation::Strings::localized("ContentNotInFolderAlertTitle"),
            Foundation::Formatter::format(Foundation::Strings::localized("ContentFileNotInFolderAlertMessage"), folder, *file) };
    return { Foundation::Strings::localized("ContentNotInFolderAlertTitle"),
        Foundation::Formatter::format(Foundation::Strings::localized("ContentNotInFolderAlertMessage"), folder) };
}
