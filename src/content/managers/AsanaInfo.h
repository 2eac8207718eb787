#pragma once

#include <foundation/Value.h>
#include <ui/Image.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the own-asana form and the import of shared asana files hand to the asana manager to make
// or change an own asana. An unset optional is a missing entry.
struct AsanaInfo {
    std::optional<std::string> name;         // ASANA_NAME_KEY
    std::optional<std::string> sanskritName; // ASANA_SANSKRIT_NAME_KEY
    std::optional<std::string> information;  // ASANA_INFORMATION_KEY
    // ASANA_IDENTIFIER_KEY: the sender's identifier kept by the import; it names files, so only a
    // UUID is taken.
    std::optional<std::string> identifier;
    std::vector<int64_t> levels;        // ASANA_LEVELS_KEY, 1 to 4
    std::vector<int64_t> positionTypes; // ASANA_POSITION_TYPES_KEY, 1 to 9
    UI::ImageRef photo;                 // ASANA_PHOTO_KEY
    std::optional<Foundation::Data> voice; // ASANA_VOICE_KEY: the recorded English-name voice
    std::optional<Foundation::Data> video; // ASANA_VIDEO_KEY
    // The same two as files, moved into place instead of written from memory, so a long video never
    // has to be read whole (the import of shared files hands its unpacked files over this way).
    std::optional<std::string> voiceFile;
    std::optional<std::string> videoFile;
    // The photo and its thumbnail already made (JPEG files at the sizes the manager stores), moved
    // into place instead of made from `photo`: the import makes them away from the window's thread.
    std::optional<std::string> photoFile;
    std::optional<std::string> thumbFile;
    // The lengths of the voice and video files handed over, when they were measured beforehand.
    std::optional<double> voiceLength;
    std::optional<double> videoLength;
};
