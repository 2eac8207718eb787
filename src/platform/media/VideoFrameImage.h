#pragma once

#include "VideoFrame.h"

#include <ui/Image.h>

namespace Media {

// A decoded picture as an opaque image a view draws; null for a frame whose sizes do not hold its pixels.
UI::ImageRef imageOfFrame(VideoFrame const& frame);

}
