#include "ContentFileCheck.h"

#include <pictures/DecodeQueue.h>
#include <pictures/KeptDecodes.h>
#include <pictures/PictureDecoder.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string lowercaseExtension(std::string const& path)
{
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// A regular file opened for reading, never through a link at its path.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::string const& path)
    {
        m_fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat info { };
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode))
            m_size = uint64_t(info.st_size);
        else
            close();
    }
    ~ReadOnlyFile() { close(); }
    ReadOnlyFile(ReadOnlyFile const&) = delete;
    ReadOnlyFile& operator=(ReadOnlyFile const&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    uint64_t size() const { return m_size; }
    // Exactly `length` bytes at `offset`, or false.
    bool read(uint64_t offset, uint8_t* bytes, size_t length) const
    {
        if (offset > m_size || length > m_size - offset)
            return false;
        while (length > 0) {
            ssize_t n = ::pread(m_fd, bytes, length, off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes += n;
            offset += uint64_t(n);
            length -= size_t(n);
        }
        return true;
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd { -1 };
    uint64_t m_size { 0 };
};

uint32_t be32(uint8_t const* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The length of the MPEG audio or ADTS frame whose header is at `h`; 0 when `h` is no frame header.
// A free-format MPEG frame has no length in its header: it counts as its header alone.
uint64_t audioFrameLength(uint8_t const* h)
{
    if (h[0] != 0xff)
        return 0;
    if ((h[1] & 0xf6) == 0xf0) {
        // ADTS (AAC): the frame length, header included, is 13 bits over bytes 3 to 5.
        uint64_t length = uint64_t(h[3] & 0x03) << 11 | uint64_t(h[4]) << 3 | uint64_t(h[5]) >> 5;
        return length >= 7 ? length : 0;
    }
    if ((h[1] & 0xe0) != 0xe0)
        return 0;
    int version = (h[1] >> 3) & 3; // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    int layer = (h[1] >> 1) & 3; // 1 layer III, 2 layer II, 3 layer I
    int bitrateIndex = h[2] >> 4;
    int rateIndex = (h[2] >> 2) & 3;
    int padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    if (bitrateIndex == 0)
        return 4;
    static constexpr std::array<std::array<int, 15>, 5> kbps { {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 }, // MPEG 1, layer I
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 }, // MPEG 1, layer II
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 }, // MPEG 1, layer III
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 }, // MPEG 2 and 2.5, layer I
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 }, // MPEG 2 and 2.5, layers II and III
    } };
    static constexpr std::array<int, 3> mpeg1Rates { 44100, 48000, 32000 };
    bool mpeg1 = version == 3;
    int row = mpeg1 ? (layer == 3 ? 0 : layer == 2 ? 1 : 2) : (layer == 3 ? 3 : 4);
    uint64_t bitrate = uint64_t(kbps[size_t(row)][size_t(bitrateIndex)]) * 1000;
    uint64_t rate = uint64_t(mpeg1Rates[size_t(rateIndex)]) >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (layer == 3)
        return (12 * bitrate / rate + uint64_t(padding)) * 4;
    uint64_t factor = layer == 1 && !mpeg1 ? 72 : 144;
    return factor * bitrate / rate + uint64_t(padding);
}

// MP3 or AAC: an optional ID3 tag (and the zero bytes that may pad it), then a whole first frame.
std::optional<std::string> mpegAudioProblem(ReadOnlyFile const& file, uint8_t const* head, size_t headLength)
{
    uint64_t offset = 0;
    if (headLength >= 10 && std::memcmp(head, "ID3", 3) == 0) {
        if ((head[6] | head[7] | head[8] | head[9]) & 0x80)
            return "its sound tag is damaged";
        uint64_t tag = uint64_t(head[6]) << 21 | uint64_t(head[7]) << 14 | uint64_t(head[8]) << 7 | head[9];
        offset = 10 + tag + ((head[5] & 0x10) ? 10 : 0);
        // Some encoders leave zero bytes between the tag and the first frame.
        uint8_t byte = 0;
        for (int skipped = 0; skipped < 4096 && file.read(offset, &byte, 1) && byte == 0; ++skipped)
            ++offset;
    }
    uint8_t header[6] { };
    if (!file.read(offset, header, sizeof header))
        return "it holds no sound after its header";
    uint64_t length = audioFrameLength(header);
    if (length == 0)
        return "it is not a sound";
    if (length > file.size() - offset)
        return "its first sound frame is cut off";
    return std::nullopt;
}

// An ISO media file (MP4, M4A, QuickTime): top-level boxes that fill the file exactly, the first of
// a kind that opens such a file, and one of them the movie header ("moov") without which nothing
// plays. A file cut short ends inside its last box.
std::optional<std::string> isoMediaProblem(ReadOnlyFile const& file)
{
    static constexpr std::array<char const*, 7> openers { "ftyp", "moov", "mdat", "free", "skip", "wide", "pnot" };
    static constexpr int MaximumBoxes = 4096;
    uint64_t position = 0;
    bool sawMovie = false;
    for (int boxes = 0; position < file.size(); ++boxes) {
        if (boxes == MaximumBoxes)
            return "it has too many parts";
        uint8_t header[16];
        if (!file.read(position, header, 8))
            return "it is cut off";
        uint64_t size = be32(header);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (!file.read(position + 8, header + 8, 8))
                return "it is cut off";
            size = uint64_t(be32(header + 8)) << 32 | be32(header + 12);
            headerSize = 16;
        } else if (size == 0) {
            size = file.size() - position;
        }
        char type[5] = { char(header[4]), char(header[5]), char(header[6]), char(header[7]), 0 };
        if (boxes == 0 && std::none_of(openers.begin(), openers.end(), [&](char const* opener) { return std::strcmp(type, opener) == 0; }))
            return "it is not a media file";
        if (size < headerSize)
            return "it is damaged";
        if (size > file.size() - position)
            return "it is cut off";
        sawMovie = sawMovie || std::strcmp(type, "moov") == 0;
        position += size;
    }
    if (!sawMovie)
        return "it has no movie header";
    return std::nullopt;
}

std::optional<std::string> soundProblem(ReadOnlyFile const& file)
{
    uint8_t head[12] { };
    size_t length = size_t(std::min<uint64_t>(file.size(), sizeof head));
    if (!file.read(0, head, length))
        return "it cannot be read";
    if (length >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return file.size() >= 44 ? std::nullopt : std::optional<std::string>("it is cut off");
    if (length >= 12 && std::memcmp(head, "caff", 4) == 0 && std::memcmp(head + 8, "desc", 4) == 0)
        return std::nullopt;
    if (length >= 4 && (std::memcmp(head, "OggS", 4) == 0 || std::memcmp(head, "fLaC", 4) == 0))
        return std::nullopt;
    if (length >= 8 && std::memcmp(head + 4, "ftyp", 4) == 0)
        return isoMediaProblem(file);
    return mpegAudioProblem(file, head, length);
}

std::optional<std::string> videoProblem(ReadOnlyFile const& file)
{
    uint8_t head[4] { };
    if (file.size() >= 4 && file.read(0, head, 4) && head[0] == 0x1a && head[1] == 0x45 && head[2] == 0xdf && head[3] == 0xa3)
        return std::nullopt; // Matroska or WebM
    return isoMediaProblem(file);
}

}

ContentFileCheck::Kind ContentFileCheck::kindOf(std::string const& localPath)
{
    auto extension = lowercaseExtension(localPath);
    if (extension == "jpg" || extension == "jpeg" || extension == "png")
        return Kind::Picture;
    if (extension == "mp3" || extension == "m4a" || extension == "aac" || extension == "wav" || extension == "caf")
        return Kind::Sound;
    if (extension == "mp4" || extension == "m4v" || extension == "mov")
        return Kind::Video;
    return Kind::Other;
}

namespace {

// The checks' threads, made as they are first needed and kept for the process's life (never
// destroyed, as a check may still be under way when the process ends): a thread made for every
// file cost the thread that fetches a tenth of a millisecond a file, more than reading a small
// file takes.
class CheckThreads {
public:
    static CheckThreads& shared()
    {
        static auto* threads = new CheckThreads;
        return *threads;
    }

    void run(std::function<void()> job)
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_jobs.size() > m_idle && m_threads < m_most) {
            ++m_threads;
            std::thread([this] { work(); }).detach();
        }
        m_ready.notify_one();
    }

private:
    void work()
    {
        // A check decodes the picture, beside the window's thread and the fetch it turns: it gives
        // way to them as the picture workers do.
        Pictures::DecodeQueue::giveWayAsWorker();
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_ready.wait(lock, [&] { return !m_jobs.empty(); });
            --m_idle;
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    size_t m_idle { 0 };
    size_t m_threads { 0 };
    // As many as the fetch runs checks at once beside it.
    size_t const m_most { std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8) };
};

}

void ContentFileCheck::checkApart(std::string path, Kind kind, Pictures::PictureDecoder::Options pictureBox, std::function<void(Checked)> done)
{
    CheckThreads::shared().run([path = std::move(path), kind, pictureBox, done = std::move(done)] { done(check(path, kind, pictureBox)); });
}

ContentFileCheck::Checked ContentFileCheck::check(std::string const& path, Kind kind)
{
    return check(path, kind, Pictures::KeptDecodes::keptBox());
}

ContentFileCheck::Checked ContentFileCheck::check(std::string const& path, Kind kind, Pictures::PictureDecoder::Options const& pictureBox)
{
    // Runs on a worker, where a throw would end the application.
    try {
        return checkOf(path, kind, pictureBox);
    } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Under the fuzzer a throw is a finding, not a refusal.
        throw;
#endif
        return { Problem { "it cannot be read" }, {} };
    }
}

uint64_t ContentFileCheck::memoryToCheck(std::string const& path, Kind kind)
{
    if (kind != Kind::Picture)
        return 0;
    ReadOnlyFile file(path);
    if (!file.isOpen())
        return 0;
    // Where a JPEG's frame lies: after its application segments (a camera's EXIF and thumbnail,
    // colour profiles), which take a few of the 64 KB segments at most.
    constexpr uint64_t Start = 512 * 1024;
    std::vector<uint8_t> bytes(size_t(std::min(file.size(), Start)));
    if (bytes.empty() || !file.read(0, bytes.data(), bytes.size()))
        return 0;
    auto options = Pictures::KeptDecodes::keptBox();
    options.checked = true;
    return Pictures::PictureDecoder::memoryToDecode(bytes.data(), bytes.size(), options);
}

ContentFileCheck::Checked ContentFileCheck::checkOf(std::string const& path, Kind kind, Pictures::PictureDecoder::Options const& pictureBox)
{
    if (kind == Kind::Other)
        return {};
    if (kind == Kind::Picture) {
        using Pictures::PictureDecoder;
        auto refusal = [](PictureDecoder::Error error) {
            bool tooLarge = error == PictureDecoder::Error::TooLarge || error == PictureDecoder::Error::TooManyPixels
                || error == PictureDecoder::Error::TooLargeToDecode;
            return Checked { Problem { PictureDecoder::describe(error), tooLarge }, {} };
        };
        // Checked in the pass that decodes it, into the box the views' pictures are made from: every
        // byte is read and checked (a JPEG cut short and given an end marker, changed on the way or
        // lying about its size is refused and fetched again), and what is decoded is kept for the
        // views instead of decoded again when a screen shows it. A PNG is read as it is decoded,
        // never held whole.
        auto options = pictureBox;
        options.checked = true;
        auto decoded = PictureDecoder::decodeFile(path, options);
        if (!decoded)
            return refusal(decoded.error.value_or(PictureDecoder::Error::Undecodable));
        return { std::nullopt, std::move(decoded) };
    }
    ReadOnlyFile file(path);
    if (!file.isOpen())
        return { Problem { "it cannot be read" }, {} };
    if (file.size() == 0)
        return { Problem { "it is empty" }, {} };
    auto problem = kind == Kind::Sound ? soundProblem(file) : videoProblem(file);
    if (!problem)
        return {};
    return { Problem { *problem }, {} };
}
