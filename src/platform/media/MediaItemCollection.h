#pragma once

#include "MediaItem.h"

#include <optional>
#include <vector>

namespace Media {

// An ordered group of songs, such as a playlist's songs. It is stored by its persistent
// identifiers and brought back through the music library.
class MediaItemCollection {
public:
    MediaItemCollection() = default;
    explicit MediaItemCollection(std::vector<MediaItem> items) : m_items(std::move(items)) { }

    std::vector<MediaItem> const& items() const { return m_items; }
    size_t count() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    std::optional<MediaItem> representativeItem() const;
    std::vector<uint64_t> persistentIDs() const;

    bool operator==(MediaItemCollection const&) const = default;

private:
    std::vector<MediaItem> m_items;
};

}
