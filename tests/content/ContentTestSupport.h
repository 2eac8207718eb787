/*
 * Gives content tests a scratch folder that lives as long as its object, the paths of the source
 * tree and its catalogue, and a quick way to put placeholder files in place.
 */
#pragma once

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace ContentTest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-content-XXXXXX").string();
        // mkdtemp fills in the X's within pattern itself; on failure m_path stays empty, and the
        // destructor then removes nothing.
        if (char* made = mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TemporaryFolder()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    // A copy would delete the folder while the other object still uses it.
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;

    std::string const& path() const { return m_path; }

private:
    std::string m_path;
};

inline std::string sourceDir()
{
    char const* dir = std::getenv("ZELVO_SOURCE_DIR");
    // The environment wins over the path compiled in.
    return dir ? dir : ZELVO_TEST_SOURCE_DIR;
}

inline std::string catalogueDir()
{
    return sourceDir() + "/resources/catalogue";
}

inline void touch(std::string const& path)
{
    Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(path));
    Foundation::FileSystem::writeFileAtomically(path, std::string_view("x"));
}

}
