#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pictures {

// A decoded picture: rows of 32-bit premultiplied ARGB in the machine's byte order (what cairo calls
// ARGB32, so a view wraps the rows without a copy), `stride` bytes apart. It owns its rows.
class Pixels {
public:
    ~Pixels();
    Pixels(Pixels const&) = delete;
    Pixels& operator=(Pixels const&) = delete;

    // The bytes a row of `width` pixels takes.
    static int strideFor(int width);
    // Memory for rows, given back with release() (or by the picture that adopts it). A large
    // bitmap may come in the memory of one freed a moment before, with whatever it held.
    static unsigned char* allocate(size_t bytes);
    static void release(unsigned char* rows);
    // The memory of freed large bitmaps kept for the next ones (see Pixels.cpp), given back all at
    // once by releaseRecycled(); setRecycledFor() sets how long it is kept unused (2 seconds; 0 keeps
    // none).
    static size_t recycledBytes();
    static void releaseRecycled();
    static void setRecycledFor(double seconds);
    // Takes over rows from allocate(); null, the rows released, when there are none or the sizes
    // make no picture.
    static std::shared_ptr<Pixels> adopt(unsigned char* rows, int width, int height, int stride);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }
    unsigned char const* data() const { return m_rows; }
    unsigned char* data() { return m_rows; }
    uint32_t const* row(int y) const { return reinterpret_cast<uint32_t const*>(m_rows + size_t(y) * size_t(m_stride)); }
    // The pixel at a position; 0 (clear) outside the picture.
    uint32_t at(int x, int y) const;

    // The rectangle's pixels copied into a picture of their own, the rectangle first placed inside
    // this one (a side at least one pixel, at most this picture's). Null when there is no memory.
    std::shared_ptr<Pixels> cropped(int x, int y, int width, int height) const;

private:
    Pixels(unsigned char* rows, int width, int height, int stride);

    unsigned char* m_rows { nullptr };
    int m_width { 0 };
    int m_height { 0 };
    int m_stride { 0 };
};

using PixelsRef = std::shared_ptr<Pixels const>;

}
