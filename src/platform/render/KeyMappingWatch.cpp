/*
 * Keeps a short history per key code of what it was bound to and from which server time, and
 * answers from it what a press at a given time meant. The constructor loads Xlib, subscribes to
 * mapping changes, records the mapping as it stands and starts a thread. From then on that thread
 * alone uses the display, until the destructor has joined it. The thread adds to the history under
 * the mutex in State, the query methods read it under the same mutex, and a waiting caller is
 * woken after a reading is stored.
 */
#include "KeyMappingWatch.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// Last: the X11 headers define macros (None, Bool, Status) that others use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace Render {

namespace {

// Xlib, reached through the copy SDL has loaded: the executable names no X library of its own.
struct Xlib {
    void* library { nullptr };
    Display* (*openDisplay)(char const*) { nullptr };
    int (*closeDisplay)(Display*) { nullptr };
    Bool (*queryExtension)(Display*, int*, int*, int*, int*, int*) { nullptr };
    Bool (*selectEvents)(Display*, unsigned, unsigned long, unsigned long) { nullptr };
    int (*displayKeycodes)(Display*, int*, int*) { nullptr };
    KeySym* (*getKeyboardMapping)(Display*, KeyCode, int, int*) { nullptr };
    int (*free)(void*) { nullptr };
    int (*pending)(Display*) { nullptr };
    int (*nextEvent)(Display*, XEvent*) { nullptr };

    bool load()
    {
        library = SDL_LoadObject("libX11.so.6");
        if (!library)
            return false;
        // The cast takes its type from the pointer being filled, so one lambda serves functions of
        // different signatures. A missing symbol gives false and ends the && chain below; the
        // library then stays loaded until the destructor releases it.
        auto get = [&](auto& function, char const* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(SDL_LoadFunction(library, name));
            return function != nullptr;
        };
        return get(openDisplay, "XOpenDisplay") && get(closeDisplay, "XCloseDisplay") && get(queryExtension, "XkbQueryExtension")
            && get(selectEvents, "XkbSelectEvents") && get(displayKeycodes, "XDisplayKeycodes") && get(getKeyboardMapping, "XGetKeyboardMapping")
            && get(free, "XFree") && get(pending, "XPending") && get(nextEvent, "XNextEvent");
    }
    ~Xlib()
    {
        if (library)
            SDL_UnloadObject(library);
    }
};

// What a key code was bound to from a time of the server on (the mapping at the start: from
// always).
struct Binding {
    unsigned long time { 0 };
    bool fromStart { false };
    KeySym plain { NoSymbol };
    KeySym shifted { NoSymbol };
};

// A key's recent bindings; a typing tool binds and unbinds one spare key for every letter.
constexpr size_t BindingsKept = 32;

// Whether the server time `a` is not after `b` (times wrap after 49 days).
bool notAfter(unsigned long a, unsigned long b) { return int32_t(uint32_t(b) - uint32_t(a)) >= 0; }

}

// Shared by the watch's thread and its callers: the mutex guards bindings and lastRead, and stop
// is atomic because the loop reads it without the lock. xlib must outlive display, whose closing
// goes through its pointers.
struct KeyMappingWatch::State {
    Xlib xlib;
    Display* display { nullptr };
    int xkbEvent { 0 };
    // A pipe that ends the thread's endless poll: the thread polls the first end, the destructor
    // writes to the second.
    int wake[2] { -1, -1 };
    std::thread thread;
    std::atomic<bool> stop { false };
    mutable std::mutex mutex;
    mutable std::condition_variable read;
    // By key code, oldest binding first, at most BindingsKept for a key.
    std::map<unsigned, std::deque<Binding>> bindings;
    // The server time of the last change read.
    std::optional<unsigned long> lastRead;

    // Reads the keys' mapping as it stands now, as what they were bound to at `time`.
    void record(unsigned long time, bool fromStart, int first, int count)
    {
        // A KeyCode has 8 bits, so a first key above 255 would be cut to another key by the cast
        // below.
        if (count <= 0 || first < 0 || first > 255)
            return;
        // Xlib answers with one flat array and sets perKey to the symbols held for a key. With
        // first 8 and perKey 7, key code 10 is i = 2: its plain symbol is at 14 and its shifted
        // one at 15.
        int perKey = 0;
        KeySym* syms = xlib.getKeyboardMapping(display, KeyCode(first), count, &perKey);
        if (!syms)
            return;
        {
            // Taken after the request to the server, so callers are not held up while the answer
            // travels.
            std::lock_guard lock(mutex);
            for (int i = 0; i < count; ++i) {
                Binding binding { time, fromStart, perKey > 0 ? syms[i * perKey] : NoSymbol, perKey > 1 ? syms[i * perKey + 1] : NoSymbol };
                auto& kept = bindings[unsigned(first + i)];
                // The server announces one change in more than one notice; the first was read
                // nearest the change, and a later one may read a binding made after it.
                if (!fromStart && !kept.empty() && !kept.back().fromStart && kept.back().time == time)
                    continue;
                kept.push_back(binding);
                if (kept.size() > BindingsKept)
                    kept.pop_front();
            }
            // The reading at the start leaves lastRead empty, so waitUntilRead() is satisfied by a
            // real change alone.
            if (!fromStart)
                lastRead = time;
        }
        read.notify_all();
        xlib.free(syms);
    }

    void run()
    {
        int fd = ConnectionNumber(display);
        while (!stop) {
            // Emptied before poll, because Xlib may already have moved events from the socket into
            // its own queue, where poll cannot see them; the requests made in record() can do this
            // too.
            while (xlib.pending(display) > 0) {
                XEvent event;
                xlib.nextEvent(display, &event);
                // XKB events share one event type, given by the extension at run time; xkb_type
                // tells them apart.
                if (event.type != xkbEvent)
                    continue;
                auto const& any = reinterpret_cast<XkbAnyEvent const&>(event);
                if (any.xkb_type == XkbMapNotify) {
                    auto const& map = reinterpret_cast<XkbMapNotifyEvent const&>(event);
                    if (map.changed & XkbKeySymsMask)
                        record(map.time, false, map.first_key_sym, map.num_key_syms);
                } else if (any.xkb_type == XkbNewKeyboardNotify) {
                    // A new keyboard may differ in any key, so the whole range is read again:
                    // codes 8 to 255 make 248 keys.
                    int low = 0, high = 0;
                    xlib.displayKeycodes(display, &low, &high);
                    record(any.time, false, low, high - low + 1);
                }
            }
            // Waits without a time limit for the server or the wake pipe. A signal (EINTR) just
            // leads round to the test of stop.
            pollfd fds[2] { { fd, POLLIN, 0 }, { wake[0], POLLIN, 0 } };
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
        }
    }
};

KeyMappingWatch::KeyMappingWatch(std::string const& displayName)
    : m_state(std::make_shared<State>())
{
    auto& s = *m_state;
    if (!s.xlib.load())
        return;
    s.display = s.xlib.openDisplay(displayName.c_str());
    if (!s.display)
        return;
    // The version numbers go in as those of the headers and may come back changed. The pipe comes
    // last in the chain, so a failure in any step leaves no open pipe, and clearing display keeps
    // the destructor from closing it twice.
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!s.xlib.queryExtension(s.display, &opcode, &s.xkbEvent, &error, &major, &minor)
        || !s.xlib.selectEvents(s.display, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask, XkbMapNotifyMask | XkbNewKeyboardNotifyMask)
        || pipe2(s.wake, O_CLOEXEC) != 0) {
        s.xlib.closeDisplay(s.display);
        s.display = nullptr;
        return;
    }
    int low = 0, high = 0;
    s.xlib.displayKeycodes(s.display, &low, &high);
    // Read after the events were selected, so a change made in between is still announced and read
    // later. It also comes before the thread starts, so the display has one user at a time.
    s.record(0, true, low, high - low + 1);
    s.thread = std::thread([state = m_state] { state->run(); });
}

KeyMappingWatch::~KeyMappingWatch()
{
    auto& s = *m_state;
    if (s.thread.joinable()) {
        // Set before the byte is written, so the thread finds it true once poll returns. The join
        // must precede the closing of the pipe and the display, which the thread uses until it
        // ends.
        s.stop = true;
        char byte = 0;
        [[maybe_unused]] auto written = write(s.wake[1], &byte, 1);
        s.thread.join();
    }
    for (int fd : s.wake) {
        if (fd >= 0)
            close(fd);
    }
    if (s.display)
        s.xlib.closeDisplay(s.display);
}

bool KeyMappingWatch::isRunning() const { return m_state->thread.joinable(); }

std::optional<std::string> KeyMappingWatch::textOfPressMappedSince(unsigned long time, unsigned keycode, unsigned state) const
{
    if (!isRunning())
        return std::nullopt;
    std::lock_guard lock(m_state->mutex);
    auto found = m_state->bindings.find(keycode);
    if (found == m_state->bindings.end())
        return std::nullopt;
    auto const& kept = found->second;
    // The binding the press found: the last one made at its time or before.
    auto at = kept.end();
    // Bindings are in the order they were read, so the last match wins. With a key bound at 1000
    // and bound back at 1010, a press at 1005 finds the binding of 1000. A press at 1020 finds the
    // newest one, and the answer is none.
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->fromStart || notAfter(it->time, time))
            at = it;
    }
    if (at == kept.end() || at + 1 == kept.end())
        return std::nullopt;
    // Shift alone is considered; a key without a shifted symbol falls back to its plain one.
    KeySym sym = (state & ShiftMask) && at->shifted != NoSymbol ? at->shifted : at->plain;
    return textOfKeySym(sym);
}

bool KeyMappingWatch::waitUntilRead(unsigned long time, double seconds) const
{
    if (!isRunning())
        return false;
    std::unique_lock lock(m_state->mutex);
    // The condition is tested before waiting, so a change already read returns at once, and again
    // at the timeout, whose result is returned. The lock is released during the wait, which lets
    // record() store its reading.
    return m_state->read.wait_for(lock, std::chrono::duration<double>(seconds),
        [&] { return m_state->lastRead && notAfter(time, *m_state->lastRead); });
}

std::optional<std::string> KeyMappingWatch::textOfKeySym(unsigned long keysym)
{
    uint32_t code = 0;
    // Latin-1 symbols equal their code points; the Unicode ones lose their offset, so 0x10020ac
    // becomes 0x20ac. Anything else leaves code at 0.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        code = uint32_t(keysym);
    else if (keysym >= 0x1000100 && keysym <= 0x110ffff)
        code = uint32_t(keysym - 0x1000000);
    // Surrogates are not characters and have no valid UTF-8 form.
    if (!code || (code >= 0xd800 && code <= 0xdfff))
        return std::nullopt;
    std::string text;
    if (code < 0x80) {
        text += char(code);
    } else if (code < 0x800) {
        text += char(0xc0 | (code >> 6));
        text += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x20ac becomes e2 82 ac.
        text += char(0xe0 | (code >> 12));
        text += char(0x80 | ((code >> 6) & 0x3f));
        text += char(0x80 | (code & 0x3f));
    } else {
        text += char(0xf0 | (code >> 18));
        text += char(0x80 | ((code >> 12) & 0x3f));
        text += char(0x80 | ((code >> 6) & 0x3f));
        text += char(0x80 | (code & 0x3f));
    }
    return text;
}

}
