#include "Pixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace Pictures {

Pixels::Pixels(unsigned char* rows, int width, int height, int stride)
    : m_rows(rows)
    , m_width(width)
    , m_height(height)
    , m_stride(stride)
{
}

Pixels::~Pixels()
{
    std::free(m_rows);
}

int Pixels::strideFor(int width)
{
    // Four bytes a pixel, as cairo lays out its own bitmaps, within what an int holds.
    if (width < 0 || width >= (0x7fffffff - 7) / 32)
        return -1;
    return width * 4;
}

// Bitmaps of a megabyte or more start on a huge-page boundary and are marked for transparent huge
// pages: a full-screen bitmap then costs two page faults instead of some 750, which on this kind
// of machine (each fault and TLB flush a trip through the hypervisor) was a third of a start.
// Freed with std::free like any other block.
unsigned char* Pixels::allocate(size_t bytes)
{
    constexpr size_t kHugePage = 2 * 1024 * 1024;
    if (bytes < kHugePage / 2)
        return static_cast<unsigned char*>(std::malloc(bytes));
    size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, rounded) != 0)
        return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<unsigned char*>(block);
}

std::shared_ptr<Pixels> Pixels::adopt(unsigned char* rows, int width, int height, int stride)
{
    if (!rows || width <= 0 || height <= 0 || stride < strideFor(width)) {
        std::free(rows);
        return nullptr;
    }
    try {
        return std::shared_ptr<Pixels>(new Pixels(rows, width, height, stride));
    } catch (...) {
        std::free(rows);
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
