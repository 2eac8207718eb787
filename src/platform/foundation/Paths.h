#pragma once

#include <string>
#include <string_view>

namespace Foundation {

// The application's home (its sandbox) and its bundle.
//
// Home: setHome() when set, else $ZELVO_HOME, else ~/.local/share/zelvo. Its folders Documents/,
// Library/, Library/Caches/, Library/Preferences/ and tmp/ are created the first time they are asked
// for. Bundle: setBundle() when set, else $ZELVO_BUNDLE, else a "bundle" folder next to the running
// executable or one level above it, else the bundle folder of the build tree.
//
// Every accessor is thread-safe and returns an absolute path without a trailing "/".
class Paths {
public:
    static std::string home();
    static std::string documents();
    static std::string library();
    static std::string caches();
    static std::string preferences();
    static std::string tmp();
    static std::string bundle();

    // Tests point the home and the bundle at temporary folders; an empty text returns to the
    // environment's choice.
    static void setHome(std::string path);
    static void setBundle(std::string path);

    // "a/b" with exactly one "/" between the parts; an empty part gives the other one.
    static std::string join(std::string_view a, std::string_view b);
    // The last path component ("a/b.txt" -> "b.txt").
    static std::string lastComponent(std::string_view path);
    // Everything before the last component, without the trailing "/" ("a/b.txt" -> "a").
    static std::string deletingLastComponent(std::string_view path);
    // The extension without its point ("a/b.tar.gz" -> "gz"); empty when the name has none.
    static std::string extension(std::string_view path);
    static std::string deletingExtension(std::string_view path);
    // True for a plain file or folder name that may be used inside one of our folders: not empty,
    // not "." or "..", no "/" or "\\", no control characters.
    static bool isPlainName(std::string_view name);
};

}
