#include "Pixels.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unordered_map>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVO_PIXELS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZELVO_PIXELS_ASAN 1
#endif
#ifdef ZELVO_PIXELS_ASAN
#include <sanitizer/asan_interface.h>
#define ZELVO_PIXELS_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define ZELVO_PIXELS_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define ZELVO_PIXELS_POISON(address, size) ((void)(address), (void)(size))
#define ZELVO_PIXELS_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace Pictures {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t HugePage = 2 * 1024 * 1024;
constexpr size_t LargeBitmap = HugePage / 2;

// Bitmaps of a megabyte or more are blocks of whole huge pages of their own, marked for transparent
// huge pages: a full-screen bitmap then costs two page faults instead of some 750, and a photo
// picked from the library (37 MB) 19 instead of 9,000. On this kind of machine each fault is a trip
// through the hypervisor: side by side, a 3840 x 2400 photo decoded into fresh 4 KB pages took 4 to
// 6 times libjpeg's own decode, into fresh huge pages 1.2 to 1.9 times (the kernel clearing them,
// slowest where the host had not backed them yet), into pages already ours 1.0 to 1.1 times.
//
// So a freed block is kept for a moment (RecycledFor, at most RecycledBytes in all) and the next
// bitmap of about its size takes it with its pages in place: the decodes that follow one another
// (a pose's photo after the one before, the views a screen makes and drops, one pick after another)
// pay for their pages once. A block no bitmap took in that time goes back to the system, as any
// freed block of a megabyte or more does at once otherwise.
constexpr size_t RecycledBytes = 64 * 1024 * 1024;

// A fresh block of this size or more (a photo's bitmap) has its pages made on a thread of its own
// (filler), a huge page at a time from its start, while the decoder writes its first rows: the
// clearing of each page, and the compacting of memory a huge page may wait for, are done beside
// the decode instead of in it. Making a page already ours changes nothing in it, so the filler
// may run over rows the decoder has written; a block released while it is filled waits for the
// page being made, no longer.
constexpr size_t FilledAhead = 8 * 1024 * 1024;

struct Block {
    unsigned char* address { nullptr };
    size_t size { 0 };
    Clock::time_point freed {};
};

struct Blocks {
    std::mutex mutex;
    std::condition_variable recycled;
    // The large blocks handed out, by address, with their sizes.
    std::unordered_map<unsigned char const*, size_t> live;
    // The blocks freed and kept, the most recently freed last.
    std::vector<Block> kept;
    size_t keptBytes { 0 };
    Clock::duration keptFor { std::chrono::seconds(2) };
    bool reaping { false };
    // The fresh blocks waiting for the filler, the one it fills now (null when none) and whether
    // that one was released meanwhile.
    std::vector<Block> toFill;
    unsigned char* filling { nullptr };
    bool fillStopped { false };
    std::condition_variable fill;
    std::condition_variable filled;
    bool fillerStarted { false };
    // The kernel makes pages on request (MADV_POPULATE_WRITE, Linux 5.14).
    bool canFill { true };
};

Blocks& blocks()
{
    static auto* shared = new Blocks;
    return *shared;
}

void unmap(std::vector<Block> const& gone)
{
    for (auto const& block : gone) {
        ZELVO_PIXELS_UNPOISON(block.address, block.size);
        ::munmap(block.address, block.size);
    }
}

// A block of `size` bytes (whole huge pages) starting on a huge-page boundary.
unsigned char* mapBlock(size_t size)
{
    size_t span = size + HugePage;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<unsigned char*>(mapped);
    auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(base) + HugePage - 1) & ~uintptr_t(HugePage - 1));
    if (aligned > base)
        ::munmap(base, size_t(aligned - base));
    if (base + span > aligned + size)
        ::munmap(aligned + size, size_t(base + span - (aligned + size)));
#ifdef MADV_HUGEPAGE
    ::madvise(aligned, size, MADV_HUGEPAGE);
#endif
    return aligned;
}

// Makes the pages of the blocks handed to it, one huge page at a time, asking between pages whether
// the block was released.
void fillBlocks()
{
#ifdef MADV_POPULATE_WRITE
    auto& shared = blocks();
    std::unique_lock lock(shared.mutex);
    for (;;) {
        shared.fill.wait(lock, [&] { return !shared.toFill.empty(); });
        Block block = shared.toFill.front();
        shared.toFill.erase(shared.toFill.begin());
        shared.filling = block.address;
        shared.fillStopped = false;
        for (size_t done = 0; done < block.size && !shared.fillStopped && shared.canFill; done += HugePage) {
            lock.unlock();
            bool made = ::madvise(block.address + done, std::min(HugePage, block.size - done), MADV_POPULATE_WRITE) == 0;
            int error = made ? 0 : errno;
            lock.lock();
            // An older kernel does not know the request; a page it could not make now (no memory)
            // is left for the decoder's own fault.
            if (error == EINVAL)
                shared.canFill = false;
            else if (!made)
                break;
        }
        shared.filling = nullptr;
        shared.filled.notify_all();
    }
#endif
}

// Hands a fresh block to the filler; nothing when there is no filler.
void fillAhead(Blocks& shared, unsigned char* address, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    if (size < FilledAhead || !shared.canFill)
        return;
    if (!shared.fillerStarted) {
        try {
            std::thread(fillBlocks).detach();
            shared.fillerStarted = true;
        } catch (...) {
            shared.canFill = false;
            return;
        }
    }
    shared.toFill.push_back({ address, size, {} });
    shared.fill.notify_all();
#else
    (void)shared;
    (void)address;
    (void)size;
#endif
}

// The block is no longer the filler's: taken off its list, or waited for while it is filled.
void stopFilling(Blocks& shared, std::unique_lock<std::mutex>& lock, unsigned char* address)
{
    std::erase_if(shared.toFill, [&](Block const& block) { return block.address == address; });
    if (shared.filling != address)
        return;
    shared.fillStopped = true;
    shared.filled.wait(lock, [&] { return shared.filling != address; });
}

// Gives back the kept blocks freed longer ago than they are kept for, on a thread of its own that
// sleeps until the oldest one is due and while none is kept.
void reap()
{
    auto& shared = blocks();
    std::unique_lock lock(shared.mutex);
    for (;;) {
        if (shared.kept.empty()) {
            shared.recycled.wait(lock);
            continue;
        }
        auto due = shared.kept.front().freed + shared.keptFor;
        if (Clock::now() < due) {
            shared.recycled.wait_until(lock, due);
            continue;
        }
        std::vector<Block> gone;
        auto now = Clock::now();
        while (!shared.kept.empty() && shared.kept.front().freed + shared.keptFor <= now) {
            gone.push_back(shared.kept.front());
            shared.keptBytes -= shared.kept.front().size;
            shared.kept.erase(shared.kept.begin());
        }
        lock.unlock();
        unmap(gone);
        lock.lock();
    }
}

}

Pixels::Pixels(unsigned char* rows, int width, int height, int stride)
    : m_rows(rows)
    , m_width(width)
    , m_height(height)
    , m_stride(stride)
{
}

Pixels::~Pixels()
{
    release(m_rows);
}

int Pixels::strideFor(int width)
{
    // Four bytes a pixel, as cairo lays out its own bitmaps, within what an int holds.
    if (width < 0 || width >= (0x7fffffff - 7) / 32)
        return -1;
    return width * 4;
}

unsigned char* Pixels::allocate(size_t bytes)
{
    if (bytes < LargeBitmap)
        return static_cast<unsigned char*>(std::malloc(bytes));
    if (bytes > SIZE_MAX - 2 * HugePage)
        return nullptr;
    size_t size = (bytes + HugePage - 1) / HugePage * HugePage;
    auto& shared = blocks();
    {
        std::lock_guard lock(shared.mutex);
        // The smallest kept block that holds it, and not a great deal more: a small bitmap in a
        // large block would hold the rest of it unused for as long as it lives.
        auto best = shared.kept.end();
        for (auto it = shared.kept.begin(); it != shared.kept.end(); ++it) {
            if (it->size >= size && it->size - size <= size / 4 + HugePage && (best == shared.kept.end() || it->size < best->size))
                best = it;
        }
        if (best != shared.kept.end()) {
            Block block = *best;
            shared.kept.erase(best);
            shared.keptBytes -= block.size;
            shared.live[block.address] = block.size;
            ZELVO_PIXELS_UNPOISON(block.address, bytes);
            return block.address;
        }
    }
    auto* block = mapBlock(size);
    if (!block)
        return nullptr;
    {
        std::lock_guard lock(shared.mutex);
        shared.live[block] = size;
        fillAhead(shared, block, size);
    }
    ZELVO_PIXELS_POISON(block + bytes, size - bytes);
    return block;
}

void Pixels::release(unsigned char* rows)
{
    if (!rows)
        return;
    auto& shared = blocks();
    std::vector<Block> gone;
    {
        std::unique_lock lock(shared.mutex);
        auto found = shared.live.find(rows);
        if (found == shared.live.end()) {
            lock.unlock();
            std::free(rows);
            return;
        }
        Block block { rows, found->second, Clock::now() };
        shared.live.erase(found);
        stopFilling(shared, lock, rows);
        if (block.size > RecycledBytes || shared.keptFor <= Clock::duration::zero()) {
            gone.push_back(block);
        } else {
            ZELVO_PIXELS_POISON(block.address, block.size);
            shared.kept.push_back(block);
            shared.keptBytes += block.size;
            while (shared.keptBytes > RecycledBytes) {
                gone.push_back(shared.kept.front());
                shared.keptBytes -= shared.kept.front().size;
                shared.kept.erase(shared.kept.begin());
            }
            if (!shared.reaping) {
                try {
                    std::thread(reap).detach();
                    shared.reaping = true;
                } catch (...) {
                    // No thread to give it back later: given back now.
                    gone.push_back(shared.kept.back());
                    shared.keptBytes -= shared.kept.back().size;
                    shared.kept.pop_back();
                }
            }
            shared.recycled.notify_all();
        }
    }
    unmap(gone);
}

size_t Pixels::recycledBytes()
{
    auto& shared = blocks();
    std::lock_guard lock(shared.mutex);
    return shared.keptBytes;
}

void Pixels::releaseRecycled()
{
    auto& shared = blocks();
    std::vector<Block> gone;
    {
        std::lock_guard lock(shared.mutex);
        gone.swap(shared.kept);
        shared.keptBytes = 0;
    }
    unmap(gone);
}

void Pixels::setRecycledFor(double seconds)
{
    auto& shared = blocks();
    {
        std::lock_guard lock(shared.mutex);
        shared.keptFor = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
        shared.recycled.notify_all();
    }
    if (seconds <= 0)
        releaseRecycled();
}

std::shared_ptr<Pixels> Pixels::adopt(unsigned char* rows, int width, int height, int stride)
{
    if (!rows || width <= 0 || height <= 0 || stride < strideFor(width)) {
        release(rows);
        return nullptr;
    }
    try {
        return std::shared_ptr<Pixels>(new Pixels(rows, width, height, stride));
    } catch (...) {
        release(rows);
        throw;
    }
}

uint32_t Pixels::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return row(y)[x];
}

std::shared_ptr<Pixels> Pixels::cropped(int x, int y, int width, int height) const
{
    width = std::clamp(width, 1, m_width);
    height = std::clamp(height, 1, m_height);
    x = std::clamp(x, 0, m_width - width);
    y = std::clamp(y, 0, m_height - height);
    int stride = strideFor(width);
    auto* rows = allocate(size_t(stride) * size_t(height));
    if (!rows)
        return nullptr;
    for (int r = 0; r < height; ++r)
        std::memcpy(rows + size_t(r) * size_t(stride), m_rows + size_t(y + r) * size_t(m_stride) + size_t(x) * 4, size_t(width) * 4);
    return adopt(rows, width, height, stride);
}

}

#undef ZELVO_PIXELS_POISON
#undef ZELVO_PIXELS_UNPOISON
#undef ZELVO_PIXELS_ASAN
