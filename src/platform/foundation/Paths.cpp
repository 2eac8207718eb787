/*
 * Finds the application's home and bundle folders and does plain text work on paths. home() and
 * bundle() each try the folder that was set, then the environment, then a default, afresh at each
 * call. The folders inside home pass through folderInHome, which asks home() again and has the
 * folder created. The two set folders are shared between threads under one mutex. join, the
 * component functions and isPlainName never touch the disk.
 */
#include <foundation/Paths.h>

#include <foundation/FileSystem.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace Foundation {

namespace {

// The folders set by the application; never destroyed, since workers still running when the
// process exits (a download or a promotion waiting on its server) ask for them after main returns.
struct Locations {
    std::mutex mutex;
    std::string home;
    std::string bundle;
};

Locations& locations()
{
    static Locations& set = *new Locations;
    return set;
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An absolute path with nothing to make plainer ("//", "/./", "/../", a trailing "/"), as the home and
// bundle folders named by the environment are: it is its own absolute form, and the home and bundle
// are asked for at every string looked up and every file fetched.
bool isPlainAbsolute(std::string const& path)
{
    if (path.empty() || path.front() != '/' || (path.size() > 1 && path.back() == '/'))
        return false;
    // Looks at what follows each slash: in /a/../b the second one is followed by ../b, so the path
    // is not plain, while /a/..b is.
    for (size_t slash = 0; slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string_view next = std::string_view(path).substr(slash + 1);
        if (next.starts_with('/') || next == "." || next.starts_with("./") || next == ".." || next.starts_with("../"))
            return false;
    }
    return true;
}

std::string absolute(std::string const& path)
{
    if (isPlainAbsolute(path))
        return path;
    std::error_code ec;
    auto result = std::filesystem::absolute(path, ec);
    if (ec)
        return withoutTrailingSlash(path);
    // Normalised as text only, without following links: /a/link/../b becomes /a/b. A trailing
    // slash can remain, as from /a/., and is then cut.
    return withoutTrailingSlash(result.lexically_normal().string());
}

std::string environment(char const* name)
{
    // An unset variable and an empty one come out alike, and callers move on to their next choice
    // for both.
    char const* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string executableFolder()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path().string();
}

std::string folderInHome(std::string_view relative)
{
    auto path = Paths::join(Paths::home(), relative);
    FileSystem::createDirectories(path);
    return path;
}

}

std::string Paths::home()
{
    std::string path;
    {
        auto& set = locations();
        std::lock_guard lock(set.mutex);
        // Copied, so that the lock is released before the file system is touched.
        path = set.home;
    }
    if (path.empty())
        path = environment("ZELVO_HOME");
    if (path.empty()) {
        auto userHome = environment("HOME");
        if (userHome.empty())
            userHome = "/tmp";
        path = join(userHome, ".local/share/zelvo");
    }
    path = absolute(path);
    FileSystem::createDirectories(path);
    return path;
}

std::string Paths::documents() { return folderInHome("Documents"); }
std::string Paths::library() { return folderInHome("Library"); }
std::string Paths::caches() { return folderInHome("Library/Caches"); }
std::string Paths::preferences() { return folderInHome("Library/Preferences"); }
std::string Paths::tmp() { return folderInHome("tmp"); }

std::string Paths::bundle()
{
    {
        auto& set = locations();
        std::lock_guard lock(set.mutex);
        if (!set.bundle.empty())
            return set.bundle;
    }
    auto fromEnvironment = environment("ZELVO_BUNDLE");
    if (!fromEnvironment.empty())
        return absolute(fromEnvironment);
    auto exeFolder = executableFolder();
    if (!exeFolder.empty()) {
        // Next to the executable in a build, under share/ when installed.
        for (auto candidate : { join(exeFolder, "bundle"), join(exeFolder, "../bundle"), join(exeFolder, "../share/zelvo/bundle") }) {
            // The first candidate that exists wins; absolute folds the .. away, so
            // /usr/bin/../share/zelvo/bundle comes back as /usr/share/zelvo/bundle.
            if (FileSystem::isDirectory(candidate))
                return absolute(candidate);
        }
    }
#ifdef ZELVO_BUILD_BUNDLE_DIR
    return absolute(ZELVO_BUILD_BUNDLE_DIR);
#else
    return absolute(join(exeFolder, "bundle"));
#endif
}

void Paths::setHome(std::string path)
{
    auto& set = locations();
    std::lock_guard lock(set.mutex);
    // Made absolute now, so a later change of the working directory does not move it.
    set.home = path.empty() ? std::string() : absolute(path);
}

void Paths::setBundle(std::string path)
{
    auto& set = locations();
    std::lock_guard lock(set.mutex);
    set.bundle = path.empty() ? std::string() : absolute(path);
}

std::string Paths::join(std::string_view a, std::string_view b)
{
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    std::string result(a);
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    // Leading slashes of b are dropped, so b cannot replace a: /a and /b give /a/b.
    while (!b.empty() && b.front() == '/')
        b.remove_prefix(1);
    if (result != "/")
        result += '/';
    result += b;
    return result;
}

std::string Paths::lastComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path == "/")
        return std::string(path);
    return std::string(path.substr(slash + 1));
}

std::string Paths::deletingLastComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // The root is its own parent: both /b and / give /, while a bare name has given an empty text
    // above.
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string Paths::extension(std::string_view path)
{
    auto name = lastComponent(path);
    auto dot = name.rfind('.');
    // A point at the start belongs to the name, so .profile has no extension.
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

std::string Paths::deletingExtension(std::string_view path)
{
    auto ext = extension(path);
    std::string result(path);
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    // A name ending in a point has an empty extension too, yet goes on to lose that point: notes.
    // becomes notes.
    if (ext.empty() && (result.empty() || result.back() != '.'))
        return result;
    auto name = lastComponent(result);
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return result;
    // Cuts the extension and its point off the end: a/b.tar.gz keeps 10 - (8 - 5) = 7 characters,
    // a/b.tar.
    return result.substr(0, result.size() - (name.size() - dot));
}

bool Paths::isPlainName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control
    // characters.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

}
