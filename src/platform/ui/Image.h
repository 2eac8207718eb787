#pragma once

#include "Color.h"
#include "Geometry.h"

#include <foundation/Value.h>
#include <pictures/Pixels.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace UI {

// An immutable bitmap (premultiplied ARGB, 32 bits a pixel) with a scale (2 for "@2x" artwork) and
// optional stretchable caps. Loading never fails loudly: a missing or unreadable image is null.
class Image {
public:
    ~Image();
    Image(Image const&) = delete;
    Image& operator=(Image const&) = delete;

    // A resource of the application bundle by name. A name without extension means ".png". On a
    // screen of scale 2 the "@2x" variant is preferred; without the plain file the "@2x" file serves
    // at half its pixel size. Loaded images are cached by name.
    static std::shared_ptr<Image const> imageNamed(std::string const& name);
    // Decodes the named resources that are not cached yet at once, each on a thread of its own, and
    // caches them as imageNamed would: a screen about to ask for several calls it first. Call it on
    // the thread that calls imageNamed.
    static void preloadNamed(std::vector<std::string> const& names);
    // A JPEG or PNG file or bytes, recognised from the bytes, not the name, and decoded through the
    // checked decode (Pictures::PictureDecoder), turned upright by its EXIF orientation: anything
    // else, a picture declaring too many pixels, a cut-off file or one that is not a regular file
    // gives null.
    static std::shared_ptr<Image const> imageWithContentsOfFile(std::string const& path);
    static std::shared_ptr<Image const> imageWithData(Foundation::Data const& data, double scale = 1);
    // The file's image made to fit the pixel size, keeping its proportions; a smaller image keeps
    // its size. A JPEG is decoded at the reduced size directly.
    static std::shared_ptr<Image const> imageWithContentsOfFile(std::string const& path, int maxPixelWidth, int maxPixelHeight);
    // The file's image for a view that shows it within `points`: made no larger than that at two
    // pixels a point (the densest screen the layouts are made for), keeping its proportions, as its
    // rows are decoded (Pictures::KeptDecodes::toShow, which shares and keeps the decodes of
    // pictures stored larger than any view's box). Once `cancelled` is set the decode stops and
    // nothing comes.
    static std::shared_ptr<Image const> imageToShowFromFile(std::string const& path, Size points, std::atomic<bool> const* cancelled = nullptr);
    // A view waits to show the picture of a file not there yet (being fetched) within `points`,
    // while it holds the token: the check of its download makes the decode it is first shown from
    // for that size (Pictures::KeptDecodes::awaitShown).
    static std::shared_ptr<void> awaitFromFile(std::string const& path, Size points);
    // The picture in the file at its own size (as imageWithContentsOfFile), decoded on a decode
    // worker and handed to `done` on the main run loop, null when there is none: what a screen that
    // lays itself out by its picture's size uses, so that the window's thread decodes nothing.
    static void loadFromFile(std::string const& path, std::function<void(std::shared_ptr<Image const>)> done);
    // A blank (transparent) bitmap of the given pixel size, for drawing into.
    static std::shared_ptr<Image> create(int pixelWidth, int pixelHeight, double scale = 1);
    // Forgets the named images and the pictures kept in memory for the views.
    static void clearCache();

    // Where named images are looked up; by default the application bundle. Tests point it elsewhere.
    static void setResourceFolder(std::string folder);
    static std::string resourceFolder();

    Size size() const { return { m_width / m_scale, m_height / m_scale }; }
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    double scale() const { return m_scale; }

    // A copy that stretches only its middle: the left cap and a cap of the same width plus one on
    // the right stay (the platform's rule), likewise top and bottom.
    std::shared_ptr<Image const> stretchableImage(int leftCapWidth, int topCapHeight) const;
    int leftCapWidth() const { return m_leftCap; }
    int topCapHeight() const { return m_topCap; }
    bool isStretchable() const { return m_leftCap > 0 || m_topCap > 0; }

    // Pixel colour (not premultiplied) at a pixel position; clear outside the bitmap.
    Color pixel(int x, int y) const;
    bool writePNG(std::string const& path) const;
    // Encoded bytes: "png" or "jpeg" (quality 0-100).
    Foundation::Data encoded(std::string const& format, int quality = 80) const;

    cairo_surface_t* surface() const { return m_surface; }
    // The bitmap's pixels, anything drawn into it included; null for an image of no pixels.
    Pictures::PixelsRef pixels() const;

    // Decoded pixels as an image, drawn where they lie (no copy); null without pixels.
    static std::shared_ptr<Image const> fromPixels(Pictures::PixelsRef pixels, double scale);
    // A GdkPixbuf*, whose reference the call takes.
    static std::shared_ptr<Image const> fromPixbuf(void* pixbuf, double scale);

private:
    Image(cairo_surface_t* surface, double scale, Pictures::PixelsRef pixels = nullptr);

    // Where imageNamed finds a resource on disk, touching no cache: the key it is cached under
    // (the name, or the language's folder and the name), and whether it came from a language's
    // folder. With the languages to look in given, safe on any thread while nothing changes the
    // named images' maps; without them, they are asked for when needed.
    struct FoundNamed {
        std::string key;
        std::shared_ptr<Image const> image;
        bool localized { false };
    };
    static FoundNamed findNamed(std::string const& name, std::vector<std::string> const* languages);

    cairo_surface_t* m_surface { nullptr };
    Pictures::PixelsRef m_pixels;
    int m_width { 0 };
    int m_height { 0 };
    double m_scale { 1 };
    int m_leftCap { 0 };
    int m_topCap { 0 };
};

using ImageRef = std::shared_ptr<Image const>;

}
