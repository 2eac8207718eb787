#pragma once

#include "PictureDecoder.h"
#include "Pixels.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace Pictures {

// The decodes of pictures stored larger than any view's box, shared by the views of one file and
// kept on disk beside it for later runs (see KeptDecodes.cpp).
class KeptDecodes {
public:
    // The largest box a screen shows pictures in: the practice's pose frame at two pixels a point,
    // either way up.
    static constexpr int KeptSide = 1400;
    // The options of a decode into that box, upright as the views show it.
    static PictureDecoder::Options keptBox();

    // The file's picture turned upright by its EXIF orientation and made no larger than
    // `maxPixelWidth` x `maxPixelHeight`, keeping its proportions, as its rows are decoded. A picture stored larger costs no more memory than one of
    // that size; one larger than any view's box whose smaller decode costs no less (a PNG, a JPEG
    // in several scans) is decoded once for every view of the same file, and that decode is kept on
    // disk beside the file for later runs; a JPEG in one scan is decoded by libjpeg at the view's
    // size. A decode kept by keep() serves the views of its file. Once `cancelled` is set the decode
    // stops, unless another view waits for the same decode, and nothing comes.
    static PixelsRef toShow(std::string const& path, int maxPixelWidth, int maxPixelHeight, std::atomic<bool> const* cancelled = nullptr);
    // A decode of the picture now at `path`, made to keptBox() or checkBox() (a download's check
    // makes it in the pass that checks the file), kept for the views of the file as it is now, so
    // that its first views are made from it rather than from the file decoded again; of a picture
    // stored larger whose smaller decode costs no less, or at least four times its size, it is also
    // kept on disk beside the file, written on a decode worker behind the work views wait for. A
    // JPEG in one scan made for a smaller first view is kept in memory for the views it covers. A
    // decode of another size is let be.
    static void keep(std::string const& path, PictureDecoder::Result const& decoded);
    // A view waits for the picture at `path`, which is not there yet (its download is under way),
    // to show it within `maxPixelWidth` x `maxPixelHeight`, as long as it holds the token returned.
    // The download's check then decodes a JPEG in one scan for the largest box that views waiting
    // for it show it in, where that is smaller than keptBox() (checkBox()): libjpeg decodes such a
    // picture at the scale asked for less, and the picture's first showing is made from that one
    // decode; a later view larger than it decodes the file at its own scale.
    static std::shared_ptr<void> awaitShown(std::string const& path, int maxPixelWidth, int maxPixelHeight);
    // The options of a download's check of the picture at `path`: keptBox(), with the box of the
    // views waiting for it as its first view's box.
    static PictureDecoder::Options checkBox(std::string const& path);
    // Called with the file's path whenever a view's picture is decoded from the file itself rather
    // than made from a kept decode (on the thread that decodes it); an empty function stops it. What
    // tests count.
    static void watchFileDecodes(std::function<void(std::string const& path)> observer);
    // Whether a decode of the picture at `path`, as the file now is, is kept (in memory or on disk).
    static bool has(std::string const& path);
    // Waits until every decode kept on disk so far has been written (tests, before removing folders).
    static void waitForKeptPictures();
    // Forgets the decodes kept in memory (those on disk stay).
    static void forgetShownPictures();
    // Removes what is kept of the picture at `path`, in memory and on disk, whether or not the
    // picture is still there: called where a picture is removed or replaced, so that its kept
    // decode goes with it.
    static void forget(std::string const& path);
};

}
