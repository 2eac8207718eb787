#pragma once

#include <ui/Image.h>

// Image helpers.
class HXUIImageAdditions {
public:
    // A new image of exactly width x height pixels (both truncated), filled by the image scaled
    // with its aspect ratio kept so that it covers the whole target, centred, the overflow cut
    // off. Null for an empty image or target.
    static UI::ImageRef resizeToSize(UI::Image const& image, float width, float height);
};
