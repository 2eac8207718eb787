/*
 * Lists a folder's pictures and films, copies files and decodes pictures for showing, keeping no
 * state between calls. Listing goes by extension and file type alone, so a listed picture can
 * still fail to decode. Reading, decoding and shrinking are PictureDecoder's work; the code here
 * chooses its options, wraps its pixels as images and passes its errors on to the caller.
 */
#include "PhotoLibrary.h"

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Settings.h>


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

using Pictures::PictureDecoder;

std::string lowerExtension(std::string const& name)
{
    std::string extension = Foundation::Paths::extension(name);
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // the bytes of a non-ASCII name can be.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// Upright, and within a square of the side when one is given.
PictureDecoder::Options options(int maximumSide)
{
    PictureDecoder::Options options;
    options.maxPixelWidth = maximumSide;
    options.maxPixelHeight = maximumSide;
    options.upright = true;
    return options;
}

}

std::string PhotoLibrary::folder()
{
    std::string configured = Foundation::Settings::string(PathSetting);
    if (!configured.empty())
        return configured;
    // HOME may be unset or empty; the root then stands in, so that the path does not depend on the
    // working directory.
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
    // Given an error_code, the test answers false for a missing or unreadable folder instead of
    // throwing.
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
        // lstat describes a link itself, not its target, so a link to a picture fails the test; a
        // file gone since the listing is skipped too.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        result.push_back({ path, name, image ? Kind::Image : Kind::Movie });
    }
    return result;
}

std::optional<Foundation::Data> PhotoLibrary::readRegularFile(std::string const& path, uint64_t limit, Error* error)
{
    return PictureDecoder::readRegularFile(path, limit, error);
}

std::optional<PhotoLibrary::Error> PhotoLibrary::copyRegularFile(std::string const& from, std::string const& to, uint64_t limit, int* writeError,
    std::atomic<bool> const* cancelled)
{
    int unwritten = 0;
    if (writeError)
        *writeError = 0;
    // A file already at the destination is emptied here, before the source is read, and is removed
    // if the copy then fails. O_NOFOLLOW refuses a destination that is itself a link.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        if (writeError)
            *writeError = errno;
        return Error::NotARegularFile;
    }
    bool stopped = false;
    auto failure = PictureDecoder::readPieces(from, limit, [out, &unwritten, cancelled, &stopped](unsigned char const* bytes, size_t length) {
        if (cancelled && *cancelled) {
            stopped = true;
            return false;
        }
        // A write may take part of a piece: when 1000 of 4096 bytes are taken, the next turn
        // offers the other 3096. A write that takes nothing is reported as a full disk, which also
        // keeps the loop from running forever.
        for (size_t written = 0; written < length;) {
            ssize_t w = ::write(out, bytes + written, length - written);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                unwritten = w < 0 ? errno : ENOSPC;
                return false;
            }
            written += size_t(w);
        }
        return true;
    });
    // The callback returns false for a failed write as well, so the flag decides that this was a
    // cancellation, whatever readPieces reported.
    if (stopped)
        failure = Error::Cancelled;
    // close can report a write error that was held back until then, so the copy counts as made
    // only after it. An earlier failure keeps its own error.
    if (::close(out) != 0 && !failure) {
        unwritten = errno;
        failure = Error::NotARegularFile;
    }
    if (failure && writeError)
        *writeError = unwritten;
    if (failure)
        ::unlink(to.c_str());
    return failure;
}

PhotoLibrary::Decoded PhotoLibrary::decodeFile(std::string const& path, int maximumSide, int shownWidth, int shownHeight)
{
    auto decoded = PictureDecoder::decodeFile(path, options(maximumSide));
    Decoded result { Image::fromPixels(decoded.pixels, 1), nullptr, decoded.error };
    if (!decoded.pixels || shownWidth <= 0 || shownHeight <= 0)
        return result;
    // A picture at most half as large again as the box is drawn as it is (ImageCropView).
    int width = decoded.pixels->width(), height = decoded.pixels->height();
    double ratio = std::min(double(shownWidth) / width, double(shownHeight) / height);
    if (ratio * 1.5 >= 1)
        return result;
    // For a 4000 by 3000 picture and a 1000 by 1000 box, the ratio is 0.25 and the copy is 1000 by
    // 750. The lower bound of 1 keeps a very long, thin picture from losing a side.
    int smallWidth = std::clamp(int(std::ceil(width * ratio)), 1, width);
    int smallHeight = std::clamp(int(std::ceil(height * ratio)), 1, height);
    result.shown = Image::fromPixels(PictureDecoder::shrink(decoded.pixels, smallWidth, smallHeight), 1);
    return result;
}

PhotoLibrary::Decoded PhotoLibrary::decodeData(Foundation::Data const& data, int maximumSide)
{
    auto decoded = PictureDecoder::decode(data, options(maximumSide));
    return { Image::fromPixels(decoded.pixels, 1), nullptr, decoded.error };
}

std::string PhotoLibrary::describe(Error error)
{
    return PictureDecoder::describe(error);
}

}
