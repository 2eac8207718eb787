/*
 * Gives keycodes without symbols new ones on the X server, over a connection of its own, and tells
 * the server time at which each change was announced. Holding letters picks the spare keys first,
 * then binds them one by one; each binding drains older events, makes the change and reads notices
 * until a property change on a private window marks the end. Without a display or XKB the handle
 * stays null, and then no spare keys are found and the times are 0.
 */
#include "KeyboardMapping.h"

#include <cstdlib>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace TestSupport {

namespace {

Display* xDisplay(void* display) { return static_cast<Display*>(display); }

}

KeyboardMapping::KeyboardMapping()
{
    char const* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return;
    Display* display = XOpenDisplay(name);
    if (!display)
        return;
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    // The query fills in the event code that bind later compares with, so it has to come before
    // any notice is read.
    if (!XkbQueryExtension(display, &opcode, &m_xkbEvent, &error, &major, &minor)
        || !XkbSelectEvents(display, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask)) {
        XCloseDisplay(display);
        return;
    }
    m_display = display;
}

KeyboardMapping::~KeyboardMapping()
{
    if (m_display)
        XCloseDisplay(xDisplay(m_display));
}

std::vector<unsigned> KeyboardMapping::spareKeys(size_t count) const
{
    std::vector<unsigned> spare;
    if (!m_display)
        return spare;
    Display* display = xDisplay(m_display);
    int low = 0, high = 0, perKey = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym* syms = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perKey);
    if (!syms)
        return spare;
    // Goes from the highest keycode down and takes a key only when all its columns are empty. With
    // low 8 and 7 columns per key, key 10 starts at index 14. Fewer keys than asked for may come
    // back.
    for (int key = high; key >= low && spare.size() < count; --key) {
        bool empty = true;
        for (int i = 0; i < perKey; ++i)
            empty = empty && syms[(key - low) * perKey + i] == NoSymbol;
        if (empty)
            spare.push_back(unsigned(key));
    }
    XFree(syms);
    return spare;
}

unsigned long KeyboardMapping::serverTime()
{
    if (!m_display)
        return 0;
    Display* display = xDisplay(m_display);
    // Made once and never mapped: the window only has to receive property notices, which must be
    // selected before the first change.
    if (!m_window) {
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, m_window, PropertyChangeMask);
    }
    Atom clock = XInternAtom(display, "ZELVO_TEST_CLOCK", False);
    // Appending no bytes leaves the property as it was, yet the server still sends a notice
    // carrying its time.
    XChangeProperty(display, m_window, clock, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XSync(display, False);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == m_window && event.xproperty.atom == clock)
            return event.xproperty.time;
    }
}

unsigned long KeyboardMapping::bind(unsigned keycode, unsigned long plain, unsigned long shifted)
{
    if (!m_display)
        return 0;
    Display* display = xDisplay(m_display);
    // The server announces one change in more than one notice: those of earlier changes still
    // waiting are passed over with everything before the clock's reading.
    if (!serverTime())
        return 0;
    KeySym syms[2] { plain, shifted };
    XChangeKeyboardMapping(display, int(keycode), 2, syms, 1);
    // Every notice of the change comes before the clock's next reading: the first to name the key
    // is the change's time, the last is when a watch has read them all.
    if (!m_window)
        return 0;
    Atom clock = XInternAtom(display, "ZELVO_TEST_CLOCK", False);
    XChangeProperty(display, m_window, clock, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XSync(display, False);
    unsigned long first = 0;
    m_lastNotice = 0;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == m_window && event.xproperty.atom == clock)
            return first;
        // All XKB events share one event code, so the kind is told apart by xkb_type below.
        if (event.type != m_xkbEvent)
            continue;
        auto const& any = reinterpret_cast<XkbAnyEvent const&>(event);
        if (any.xkb_type != XkbMapNotify)
            continue;
        auto const& map = reinterpret_cast<XkbMapNotifyEvent const&>(event);
        if (!(map.changed & XkbKeySymsMask))
            continue;
        // A time of 0 becomes 1, because 0 as a result means that no notice named the key.
        unsigned long time = map.time ? map.time : 1;
        m_lastNotice = time;
        // The range's end is exclusive: first key 250 with 3 keys covers 250 to 252.
        if (!first && unsigned(map.first_key_sym) <= keycode && keycode < unsigned(map.first_key_sym + map.num_key_syms))
            first = time;
    }
}

// The count is checked before the first binding, so a shortage of spare keys changes nothing.
bool KeyboardMapping::hold(std::vector<std::pair<unsigned long, unsigned long>> const& letters)
{
    auto keys = spareKeys(letters.size());
    if (keys.size() < letters.size())
        return false;
    for (size_t i = 0; i < letters.size(); ++i) {
        if (!bind(keys[i], letters[i].first, letters[i].second))
            return false;
    }
    return true;
}

}
