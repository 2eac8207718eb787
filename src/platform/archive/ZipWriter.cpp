/*
 * Collects named files and byte buffers in a libzip archive that lives under a temporary name and
 * is renamed into place at the end. create() reserves the temporary file, addFile() and addData()
 * check the name and pass a libzip source to add(), and finish() lets libzip compress and write. A
 * libzip error while adding sets m_failed, which stays set and makes finish() give up.
 */
#include "ZipWriter.h"

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <zip.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Archive {

namespace {

zip_t* handle(void* archive) { return static_cast<zip_t*>(archive); }

}

std::unique_ptr<ZipWriter> ZipWriter::create(std::string const& path)
{
    auto folder = Foundation::Paths::deletingLastComponent(path);
    auto name = Foundation::Paths::lastComponent(path);
    if (!Foundation::Paths::isPlainName(name))
        return nullptr;
    // The temporary file sits in the target's own folder because rename() cannot cross file
    // systems; for "a.zip" the pattern is ".a.zip.XXXXXX".
    std::string pattern = Foundation::Paths::join(folder, "." + name + ".XXXXXX");
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return nullptr;
    ::close(fd);
    int error = 0;
    // mkstemp left an empty file here; ZIP_TRUNCATE makes libzip ignore its content instead of
    // reading it as an archive.
    zip_t* archive = zip_open(pattern.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        ::unlink(pattern.c_str());
        return nullptr;
    }
    std::unique_ptr<ZipWriter> writer(new ZipWriter);
    writer->m_archive = archive;
    writer->m_path = path;
    writer->m_temporaryPath = pattern;
    return writer;
}

ZipWriter::~ZipWriter()
{
    discard();
}

// Can run repeatedly: each half clears its member, so the destructor may follow a call from
// finish().
void ZipWriter::discard()
{
    if (m_archive) {
        zip_discard(handle(m_archive));
        m_archive = nullptr;
    }
    if (!m_temporaryPath.empty()) {
        ::unlink(m_temporaryPath.c_str());
        m_temporaryPath.clear();
    }
}

bool ZipWriter::add(std::string const& name, void* source)
{
    auto* zipSource = static_cast<zip_source_t*>(source);
    zip_int64_t index = zip_file_add(handle(m_archive), name.c_str(), zipSource, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // libzip takes over the source only when zip_file_add succeeds, so it must be freed here.
        zip_source_free(zipSource);
        m_failed = true;
        return false;
    }
    zip_set_file_compression(handle(m_archive), zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    // The upper 16 bits hold the Unix mode: a regular file with permissions 0644.
    zip_file_set_external_attributes(handle(m_archive), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFREG | 0644) << 16);
    m_names.insert(name);
    return true;
}

bool ZipWriter::addFile(std::string const& name, std::string const& path)
{
    if (!m_archive || !Foundation::Paths::isPlainName(name) || contains(name))
        return false;
    if (!Foundation::FileSystem::isFile(path))
        return false;
    zip_source_t* source = zip_source_file(handle(m_archive), path.c_str(), 0, -1);
    if (!source) {
        m_failed = true;
        return false;
    }
    return add(name, source);
}

bool ZipWriter::addData(std::string const& name, Foundation::Data data)
{
    if (!m_archive || !Foundation::Paths::isPlainName(name) || contains(name))
        return false;
    // libzip reads the buffer only when the archive is written; it stays here until then.
    auto& kept = m_buffers.emplace_back(std::move(data));
    // The last argument, 0, keeps libzip from freeing the buffer, which m_buffers owns.
    zip_source_t* source = zip_source_buffer(handle(m_archive), kept.data(), kept.size(), 0);
    if (!source) {
        m_failed = true;
        return false;
    }
    return add(name, source);
}

bool ZipWriter::finish()
{
    if (!m_archive)
        return false;
    if (m_failed || m_names.empty()) {
        // libzip writes no file for an archive without entries; that is no archive to hand on.
        discard();
        ::unlink(m_path.c_str());
        return false;
    }
    bool written = zip_close(handle(m_archive)) == 0;
    if (!written) {
        discard();
        ::unlink(m_path.c_str());
        return false;
    }
    // A successful zip_close has freed the handle, so it must not reach zip_discard; after a
    // failed one it is still open and discard() releases it.
    m_archive = nullptr;
    m_buffers.clear();
    bool moved = Foundation::FileSystem::isFile(m_temporaryPath) && std::rename(m_temporaryPath.c_str(), m_path.c_str()) == 0;
    if (!moved) {
        discard();
        ::unlink(m_path.c_str());
        return false;
    }
    m_temporaryPath.clear();
    return true;
}

}
