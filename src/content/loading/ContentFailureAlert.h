#pragma once

#include <net/Response.h>

#include <cstdint>
#include <optional>
#include <string>

// The texts of the alert that says why content could not be fetched. From a content server on the
// network, a server that answered (an error status, a web page or another file in place of the
// content) is to blame ("ContentServerErrorAlertTitle"), and otherwise the connection
// ("InternetErrorAlertTitle"). From a local content folder (a file:// base), which needs no
// connection, the file is not in that folder: the alert names the folder and the file and asks for a
// copy of it there; a file that is there but is not what its name promises is said to be damaged, named
// with its folder, something else than a regular file at its name (a folder, a pipe, a device, a
// link, also one leading out of the folder or round in a loop) is said to be no regular file, and a
// file this user may not read is said to be unreadable. A file that could not be written on this
// device is said to be so, wherever it came from; when the disk is full, the alert names the disk
// (its mount point) and the room left on it. A server that offers a file larger than any content file may be is to blame for it,
// not the disk.
struct ContentFailureAlert {
    std::string title;
    std::string message;

    // `error` is the failed transfer's, when the screen has it.
    static ContentFailureAlert forError(std::optional<Net::Error> const& error = std::nullopt);
    // The file a failed transfer from the local content folder `folder` was for, as the folder
    // holds it ("iphone_voice/ru/qr_1_0.mp3"), or its whole path when it lies outside; nothing when
    // the error names no local file.
    static std::optional<std::string> fileInFolder(std::optional<Net::Error> const& error, std::string const& folder);
    // A file that could not be written here (Net::Error::CannotWriteFile): the disk is named as full
    // only when it is (the reason is ENOSPC or EDQUOT).
    static ContentFailureAlert forWriteError(Net::Error const& error);

    // The folder at which the file system holding `path` is mounted, and the bytes left on it for
    // this user; nothing when `path` (or the nearest folder above it that exists) cannot be looked at.
    struct Disk {
        std::string mountPoint;
        uint64_t availableBytes { 0 };
    };
    static std::optional<Disk> diskHolding(std::string const& path);
    // "12 KB", "340 MB", "2 GB" in the interface language, whole units.
    static std::string byteCountText(uint64_t bytes);

    // Why something the user keeps could not be written at `path` (a file or a folder), as the
    // message of an alert: the disk full, named with the room left on it (the reason ENOSPC or
    // EDQUOT), the nearest folder of the path that exists named as not writable (EROFS, EACCES
    // or EPERM), or the part of the path that is a file where a folder was to be (ENOTDIR, EEXIST);
    // empty for any other reason.
    static std::string writeRefusalReason(int reason, std::string const& path);
    static bool isDiskFull(int reason);
    static bool isNotWritable(int reason);
    // A change the user made (an option switched, a choice ticked) that the store refused
    // (`reason` as writeRefusalReason takes it): "ChangeSaveFailedAlert" with the reason.
    static ContentFailureAlert forRefusedChange(int reason, std::string const& path);
    // A finished practice that the store at `path` refused (`reason` as writeRefusalReason takes it):
    // "PracticeNotRecordedAlert", with the reason and what becomes of the practice: kept in the
    // user's folder until it is recorded, kept while the application runs, or (with nothing to keep
    // it in) neither.
    enum class PracticeKept { InFolder, ForThisRun, No };
    static ContentFailureAlert forUnrecordedPractice(int reason, std::string const& path, PracticeKept kept);
};
