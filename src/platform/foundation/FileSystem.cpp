#include <foundation/FileSystem.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Foundation {

namespace fs = std::filesystem;

namespace {

bool linkStatus(std::string const& path, struct stat& st)
{
    return ::lstat(path.c_str(), &st) == 0;
}

bool writeAll(int fd, uint8_t const* bytes, size_t size)
{
    while (size > 0) {
        auto written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= size_t(written);
    }
    return true;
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
    if (path.empty())
        return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    return isDirectory(path);
}

bool FileSystem::remove(std::string const& path)
{
    if (!exists(path))
        return true;
    std::error_code ec;
    // remove_all deletes a symbolic link itself and never descends through one.
    fs::remove_all(path, ec);
    return !exists(path);
}

bool FileSystem::copyFile(std::string const& from, std::string const& to)
{
    if (!isFile(from))
        return false;
    auto data = readFile(from);
    return data && writeFileAtomically(to, *data);
}

bool FileSystem::move(std::string const& from, std::string const& to)
{
    if (!exists(from))
        return false;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV || !isFile(from))
        return false;
    return copyFile(from, to) && remove(from);
}

std::vector<std::string> FileSystem::list(std::string const& path)
{
    std::vector<std::string> names;
    if (!isDirectory(path))
        return names;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Data> FileSystem::readFile(std::string const& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    Data data;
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
    if (path.empty() || isDirectory(path))
        return false;
    static thread_local std::mt19937_64 generator { std::random_device {}() };
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(generator()));
    std::string temporary = path + suffix;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

}
