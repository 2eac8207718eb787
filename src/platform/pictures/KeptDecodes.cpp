#include "KeptDecodes.h"

#include "DecodeQueue.h"
#include "PictureDecoder.h"

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace Pictures {

namespace {

// A picture stored larger than any screen shows a picture, whose smaller decode costs no less (a
// PNG's every row is inflated, a JPEG in several scans has every coefficient worked through), costs
// its whole decode however small the view, and a start shows the same picture in more than one view
// (an asana's tile, then the practice's pose photo): such a picture is decoded once into the
// largest box a screen shows pictures in and kept among the last few, and each view gets it made
// small from that. Two views asking at once wait for the one decode. A download's check makes that
// decode as it checks the file (keep()), of every picture, so that the first views of a picture
// just fetched are made from it.
constexpr int SharedPictureSide = KeptDecodes::KeptSide;
// The decodes kept in memory, by their bitmaps' bytes: a practice's next few poses at the box.
constexpr size_t SharedPictureBytes = 32 * 1024 * 1024;

struct SharedPictures {
    std::mutex mutex;
    struct Entry {
        // The file's path and identity on disk.
        std::string key;
        // The size the picture has in the file.
        int width { 0 };
        int height { 0 };
        std::shared_future<PixelsRef> picture;
        // The views waiting for the decode besides the one making it: while one waits, the decode
        // goes on whether or not the view it was begun for still wants it.
        std::shared_ptr<std::atomic<int>> waiting { std::make_shared<std::atomic<int>>(0) };
        // Set when the decode stopped because no view wanted it any more: a view that waited for it
        // decodes the picture itself.
        std::shared_ptr<std::atomic<bool>> dropped { std::make_shared<std::atomic<bool>>(false) };
        // The bitmap's bytes once it is made.
        std::shared_ptr<std::atomic<size_t>> bytes { std::make_shared<std::atomic<size_t>>(0) };
        // Whether a view larger than the decode is made from it all the same (a decode for the
        // largest box, or an eighth, all that a picture too costly to decode at the box gives),
        // rather than from the file decoded at its own scale (a JPEG in one scan decoded for a
        // smaller first view).
        bool servesLarger { true };
    };
    // The most recently asked first.
    std::list<Entry> recent;
};

SharedPictures& sharedPictures()
{
    static auto* pictures = new SharedPictures;
    return *pictures;
}

void forgetShown()
{
    auto& shared = sharedPictures();
    std::lock_guard lock(shared.mutex);
    shared.recent.clear();
}

std::optional<SharedPictures::Entry> sharedPicture(SharedPictures& shared, std::string const& key)
{
    auto found = std::find_if(shared.recent.begin(), shared.recent.end(), [&](auto const& entry) { return entry.key == key; });
    if (found == shared.recent.end())
        return std::nullopt;
    shared.recent.splice(shared.recent.begin(), shared.recent, found);
    return *found;
}

// Puts the entry first and lets go of the least recent ones beyond the bytes kept (the first
// always stays, however large).
void remember(SharedPictures& shared, SharedPictures::Entry const& entry)
{
    shared.recent.push_front(entry);
    size_t total = 0;
    for (auto it = shared.recent.begin(); it != shared.recent.end(); ++it) {
        total += *it->bytes;
        if (total > SharedPictureBytes && it != shared.recent.begin()) {
            shared.recent.erase(it, shared.recent.end());
            return;
        }
    }
}

void madeReady(SharedPictures::Entry const& entry, std::promise<PixelsRef>& promise, PixelsRef const& picture)
{
    if (picture)
        *entry.bytes = size_t(picture->stride()) * size_t(picture->height());
    promise.set_value(picture);
}

// A file's identity on disk: where it is, its size, and the times of its last write (which a copy
// may set back, as `rsync --inplace -t` or a restore does) and of its inode's last change (which
// nothing sets: a file written again in place keeps its inode, size and time of write, but not
// this).
std::string fileIdentity(struct stat const& info)
{
    return std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ':' + std::to_string(info.st_size) + ':'
        + std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec) + ':' + std::to_string(info.st_ctim.tv_sec) + '.'
        + std::to_string(info.st_ctim.tv_nsec);
}

// The decode for the largest box is also kept on disk beside the file, as ".<name>.kept.jpg", so
// that a later start, a later pose or a view after the last few pictures read a small JPEG instead
// of paying the whole decode again (most of a second for a PNG at the pixel cap, a JPEG in several
// scans as long). The kept file names what it was made from (the file's identity, and its
// picture's size) in a comment segment, and is used only while all of that still holds; it is read
// through the checked decode like any picture. Only opaque pictures are kept (a JPEG holds no
// transparency), and only where the file's folder may be written. It goes when its picture is
// removed or replaced (forget()).
struct KeptOnDisk {
    PixelsRef picture;
    int width { 0 };
    int height { 0 };
};

// The kept pictures are upright; those of earlier runs, which may not be, are made again.
char const* const KeptMark = "zelvo kept picture 3";

std::string keptPath(std::string const& path)
{
    auto slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".kept.jpg";
}

std::string keptIdentity(struct stat const& info, int width, int height)
{
    return std::string(KeptMark) + ' ' + fileIdentity(info) + ' ' + std::to_string(width) + ' ' + std::to_string(height);
}

std::optional<KeptOnDisk> readKept(std::string const& path, struct stat const& info)
{
    // A kept picture is at most the largest box: a few megabytes at most.
    auto bytes = PictureDecoder::readRegularFile(keptPath(path), 16 * 1024 * 1024);
    if (!bytes)
        return std::nullopt;
    // The comment is among the segments before the first scan.
    std::string comment;
    for (size_t p = 2; p + 4 <= bytes->size() && (*bytes)[p] == 0xff;) {
        uint8_t marker = (*bytes)[p + 1];
        size_t length = size_t((*bytes)[p + 2]) << 8 | (*bytes)[p + 3];
        if (marker == 0xda || length < 2 || length > bytes->size() - p - 2)
            break;
        if (marker == 0xfe) {
            comment.assign(reinterpret_cast<char const*>(bytes->data() + p + 4), length - 2);
            break;
        }
        p += 2 + length;
    }
    if (comment.rfind(KeptMark, 0) != 0)
        return std::nullopt;
    size_t sizes = comment.find_last_of(' ');
    size_t widthAt = comment.find_last_of(' ', sizes == std::string::npos || sizes == 0 ? 0 : sizes - 1);
    if (sizes == std::string::npos || widthAt == std::string::npos || widthAt == 0)
        return std::nullopt;
    int width = std::atoi(comment.c_str() + widthAt + 1), height = std::atoi(comment.c_str() + sizes + 1);
    if (width <= 0 || height <= 0 || comment != keptIdentity(info, width, height))
        return std::nullopt;
    auto decoded = PictureDecoder::decode(*bytes);
    if (!decoded || decoded.pixels->width() > width || decoded.pixels->height() > height)
        return std::nullopt;
    return KeptOnDisk { decoded.pixels, width, height };
}

struct KeptErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void keptFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<KeptErrors*>(info->err)->jump, 1);
}

// The picture as a JPEG of good quality with the comment, into `out` (from libjpeg's own buffer,
// freed here). No C++ object lives in this function, as libjpeg leaves it by longjmp.
bool encodeKept(unsigned char const* pixels, int width, int height, int stride, char const* comment, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct info;
    KeptErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = keptFail;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<JOCTET const*>(comment), unsigned(std::strlen(comment)));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(info.next_scanline) * size_t(stride));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// Whether the kept picture was put in place.
bool writeKept(std::string const& path, struct stat const& info, int width, int height, PixelsRef const& picture)
{
    if (!picture)
        return false;
    auto const* pixels = picture->data();
    int stride = picture->stride();
    int w = picture->width(), h = picture->height();
    if (!pixels)
        return false;
    for (int y = 0; y < h; ++y) {
        auto const* row = reinterpret_cast<uint32_t const*>(pixels + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            if ((row[x] >> 24) != 0xff)
                return false;
        }
    }
    std::string comment = keptIdentity(info, width, height);
    unsigned char* encoded = nullptr;
    unsigned long size = 0;
    bool made = encodeKept(pixels, w, h, stride, comment.c_str(), &encoded, &size);
    if (made) {
        // Written whole under a name of its own and then put in place, so that a view never reads
        // half a kept picture (and one that does refuses it as cut off).
        std::string target = keptPath(path);
        std::string partial = target + "." + std::to_string(::getpid()) + "-" + std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id())) + ".tmp";
        int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        bool written = fd >= 0 && ::write(fd, encoded, size) == ssize_t(size);
        if (fd >= 0)
            written = ::close(fd) == 0 && written;
        if (!written || ::rename(partial.c_str(), target.c_str()) != 0) {
            ::unlink(partial.c_str());
            made = false;
        }
    }
    std::free(encoded);
    return made;
}

// The view's picture made from the kept one, at the size a decode for the view would give it; a
// picture too costly to decode at the kept size came smaller, and is fitted as it is.
// Whether the entry serves a view of that box: a decode made for a smaller first view serves only
// the views it covers (its picture is there as soon as it is kept).
bool serves(SharedPictures::Entry const& entry, PictureDecoder::Options const& box)
{
    if (entry.servesLarger)
        return true;
    auto kept = entry.picture.get();
    auto [width, height] = PictureDecoder::fittedSize(entry.width, entry.height, box);
    return kept && kept->width() >= width && kept->height() >= height;
}

PixelsRef madeSmall(SharedPictures::Entry const& entry, PictureDecoder::Options const& box, std::atomic<bool> const* cancelled)
{
    // A view that moves on while another's decode runs leaves at once rather than when that decode
    // ends: its worker is then free for the picture shown, and the decode, if nobody else waits for
    // it, stops between its rows.
    ++*entry.waiting;
    while (entry.picture.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (cancelled && cancelled->load()) {
            --*entry.waiting;
            return nullptr;
        }
    }
    --*entry.waiting;
    auto kept = entry.picture.get();
    if (!kept)
        return nullptr;
    auto [width, height] = PictureDecoder::fittedSize(entry.width, entry.height, box);
    if (width > kept->width() || height > kept->height())
        std::tie(width, height) = PictureDecoder::fittedSize(kept->width(), kept->height(), box);
    return PictureDecoder::shrink(kept, width, height);
}

}

namespace {

struct DecodeWatch {
    std::mutex mutex;
    std::function<void(std::string const&)> observer;
};

DecodeWatch& decodeWatch()
{
    static auto* watch = new DecodeWatch;
    return *watch;
}

void fileDecoded(std::string const& path)
{
    auto& watch = decodeWatch();
    std::lock_guard lock(watch.mutex);
    if (watch.observer)
        watch.observer(path);
}

bool isSet(std::atomic<bool> const* flag)
{
    return flag && flag->load();
}

// What toShow does once; `again` tells that the decode it waited for was dropped.
PixelsRef show(std::string const& path, PictureDecoder::Options const& box, std::atomic<bool> const* cancelled, bool& again);
// Writes the decode beside the picture on a decode worker, behind the work views wait for.
void keepOnDisk(std::string const& path, struct stat const& info, int width, int height, PixelsRef const& picture);

}

PixelsRef KeptDecodes::toShow(std::string const& path, int maxPixelWidth, int maxPixelHeight, std::atomic<bool> const* cancelled)
{
    PictureDecoder::Options box;
    box.maxPixelWidth = maxPixelWidth;
    box.maxPixelHeight = maxPixelHeight;
    box.upright = true;
    if (cancelled)
        box.cancelled = [cancelled] { return cancelled->load(); };
    for (;;) {
        bool again = false;
        auto picture = show(path, box, cancelled, again);
        if (!again || isSet(cancelled))
            return picture;
    }
}

namespace {

PixelsRef show(std::string const& path, PictureDecoder::Options const& box, std::atomic<bool> const* cancelled, bool& again)
{
    if (path.empty())
        return nullptr;
    struct stat info { };
    if (box.maxPixelWidth > SharedPictureSide || box.maxPixelHeight > SharedPictureSide || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fileDecoded(path);
        return PictureDecoder::decodeFile(path, box).pixels;
    }

    std::string key = path + '\n' + fileIdentity(info);
    auto& shared = sharedPictures();
    std::optional<SharedPictures::Entry> kept;
    {
        std::lock_guard lock(shared.mutex);
        kept = sharedPicture(shared, key);
    }
    if (kept && serves(*kept, box)) {
        auto picture = madeSmall(*kept, box, cancelled);
        again = !picture && *kept->dropped;
        return picture;
    }
    if (auto onDisk = readKept(path, info)) {
        std::promise<PixelsRef> ready;
        SharedPictures::Entry entry { key, onDisk->width, onDisk->height, ready.get_future().share() };
        madeReady(entry, ready, onDisk->picture);
        {
            std::lock_guard lock(shared.mutex);
            if (!sharedPicture(shared, key))
                remember(shared, entry);
        }
        return madeSmall(entry, box, cancelled);
    }
    auto bytes = PictureDecoder::readRegularFile(path, PictureDecoder::MaximumFileSize);
    if (!bytes)
        return nullptr;
    auto header = PictureDecoder::header(*bytes);
    // A picture no larger than the box, or a JPEG in one scan, which libjpeg decodes at the view's
    // own scaling for less, costs a view no more than its library's decode for what it shows. A
    // PNG, whose every row is inflated at any size, and a JPEG in several scans, whose every scan is
    // worked through at any scaling but an eighth, are decoded once for every view of them: an
    // asana's tile shown first (at an eighth, from the DC coefficients alone) would otherwise leave
    // the pose photo shown next to work through the whole file again.
    if (!header || (header->pixelWidth <= SharedPictureSide && header->pixelHeight <= SharedPictureSide) || header->smallerCostsLess) {
        fileDecoded(path);
        return PictureDecoder::decode(*bytes, box).pixels;
    }

    std::promise<PixelsRef> promise;
    SharedPictures::Entry entry { key, header->uprightWidth(), header->uprightHeight(), promise.get_future().share() };
    {
        std::lock_guard lock(shared.mutex);
        kept = sharedPicture(shared, key);
        if (!kept)
            remember(shared, entry);
    }
    if (kept) {
        auto picture = madeSmall(*kept, box, cancelled);
        again = !picture && *kept->dropped;
        return picture;
    }
    // As a download's check makes it: a JPEG left at the eighths that cover the box, so that each
    // view is made from it with one shrinking, as sharp as a decode of its own.
    auto largest = KeptDecodes::keptBox();
    // Stopped when this decode's view has moved on and no other view waits for it. Whether it was
    // asked to stop is remembered: a view that comes to wait just as it stops makes the decoder's
    // own second look say no, and the decode's failure would read as the picture's.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    if (cancelled)
        largest.cancelled = [cancelled, waiting = entry.waiting, stopped] {
            bool stop = cancelled->load() && *waiting == 0;
            if (stop)
                *stopped = true;
            return stop;
        };
    PictureDecoder::Result decoded;
    fileDecoded(path);
    try {
        decoded = PictureDecoder::decode(*bytes, largest);
    } catch (...) {
    }
    bytes.reset();
    if (decoded.error == PictureDecoder::Error::Cancelled || (!decoded.pixels && *stopped)) {
        // Nobody wanted it: the next view of the file decodes it anew.
        *entry.dropped = true;
        {
            std::lock_guard lock(shared.mutex);
            shared.recent.remove_if([&](auto const& other) { return other.dropped == entry.dropped; });
        }
        promise.set_value(nullptr);
        return nullptr;
    }
    madeReady(entry, promise, decoded.pixels);
    // Written behind the work views wait for, so that this view has its picture first.
    keepOnDisk(path, info, entry.width, entry.height, decoded.pixels);
    return madeSmall(entry, box, nullptr);
}

void keepOnDisk(std::string const& path, struct stat const& info, int width, int height, PixelsRef const& picture)
{
    if (!picture)
        return;
    DecodeQueue::add(DecodeQueue::Urgency::Kept, [path, info, width, height, picture](std::atomic<bool> const&) {
        // The file may have been replaced since it was decoded: the kept picture names what was read.
        struct stat now { };
        if (::lstat(path.c_str(), &now) != 0 || fileIdentity(now) != fileIdentity(info))
            return;
        try {
            writeKept(path, info, width, height, picture);
        } catch (...) {
        }
    });
}

}

void KeptDecodes::keep(std::string const& path, PictureDecoder::Result const& decoded)
{
    if (path.empty() || !decoded.pixels)
        return;
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    // Made to keptBox(), so upright.
    int width = decoded.header.uprightWidth(), height = decoded.header.uprightHeight();
    // Only a decode that serves every view: one that covers the box, no larger than the picture (a
    // JPEG at the eighths that cover it, a PNG made to it), or an eighth (the most a picture too
    // costly to decode at the box comes at); or a JPEG in one scan at the eighths of a smaller first
    // view's box (checkBox()), which serves the views it covers.
    auto [boxWidth, boxHeight] = PictureDecoder::fittedSize(width, height, keptBox());
    int keptWidth = decoded.pixels->width(), keptHeight = decoded.pixels->height();
    bool covers = keptWidth >= boxWidth && keptHeight >= boxHeight && keptWidth <= width && keptHeight <= height;
    bool eighth = keptWidth == (width + 7) / 8 && keptHeight == (height + 7) / 8;
    bool scaled = false;
    for (int eighths = 1; eighths < 8 && !covers; ++eighths)
        scaled = scaled || (keptWidth == (width * eighths + 7) / 8 && keptHeight == (height * eighths + 7) / 8);
    bool forAView = !covers && scaled && decoded.header.smallerCostsLess;
    if (!covers && !eighth && !forAView)
        return;
    std::promise<PixelsRef> ready;
    SharedPictures::Entry entry { path + '\n' + fileIdentity(info), width, height, ready.get_future().share() };
    entry.servesLarger = !forAView;
    madeReady(entry, ready, decoded.pixels);
    {
        auto& shared = sharedPictures();
        std::lock_guard lock(shared.mutex);
        shared.recent.remove_if([&](auto const& other) { return other.key == entry.key; });
        remember(shared, entry);
    }
    // Kept on disk too where a later run or view reads it for much less than the file's own decode:
    // a PNG or a JPEG in several scans, whose smaller decode costs no less, or a JPEG in one scan
    // of four times the pixels or more (libjpeg's decode of it at a quarter of its size or less
    // still works through every coded block).
    // A decode for a smaller first view stays in memory: a later run's views decode the file at
    // their own scale for what reading it would cost.
    bool storedLarger = width > SharedPictureSide || height > SharedPictureSide;
    bool muchLarger = uint64_t(width) * uint64_t(height) >= 4 * uint64_t(keptWidth) * uint64_t(keptHeight);
    if (storedLarger && !forAView && (!decoded.header.smallerCostsLess || muchLarger))
        keepOnDisk(path, info, width, height, decoded.pixels);
}

void KeptDecodes::watchFileDecodes(std::function<void(std::string const& path)> observer)
{
    auto& watch = decodeWatch();
    std::lock_guard lock(watch.mutex);
    watch.observer = std::move(observer);
}

bool KeptDecodes::has(std::string const& path)
{
    struct stat info { };
    if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    {
        auto& shared = sharedPictures();
        std::lock_guard lock(shared.mutex);
        std::string key = path + '\n' + fileIdentity(info);
        if (std::any_of(shared.recent.begin(), shared.recent.end(), [&](auto const& entry) { return entry.key == key; }))
            return true;
    }
    return readKept(path, info).has_value();
}

namespace {

// The views waiting for pictures not there yet, by path, each while it holds its token.
struct WaitingViews {
    std::mutex mutex;
    struct Waiting {
        std::string path;
        int width { 0 };
        int height { 0 };
        std::weak_ptr<void> token;
    };
    std::vector<Waiting> views;
};

WaitingViews& waitingViews()
{
    static auto* views = new WaitingViews;
    return *views;
}

}

std::shared_ptr<void> KeptDecodes::awaitShown(std::string const& path, int maxPixelWidth, int maxPixelHeight)
{
    if (path.empty() || maxPixelWidth <= 0 || maxPixelHeight <= 0)
        return nullptr;
    auto token = std::make_shared<char>(0);
    auto& waiting = waitingViews();
    std::lock_guard lock(waiting.mutex);
    std::erase_if(waiting.views, [](auto const& view) { return view.token.expired(); });
    waiting.views.push_back({ path, maxPixelWidth, maxPixelHeight, token });
    return token;
}

PictureDecoder::Options KeptDecodes::checkBox(std::string const& path)
{
    auto box = keptBox();
    auto& waiting = waitingViews();
    std::lock_guard lock(waiting.mutex);
    for (auto const& view : waiting.views) {
        if (view.path != path || view.token.expired())
            continue;
        box.firstViewWidth = std::max(box.firstViewWidth, view.width);
        box.firstViewHeight = std::max(box.firstViewHeight, view.height);
    }
    return box;
}

PictureDecoder::Options KeptDecodes::keptBox()
{
    PictureDecoder::Options box;
    box.maxPixelWidth = SharedPictureSide;
    box.maxPixelHeight = SharedPictureSide;
    // The views make it smaller each for its own size: a JPEG is kept as libjpeg makes it.
    box.unshrunk = true;
    // As every view shows it.
    box.upright = true;
    return box;
}

void KeptDecodes::waitForKeptPictures()
{
    DecodeQueue::waitUntilIdle();
}

void KeptDecodes::forgetShownPictures()
{
    forgetShown();
}

void KeptDecodes::forget(std::string const& path)
{
    if (path.empty())
        return;
    {
        auto& shared = sharedPictures();
        std::lock_guard lock(shared.mutex);
        shared.recent.remove_if([&](auto const& entry) { return entry.key.starts_with(path + '\n'); });
    }
    ::unlink(keptPath(path).c_str());
}

}
