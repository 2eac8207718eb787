#include "OwnAsanaFiles.h"

#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>

#include <cstdio>
#include <random>

using Foundation::FileSystem;
using Foundation::Paths;

namespace {

std::string hiddenNameBeside(std::string const& path, char const* kind)
{
    static std::mt19937_64 generator { std::random_device {}() };
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(generator() & 0xffffffffffffull));
    return Paths::join(Paths::deletingLastComponent(path), "." + std::string(suffix) + "." + kind);
}

}

OwnAsanaFiles::~OwnAsanaFiles()
{
    if (!m_settled)
        undo();
}

OwnAsanaFiles::File& OwnAsanaFiles::prepare(std::string const& path)
{
    m_settled = false;
    m_files.push_back({ path, hiddenNameBeside(path, "new"), {}, false });
    return m_files.back();
}

bool OwnAsanaFiles::write(std::string const& path, Foundation::Data const& bytes)
{
    auto& file = prepare(path);
    if (FileSystem::writeFileAtomically(file.prepared, bytes))
        return true;
    Foundation::Log::message("error: %@", "cannot write " + path);
    m_files.pop_back();
    return false;
}

bool OwnAsanaFiles::move(std::string const& path, std::string const& from)
{
    auto& file = prepare(path);
    if (FileSystem::move(from, file.prepared))
        return true;
    Foundation::Log::message("error: %@", "cannot write " + path);
    m_files.pop_back();
    return false;
}

bool OwnAsanaFiles::putInPlace()
{
    for (auto& file : m_files) {
        if (file.placed)
            continue;
        if (FileSystem::exists(file.path)) {
            file.replaced = hiddenNameBeside(file.path, "old");
            if (!FileSystem::move(file.path, file.replaced)) {
                file.replaced.clear();
                Foundation::Log::message("error: %@", "cannot replace " + file.path);
                undo();
                return false;
            }
        }
        if (!FileSystem::move(file.prepared, file.path)) {
            Foundation::Log::message("error: %@", "cannot write " + file.path);
            undo();
            return false;
        }
        file.placed = true;
    }
    return true;
}

void OwnAsanaFiles::keep()
{
    for (auto const& file : m_files) {
        if (!file.replaced.empty())
            FileSystem::remove(file.replaced);
        if (!file.placed)
            FileSystem::remove(file.prepared);
    }
    m_files.clear();
    m_settled = true;
}

void OwnAsanaFiles::undo()
{
    // Backwards, so that a place written twice ends with what it held before the first.
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        if (it->placed)
            FileSystem::remove(it->path);
        else
            FileSystem::remove(it->prepared);
        if (!it->replaced.empty() && !FileSystem::move(it->replaced, it->path))
            Foundation::Log::message("error: %@", "cannot put back " + it->path);
    }
    m_files.clear();
    m_settled = true;
}

std::vector<std::string> OwnAsanaFiles::paths() const
{
    std::vector<std::string> paths;
    for (auto const& file : m_files)
        paths.push_back(file.path);
    return paths;
}
