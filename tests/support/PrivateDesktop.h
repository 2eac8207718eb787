#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace TestSupport {

// A desktop database of the test's own: the XDG folder variables point into a new temporary folder
// for the object's lifetime (and are put back after), so what the machine has installed never counts.
class PrivateDesktop {
public:
    PrivateDesktop()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-desktop-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a desktop folder from " + pattern);
        m_root = pattern;
        set("XDG_DATA_HOME", m_root / "data");
        set("XDG_DATA_DIRS", m_root / "system-data");
        set("XDG_CONFIG_HOME", m_root / "config");
        set("XDG_CONFIG_DIRS", m_root / "system-config");
        set("XDG_CURRENT_DESKTOP", std::nullopt);
    }
    ~PrivateDesktop()
    {
        for (auto const& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    PrivateDesktop(PrivateDesktop const&) = delete;
    PrivateDesktop& operator=(PrivateDesktop const&) = delete;

    std::filesystem::path const& root() const { return m_root; }
    // A desktop entry installed for the whole system, by its file name ("browser.desktop").
    void installEntry(std::string const& name, std::string const& text) { write(m_root / "system-data/applications" / name, text); }
    // The user's association list ("config/mimeapps.list").
    void writeUserAssociations(std::string const& text) { write(m_root / "config/mimeapps.list", text); }
    void setCurrentDesktop(std::string const& name) { setenv("XDG_CURRENT_DESKTOP", name.c_str(), 1); }

private:
    void set(std::string const& name, std::optional<std::filesystem::path> value)
    {
        if (!m_saved.count(name)) {
            char const* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            std::filesystem::create_directories(*value);
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    static void write(std::filesystem::path const& path, std::string const& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    std::filesystem::path m_root;
    std::map<std::string, std::optional<std::string>> m_saved;
};

}
