#pragma once

#include "MediaItemCollection.h"

#include <string>
#include <vector>

namespace Media {

class MediaPicker;

class MediaPickerDelegate {
public:
    virtual ~MediaPickerDelegate() = default;
    virtual void mediaPickerDidPickMediaItems(MediaPicker& picker, MediaItemCollection const& collection) = 0;
    virtual void mediaPickerDidCancel(MediaPicker& picker) = 0;
};

// What a song picker shows and answers, without the screen: the library's songs, the user's
// choice in the order of choosing, and the answer to the delegate. A screen presents it and
// forwards the user's taps; the delegate dismisses that screen.
class MediaPicker {
public:
    explicit MediaPicker(std::vector<MediaItem> items) : m_items(std::move(items)) { }

    std::vector<MediaItem> const& items() const { return m_items; }

    bool allowsPickingMultipleItems() const { return m_allowsMultiple; }
    void setAllowsPickingMultipleItems(bool allows) { m_allowsMultiple = allows; }
    std::string const& prompt() const { return m_prompt; }
    void setPrompt(std::string prompt) { m_prompt = std::move(prompt); }

    MediaPickerDelegate* delegate() const { return m_delegate; }
    void setDelegate(MediaPickerDelegate* delegate) { m_delegate = delegate; }

    // Chooses the song at the index, or takes it back when chosen. With single picking a choice
    // answers the delegate at once.
    void toggle(size_t index);
    bool isChosen(size_t index) const;
    std::vector<MediaItem> chosenItems() const;

    // Done: the chosen songs go to the delegate (an empty choice counts as a cancel).
    void done();
    void cancel();

private:
    std::vector<MediaItem> m_items;
    std::vector<size_t> m_chosen;
    bool m_allowsMultiple { false };
    std::string m_prompt;
    MediaPickerDelegate* m_delegate { nullptr };
};

}
