#pragma once

// Pictures with a photograph's detail, for the benchmarks that measure what pictures cost: a flat
// picture of the same size costs a decoder far less than a photo does (its entropy data is a small
// part of a photo's), and so understates the cost.

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace PhotoPicture {

// What the pictures show: a figure of thick limbs and a round head on a ground, with a frame, both
// with a photograph's detail across the whole picture (light and shade at every scale from a third
// of the picture down to two pixels, as cloth, skin and a floor's grain give a photo), so that a
// JPEG of it at quality 85 holds about a bit a pixel of entropy data and a PNG about nine, as photos
// do, where a flat picture of the same size costs a decoder far less.
class Photo {
public:
    explicit Photo(int side, int finestCell = 2, double texture = 12)
        : Photo(side, side, finestCell, texture)
    {
    }
    // A photo of `w` x `h`, the figure standing in its middle; `texture` sets the strength of the
    // fine detail (12: about a bit a pixel as a JPEG of quality 85; 40: about two and a half at 90,
    // as a camera's photo).
    Photo(int w, int h, int finestCell, double texture)
        : width(w)
        , height(h)
        , size(w)
    {
        double s = std::min(w, h);
        double left = (w - s) / 2, top = (h - s) / 2;
        auto limb = [&](double x0, double y0, double x1, double y1, double r) {
            m_limbs.push_back({ left + x0 * s, top + y0 * s, left + x1 * s, top + y1 * s, r * s });
        };
        limb(0.50, 0.22, 0.50, 0.22, 0.07); // head
        limb(0.50, 0.30, 0.48, 0.58, 0.045); // body
        limb(0.50, 0.34, 0.26, 0.20, 0.022); // arms
        limb(0.50, 0.34, 0.74, 0.20, 0.022);
        limb(0.48, 0.58, 0.30, 0.86, 0.028); // legs
        limb(0.48, 0.58, 0.70, 0.86, 0.028);
        limb(0.12, 0.90, 0.88, 0.90, 0.006); // floor
        // Value noise on lattices of 2, 4, 8 ... pixels: the fine ones a texture of even strength,
        // the coarse ones the scene's light, stronger the larger they are.
        uint32_t seed = 1;
        for (int cell = finestCell; cell <= std::max(finestCell, std::max(w, h) / 3); cell *= 2)
            m_octaves.push_back({ cell, cell >= 64 ? 12.0 * std::sqrt(cell / 64.0) : texture * std::pow(cell / 32.0, 0.25), seed++ });
    }

    int const width;
    int const height;
    // The width (the side of a square photo).
    int const size;

    // Row y as 8-bit RGB.
    void row(int y, unsigned char* rgb) const
    {
        int const size = width;
        std::vector<double> light(size_t(size), 0.0);
        std::vector<double> lattice;
        for (auto const& octave : m_octaves) {
            int cy = y / octave.cell;
            double fy = smooth(double(y % octave.cell) / octave.cell);
            int cells = size / octave.cell + 2;
            lattice.assign(size_t(cells), 0.0);
            for (int cx = 0; cx < cells; ++cx) {
                double top = value(cx, cy, octave.seed), bottom = value(cx, cy + 1, octave.seed);
                lattice[size_t(cx)] = top + (bottom - top) * fy;
            }
            for (int x = 0; x < size; ++x) {
                int cx = x / octave.cell;
                double fx = smooth(double(x % octave.cell) / octave.cell);
                double left = lattice[size_t(cx)], right = lattice[size_t(cx) + 1];
                light[size_t(x)] += (left + (right - left) * fx) * octave.amplitude;
            }
        }
        int frame = std::max(1, std::min(width, height) / 150);
        for (int x = 0; x < size; ++x, rgb += 3) {
            bool edge = x < frame || y < frame || x >= size - frame || y >= height - frame;
            double c = edge ? 1.0 : cover(x + 0.5, y + 0.5);
            double l = light[size_t(x)];
            // Ground (200, 180, 150), figure (60, 95, 140), each lit by the same detail.
            double r = 200 + (60 - 200) * c + l, g = 180 + (95 - 180) * c + 0.9 * l, b = 150 + (140 - 150) * c + 0.8 * l;
            rgb[0] = static_cast<unsigned char>(std::clamp(std::lround(r), 0l, 255l));
            rgb[1] = static_cast<unsigned char>(std::clamp(std::lround(g), 0l, 255l));
            rgb[2] = static_cast<unsigned char>(std::clamp(std::lround(b), 0l, 255l));
        }
    }

private:
    struct Limb {
        double x0, y0, x1, y1, radius;
    };
    struct Octave {
        int cell;
        double amplitude;
        uint32_t seed;
    };
    std::vector<Limb> m_limbs;
    std::vector<Octave> m_octaves;

    static double smooth(double t) { return t * t * (3 - 2 * t); }

    // A lattice point's value, -1 to 1.
    static double value(int x, int y, uint32_t seed)
    {
        uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return (h & 0xffff) / 32767.5 - 1.0;
    }

    // The coverage of the figure at a pixel's centre, 0 to 1.
    double cover(double x, double y) const
    {
        double best = 0;
        for (auto const& l : m_limbs) {
            double dx = l.x1 - l.x0, dy = l.y1 - l.y0;
            double length2 = dx * dx + dy * dy;
            double t = length2 > 0 ? std::clamp(((x - l.x0) * dx + (y - l.y0) * dy) / length2, 0.0, 1.0) : 0;
            double ex = x - (l.x0 + t * dx), ey = y - (l.y0 + t * dy);
            double distance = std::sqrt(ex * ex + ey * ey) - l.radius;
            best = std::max(best, std::clamp(0.5 - distance, 0.0, 1.0));
            if (best >= 1)
                break;
        }
        return best;
    }
};

// The whole picture's rows, made once (an interlaced PNG is written in seven passes over them).
inline std::vector<unsigned char> photoRows(Photo const& photo)
{
    std::vector<unsigned char> rows(size_t(photo.width) * size_t(photo.height) * 3);
    for (int y = 0; y < photo.height; ++y)
        photo.row(y, rows.data() + size_t(y) * size_t(photo.width) * 3);
    return rows;
}

// `alpha`: written as RGBA, the photo faded out towards its edges as a web page's cut-out is.
inline bool writePNG(std::filesystem::path const& path, int size, int height, std::vector<unsigned char> const& rows, int depth = 8,
    bool interlaced = false, bool alpha = false)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<unsigned char> wide(size_t(size) * 6);
    // Kept in memory across the jump back from libpng.
    bool volatile ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(size), png_uint_32(height), depth, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
            interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        int passes = interlaced ? png_set_interlace_handling(png) : 1;
        std::vector<unsigned char> withAlpha(alpha ? size_t(size) * 4 : 0);
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = 0; y < height; ++y) {
                auto const* row = rows.data() + size_t(y) * size_t(size) * 3;
                if (alpha) {
                    int edge = std::max(1, std::min(size, height) / 10);
                    for (int x = 0; x < size; ++x) {
                        int inside = std::min(std::min(x, size - 1 - x), std::min(y, height - 1 - y));
                        for (int c = 0; c < 3; ++c)
                            withAlpha[size_t(x) * 4 + size_t(c)] = row[size_t(x) * 3 + size_t(c)];
                        withAlpha[size_t(x) * 4 + 3] = static_cast<unsigned char>(inside >= edge ? 255 : 255 * inside / edge);
                    }
                    png_write_row(png, withAlpha.data());
                } else if (depth == 16) {
                    // Big-endian samples, each byte twice: the same colours at 16 bits.
                    for (size_t i = 0; i < size_t(size) * 3; ++i)
                        wide[2 * i] = wide[2 * i + 1] = row[i];
                    png_write_row(png, wide.data());
                } else {
                    png_write_row(png, row);
                }
            }
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(file) == 0 && ok;
}

enum class Coding { Baseline, Progressive, Arithmetic, ArithmeticProgressive };

inline bool writeJPEG(std::filesystem::path const& path, int size, int height, std::vector<unsigned char> const& rows, Coding coding, bool cmyk = false,
    int quality = 85)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(size);
    info.image_height = JDIMENSION(height);
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (coding == Coding::Progressive || coding == Coding::ArithmeticProgressive)
        jpeg_simple_progression(&info);
    info.arith_code = coding == Coding::Arithmetic || coding == Coding::ArithmeticProgressive;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> ink(size_t(size) * 4);
    while (info.next_scanline < info.image_height) {
        auto const* row = rows.data() + size_t(info.next_scanline) * size_t(size) * 3;
        JSAMPROW lines[] = { const_cast<JSAMPROW>(row) };
        if (cmyk) {
            // Stored inverted, as the Adobe marker libjpeg writes says: no black ink, the colour as
            // its inverted cyan, magenta and yellow.
            for (int x = 0; x < size; ++x) {
                for (int c = 0; c < 3; ++c)
                    ink[size_t(x) * 4 + size_t(c)] = row[size_t(x) * 3 + size_t(c)];
                ink[size_t(x) * 4 + 3] = 255;
            }
            lines[0] = ink.data();
        }
        jpeg_write_scanlines(&info, lines, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

// The kinds of picture the benchmarks know, by the names they take on the command line.
inline std::vector<std::string> kinds()
{
    return { "png", "png16", "pngi", "jpeg", "jpegp", "cmyk", "arith", "arithp" };
}

// Those and an RGBA PNG: every kind a photo comes as.
inline std::vector<std::string> allKinds()
{
    return { "jpeg", "jpegp", "cmyk", "arith", "arithp", "png", "pnga", "png16", "pngi" };
}

inline bool isPNG(std::string const& kind) { return kind.rfind("png", 0) == 0; }

// The photo's rows written at `path` as a picture of that kind: PNG, RGBA PNG, 16-bit PNG,
// interlaced PNG; baseline, progressive, progressive CMYK, arithmetic-coded and arithmetic-coded
// progressive JPEG at `quality`. False for an unknown kind or a failed write.
inline bool write(std::filesystem::path const& path, std::string const& kind, int width, int height, std::vector<unsigned char> const& rows,
    int quality = 85)
{
    int const n = width, h = height;
    return kind == "png" ? writePNG(path, n, h, rows)
        : kind == "pnga"   ? writePNG(path, n, h, rows, 8, false, true)
        : kind == "png16"  ? writePNG(path, n, h, rows, 16)
        : kind == "pngi"   ? writePNG(path, n, h, rows, 8, true)
        : kind == "jpeg"   ? writeJPEG(path, n, h, rows, Coding::Baseline, false, quality)
        : kind == "jpegp"  ? writeJPEG(path, n, h, rows, Coding::Progressive, false, quality)
        : kind == "cmyk"   ? writeJPEG(path, n, h, rows, Coding::Progressive, true, quality)
        : kind == "arith"  ? writeJPEG(path, n, h, rows, Coding::Arithmetic, false, quality)
        : kind == "arithp" ? writeJPEG(path, n, h, rows, Coding::ArithmeticProgressive, false, quality)
                           : false;
}

inline bool write(std::filesystem::path const& path, std::string const& kind, Photo const& photo, int quality = 85)
{
    return write(path, kind, photo.width, photo.height, photoRows(photo), quality);
}

}
