#pragma once

#include <foundation/Plist.h>
#include <foundation/Value.h>

#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// The lists the application keeps for itself: the user defaults, the journals of file changes, the
// record of import attempts. One that is there but cannot be read, or is not the kind of list kept
// there, was damaged outside the application (a disk fault, another program, a hand): it is set
// aside beside its place under a dated name, so nothing of it is lost and no later start meets it
// again, the log says so once, and the caller goes on as if there were none.
class StoredList {
public:
    struct Kind {
        Value::Type type { Value::Type::Dictionary };
        // A larger file was never written here: it is set aside unread.
        uint64_t maxFileBytes { Plist::MaxListBytes };
        Plist::Limits limits {};
    };

    // The list at the path when it is one of the kind; nothing when there is none, or when what
    // was there has been set aside.
    static std::optional<Value> read(std::string const& path, Kind const& kind);
    static std::optional<Value> read(std::string const& path) { return read(path, Kind()); }

    // Moves what is at the path to its dated name in the same folder and logs why; the new path, or
    // nothing when nothing was there or it could not be moved (which is logged too).
    static std::optional<std::string> setAside(std::string const& path, std::string_view why);

    // The name a list of that name is kept under once set aside at that time (local time):
    // "UserDefaults.plist" becomes "UserDefaults-damaged-20250131-143005.plist".
    static std::string asideName(std::string_view name, Date when);
    // The dated path beside `path` that what is there would be kept under if set aside now, with a
    // number after the date when that name is taken (two set aside within a second are both kept);
    // nothing when no free name is found.
    static std::optional<std::string> freeAsidePath(std::string const& path);
};

}
