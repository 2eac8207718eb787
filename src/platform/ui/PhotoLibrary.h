#pragma once

#include "Image.h"
#include <foundation/Value.h>
#include <pictures/PictureDecoder.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace UI {

// The desktop's photo library: the pictures and films lying directly in one folder, the setting
// "PhotoLibraryPath" or else the user's Pictures folder. Only regular files count (no links, no
// sub-folders, no hidden names), recognised by their extension.
//
// Pictures are decoded from files the user did not make for us, so they go through the checked
// decode (Pictures::PictureDecoder): a regular file of at most MaximumFileSize bytes, a complete JPEG or PNG,
// its declared pixel count checked before any pixel is decoded. The picture comes out upright by
// its EXIF orientation.
class PhotoLibrary {
public:
    static constexpr char const* PathSetting = "PhotoLibraryPath";
    static constexpr uint64_t MaximumFileSize = Pictures::PictureDecoder::MaximumFileSize;
    static constexpr uint64_t MaximumPixelCount = Pictures::PictureDecoder::MaximumPixelCount;
    // Films are handed on as copies; larger ones are refused.
    static constexpr uint64_t MaximumMovieFileSize = 1024ull * 1024 * 1024;

    enum class Kind { Image, Movie };
    struct Item {
        std::string path;
        std::string name;
        Kind kind { Kind::Image };
    };

    using Error = Pictures::PictureDecoder::Error;
    struct Decoded {
        ImageRef image;
        // The picture made smaller to fit the box it is to be shown in, when one was given and the
        // picture is well larger than it (see decodeFile).
        ImageRef shown;
        std::optional<Error> error;
        explicit operator bool() const { return image != nullptr; }
    };

    // The folder the library shows.
    static std::string folder();
    // The folder's pictures (and films when asked), sorted by name.
    static std::vector<Item> items(std::string const& folder, bool images, bool movies);
    static bool isImageName(std::string const& name);
    static bool isMovieName(std::string const& name);

    // The whole picture, fitted within `maximumSide` pixels on its longer side when that is above 0.
    // Given a box (in pixels) the picture is to be shown in, a copy of it made to fit that box
    // comes too, made here, on the decode's thread, so that the window does not scale the whole
    // picture down when it first draws it.
    static Decoded decodeFile(std::string const& path, int maximumSide = 0, int shownWidth = 0, int shownHeight = 0);
    static Decoded decodeData(Foundation::Data const& data, int maximumSide = 0);
    // The file's bytes when it is a regular file (not a link) of at most `limit` bytes.
    static std::optional<Foundation::Data> readRegularFile(std::string const& path, uint64_t limit, Error* error = nullptr);
    // Copies a regular file (not a link) of at most `limit` bytes, in pieces; nothing on success. A
    // failed copy leaves no file behind. When it was the copy that could not be made or written,
    // `writeError` gets that call's errno (ENOSPC for a full disk), else 0. A copy whose `cancelled`
    // is set stops at its next piece (Error::Cancelled). Thread-safe.
    static std::optional<Error> copyRegularFile(std::string const& from, std::string const& to, uint64_t limit, int* writeError = nullptr,
        std::atomic<bool> const* cancelled = nullptr);
    // A short sentence for an alert.
    static std::string describe(Error error);
};

}
