#pragma once

#include "Geometry.h"

#include <memory>
#include <string>

namespace UI {

class Image;
class ImageView;

// The pictures views show from files (ImageView::setImageFromFile), decoded on the decode workers
// (Pictures::DecodeQueue) and never on the window's thread: one decode for every view that shows
// the same file at the same size, dropped when no view wants it any more (a view shown another
// picture, or gone), and the last ones kept, so that a view that shows one of them again (a row
// that comes back into view) has it at once. A screen about to show a picture has it decoded
// ahead (prepare). Main thread only.
class ShownPictures {
public:
    // The file's picture at a size: its path and identity on disk (device, inode, size, times of
    // write and of the inode's change) and the size; empty when there is no regular file at the path.
    static std::string keyFor(std::string const& path, Size points);
    // The picture kept for the key, or null.
    static std::shared_ptr<Image const> kept(std::string const& key);
    // The view waits for the key's picture, decoded first of all the work: it is handed to the view
    // (ImageView::pictureArrived) when it comes. A decode made ahead for the key becomes the view's.
    static void want(std::shared_ptr<ImageView> const& view, std::string const& key, std::string const& path, Size points);
    // The view no longer waits for it: the decode is dropped when nothing else wants it.
    static void unwant(ImageView const* view, std::string const& key);
    // Decodes the file's picture for views of that size ahead of need, behind the pictures views
    // wait for, while the token returned is held; dropping the last token drops the decode unless
    // a view waits for it. A picture kept already, or no file, is let be.
    static std::shared_ptr<void> prepare(std::string const& path, Size points);
    // Forgets the pictures kept.
    static void forget();
};

}
