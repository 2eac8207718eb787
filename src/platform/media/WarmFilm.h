#pragma once

#include <string_view>

namespace Media {

// A small film (twelve pictures of 1920x1080 in H.264, a phone's size, and a moment of AAC sound, in
// MP4) that a picture process makes a picture of before its first film: the decoders' first setup is
// paid then.
std::string_view warmFilm();

}
