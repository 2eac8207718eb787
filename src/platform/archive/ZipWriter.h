#pragma once

#include <foundation/Value.h>

#include <deque>
#include <memory>
#include <set>
#include <string>

namespace Archive {

// Writes a new ZIP archive with deflated entries, each under a plain name at the top level.
//
// The archive is built under a temporary name beside its path and takes the path only once it was
// written completely, so the path never names half an archive: after a failure (or a writer that
// is dropped unfinished) nothing is left at the path and no temporary file remains.
class ZipWriter {
public:
    // Nothing when the temporary file cannot be made (a missing folder, no permission).
    static std::unique_ptr<ZipWriter> create(std::string const& path);
    ~ZipWriter();
    ZipWriter(ZipWriter const&) = delete;
    ZipWriter& operator=(ZipWriter const&) = delete;

    // Adds the regular file at path under name; its bytes are read (streamed) by finish(). False,
    // adding nothing, for a name that is not plain or was added before, or a path that is not a
    // regular file (links are not followed).
    bool addFile(std::string const& name, std::string const& path);
    // Adds bytes under name; false as for addFile.
    bool addData(std::string const& name, Foundation::Data data);
    bool contains(std::string const& name) const { return m_names.contains(name); }

    // Writes the archive and renames it to its path, replacing what was there. False when any
    // step failed; then nothing is at the path.
    bool finish();

private:
    ZipWriter() = default;
    bool add(std::string const& name, void* source);
    void discard();

    void* m_archive { nullptr };
    std::string m_path;
    std::string m_temporaryPath;
    std::set<std::string> m_names;
    std::deque<Foundation::Data> m_buffers;
    bool m_failed { false };
};

}
