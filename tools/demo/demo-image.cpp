// Draws the demo pictures and films of the catalogue from the asanas' figures.
//
//   zelvo-demo-image [--catalogue DIR] [-f] [LISTING]
//       draws one picture per line of the listing (standard input when none is given), fields
//       separated by tabs:  path <TAB> width <TAB> height <TAB> what [<TAB> RRGGBB]
//       what is
//         photo:ID          the asana's figure on its mat
//         muscles:ID        the same figure, the muscle groups the asana works in red
//         thumb:ID          the figure small, for list cells
//         poses:ID,ID,...   the asanas' figures side by side on the colour (program tiles, articles)
//         cup, bowl         a still life on the colour (recipes)
//       and the path's extension chooses PNG or JPEG. Existing files are left alone unless -f is
//       given, so a second run over the same list costs almost nothing. Exit status 1 when any
//       picture could not be written; the others are still written.
//   zelvo-demo-image --catalogue DIR --frames ID WIDTH HEIGHT FPS
//       writes the asana's film to standard output as raw frames (BGRx): the figure moves from
//       where the asana starts into the pose, holds it and comes back.
//   zelvo-demo-image --catalogue DIR --sheet PATH [--asanas ID,ID,...]
//       writes a contact sheet (PNG): each asana's photo and muscle picture side by side, with its names.
//   zelvo-demo-image --catalogue DIR --film-strips PATH [--asanas ID,ID,...]
//       writes each asana's film as a row of stills (PNG).
//   zelvo-demo-image --catalogue DIR --contacts ID
//       prints how far above the floor each part of the asana's figure is and where it runs from and
//       to (x left, y up, z forwards, in millimetres), which shows a pose's author what floats.
#include "CatalogueSource.h"
#include "Figure.h"
#include "FigurePainter.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace FigurePainter;
using CatalogueSource::Catalogue;

// One parsed line of the listing. The colour set here stands when the line has no fifth field or
// an empty one.
struct Request {
    std::string path;
    int width = 0;
    int height = 0;
    std::string what;
    Colour colour = FigurePainter::colour(0x6a4c93);
};

// The length is compared first, since a text shorter than the suffix would make the start position
// wrap around. The comparison is case-sensitive.
bool endsWith(std::string const& text, std::string const& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Empty parts between two separators are kept, so a blank field does not shift the ones after it,
// while a separator at the very end adds no empty part: "a,,b," gives "a", "" and "b". An empty
// text gives no parts at all, which is how draw() ends up with no figures for a bare "poses:".
std::vector<std::string> split(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// Fills the request from one tab-separated line and returns false when the path is empty, fewer
// than four fields are there or a size is outside 1 to 4096. The request may be partly filled by
// then, so the caller must drop it.
bool parse(std::string const& line, Request& request)
{
    auto fields = split(line, '\t');
    if (fields.size() < 4)
        return false;
    request.path = fields[0];
    // atoi gives 0 for text that does not start with a number, so such a field is turned down by
    // the range check below.
    request.width = std::atoi(fields[1].c_str());
    request.height = std::atoi(fields[2].c_str());
    if (request.path.empty() || request.width <= 0 || request.height <= 0 || request.width > 4096 || request.height > 4096)
        return false;
    request.what = fields[3];
    if (fields.size() > 4 && !fields[4].empty())
        request.colour = FigurePainter::colour(std::strtoul(fields[4].c_str(), nullptr, 16));
    return true;
}

// What it takes to draw an asana: its figure with the name of the view already resolved. The
// angles and muscles are copies, so a Posed does not depend on the catalogue staying alive.
struct Posed {
    Figure::View view = Figure::View::Side;
    Figure::Angles angles;
    std::vector<std::string> muscles;
};

// Nothing comes back for a null catalogue, an unknown identifier, an asana without a figure or a
// view name that Figure does not know. Callers get no reason, only the absence, and word their own
// message.
std::optional<Posed> posed(Catalogue const* catalogue, std::string const& identifier)
{
    auto const* asana = catalogue ? catalogue->asana(identifier) : nullptr;
    if (!asana || !asana->figure)
        return std::nullopt;
    // The catalogue keeps the view as text, so a misspelt name first shows up here, as an asana
    // that cannot be drawn.
    auto view = Figure::viewNamed(asana->figure->view);
    if (!view)
        return std::nullopt;
    return Posed { *view, asana->figure->angles, asana->figure->muscles };
}

// Where the asana's film starts: a starting position of the figure or another asana's pose.
std::optional<Figure::Angles> startOf(Catalogue const& catalogue, std::string const& identifier)
{
    auto const* asana = catalogue.asana(identifier);
    if (!asana || !asana->figure)
        return std::nullopt;
    // Starting positions are tried before asana identifiers, so a name that is both means the
    // starting position.
    if (auto position = Figure::startingPosition(asana->figure->from))
        return position;
    // Only the other asana's finished pose is taken; its own `from` is not followed, so two asanas
    // that name each other cause no endless loop. An asana whose view cannot be resolved does not
    // serve as a start either.
    if (auto other = posed(&catalogue, asana->figure->from))
        return other->angles;
    return std::nullopt;
}

// Draws one centred line whose top left corner is (x, y) and whose room is `width` pixels; longer
// text is cut with an ellipsis instead of running into the next cell. The colour is whatever
// source the caller has set on the context.
void drawText(cairo_t* cr, std::string const& text, double x, double y, double width, double size, bool bold)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Pango measures in units of 1/PANGO_SCALE pixel, hence the factor here and for the width.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

// Fits the drawings side by side on one floor inside the rectangle, a gap of `gap` metres apart;
// returns the scale and the floor line.
struct Fit {
    // Pixels per metre; boxes, gaps and contacts are in metres until they are multiplied by it.
    double scale = 1;
    // The pixel row on which the lowest point of a drawing rests, not the row of y = 0 when a box
    // reaches below the floor.
    double floorY = 0;
    double left = 0; // where the first drawing's box starts
    double width = 0; // of all the boxes, in pixels
};

// A figure seen from the side or the front stands on the floor (y = 0); one seen from above lies
// anywhere around it.
double lowest(Box const& box) { return std::min(0.0, box.bottom); }

// The list must hold at least one drawing, because the number of gaps is size() - 1 in unsigned
// arithmetic.
Fit fit(std::vector<Drawing> const& drawings, double x, double y, double width, double height, double gap)
{
    double total = 0, tallest = 0;
    for (auto const& drawing : drawings) {
        total += drawing.bounds().width();
        // Height counts from the floor, not from the box's own bottom, so a figure held above the
        // floor keeps its distance to it.
        tallest = std::max(tallest, drawing.bounds().top - lowest(drawing.bounds()));
    }
    total += gap * (drawings.size() - 1);
    Fit result;
    // The tighter direction decides. A figure 0.6 m wide and 1.7 m tall in 258 x 358 pixels gets
    // min(430, 210.6), about 210 pixels a metre. The lower limit of 0.1 m keeps an empty box from
    // causing a division by zero.
    result.scale = std::min(width / std::max(total, 0.1), height / std::max(tallest, 0.1));
    result.width = total * result.scale;
    result.left = x + (width - result.width) / 2;
    // Centres the drawings vertically: half of the spare height stays beneath the floor line,
    // which is the lower edge of the tallest drawing.
    result.floorY = y + (height + tallest * result.scale) / 2;
    return result;
}

// The shadow spans the outermost points of contact and 6 cm beyond them on both sides. A drawing
// without contacts gets none, and returning early also keeps the iterators below from being
// dereferenced at the end of an empty list.
void shadowUnder(cairo_t* cr, Drawing const& drawing, double originX, double floorY, double scale)
{
    auto const& contacts = drawing.contacts();
    if (contacts.empty())
        return;
    auto [low, high] = std::minmax_element(contacts.begin(), contacts.end(),
        [](Drawing::Contact const& a, Drawing::Contact const& b) { return a.x < b.x; });
    paintShadow(cr, originX + (low->x - 0.06) * scale, originX + (high->x + 0.06) * scale, floorY, scale);
}

// Paints the drawings from left to right at the place worked out by fit() or paintPoses(). `gap`
// must be the one used there, otherwise the row no longer fills the width that was reserved for
// it.
void paintFigures(cairo_t* cr, std::vector<Drawing> const& drawings, Fit const& at, double gap, Look const& look,
    bool mat)
{
    // The view from above has its own mat and no shadow, but only for a drawing that stands alone;
    // in a row of several the figures are handled as standing on a common floor.
    bool fromAbove = drawings.size() == 1 && drawings.front().view() == Figure::View::Above;
    if (mat && fromAbove) {
        auto box = drawings.front().bounds();
        // Pixels grow downwards and metres upwards. With a box reaching to -0.3 m at 200 pixels a
        // metre, the origin moves 60 pixels above the floor line, so that the lowest point lands
        // exactly on it.
        double pad = 0.12 * at.scale, originY = at.floorY + lowest(box) * at.scale;
        paintMatFromAbove(cr, at.left - pad, originY - box.top * at.scale - pad, at.left + at.width + pad,
            originY - box.bottom * at.scale + pad);
    } else if (mat) {
        double pad = 0.15 * at.scale;
        paintMat(cr, at.left - pad, at.left + at.width + pad, at.floorY, at.scale);
    }
    double left = at.left;
    for (auto const& drawing : drawings) {
        auto box = drawing.bounds();
        // The drawing's own x = 0 may lie anywhere in its box, so the origin is set back until the
        // box's left edge falls on `left`.
        double originX = left - box.left * at.scale;
        if (!fromAbove) {
            shadowUnder(cr, drawing, originX, at.floorY, at.scale);
        }
        // The mat and the shadow are painted before the figure, which has to cover them.
        drawing.paint(cr, originX, at.floorY + lowest(box) * at.scale, at.scale, look);
        left += (box.width() + gap) * at.scale;
    }
}

// Several figures on a coloured ground, in the order given, in one row or a few: whichever shows
// them largest, all at one scale.
void paintPoses(cairo_t* cr, std::vector<Drawing> const& drawings, double width, double height)
{
    // Metres between neighbours in a row and between one row and the next, so the gaps grow and
    // shrink with the figures.
    constexpr double Gap = 0.25;
    double inset = std::min(width, height) * 0.06;
    double innerWidth = width - 2 * inset, innerHeight = height - 2 * inset;
    auto tallness = [](Drawing const& d) { return d.bounds().top - lowest(d.bounds()); };
    // Each layout: where each row starts in `drawings`.
    std::vector<std::vector<size_t>> layouts;
    // At least one drawing is needed; draw() turns down an empty list before it gets here.
    size_t n = drawings.size();
    // Each mask is one way of breaking the sequence into rows: bit i - 1 set means that drawing i
    // starts a new row. Three drawings give four layouts, with rows starting at {0}, {0,1}, {0,2}
    // and {0,1,2}. Every further drawing doubles the number of layouts.
    for (unsigned mask = 0; mask < (1u << (n > 1 ? n - 1 : 0)); ++mask) {
        std::vector<size_t> starts { 0 };
        for (size_t i = 1; i < n; ++i) {
            if (mask & (1u << (i - 1)))
                starts.push_back(i);
        }
        layouts.push_back(starts);
    }
    std::vector<size_t> best;
    double bestScale = 0;
    for (auto const& starts : layouts) {
        // The layout is measured in metres: its widest row, and the sum of the row heights with
        // the gaps between them.
        double widest = 0, total = Gap * (starts.size() - 1);
        for (size_t r = 0; r < starts.size(); ++r) {
            size_t end = r + 1 < starts.size() ? starts[r + 1] : n;
            double rowWidth = Gap * (end - starts[r] - 1), rowHeight = 0;
            for (size_t i = starts[r]; i < end; ++i) {
                rowWidth += drawings[i].bounds().width();
                rowHeight = std::max(rowHeight, tallness(drawings[i]));
            }
            widest = std::max(widest, rowWidth);
            total += rowHeight;
        }
        // Three lying figures, 1.7 m wide and 0.4 m tall, on a tile of 120 pixels have 105.6
        // pixels to fill: one row is 5.6 m wide and gets about 19 pixels a metre, three rows are
        // 1.7 m wide and 1.7 m high and get about 62.
        double scale = std::min(innerWidth / std::max(widest, 0.1), innerHeight / std::max(total, 0.1));
        // Strictly greater, so among equal layouts the earliest mask stays, and a single row, mask
        // 0, wins a tie.
        if (scale > bestScale) {
            bestScale = scale;
            best = starts;
        }
    }
    // The height of the chosen layout is summed again, in metres, to centre the block of rows
    // vertically.
    double rowsHeight = Gap * (best.size() - 1);
    for (size_t r = 0; r < best.size(); ++r) {
        size_t end = r + 1 < best.size() ? best[r + 1] : n;
        double rowHeight = 0;
        for (size_t i = best[r]; i < end; ++i)
            rowHeight = std::max(rowHeight, tallness(drawings[i]));
        rowsHeight += rowHeight;
    }
    double y = (height - rowsHeight * bestScale) / 2;
    for (size_t r = 0; r < best.size(); ++r) {
        size_t end = r + 1 < best.size() ? best[r + 1] : n;
        std::vector<Drawing> row(drawings.begin() + best[r], drawings.begin() + end);
        double rowWidth = Gap * (row.size() - 1), rowHeight = 0;
        for (auto const& d : row) {
            rowWidth += d.bounds().width();
            rowHeight = std::max(rowHeight, tallness(d));
        }
        // The Fit is filled by hand instead of calling fit(), which would choose a scale for each
        // row and make the figures differ in size.
        Fit at;
        at.scale = bestScale;
        at.width = rowWidth * bestScale;
        at.left = (width - at.width) / 2;
        // The floor is the lower edge of the row, so shorter figures stand level with the tallest
        // one.
        at.floorY = y + rowHeight * bestScale;
        paintFigures(cr, row, at, Gap, lightLook(), false);
        y += (rowHeight + Gap) * bestScale;
    }
}

Colour lighter(Colour c, double by) { return mix(c, colour(0xffffff), by); }
Colour darker(Colour c, double by) { return mix(c, colour(0x000000), by); }

// One asana's figure alone: the photos, muscle pictures and thumbnails.
bool drawAsana(cairo_t* cr, double x, double y, double width, double height, Posed const& pose, Look const& look,
    Colour groundTop, Colour groundBottom, double margin)
{
    // A list of one, so that the layout and painting of several figures also serve a single one.
    std::vector<Drawing> drawings { Drawing(Figure::body(pose.angles), pose.view) };
    // The margin is a share of the shorter side, which keeps it equal on all four sides.
    double inset = std::min(width, height) * margin;
    Fit at = fit(drawings, x + inset, y + inset, width - 2 * inset, height - 2 * inset, 0);
    // The floor sits below the figure and never too high in a tall picture.
    bool fromAbove = pose.view == Figure::View::Above;
    if (!fromAbove)
        at.floorY = std::min(std::max(at.floorY, y + height * 0.68), y + height - inset * 0.6);
    // The clip keeps the ground, the mat and the shadow inside the rectangle; on the contact sheet
    // the neighbouring pictures are on the same surface.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // The ground is painted from (0, 0), hence the translation and the floor line made relative to
    // y. A view from above has no floor line and passes -1. The translation is undone afterwards
    // because `at` is in the coordinates of the whole surface.
    paintGround(cr, width, height, groundTop, groundBottom, fromAbove ? -1 : at.floorY - y);
    cairo_translate(cr, -x, -y);
    paintFigures(cr, drawings, at, 0, look, true);
    cairo_restore(cr);
    return true;
}

// All measures are shares of the shorter side, so the still life keeps its proportions in a
// picture of any shape; only the table line follows the height.
void drawStillLife(cairo_t* cr, Request const& request)
{
    double w = request.width, h = request.height, s = std::min(w, h);
    paintGround(cr, w, h, lighter(request.colour, 0.35), darker(request.colour, 0.2), h * 0.72);
    double cx = w / 2, table = h * 0.72;
    cairo_set_line_width(cr, std::max(1.0, s * 0.012));
    if (request.what == "cup") {
        // A cup of something warm with its saucer and a wisp of steam.
        setSource(cr, colour(0xf6efe4));
        // A unit circle under a scaled context gives an ellipse. The path keeps its shape when the
        // context is restored, so the scale does not reach what is drawn later. The same pattern
        // makes the drink and the leaves.
        cairo_save(cr);
        cairo_translate(cr, cx, table);
        cairo_scale(cr, s * 0.32, s * 0.05);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_fill(cr);
        cairo_move_to(cr, cx - s * 0.2, table - s * 0.36);
        cairo_line_to(cr, cx + s * 0.2, table - s * 0.36);
        cairo_curve_to(cr, cx + s * 0.2, table - s * 0.08, cx + s * 0.12, table - s * 0.02, cx, table - s * 0.02);
        cairo_curve_to(cr, cx - s * 0.12, table - s * 0.02, cx - s * 0.2, table - s * 0.08, cx - s * 0.2, table - s * 0.36);
        cairo_close_path(cr);
        setSource(cr, colour(0xfffaf2));
        // The path is kept after filling, for the outline drawn over it.
        cairo_fill_preserve(cr);
        setSource(cr, colour(0x9b6b4a));
        cairo_stroke(cr);
        // The handle is a half circle opening towards the cup, from straight up round the right to
        // straight down.
        cairo_arc(cr, cx + s * 0.24, table - s * 0.24, s * 0.07, -M_PI / 2, M_PI / 2);
        cairo_stroke(cr);
        cairo_save(cr);
        // The surface of the drink is centred on the rim and as wide as the cup's mouth, so it has
        // to be drawn after the cup.
        cairo_translate(cr, cx, table - s * 0.36);
        cairo_scale(cr, s * 0.2, s * 0.035);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        setSource(cr, colour(0xe8a825));
        cairo_fill(cr);
        setSource(cr, colour(0xffffff), 0.7);
        for (int i = -1; i <= 1; ++i) {
            double sx = cx + i * s * 0.08;
            // Each move starts a separate line, so the single stroke after the loop draws all
            // three wisps.
            cairo_move_to(cr, sx, table - s * 0.42);
            cairo_curve_to(cr, sx - s * 0.05, table - s * 0.5, sx + s * 0.05, table - s * 0.56, sx, table - s * 0.64);
        }
        cairo_stroke(cr);
    } else {
        // A bowl of green leaves, standing on the table.
        table += s * 0.06;
        // The leaves come before the bowl, which then covers their lower ends.
        for (int i = 0; i < 9; ++i) {
            // Nine leaves spread from 18 to 162 degrees in steps of 18. The fifth, i = 4, is at 90
            // degrees: in the middle, highest and upright; the outermost are turned by 72 degrees.
            double a = M_PI * (0.1 + 0.8 * i / 8.0);
            double lx = cx - std::cos(a) * s * 0.26, ly = table - s * 0.2 - std::sin(a) * s * 0.1;
            cairo_save(cr);
            cairo_translate(cr, lx, ly);
            cairo_rotate(cr, -a + M_PI / 2);
            cairo_scale(cr, s * 0.06, s * 0.13);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
            setSource(cr, i % 2 ? colour(0x5a9e3a) : colour(0x8cc152));
            cairo_fill(cr);
        }
        cairo_move_to(cr, cx - s * 0.36, table - s * 0.2);
        // The curve does not reach its control points: its lowest point lies 0.035 s above
        // `table`. With the 0.06 s added above, the bowl's bottom comes 0.025 s below the table
        // line of the ground.
        cairo_curve_to(cr, cx - s * 0.34, table + s * 0.02, cx + s * 0.34, table + s * 0.02, cx + s * 0.36, table - s * 0.2);
        cairo_close_path(cr);
        setSource(cr, colour(0xfffaf2));
        cairo_fill_preserve(cr);
        setSource(cr, colour(0x9b6b4a));
        cairo_stroke(cr);
    }
}

// Copies the surface into a pixbuf, since cairo itself writes only PNG, and saves that. The
// surface must have been flushed before its pixels are read here; save() does so.
bool writeJpeg(cairo_surface_t* surface, std::string const& path)
{
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    unsigned char const* source = cairo_image_surface_get_data(surface);
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!pixbuf)
        return false;
    // Both images may pad their rows, each in its own way, so each has its own stride: 4 bytes a
    // pixel in the source, 3 in the pixbuf.
    int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The surface is opaque, so its premultiplied native-endian words are plain RGB.
            uint32_t word = *reinterpret_cast<uint32_t const*>(source + y * stride + x * 4);
            guchar* out = pixels + y * rowstride + x * 3;
            out[0] = (word >> 16) & 0xff;
            out[1] = (word >> 8) & 0xff;
            out[2] = word & 0xff;
        }
    }
    GError* error = nullptr;
    // The type is named outright, because the path given here is the temporary one and does not
    // end in a picture's extension.
    bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, "quality", "85", nullptr);
    if (error)
        g_error_free(error);
    g_object_unref(pixbuf);
    return saved;
}

// Written under a temporary name first, so an interrupted run never leaves half a picture.
bool save(cairo_surface_t* surface, std::string const& path)
{
    // Pending drawing has to reach the pixels before writeJpeg() reads them directly.
    cairo_surface_flush(surface);
    std::string temporary = path + ".part";
    // The format follows the final path, not the temporary one, and whatever does not end in one
    // of these two becomes a PNG.
    bool jpeg = endsWith(path, ".jpg") || endsWith(path, ".jpeg");
    bool written = jpeg ? writeJpeg(surface, temporary) : cairo_surface_write_to_png(surface, temporary.c_str()) == CAIRO_STATUS_SUCCESS;
    // The temporary file lies in the same folder, so the rename only swaps names and replaces an
    // older picture in one step. When anything fails, the temporary file is removed and the older
    // picture stays.
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

Colour const GroundTop = colour(0xfbf6fd), GroundBottom = colour(0xe4d3ee);

// Draws one request and saves it. Returns false when the subject is unknown, a figure is missing
// or the file cannot be written; on the first two nothing is saved. The catalogue may be null,
// which is enough for the still lifes.
bool draw(Request const& request, Catalogue const* catalogue)
{
    // Splits at the first colon: "poses:12,40" becomes "poses" and "12,40", and "cup" has an empty
    // argument.
    auto [kind, argument] = [&] {
        auto colon = request.what.find(':');
        if (colon == std::string::npos)
            return std::pair { request.what, std::string() };
        return std::pair { request.what.substr(0, colon), request.what.substr(colon + 1) };
    }();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, request.width, request.height);
    cairo_t* cr = cairo_create(surface);
    double w = request.width, h = request.height;
    bool drawn = true;
    if (kind == "photo" || kind == "muscles" || kind == "thumb") {
        auto pose = posed(catalogue, argument);
        if (!pose) {
            std::cerr << "demo-image: no figure for the asana '" << argument << "'\n";
            drawn = false;
        } else if (kind == "photo") {
            drawn = drawAsana(cr, 0, 0, w, h, *pose, photoLook(), GroundTop, GroundBottom, 0.07);
        } else if (kind == "muscles") {
            drawn = drawAsana(cr, 0, 0, w, h, *pose, musclesLook(pose->muscles), colour(0xffffff), colour(0xeee6f3), 0.07);
        } else {
            // The smaller margin lets the figure fill more of a thumbnail.
            drawn = drawAsana(cr, 0, 0, w, h, *pose, photoLook(), GroundTop, GroundBottom, 0.04);
        }
    } else if (kind == "poses") {
        std::vector<Drawing> drawings;
        for (auto const& identifier : split(argument, ',')) {
            auto pose = posed(catalogue, identifier);
            if (!pose) {
                std::cerr << "demo-image: no figure for the asana '" << identifier << "'\n";
                // One missing figure gives up the whole picture: the emptied list is what marks it
                // as not drawn below.
                drawings.clear();
                break;
            }
            drawings.emplace_back(Figure::body(pose->angles), pose->view);
        }
        if (drawings.empty()) {
            drawn = false;
        } else {
            paintGround(cr, w, h, lighter(request.colour, 0.3), darker(request.colour, 0.25), -1);
            paintPoses(cr, drawings, w, h);
        }
    } else if (kind == "cup" || kind == "bowl") {
        drawStillLife(cr, request);
    } else {
        std::cerr << "demo-image: unknown picture '" << request.what << "'\n";
        drawn = false;
    }
    cairo_destroy(cr);
    // save() is called only for a finished drawing, so a failed request does not replace an
    // existing file.
    bool ok = drawn && save(surface, request.path);
    cairo_surface_destroy(surface);
    return ok;
}

double smooth(double t) { return t * t * (3 - 2 * t); }

// The film's poses, frame by frame: a moment still, into the pose, a hold, out of it, still again.
// `comingOut` is set to the first frame of the way out.
std::vector<Figure::Angles> film(Figure::Angles const& start, Figure::Angles const& pose, int fps, size_t& comingOut)
{
    struct Step {
        double seconds;
        // Read for moving steps only; a still step shows the pose when it is the third one and the
        // start otherwise.
        bool towardsPose; // moves from start to pose (or back, when false)
        bool moving;
    };
    // The code below refers to these steps by index: 2 is the hold in the pose and 3 the way out.
    // Inserting or reordering steps means changing those numbers too.
    Step const steps[] = { { 0.5, true, false }, { 1.9, true, true }, { 2.0, false, false }, { 1.6, false, true }, { 0.4, true, false } };
    std::vector<Figure::Angles> frames;
    for (size_t i = 0; i < std::size(steps); ++i) {
        auto const& step = steps[i];
        // At 20 frames a second the steps take 10, 38, 40, 32 and 8 frames, 128 in all, and the
        // way out starts at frame 88. Each step has at least one frame, so the film is not empty
        // even at a very low rate.
        int count = std::max(1, int(std::lround(step.seconds * fps)));
        if (i == 3)
            comingOut = frames.size();
        for (int f = 0; f < count; ++f) {
            if (!step.moving) {
                bool atPose = i == 2;
                frames.push_back(atPose ? pose : start);
                continue;
            }
            // Counting from f + 1 makes the first frame move at once and the last one arrive
            // exactly at t = 1, so the still step that follows joins without a jump.
            double t = smooth(double(f + 1) / count);
            frames.push_back(step.towardsPose ? Figure::blend(start, pose, t) : Figure::blend(pose, start, t));
        }
    }
    return frames;
}

// An asana's film: every frame's figure, placed so that it does not slide and the whole film fits.
class Film {
public:
    // The only way to get a usable Film: nothing comes back without a pose, without a start or for
    // a rate outside 1 to 60.
    static std::optional<Film> of(Catalogue const& catalogue, std::string const& identifier, int fps)
    {
        auto pose = posed(&catalogue, identifier);
        auto start = startOf(catalogue, identifier);
        if (!pose || !start || fps <= 0 || fps > 60)
            return std::nullopt;
        Film result;
        result.m_view = pose->view;
        // film() also sets m_comingOut, which place() needs, so the frames have to be made before
        // place() runs. The start is shown in the view of the asana itself, whatever view it has
        // as an asana of its own.
        for (auto const& angles : film(*start, pose->angles, fps, result.m_comingOut))
            result.m_frames.emplace_back(Figure::body(angles), pose->view);
        result.place();
        return result;
    }

    size_t frames() const { return m_frames.size(); }

    // Paints one frame into the rectangle; `frame` must be below frames(). Scale, floor and mat
    // come from the box of the whole film, so only the figure and its shadow change between
    // frames.
    void paint(cairo_t* cr, size_t frame, double x, double y, double width, double height) const
    {
        double inset = std::min(width, height) * 0.07;
        double scale = std::min((width - 2 * inset) / std::max(m_all.width(), 0.1),
            (height - 2 * inset) / std::max(m_all.top - lowest(m_all), 0.1));
        double left = x + (width - m_all.width() * scale) / 2;
        bool fromAbove = m_view == Figure::View::Above;
        double floorY = y
            + (fromAbove ? (height + m_all.height() * scale) / 2 : std::min((height + m_all.top * scale) / 2, height - inset * 0.6));
        // As in paintFigures(), the lowest point of the film's box is put on the floor line.
        double originY = floorY + lowest(m_all) * scale;
        cairo_save(cr);
        cairo_rectangle(cr, x, y, width, height);
        cairo_clip(cr);
        cairo_translate(cr, x, y);
        paintGround(cr, width, height, GroundTop, GroundBottom, fromAbove ? -1 : floorY - y);
        cairo_translate(cr, -x, -y);
        double pad = 0.15 * scale, right = left + m_all.width() * scale;
        if (fromAbove)
            paintMatFromAbove(cr, left - pad, originY - m_all.top * scale - pad, right + pad, originY - m_all.bottom * scale + pad);
        else
            paintMat(cr, left - pad, right + pad, floorY, scale);
        // The frame's shift, in metres, is added to the position of its own origin; the box m_all
        // already includes the shifts, so the figure stays within the width.
        double originX = left + (m_shifts[frame] - m_all.left) * scale;
        if (!fromAbove)
            shadowUnder(cr, m_frames[frame], originX, floorY, scale);
        m_frames[frame].paint(cr, originX, originY, scale, photoLook());
        cairo_restore(cr);
    }

private:
    // The figure does not slide: what stays on the floor from one frame to the next stays in place;
    // when nothing does, the middle of the box does.
    void place()
    {
        // Shifts are horizontal, in metres, and relative to the first frame, which stays at 0.
        m_shifts.assign(m_frames.size(), 0);
        for (size_t i = 1; i < m_frames.size(); ++i) {
            double moved = 0;
            int kept = 0;
            for (auto const& now : m_frames[i].contacts()) {
                for (auto const& before : m_frames[i - 1].contacts()) {
                    // The same ball touching the floor in both frames is a point that should not
                    // move.
                    if (before.ball == now.ball) {
                        // A foot at 0.20 m in the last frame and at 0.17 m in this one asks for
                        // 0.03 m to the right. With several such points the mean is used, since
                        // they may disagree.
                        moved += before.x - now.x;
                        ++kept;
                    }
                }
            }
            if (!kept) {
                auto const& was = m_frames[i - 1].bounds();
                auto const& is = m_frames[i].bounds();
                moved = (was.left + was.right) / 2 - (is.left + is.right) / 2;
                kept = 1;
            }
            // Each shift builds on the one before, as the comparison above is between the figures'
            // unshifted positions.
            m_shifts[i] = m_shifts[i - 1] + moved / kept;
        }
        // The way out is not the way in frame for frame, so what it drifts is taken back over it: the
        // film ends where it began.
        double drift = m_shifts.back() - m_shifts.front();
        size_t last = m_frames.size() - 1;
        // The share taken back grows evenly from nothing at m_comingOut to the whole drift at the
        // last frame, whose shift so returns to 0. With 128 frames and the way out from 88, frame
        // 127 loses all of it. The second condition keeps the divisor from being zero.
        for (size_t i = m_comingOut; i <= last && m_comingOut < last; ++i)
            m_shifts[i] -= drift * std::min(1.0, double(i - m_comingOut) / double(last - m_comingOut));
        // The box starts inside out, so the first frame replaces all four sides.
        m_all = { 1e9, 1e9, -1e9, -1e9 };
        for (size_t i = 0; i < m_frames.size(); ++i) {
            auto box = m_frames[i].bounds();
            m_all.left = std::min(m_all.left, box.left + m_shifts[i]);
            m_all.right = std::max(m_all.right, box.right + m_shifts[i]);
            m_all.bottom = std::min(m_all.bottom, box.bottom);
            m_all.top = std::max(m_all.top, box.top);
        }
    }

    Figure::View m_view = Figure::View::Side;
    // Index of the first frame of the way out, set by film().
    size_t m_comingOut = 0;
    std::vector<Drawing> m_frames;
    // One for each frame, in metres to the right.
    std::vector<double> m_shifts;
    // Holds every frame's box after shifting; paint() fits this box into the picture.
    Box m_all;
};

// Standard output carries nothing but pixels here, so messages go to standard error. Returns the
// program's exit status.
int writeFrames(Catalogue const& catalogue, std::string const& identifier, int width, int height, int fps)
{
    auto movie = Film::of(catalogue, identifier, fps);
    if (!movie || width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        std::cerr << "demo-image: cannot film the asana '" << identifier << "'\n";
        return 1;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    bool written = true;
    // One surface serves all frames, and a short write ends the loop, for instance when the
    // reading program has stopped.
    for (size_t i = 0; i < movie->frames() && written; ++i) {
        cairo_t* cr = cairo_create(surface);
        movie->paint(cr, i, 0, 0, width, height);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        unsigned char const* data = cairo_image_surface_get_data(surface);
        // Rows are written one by one without the padding that the stride may include, as a raw
        // video reader expects width x 4 bytes a row.
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height && written; ++y)
            written = std::fwrite(data + y * stride, 4, width, stdout) == size_t(width);
    }
    cairo_surface_destroy(surface);
    // The flush belongs to the check: a write that only reached the buffer can still fail here.
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

// Each asana's film as a row of stills, to look the films over.
int writeFilmStrips(Catalogue const& catalogue, std::string const& path, std::vector<std::string> const& only)
{
    constexpr int Stills = 7, Width = 160, Height = 120, Gap = 6, Label = 18;
    std::vector<std::pair<std::string, Film>> films;
    for (auto const& asana : catalogue.asanas) {
        // An empty `only` means all asanas. Those without a film are passed over silently, and
        // breathing exercises are left out even when asked for by identifier.
        if (asana.isBreathing || (!only.empty() && std::find(only.begin(), only.end(), asana.identifier) == only.end()))
            continue;
        if (auto movie = Film::of(catalogue, asana.identifier, 15))
            films.emplace_back(asana.identifier + "  " + asana.sanskritName, std::move(*movie));
    }
    // Seven stills with their gaps make 1168 pixels; each film adds 144 to the height, so three
    // films give 438.
    int width = Stills * (Width + Gap) + Gap, height = std::max<int>(1, films.size() * (Height + Label + Gap) + Gap);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    setSource(cr, colour(0xffffff));
    cairo_paint(cr);
    for (size_t row = 0; row < films.size(); ++row) {
        auto const& [name, movie] = films[row];
        double y = Gap + row * (Height + Label + Gap);
        setSource(cr, colour(0x2e0f4a));
        drawText(cr, name, Gap, y, width - 2 * Gap, 12, true);
        for (int i = 0; i < Stills; ++i)
            movie.paint(cr, i * (movie.frames() - 1) / (Stills - 1), Gap + i * (Width + Gap), y + Label, Width, Height);
    }
    cairo_destroy(cr);
    bool ok = save(surface, path);
    cairo_surface_destroy(surface);
    return ok ? 0 : 1;
}

// Asanas without a figure keep their cell with the names in it. The sheet is still written, but
// the exit status is 1, so a script notices the gap.
int writeSheet(Catalogue const& catalogue, std::string const& path, std::vector<std::string> const& only)
{
    // The pointers lead into the catalogue, which must outlive them; the order is the catalogue's,
    // not that of `only`.
    std::vector<CatalogueSource::Asana const*> asanas;
    for (auto const& asana : catalogue.asanas) {
        if (only.empty() || std::find(only.begin(), only.end(), asana.identifier) != only.end())
            asanas.push_back(&asana);
    }
    constexpr int Columns = 5, PictureWidth = 150, PictureHeight = 200, Label = 42, Gap = 14;
    int cellWidth = 2 * PictureWidth + 4, cellHeight = PictureHeight + Label;
    // Rounded up, so a last row that is not full still counts: 11 asanas in 5 columns need 3 rows.
    int rows = (int(asanas.size()) + Columns - 1) / Columns;
    int width = Columns * cellWidth + (Columns + 1) * Gap, height = std::max(1, rows * cellHeight + (rows + 1) * Gap);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    setSource(cr, colour(0xffffff));
    cairo_paint(cr);
    int failures = 0;
    for (size_t i = 0; i < asanas.size(); ++i) {
        auto const& asana = *asanas[i];
        // Column and row follow from the index, with a gap before the first cell as well as
        // between cells.
        double x = Gap + (i % Columns) * (cellWidth + Gap), y = Gap + (i / Columns) * (cellHeight + Gap);
        auto pose = posed(&catalogue, asana.identifier);
        if (pose) {
            drawAsana(cr, x, y, PictureWidth, PictureHeight, *pose, photoLook(), GroundTop, GroundBottom, 0.07);
            drawAsana(cr, x + PictureWidth + 4, y, PictureWidth, PictureHeight, *pose, musclesLook(pose->muscles),
                colour(0xffffff), colour(0xeee6f3), 0.07);
        } else {
            ++failures;
        }
        setSource(cr, colour(0x2e0f4a));
        drawText(cr, asana.identifier + "  " + asana.sanskritName, x, y + PictureHeight + 3, cellWidth, 13, true);
        setSource(cr, colour(0x6a4c93));
        drawText(cr, CatalogueSource::text(asana.name, "en"), x, y + PictureHeight + 21, cellWidth, 12, false);
    }
    cairo_destroy(cr);
    bool ok = save(surface, path);
    cairo_surface_destroy(surface);
    if (!ok)
        std::cerr << "demo-image: cannot write " << path << "\n";
    if (failures)
        std::cerr << "demo-image: " << failures << " asanas have no figure\n";
    return ok && !failures ? 0 : 1;
}

// Prints one line for each shape of the body, in the order Figure::body() gives them.
int printContacts(Catalogue const& catalogue, std::string const& identifier)
{
    auto pose = posed(&catalogue, identifier);
    if (!pose) {
        std::cerr << "demo-image: no figure for the asana '" << identifier << "'\n";
        return 1;
    }
    // Indexed by the shape's part, so the names must stay in the order of that enumeration in
    // Figure.h.
    static char const* const Names[] = { "pelvis", "belly", "chest", "neck", "head", "hair", "upper arm", "forearm", "hand",
        "thigh", "shin", "foot" };
    for (auto const& shape : Figure::body(pose->angles)) {
        double lowest = 1e9;
        // The lowest point of a ball is its centre less its radius: a centre at 0.050 m with a
        // radius of 0.045 m is printed as 5 mm. A negative value means that the part reaches below
        // the floor.
        for (auto const& ball : shape.balls)
            lowest = std::min(lowest, ball.centre.y - ball.radius);
        char const* side = shape.side > 0 ? "left " : shape.side < 0 ? "right " : "";
        std::printf("%-16s lowest %5.0f mm, from (%4.0f %4.0f %4.0f) to (%4.0f %4.0f %4.0f)\n",
            (side + std::string(Names[int(shape.part)])).c_str(), lowest * 1000, shape.start.x * 1000, shape.start.y * 1000,
            shape.start.z * 1000, shape.end.x * 1000, shape.end.y * 1000, shape.end.z * 1000);
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    bool force = false;
    std::string catalogueFolder, listingPath, sheetPath, stripsPath, contactsOf, framesOf;
    std::vector<std::string> only;
    int frameWidth = 0, frameHeight = 0, fps = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // An option at the end without its value matches none of the branches that need one and is
        // reported as unknown.
        bool hasValue = i + 1 < argc;
        if (argument == "-f") {
            force = true;
        } else if (argument == "--catalogue" && hasValue) {
            catalogueFolder = argv[++i];
        } else if (argument == "--sheet" && hasValue) {
            sheetPath = argv[++i];
        } else if (argument == "--film-strips" && hasValue) {
            stripsPath = argv[++i];
        } else if (argument == "--asanas" && hasValue) {
            only = split(argv[++i], ',');
        } else if (argument == "--contacts" && hasValue) {
            // The options only record what is wanted; nothing runs until all arguments are read,
            // so their order does not matter.
            contactsOf = argv[++i];
        } else if (argument == "--frames" && i + 4 < argc) {
            framesOf = argv[++i];
            frameWidth = std::atoi(argv[++i]);
            frameHeight = std::atoi(argv[++i]);
            // Text that is no number becomes 0 here, and writeFrames() refuses that.
            fps = std::atoi(argv[++i]);
        } else if (argument.rfind("-", 0) != 0 && listingPath.empty()) {
            listingPath = argument;
        } else {
            std::cerr << "demo-image: unknown option " << argument << "\n";
            return 2;
        }
    }
    std::optional<Catalogue> catalogue;
    if (!catalogueFolder.empty()) {
        std::string error;
        // Loaded before a mode is chosen, so a faulty catalogue ends the run even when the listing
        // would not need it. Status 1 stands for failed work, 2 for a wrong command line.
        catalogue = CatalogueSource::load(catalogueFolder, &error);
        if (!catalogue) {
            std::cerr << "demo-image: " << error << "\n";
            return 1;
        }
    }
    bool needsCatalogue = !sheetPath.empty() || !stripsPath.empty() || !contactsOf.empty() || !framesOf.empty();
    if (needsCatalogue && !catalogue) {
        std::cerr << "demo-image: --catalogue is needed\n";
        return 2;
    }
    // One mode runs at most. When several are given, the order of these checks decides, and the
    // listing is not read.
    if (!framesOf.empty())
        return writeFrames(*catalogue, framesOf, frameWidth, frameHeight, fps);
    if (!sheetPath.empty())
        return writeSheet(*catalogue, sheetPath, only);
    if (!stripsPath.empty())
        return writeFilmStrips(*catalogue, stripsPath, only);
    if (!contactsOf.empty())
        return printContacts(*catalogue, contactsOf);

    std::ifstream listing;
    if (!listingPath.empty()) {
        listing.open(listingPath);
        if (!listing) {
            std::cerr << "demo-image: cannot read " << listingPath << "\n";
            return 1;
        }
    }
    // is_open() tells the two cases apart, as a file that could not be opened has already ended
    // the run.
    std::istream& input = listing.is_open() ? static_cast<std::istream&>(listing) : std::cin;
    int failures = 0;
    std::string line;
    while (std::getline(input, line)) {
        if (line.empty())
            continue;
        // A fresh request for each line, so a colour from the line before does not carry over.
        Request request;
        if (!parse(line, request)) {
            std::cerr << "demo-image: bad line: " << line << "\n";
            // A bad line or a failed picture is counted and the loop goes on, so one mistake does
            // not cost the rest of the listing.
            ++failures;
            continue;
        }
        struct stat info {};
        // Only the file's existence counts, not its size or age: after a change to a figure the
        // old picture stays until it is deleted or -f is given.
        if (!force && stat(request.path.c_str(), &info) == 0)
            continue;
        // Without --catalogue a null pointer is passed, and the requests that need an asana's
        // figure then fail one by one.
        if (!draw(request, catalogue ? &*catalogue : nullptr)) {
            std::cerr << "demo-image: cannot write " << request.path << "\n";
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
