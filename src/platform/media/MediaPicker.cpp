/*
 * Keeps the user's choice as indices into the song list, in order of choosing, and empties it
 * before the delegate hears of a pick or cancel.
 */
#include "MediaPicker.h"

#include <algorithm>

namespace Media {

void MediaPicker::toggle(size_t index)
{
    if (index >= m_items.size())
        return;
    auto it = std::find(m_chosen.begin(), m_chosen.end(), index);
    if (it != m_chosen.end()) {
        // Choosing 4, 1, then 4 again leaves only 1.
        m_chosen.erase(it);
        return;
    }
    m_chosen.push_back(index);
    if (!m_allowsMultiple)
        done();
}

bool MediaPicker::isChosen(size_t index) const
{
    return std::find(m_chosen.begin(), m_chosen.end(), index) != m_chosen.end();
}

std::vector<MediaItem> MediaPicker::chosenItems() const
{
    std::vector<MediaItem> chosen;
    chosen.reserve(m_chosen.size());
    // No range check is needed: toggle admits only indices inside m_items.
    for (size_t index : m_chosen)
        chosen.push_back(m_items[index]);
    return chosen;
}

void MediaPicker::done()
{
    if (m_chosen.empty()) {
        cancel();
        return;
    }
    // Copies the songs out first, since the next line empties the choice.
    MediaItemCollection collection(chosenItems());
    m_chosen.clear();
    if (m_delegate)
        m_delegate->mediaPickerDidPickMediaItems(*this, collection);
}

void MediaPicker::cancel()
{
    m_chosen.clear();
    if (m_delegate)
        m_delegate->mediaPickerDidCancel(*this);
}

}
