// Draws the frames of a breathing guide: one breath, a disc that grows while the words for inhaling
// show and shrinks while the words for exhaling show, with a ring that marks where in the breath one is.
//
//   demo-breathing WIDTH HEIGHT FPS FRAMES INHALE_FRAMES INHALE EXHALE [INHALE EXHALE]...
//
// Writes FRAMES raw frames (BGRx, WIDTH x HEIGHT, rows without padding) to standard output, for a
// video encoder to read. The first pair of words is shown large, any further pairs (the same words
// in other languages) smaller beneath it. The breath starts and ends with the disc at its smallest,
// so the video plays in a loop without a jump.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

struct Colour {
    double red, green, blue;
};

Colour rgb(unsigned value) { return { ((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0 }; }

void setColour(cairo_t* cr, Colour colour, double alpha = 1) { cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, alpha); }

// The application's palette: plum and lilac with the orange of its highlights.
Colour const Plum = rgb(0x662F8D);
Colour const DeepPlum = rgb(0x2A0C45);
Colour const Lilac = rgb(0xE099E4);
Colour const Orange = rgb(0xF09D00);

PangoLayout* makeLayout(cairo_t* cr, std::string const& text, double size, bool bold, int width)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

struct Words {
    PangoLayout* main = nullptr;
    PangoLayout* others = nullptr;
};

struct Guide {
    int width = 0;
    int height = 0;
    int frames = 0;
    int inhaleFrames = 0;
    double fps = 25;
    Words inhale;
    Words exhale;
};

// 0 at the start of a phase, 1 at its end, slow at both ends as a breath is.
double ease(double progress) { return 0.5 - 0.5 * std::cos(Pi * std::clamp(progress, 0.0, 1.0)); }

void drawWords(cairo_t* cr, Guide const& guide, Words const& words, double top, double alpha)
{
    if (alpha <= 0)
        return;
    int margin = guide.width / 16;
    setColour(cr, DeepPlum, alpha);
    cairo_move_to(cr, margin, top);
    pango_cairo_show_layout(cr, words.main);
    if (words.others) {
        int height = 0;
        pango_layout_get_pixel_size(words.main, nullptr, &height);
        setColour(cr, Plum, 0.85 * alpha);
        cairo_move_to(cr, margin, top + height + guide.height * 0.012);
        pango_cairo_show_layout(cr, words.others);
    }
}

void drawFrame(cairo_t* cr, Guide const& guide, int frame)
{
    double w = guide.width, h = guide.height;
    // The text of the last frame leaves a current point, which the first arc would join with a line.
    cairo_new_path(cr);
    bool inhaling = frame < guide.inhaleFrames;
    double fullness = inhaling ? ease(double(frame) / guide.inhaleFrames)
                               : 1 - ease(double(frame - guide.inhaleFrames) / (guide.frames - guide.inhaleFrames));

    cairo_pattern_t* background = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(background, 0, 0.98, 0.96, 0.99);
    cairo_pattern_add_color_stop_rgb(background, 1, 0.92, 0.87, 0.96);
    cairo_set_source(cr, background);
    cairo_paint(cr);
    cairo_pattern_destroy(background);

    double cx = w / 2, cy = h * 0.4;
    double largest = std::min(w, h) * 0.36;
    double smallest = largest * 0.4;
    double radius = smallest + (largest - smallest) * fullness;

    // The breath's clock: the inhale's share of the ring in orange, the exhale's in lilac, and a dot
    // going round once a breath.
    double ring = largest + std::min(w, h) * 0.045;
    double top = -Pi / 2;
    double turn = 2 * Pi * double(guide.inhaleFrames) / guide.frames;
    cairo_set_line_width(cr, std::min(w, h) * 0.014);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColour(cr, Orange, 0.45);
    cairo_arc(cr, cx, cy, ring, top, top + turn);
    cairo_stroke(cr);
    setColour(cr, Lilac, 0.7);
    cairo_arc(cr, cx, cy, ring, top + turn, top + 2 * Pi);
    cairo_stroke(cr);
    double angle = top + 2 * Pi * double(frame) / guide.frames;
    setColour(cr, inhaling ? Orange : Plum);
    cairo_arc(cr, cx + ring * std::cos(angle), cy + ring * std::sin(angle), std::min(w, h) * 0.022, 0, 2 * Pi);
    cairo_fill(cr);

    // Where the disc is going: a faint outline of its full size.
    setColour(cr, Plum, 0.18);
    cairo_set_line_width(cr, std::min(w, h) * 0.006);
    cairo_arc(cr, cx, cy, largest, 0, 2 * Pi);
    cairo_stroke(cr);

    // A soft halo, then the disc, lighter at its heart.
    setColour(cr, Lilac, 0.25);
    cairo_arc(cr, cx, cy, radius * 1.08, 0, 2 * Pi);
    cairo_fill(cr);
    cairo_pattern_t* disc = cairo_pattern_create_radial(cx - radius * 0.25, cy - radius * 0.3, radius * 0.1, cx, cy, radius);
    cairo_pattern_add_color_stop_rgb(disc, 0, 0.96, 0.8, 0.97);
    cairo_pattern_add_color_stop_rgb(disc, 0.55, Lilac.red * 0.85 + Plum.red * 0.15, Lilac.green * 0.85 + Plum.green * 0.15,
        Lilac.blue * 0.85 + Plum.blue * 0.15);
    cairo_pattern_add_color_stop_rgb(disc, 1, Plum.red, Plum.green, Plum.blue);
    cairo_set_source(cr, disc);
    cairo_arc(cr, cx, cy, radius, 0, 2 * Pi);
    cairo_fill(cr);
    cairo_pattern_destroy(disc);

    // The words change over a short cross-fade at the turn of the breath.
    double fadeFrames = std::max(1.0, guide.fps * 0.15);
    double exhaleShare = std::clamp((frame - (guide.inhaleFrames - fadeFrames / 2)) / fadeFrames, 0.0, 1.0);
    double wordsTop = cy + ring + std::min(w, h) * 0.07;
    drawWords(cr, guide, guide.inhale, wordsTop, 1 - exhaleShare);
    drawWords(cr, guide, guide.exhale, wordsTop, exhaleShare);
}

bool writeAll(unsigned char const* data, size_t size)
{
    return std::fwrite(data, 1, size, stdout) == size;
}

}

int main(int argc, char** argv)
{
    if (argc < 8 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: demo-breathing WIDTH HEIGHT FPS FRAMES INHALE_FRAMES INHALE EXHALE [INHALE EXHALE]...\n");
        return 2;
    }
    Guide guide;
    guide.width = std::atoi(argv[1]);
    guide.height = std::atoi(argv[2]);
    guide.fps = std::atof(argv[3]);
    guide.frames = std::atoi(argv[4]);
    guide.inhaleFrames = std::atoi(argv[5]);
    if (guide.width < 16 || guide.height < 16 || guide.width > 4096 || guide.height > 4096 || !(guide.fps > 0 && guide.fps <= 120)
        || guide.frames < 2 || guide.frames > 100000 || guide.inhaleFrames < 1 || guide.inhaleFrames >= guide.frames) {
        std::fprintf(stderr, "demo-breathing: bad size, rate or frame counts\n");
        return 2;
    }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, guide.width, guide.height);
    cairo_t* cr = cairo_create(surface);
    double shortSide = std::min(guide.width, guide.height);
    int textWidth = guide.width - 2 * (guide.width / 16);
    std::string otherInhales, otherExhales;
    for (int i = 8; i + 1 < argc; i += 2) {
        otherInhales += (otherInhales.empty() ? "" : " · ") + std::string(argv[i]);
        otherExhales += (otherExhales.empty() ? "" : " · ") + std::string(argv[i + 1]);
    }
    guide.inhale.main = makeLayout(cr, argv[6], shortSide * 0.1, true, textWidth);
    guide.exhale.main = makeLayout(cr, argv[7], shortSide * 0.1, true, textWidth);
    if (!otherInhales.empty()) {
        guide.inhale.others = makeLayout(cr, otherInhales, shortSide * 0.036, false, textWidth);
        guide.exhale.others = makeLayout(cr, otherExhales, shortSide * 0.036, false, textWidth);
    }

    int stride = cairo_image_surface_get_stride(surface);
    size_t row = size_t(guide.width) * 4;
    bool written = true;
    for (int frame = 0; frame < guide.frames && written; ++frame) {
        cairo_save(cr);
        drawFrame(cr, guide, frame);
        cairo_restore(cr);
        cairo_surface_flush(surface);
        unsigned char const* data = cairo_image_surface_get_data(surface);
        if (size_t(stride) == row) {
            written = writeAll(data, row * size_t(guide.height));
        } else {
            for (int y = 0; y < guide.height && written; ++y)
                written = writeAll(data + size_t(y) * size_t(stride), row);
        }
    }
    written = std::fflush(stdout) == 0 && written;

    for (PangoLayout* layout : { guide.inhale.main, guide.exhale.main, guide.inhale.others, guide.exhale.others }) {
        if (layout)
            g_object_unref(layout);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (!written) {
        std::fprintf(stderr, "demo-breathing: the frames could not be written\n");
        return 1;
    }
    return 0;
}
