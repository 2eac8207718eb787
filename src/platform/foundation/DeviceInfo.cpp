/*
 * Describes the device: its idiom, screen scale, system, model and a lasting identifier. Setters
 * store overrides that win over settings and uname() until reset() drops them; one mutex guards
 * the overrides and the making of the identifier.
 */
#include <foundation/DeviceInfo.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Settings.h>

#include <cctype>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Foundation {

namespace {

std::mutex s_mutex;
std::optional<DeviceInfo::Idiom> s_idiom;
std::optional<double> s_scale;
std::optional<std::string> s_systemVersion;
std::optional<std::string> s_model;

struct utsname systemInfo()
{
    // Zeroed first, so the fields read as empty strings if uname() fails.
    struct utsname info {};
    ::uname(&info);
    return info;
}

// Accepts the form identifier() stores: 40 lowercase hex digits. isxdigit() lets capitals through,
// hence the second test.
bool isIdentifier(std::string const& text)
{
    if (text.size() != 40)
        return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

}

DeviceInfo::Idiom DeviceInfo::idiom()
{
    std::lock_guard lock(s_mutex);
    return s_idiom.value_or(Idiom::Pad);
}

double DeviceInfo::scale()
{
    {
        std::lock_guard lock(s_mutex);
        if (s_scale)
            return *s_scale;
    }
    auto configured = Settings::value("ScreenScale");
    double value = configured.isNull() ? 1.0 : configured.toDouble();
    // A configured scale of zero or below falls back to 1.
    return value > 0 ? value : 1.0;
}

std::string DeviceInfo::systemVersion()
{
    {
        std::lock_guard lock(s_mutex);
        if (s_systemVersion)
            return *s_systemVersion;
    }
    std::string release = systemInfo().release;
    // "6.1.0-13-amd64" -> "6.1.0"
    auto end = release.find_first_not_of("0123456789.");
    // When the release holds only digits and dots, end is npos and substr() takes it whole.
    return release.substr(0, end);
}

std::string DeviceInfo::systemName()
{
    return systemInfo().sysname;
}

std::string DeviceInfo::model()
{
    {
        std::lock_guard lock(s_mutex);
        if (s_model)
            return *s_model;
    }
    return systemInfo().machine;
}

// Returns the stored identifier, or makes a new one when the file is unreadable, is a link or
// holds something else. The lock is held throughout so that two threads cannot create different
// ones.
std::string DeviceInfo::identifier()
{
    std::lock_guard lock(s_mutex);
    auto path = Paths::join(Paths::library(), "DeviceIdentifier");
    if (!FileSystem::isSymlink(path)) {
        if (auto stored = FileSystem::readText(path)) {
            auto text = *stored;
            while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
                text.pop_back();
            if (isIdentifier(text))
                return text;
        }
    }
    // 20 random bytes give 40 hex digits; a result of another length is returned but not stored.
    auto identifier = Digest::hex(Digest::randomBytes(20));
    if (identifier.size() != 40)
        return identifier;
    if (FileSystem::writeFileAtomically(path, std::string_view(identifier)))
        ::chmod(path.c_str(), 0600);
    // Returned even if the write failed; a later call then makes another.
    return identifier;
}

void DeviceInfo::setIdiom(Idiom idiom)
{
    std::lock_guard lock(s_mutex);
    s_idiom = idiom;
}

void DeviceInfo::setScale(double scale)
{
    std::lock_guard lock(s_mutex);
    s_scale = scale;
}

void DeviceInfo::setSystemVersion(std::string version)
{
    std::lock_guard lock(s_mutex);
    s_systemVersion = std::move(version);
}

void DeviceInfo::setModel(std::string model)
{
    std::lock_guard lock(s_mutex);
    s_model = std::move(model);
}

// The stored identifier stays; only the overrides go.
void DeviceInfo::reset()
{
    std::lock_guard lock(s_mutex);
    s_idiom.reset();
    s_scale.reset();
    s_systemVersion.reset();
    s_model.reset();
}

}
