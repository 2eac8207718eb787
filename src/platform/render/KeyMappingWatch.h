#pragma once

#include <memory>
#include <optional>
#include <string>

namespace Render {

// The X server's keyboard mapping as it changes, watched from a connection and a thread of its own.
//
// A typing tool or an on-screen keyboard types a letter the layout lacks by binding a spare key to
// it for a moment (xdotool: about ten milliseconds), pressing it and binding it back. Xlib reads
// what a key means when its event is taken, from the mapping the server has then: a window busy
// drawing a frame takes the press after the key was bound back (or bound to the next letter) and
// reads nothing, or that letter. The watch's thread has nothing else to do, so it reads each new
// binding while it still stands, and the window asks it what a press meant at its own time.
class KeyMappingWatch {
public:
    // Watches the named X display (DISPLAY's form); isRunning() is false where no X server or no
    // Xlib answers.
    explicit KeyMappingWatch(std::string const& displayName);
    ~KeyMappingWatch();
    KeyMappingWatch(KeyMappingWatch const&) = delete;
    KeyMappingWatch& operator=(KeyMappingWatch const&) = delete;

    bool isRunning() const;
    // The text a key press typed (the X server's time of the press, its key code and its modifier
    // state), when the key's mapping has changed since: a look-up made now would read the key as
    // it is mapped now. None when it has not changed (a look-up now reads it right), when the watch
    // saw no mapping at that time, or when the key's symbol is no character.
    std::optional<std::string> textOfPressMappedSince(unsigned long time, unsigned keycode, unsigned state) const;
    // Waits until the watch has read the mapping as changed at the server's `time` (or later), at
    // most `seconds`: for a caller that changed the mapping itself and must know the watch has it.
    bool waitUntilRead(unsigned long time, double seconds) const;

    // The character an X key symbol stands for, as UTF-8: the Latin-1 symbols and the Unicode
    // ones (0x1000000 plus the code point, as typing tools bind them); none for the rest.
    static std::optional<std::string> textOfKeySym(unsigned long keysym);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}
