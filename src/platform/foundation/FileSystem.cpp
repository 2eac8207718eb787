/*
 * Wraps POSIX file calls, and std::filesystem for trees and listings, in helpers that report
 * failure through their results. Atomic writes and copies share one path: a temporary file is
 * created beside the destination, filled, flushed, closed and renamed into place, or unlinked if a
 * step failed. The error number is carried through that cleanup, because copies turn it into a
 * result and writers leave it to their caller. Moves across devices and tree copies end in the
 * same path. The state shared between threads is the observer, called before a rename, removal or
 * new link.
 */
#include <foundation/FileSystem.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Foundation {

namespace fs = std::filesystem;

namespace {

// Atomic, so one thread may set the observer while another is changing files.
std::atomic<void (*)()> changeObserver { nullptr };

void willChange()
{
    // Loaded once into a local: a reset to null between the test and the call cannot lead to a
    // call through null.
    if (auto observer = changeObserver.load(std::memory_order_relaxed))
        observer();
}

bool linkStatus(std::string const& path, struct stat& st)
{
    // lstat describes a link itself, so a link to a folder is not a folder to the callers, and a
    // dangling link still exists.
    return ::lstat(path.c_str(), &st) == 0;
}

bool writeAll(int fd, uint8_t const* bytes, size_t size)
{
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (size > 0) {
        auto written = ::write(fd, bytes, size);
        if (written < 0) {
            // Interrupted by a signal before anything was written: the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// A hidden name of fixed length beside the path: the file's own name may already be as long as a
// name can be.
std::string temporaryPathBeside(std::string const& path)
{
    // One generator for each thread needs no lock. Should a name be taken already,
    // createTemporary() fails instead of overwriting it.
    static thread_local std::mt19937_64 generator { std::random_device {}() };
    char name[32];
    std::snprintf(name, sizeof name, ".%016llx.tmp", static_cast<unsigned long long>(generator()));
    auto slash = path.rfind('/');
    // "a/b.txt" gives a name under "a/". Staying in the same folder keeps the later rename within
    // one file system, where it replaces the file in one step.
    return slash == std::string::npos ? std::string(name) : path.substr(0, slash + 1) + name;
}

// Flushes and closes the temporary file, then renames it over the path; on any failure the
// temporary file goes.
bool finishTemporary(int fd, bool written, std::string const& temporary, std::string const& path)
{
    // After a failed write fsync is not called, so errno is still as the caller left it.
    bool ok = written && ::fsync(fd) == 0;
    // A file system may say it is full only when the file is flushed or closed.
    int reason = ok ? 0 : errno;
    // The descriptor is closed in any case, but its error counts only when nothing failed earlier:
    // the first reason is the one reported.
    if (::close(fd) != 0 && ok) {
        reason = errno;
        ok = false;
    }
    // At this moment the temporary file is complete and the destination still has its old content.
    if (ok)
        willChange();
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    if (ok)
        reason = errno;
    ::unlink(temporary.c_str());
    // unlink may have changed errno, so the saved reason is put back for the caller.
    errno = reason;
    return false;
}

// What a write that failed with the system's error `reason` says of the copy.
FileSystem::CopyResult copyFailure(int reason)
{
    // A used-up quota counts as no room, like a full disk.
    if (reason == ENOSPC || reason == EDQUOT)
        return FileSystem::CopyResult::NoSpace;
    if (reason == EROFS || reason == EACCES || reason == EPERM)
        return FileSystem::CopyResult::NotWritable;
    return FileSystem::CopyResult::Failed;
}

int createTemporary(std::string const& temporary)
{
    // O_EXCL refuses a name that exists, a link included, so a failed write only ever unlinks a
    // file made here. The mode 0644 is narrowed by the process's umask.
    return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
}

}

bool FileSystem::exists(std::string const& path)
{
    struct stat st;
    return linkStatus(path, st);
}

bool FileSystem::isDirectory(std::string const& path)
{
    struct stat st;
    return linkStatus(path, st) && S_ISDIR(st.st_mode);
}

bool FileSystem::isFile(std::string const& path)
{
    struct stat st;
    return linkStatus(path, st) && S_ISREG(st.st_mode);
}

bool FileSystem::isSymlink(std::string const& path)
{
    struct stat st;
    return linkStatus(path, st) && S_ISLNK(st.st_mode);
}

std::optional<uint64_t> FileSystem::fileSize(std::string const& path)
{
    struct stat st;
    if (!linkStatus(path, st) || !S_ISREG(st.st_mode))
        return std::nullopt;
    return uint64_t(st.st_size);
}

bool FileSystem::createDirectories(std::string const& path)
{
    int reason = 0;
    return createDirectories(path, reason);
}

bool FileSystem::createDirectories(std::string const& path, int& reason)
{
    // The answer for an empty path. It also stays in place on success, so `reason` has meaning
    // only after false.
    reason = EINVAL;
    if (path.empty())
        return false;
    // Most folders asked for are there already: one look, and nothing made.
    if (isDirectory(path))
        return true;
    std::error_code ec;
    fs::create_directories(path, ec);
    // Judged by looking again, not by the error code: a folder that another process made meanwhile
    // is a success too.
    if (isDirectory(path))
        return true;
    // ENOTDIR stands for the case where no error was reported and yet the path itself is no
    // folder.
    reason = ec ? ec.default_error_condition().value() : ENOTDIR;
    return false;
}

int FileSystem::writeRefusal(std::string const& folder)
{
    std::string existing = folder.empty() ? std::string(".") : folder;
    struct stat st;
    // Climbs until a folder is found: "a/b/c", then "a/b", then "a". Unlike isDirectory(), stat
    // follows links, so a link to a folder will do. A relative path that runs out of slashes gives
    // 0.
    while (::stat(existing.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        auto slash = existing.find_last_of('/');
        if (slash == std::string::npos || existing == "/")
            return 0;
        // The parent of "/x" is "/"; cutting at the slash would leave an empty path.
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
    }
    if (::access(existing.c_str(), W_OK) != 0)
        return errno == EROFS ? EROFS : errno == EACCES || errno == EPERM ? EACCES : 0;
    struct statvfs disk { };
    // f_bavail counts the blocks open to ordinary users, so a disk with only its reserve for the
    // superuser left is full here.
    if (::statvfs(existing.c_str(), &disk) == 0 && disk.f_bavail == 0)
        return ENOSPC;
    return 0;
}

bool FileSystem::remove(std::string const& path)
{
    // Nothing there is already success, and the observer is not called for it.
    if (!exists(path))
        return true;
    willChange();
    std::error_code ec;
    // remove_all deletes a symbolic link itself and never descends through one.
    fs::remove_all(path, ec);
    return !exists(path);
}

bool FileSystem::copyFile(std::string const& from, std::string const& to)
{
    return copyRegularFile(from, to, std::numeric_limits<uint64_t>::max()) == CopyResult::Copied;
}

bool FileSystem::link(std::string const& from, std::string const& to)
{
    if (!exists(from) || exists(to))
        return false;
    willChange();
    // With no flags linkat does not follow a link at `from`, and it fails by itself if something
    // appeared at `to` since the check.
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0;
}

bool FileSystem::isTemporaryName(std::string_view name)
{
    // ".%016llx.tmp", as temporaryPathBeside() makes it.
    return name.size() == 21 && name.front() == '.' && name.ends_with(".tmp")
        && std::all_of(name.begin() + 1, name.begin() + 17, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool FileSystem::copyItem(std::string const& from, std::string const& to)
{
    // copyFile() would replace an existing file, so the destination is checked first.
    if (isFile(from))
        return !exists(to) && copyFile(from, to);
    if (!isDirectory(from) || exists(to) || ::mkdir(to.c_str(), 0755) != 0)
        return false;
    bool ok = true;
    for (auto const& name : list(from)) {
        auto entry = from + "/" + name;
        // The copy stands before "&& ok" so that one failure does not stop the entries after it.
        // Pipes and other special files fail both type checks and make the result false.
        if (!isSymlink(entry))
            ok = copyItem(entry, to + "/" + name) && ok;
    }
    return ok;
}

FileSystem::CopyResult FileSystem::copyRegularFile(std::string const& from, std::string const& to, uint64_t maxBytes)
{
    // O_NOFOLLOW makes a link fail with ELOOP, O_NONBLOCK keeps a pipe without a writer from
    // holding the caller, and O_NOCTTY keeps a terminal from becoming the process's controlling
    // one.
    int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (source < 0)
        return errno == ELOOP ? CopyResult::NotRegularFile : CopyResult::Failed;
    struct stat st;
    if (::fstat(source, &st) != 0) {
        ::close(source);
        return CopyResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(source);
        return CopyResult::NotRegularFile;
    }
    if (uint64_t(st.st_size) > maxBytes) {
        ::close(source);
        return CopyResult::TooLarge;
    }
    // The rename would refuse a folder only at the end, after the whole copy was written.
    if (to.empty() || isDirectory(to)) {
        ::close(source);
        return CopyResult::Failed;
    }
    auto temporary = temporaryPathBeside(to);
    int target = createTemporary(temporary);
    if (target < 0) {
        // errno is read before close can change it.
        auto failure = copyFailure(errno);
        ::close(source);
        return failure;
    }
    auto result = CopyResult::Copied;
    uint64_t total = 0;
    std::vector<uint8_t> buffer(size_t(1) << 16);
    while (true) {
        auto count = ::read(source, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            result = CopyResult::Failed;
            break;
        }
        if (count == 0)
            break;
        // The file may grow while it is read; the limit holds for what is actually read.
        total += uint64_t(count);
        if (total > maxBytes) {
            result = CopyResult::TooLarge;
            break;
        }
        if (!writeAll(target, buffer.data(), size_t(count))) {
            result = copyFailure(errno);
            break;
        }
    }
    ::close(source);
    // Called after a failed copy as well, since it closes and unlinks the temporary file. Its
    // error becomes the result only if the copying itself went well, so TooLarge, for example, is
    // kept.
    if (!finishTemporary(target, result == CopyResult::Copied, temporary, to) && result == CopyResult::Copied)
        result = copyFailure(errno);
    return result;
}

bool FileSystem::move(std::string const& from, std::string const& to)
{
    if (!exists(from))
        return false;
    willChange();
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // Only a regular file is carried over to another file system; a folder or a link there fails.
    if (errno != EXDEV || !isFile(from))
        return false;
    // The source goes only once the copy is in place. If it cannot be removed the answer is false
    // and both files remain.
    return copyFile(from, to) && remove(from);
}

std::vector<std::string> FileSystem::list(std::string const& path)
{
    std::vector<std::string> names;
    if (!isDirectory(path))
        return names;
    std::error_code ec;
    // The overloads with an error code do not throw for file system errors; one that comes midway
    // ends the list with the names read so far.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Data> FileSystem::readFile(std::string const& path)
{
    return readFile(path, std::numeric_limits<uint64_t>::max());
}

std::optional<Data> FileSystem::readFile(std::string const& path, uint64_t maxBytes)
{
    // Opened without waiting: a pipe at the path is refused below instead of holding the caller.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    // The checks look at the opened file, not at the path again, so a swap in between cannot get
    // past them.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    Data data;
    // Only a hint: the loop reads to the end, so files that report size 0, as many under /proc do,
    // still come back whole.
    data.reserve(size_t(st.st_size));
    uint8_t buffer[65536];
    while (true) {
        auto count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        // A file that grows while it is read is held to the bound too.
        if (uint64_t(count) > maxBytes - data.size()) {
            ::close(fd);
            return std::nullopt;
        }
        data.insert(data.end(), buffer, buffer + count);
    }
    ::close(fd);
    return data;
}

std::optional<std::string> FileSystem::readText(std::string const& path)
{
    auto data = readFile(path);
    if (!data)
        return std::nullopt;
    return std::string(data->begin(), data->end());
}

bool FileSystem::writeFileAtomically(std::string const& path, std::string_view text)
{
    return writeFileAtomically(path, Data(text.begin(), text.end()));
}

bool FileSystem::writeFileAtomically(std::string const& path, Data const& data)
{
    if (path.empty() || isDirectory(path)) {
        // Set by hand so that these two refusals leave a reason in errno like the other failures.
        errno = path.empty() ? ENOENT : EISDIR;
        return false;
    }
    auto temporary = temporaryPathBeside(path);
    int fd = createTemporary(temporary);
    if (fd < 0)
        return false;
    // The write runs first, as an argument, and finishTemporary() then picks up the errno of a
    // failure.
    return finishTemporary(fd, writeAll(fd, data.data(), data.size()), temporary, path);
}

void FileSystem::setChangeObserver(void (*observer)())
{
    changeObserver.store(observer);
}

}
