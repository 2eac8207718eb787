#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace TestSupport {

// The keyboard mapping of the X server named by DISPLAY, changed as a test needs it: letters bound to
// keys the layout leaves empty, as a layout that has them would, or as a typing tool does for a
// moment. Each change waits for the server's own notice of it, and gives the server's time of it.
class KeyboardMapping {
public:
    KeyboardMapping();
    ~KeyboardMapping();
    KeyboardMapping(KeyboardMapping const&) = delete;
    KeyboardMapping& operator=(KeyboardMapping const&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    // Up to `count` key codes that hold no symbol, the highest first.
    std::vector<unsigned> spareKeys(size_t count) const;
    // Binds the key to its plain and shifted symbols (X key symbols; 0 for none) and returns the
    // server's time of the change once the server has announced it; 0 when it could not.
    unsigned long bind(unsigned keycode, unsigned long plain, unsigned long shifted);
    // The time of the last notice of the last change bound: a watch that has read it has read them all.
    unsigned long lastNotice() const { return m_lastNotice; }
    // Binds each (plain, shifted) pair to a spare key; false when there are too few.
    bool hold(std::vector<std::pair<unsigned long, unsigned long>> const& letters);
    // The server's time now (as it stamps a change of a window property of this connection's own);
    // 0 when it could not be read.
    unsigned long serverTime();

private:
    void* m_display { nullptr };
    int m_xkbEvent { 0 };
    unsigned long m_window { 0 };
    unsigned long m_lastNotice { 0 };
};

}
