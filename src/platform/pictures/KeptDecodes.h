#pragma once

#include "Pixels.h"

#include <atomic>
#include <string>

namespace Pictures {

// The decodes of pictures stored larger than any view's box, shared by the views of one file and
// kept on disk beside it for later runs (see KeptDecodes.cpp).
class KeptDecodes {
public:
    // The file's picture made no larger than `maxPixelWidth` x `maxPixelHeight`, keeping its
    // proportions, as its rows are decoded. A picture stored larger costs no more memory than one of
    // that size; one larger than any view's box is decoded once for every view of the same file,
    // and that decode is kept on disk beside the file for later runs. Once `cancelled` is set the
    // decode stops, unless another view waits for the same decode, and nothing comes.
    static PixelsRef toShow(std::string const& path, int maxPixelWidth, int maxPixelHeight, std::atomic<bool> const* cancelled = nullptr);
    // Makes, on a decode worker (DecodeQueue, behind the work views wait for), the decode toShow
    // keeps on disk beside a picture stored larger than any view's box, when none is kept for the
    // file as it is: called once such a picture has been fetched, so that the first view of it
    // reads a small picture. Returns at once; a file that is small, not a picture or does not
    // decode is let be.
    static void keepForViews(std::string const& path);
    // Waits until every keepForViews asked for so far has ended (tests, before removing folders).
    static void waitForKeptPictures();
    // Forgets the decodes kept in memory (those on disk stay).
    static void forgetShownPictures();
    // Removes what is kept of the picture at `path`, in memory and on disk, whether or not the
    // picture is still there: called where a picture is removed or replaced, so that its kept
    // decode goes with it.
    static void forget(std::string const& path);
};

}
