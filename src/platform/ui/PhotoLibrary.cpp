#include "PhotoLibrary.h"

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Settings.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UI {

namespace {

std::string lowerExtension(std::string const& name)
{
    std::string extension = Foundation::Paths::extension(name);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

bool isJPEG(Foundation::Data const& data)
{
    return data.size() >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

bool isPNG(Foundation::Data const& data)
{
    static unsigned char const signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    return data.size() >= 8 && std::memcmp(data.data(), signature, 8) == 0;
}

// A JPEG ends its last scan with the end-of-image marker. Marker bytes cannot occur inside the
// entropy-coded data of a scan (a 0xFF there is always followed by 0 or a restart marker), so an
// end marker after the last start-of-scan marker means the last scan was not cut off.
bool jpegIsComplete(Foundation::Data const& data)
{
    auto lastMarker = [&](unsigned char code) -> std::optional<size_t> {
        for (size_t i = data.size(); i >= 2; --i) {
            if (data[i - 2] == 0xff && data[i - 1] == code)
                return i - 2;
        }
        return std::nullopt;
    };
    auto scan = lastMarker(0xda);
    auto end = lastMarker(0xd9);
    return scan && end && *end > *scan;
}

// A PNG is a chain of chunks that ends with IEND after at least one IDAT.
bool pngIsComplete(Foundation::Data const& data)
{
    size_t position = 8;
    bool sawData = false;
    while (position + 12 <= data.size()) {
        uint32_t length = (uint32_t(data[position]) << 24) | (uint32_t(data[position + 1]) << 16) | (uint32_t(data[position + 2]) << 8) | data[position + 3];
        char const* type = reinterpret_cast<char const*>(data.data() + position + 4);
        if (length > data.size() - position - 12)
            return false;
        if (std::memcmp(type, "IDAT", 4) == 0)
            sawData = true;
        if (std::memcmp(type, "IEND", 4) == 0)
            return sawData;
        position += 12 + size_t(length);
    }
    return false;
}

struct SizeCheck {
    int maximumSide { 0 };
    bool tooManyPixels { false };
};

// Runs once the loader knows the picture's size and before it decodes any pixel: a size of zero
// makes the loader give up without allocating the picture.
void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    auto* check = static_cast<SizeCheck*>(data);
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > PhotoLibrary::MaximumPixelCount) {
        check->tooManyPixels = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    int longer = std::max(width, height);
    if (check->maximumSide > 0 && longer > check->maximumSide) {
        double factor = double(check->maximumSide) / longer;
        gdk_pixbuf_loader_set_size(loader, std::max(1, int(std::lround(width * factor))), std::max(1, int(std::lround(height * factor))));
    }
}

}

std::string PhotoLibrary::folder()
{
    std::string configured = Foundation::Settings::string(PathSetting);
    if (!configured.empty())
        return configured;
    char const* home = std::getenv("HOME");
    return Foundation::Paths::join(home && *home ? home : "/", "Pictures");
}

bool PhotoLibrary::isImageName(std::string const& name)
{
    std::string extension = lowerExtension(name);
    return extension == "jpg" || extension == "jpeg" || extension == "png";
}

bool PhotoLibrary::isMovieName(std::string const& name)
{
    std::string extension = lowerExtension(name);
    return extension == "mp4" || extension == "m4v" || extension == "mov";
}

std::vector<PhotoLibrary::Item> PhotoLibrary::items(std::string const& folder, bool images, bool movies)
{
    std::vector<Item> result;
    // The folder itself may be a link the user made; its entries may not.
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error))
        return result;
    std::vector<std::string> names = Foundation::FileSystem::list(folder);
    for (auto const& name : names) {
        if (name.empty() || name[0] == '.')
            continue;
        bool image = images && isImageName(name);
        bool movie = movies && isMovieName(name);
        if (!image && !movie)
            continue;
        std::string path = Foundation::Paths::join(folder, name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        result.push_back({ path, name, image ? Kind::Image : Kind::Movie });
    }
    return result;
}

// Reads a regular file (never a link, and a pipe or device never blocks) of at most `limit` bytes,
// handing its bytes to `sink` piece by piece; the sink answers false to give up.
static std::optional<PhotoLibrary::Error> readPieces(std::string const& path, uint64_t limit,
    std::function<bool(unsigned char const*, size_t)> const& sink, size_t* sizeHint = nullptr)
{
    using Error = PhotoLibrary::Error;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Error::NotARegularFile;
    struct stat st;
    std::optional<Error> failure;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        failure = Error::NotARegularFile;
    else if (uint64_t(st.st_size) > limit)
        failure = Error::TooLarge;
    else if (sizeHint)
        *sizeHint = size_t(st.st_size);
    unsigned char buffer[65536];
    uint64_t total = 0;
    while (!failure) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                failure = Error::NotARegularFile;
            break;
        }
        // The file may grow while it is read.
        total += uint64_t(n);
        if (total > limit)
            failure = Error::TooLarge;
        else if (!sink(buffer, size_t(n)))
            failure = Error::NotARegularFile;
    }
    ::close(fd);
    return failure;
}

std::optional<Foundation::Data> PhotoLibrary::readRegularFile(std::string const& path, uint64_t limit, Error* error)
{
    Foundation::Data data;
    size_t size = 0;
    auto failure = readPieces(path, limit, [&](unsigned char const* bytes, size_t length) {
        if (data.empty() && size)
            data.reserve(size);
        data.insert(data.end(), bytes, bytes + length);
        return true;
    }, &size);
    if (failure) {
        if (error)
            *error = *failure;
        return std::nullopt;
    }
    return data;
}

std::optional<PhotoLibrary::Error> PhotoLibrary::copyRegularFile(std::string const& from, std::string const& to, uint64_t limit)
{
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return Error::NotARegularFile;
    auto failure = readPieces(from, limit, [out](unsigned char const* bytes, size_t length) {
        for (size_t written = 0; written < length;) {
            ssize_t w = ::write(out, bytes + written, length - written);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            written += size_t(w);
        }
        return true;
    });
    if (::close(out) != 0 && !failure)
        failure = Error::NotARegularFile;
    if (failure)
        ::unlink(to.c_str());
    return failure;
}

PhotoLibrary::Decoded PhotoLibrary::decodeFile(std::string const& path, int maximumSide)
{
    Error error {};
    auto data = readRegularFile(path, MaximumFileSize, &error);
    if (!data)
        return { nullptr, error };
    return decodeData(*data, maximumSide);
}

PhotoLibrary::Decoded PhotoLibrary::decodeData(Foundation::Data const& data, int maximumSide)
{
    if (data.size() > MaximumFileSize)
        return { nullptr, Error::TooLarge };
    bool jpeg = isJPEG(data), png = isPNG(data);
    if (!jpeg && !png)
        return { nullptr, Error::NotAPicture };
    if (jpeg ? !jpegIsComplete(data) : !pngIsComplete(data))
        return { nullptr, Error::Incomplete };

    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(jpeg ? "jpeg" : "png", nullptr);
    if (!loader)
        return { nullptr, Error::Undecodable };
    SizeCheck check;
    check.maximumSide = maximumSide;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(sizePrepared), &check);
    GError* gerror = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, data.data(), data.size(), &gerror);
    if (gerror) {
        g_error_free(gerror);
        gerror = nullptr;
    }
    ok = gdk_pixbuf_loader_close(loader, &gerror) && ok;
    if (gerror)
        g_error_free(gerror);
    GdkPixbuf* pixbuf = ok && !check.tooManyPixels ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    GdkPixbuf* upright = pixbuf ? gdk_pixbuf_apply_embedded_orientation(pixbuf) : nullptr;
    g_object_unref(loader);
    if (check.tooManyPixels)
        return { nullptr, Error::TooManyPixels };
    if (!upright)
        return { nullptr, Error::Undecodable };
    auto image = Image::fromPixbuf(upright, 1);
    if (!image)
        return { nullptr, Error::Undecodable };
    return { image, std::nullopt };
}

std::string PhotoLibrary::describe(Error error)
{
    switch (error) {
    case Error::NotARegularFile:
        return "The file cannot be read.";
    case Error::TooLarge:
        return "The file is too large.";
    case Error::NotAPicture:
        return "The file is not a JPEG or PNG picture.";
    case Error::TooManyPixels:
        return "The picture has too many pixels.";
    case Error::Incomplete:
        return "The picture file is incomplete.";
    case Error::Undecodable:
        return "The picture is damaged.";
    }
    return {};
}

}
