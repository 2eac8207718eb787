// Draws the application's images from a recipe table.
//
//   zelvo-make-images <recipes.tsv> <output folder> [--strings FOLDER] [--icons FOLDER]
//
// One image a line, fields separated by tabs (lines starting with '#' and blank lines are skipped):
//   name <TAB> width <TAB> height <TAB> kind[:argument] <TAB> RRGGBB <TAB> RRGGBB [<TAB> note]
// The name may hold a sub-folder ("iphone_images/CommonBackground.png"); ".jpg" names are written as
// JPEG, everything else as PNG. Kinds:
//   background  a vertical gradient from the first colour to the second with soft diagonal bands
//   background:magazine   the same with the magazine drawn in its top right corner (the main menu's
//               magazine area, 220 x 100 points, whose unread badge sits on the drawing's lower left)
//   pattern     a small tile: the first colour with dots of the second
//   button      a rounded bar, gradient from the first colour to the second, darker rim
//   back        a button whose left end is an arrow point (stretches between the caps)
//   panel       a rounded box of the first colour with a rim of the second
//   badge       a round badge of the first colour with a rim of the second
//   delete      a round badge of the first colour with a cross of the second
//   check       a check mark of the first colour
//   accessory   a round button of the first colour with a chevron of the second
//   arrow-left, arrow-right   a round button with an arrow
//   icon        a rounded square of the first colour with a ring of the second
//   icon:NAME   a rounded square of the first colour with the icon theme's pictogram NAME in the second
//   button:NAME a button with the pictogram NAME in the second colour over its upper part
//   tile:NAME   a menu tile: a button with the pictogram NAME that leaves a clear band of 26 pixels at
//               its bottom, where the tile's caption is placed
//   lead:NAME   a button carrying the pictogram NAME at its left end (in its left cap), drawn in the
//               second colour darkened, for a dark title beside it
//   segment:left, segment:center, segment:right   a piece of a row of segments: the left piece rounds
//               its left end, the right one its right end; each but the left piece draws the divider
//               on its left edge. Stretched after a left cap of 10 (left and right pieces), 0 or 1
//               (centre pieces: the whole picture, or all but its edge columns)
//   glyph:NAME  the pictogram NAME alone, in the first colour, with a soft rim of the second
//   preview:APP a drawn screen of another application on a device, in the first colour fading to the
//               second: "breath" (a breathing bubble), "sleep" (a night sky with sound buttons and a
//               timer), "stretch" (a figure stretching beside its timer)
//   title:TABLE/KEY  the localized text of KEY in the strings table TABLE, in the first colour with a
//               shadow of the second, on a clear ground; one picture per language of the table, written
//               into the output's <language>.lproj folders (where the bundle keeps localized pictures)
// Pictograms are the symbolic SVG icons of an installed icon theme (--icons, the theme's folder;
// the one installed by scripts/install-deps by default), rendered with librsvg and recoloured.
// Titles come from the strings tables' sources in the --strings folder: "<TABLE>.json", an object of
// keys, each an object of language codes and texts.//   frame       a clear box with a rounded rim of the first colour, lightly tinted inside
//   dot         a clear box with a small round dot of the first colour near its bottom, rimmed by the second
//   shadow      a clear box whose bottom edge darkens towards the first colour
//   figure:front, figure:side   a panel with a standing person seen from the front or from the side,
//               in the second colour, inside the photo frame's insets (top 8, left 9, bottom 22, right 11)
// The note (caps, use) is for people. Sizes are in pixels at scale 1.
// Exit status 1 when a line is malformed or an image could not be written; the others are written.
#include <Figure.h>
#include <FigurePainter.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>
#include <nlohmann/json.hpp>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct RGB {
    double r = 0.5, g = 0.5, b = 0.5;
};

struct Recipe {
    std::string name;
    int width = 0;
    int height = 0;
    std::string kind;
    RGB first;
    RGB second;
    // What follows "kind:" (a pictogram's name, a title's table and key).
    std::string argument;
};

bool parseColour(std::string const& text, RGB& out)
{
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
    out = { ((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0 };
    return true;
}

bool parse(std::string const& line, Recipe& recipe)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t'))
        fields.push_back(field);
    if (fields.size() < 6)
        return false;
    recipe.name = fields[0];
    recipe.width = std::atoi(fields[1].c_str());
    recipe.height = std::atoi(fields[2].c_str());
    recipe.kind = fields[3];
    if (auto colon = recipe.kind.find(':'); colon != std::string::npos) {
        recipe.argument = recipe.kind.substr(colon + 1);
        recipe.kind.resize(colon);
        if (recipe.argument.empty())
            return false;
    }
    // Names stay inside the output folder.
    if (recipe.name.empty() || recipe.name.front() == '/' || recipe.name.find("..") != std::string::npos)
        return false;
    if (recipe.width <= 0 || recipe.height <= 0 || recipe.width > 4096 || recipe.height > 4096)
        return false;
    return parseColour(fields[4], recipe.first) && parseColour(fields[5], recipe.second);
}


RGB darker(RGB c, double f = 0.7) { return { c.r * f, c.g * f, c.b * f }; }
void source(cairo_t* cr, RGB c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    r = std::min({ r, w / 2, h / 2 });
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void verticalGradient(cairo_t* cr, RGB top, RGB bottom, double height)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, gradient);
    cairo_pattern_destroy(gradient);
}

void drawBackground(cairo_t* cr, Recipe const& r)
{
    verticalGradient(cr, r.first, r.second, r.height);
    cairo_paint(cr);
    cairo_set_line_width(cr, 40);
    for (int x = -r.height; x < r.width; x += 160) {
        cairo_move_to(cr, x, r.height);
        cairo_line_to(cr, x + r.height, 0);
    }
    cairo_set_source_rgba(cr, 1, 1, 1, 0.05);
    cairo_stroke(cr);
}

void drawPattern(cairo_t* cr, Recipe const& r)
{
    source(cr, r.first);
    cairo_paint(cr);
    source(cr, r.second, 0.35);
    for (int y = 2; y < r.height; y += 8)
        for (int x = (y / 8) % 2 ? 6 : 2; x < r.width; x += 8) {
            cairo_arc(cr, x, y, 1, 0, 2 * M_PI);
            cairo_fill(cr);
        }
}

void drawButton(cairo_t* cr, Recipe const& r, bool back)
{
    double w = r.width, h = r.height, inset = 1;
    cairo_new_path(cr);
    if (back) {
        double point = std::min(12.0, w / 3);
        double radius = std::min(5.0, h / 3);
        cairo_move_to(cr, inset, h / 2);
        cairo_line_to(cr, point, inset);
        cairo_arc(cr, w - inset - radius, inset + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, w - inset - radius, h - inset - radius, radius, 0, M_PI / 2);
        cairo_line_to(cr, point, h - inset);
        cairo_close_path(cr);
    } else {
        roundedRect(cr, inset, inset, w - 2 * inset, h - 2 * inset, std::min(6.0, h / 3));
    }
    verticalGradient(cr, r.first, r.second, h);
    cairo_fill_preserve(cr);
    source(cr, darker(r.second));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A light line along the top gives the bar its gloss.
    cairo_move_to(cr, back ? std::min(12.0, w / 3) : 6, 2.5);
    cairo_line_to(cr, w - 6, 2.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_stroke(cr);
}

void drawPanel(cairo_t* cr, Recipe const& r)
{
    roundedRect(cr, 1, 1, r.width - 2, r.height - 2, std::min(10.0, std::min(r.width, r.height) / 4.0));
    source(cr, r.first, 0.92);
    cairo_fill_preserve(cr);
    source(cr, r.second);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void drawBadge(cairo_t* cr, Recipe const& r)
{
    double radius = std::min(r.width, r.height) / 2.0 - 1.5;
    roundedRect(cr, 1.5, 1.5, r.width - 3, r.height - 3, radius);
    source(cr, r.first);
    cairo_fill_preserve(cr);
    source(cr, r.second);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void drawDelete(cairo_t* cr, Recipe const& r)
{
    drawBadge(cr, Recipe { r.name, r.width, r.height, r.kind, r.first, darker(r.first, 0.7), {} });
    double w = r.width, h = r.height, s = std::min(w, h) * 0.18;
    cairo_set_line_width(cr, std::max(2.0, w / 10));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, w / 2 - s, h / 2 - s);
    cairo_line_to(cr, w / 2 + s, h / 2 + s);
    cairo_move_to(cr, w / 2 + s, h / 2 - s);
    cairo_line_to(cr, w / 2 - s, h / 2 + s);
    source(cr, r.second);
    cairo_stroke(cr);
}

void drawCheck(cairo_t* cr, Recipe const& r)
{
    double w = r.width, h = r.height;
    cairo_set_line_width(cr, std::max(2.0, w / 7));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, w * 0.18, h * 0.55);
    cairo_line_to(cr, w * 0.42, h * 0.78);
    cairo_line_to(cr, w * 0.82, h * 0.22);
    source(cr, r.first);
    cairo_stroke(cr);
}

void drawRoundButton(cairo_t* cr, Recipe const& r, int direction)
{
    double w = r.width, h = r.height, radius = std::min(w, h) / 2 - 1;
    cairo_arc(cr, w / 2, h / 2, radius, 0, 2 * M_PI);
    verticalGradient(cr, r.first, darker(r.first, 0.8), h);
    cairo_fill(cr);
    double s = radius * 0.45;
    cairo_set_line_width(cr, std::max(2.0, radius / 4));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, w / 2 - direction * s / 2, h / 2 - s);
    cairo_line_to(cr, w / 2 + direction * s / 2, h / 2);
    cairo_line_to(cr, w / 2 - direction * s / 2, h / 2 + s);
    source(cr, r.second);
    cairo_stroke(cr);
}

void drawIcon(cairo_t* cr, Recipe const& r)
{
    double w = r.width, h = r.height;
    roundedRect(cr, 1, 1, w - 2, h - 2, std::min(w, h) / 5);
    verticalGradient(cr, r.first, darker(r.first, 0.75), h);
    cairo_fill(cr);
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 4, 0, 2 * M_PI);
    source(cr, r.second);
    cairo_set_line_width(cr, std::max(1.5, std::min(w, h) / 16));
    cairo_stroke(cr);
}

void drawFrame(cairo_t* cr, Recipe const& r)
{
    double w = r.width, h = r.height;
    roundedRect(cr, 2, 2, w - 4, h - 4, std::min(w, h) / 5);
    source(cr, r.first, 0.25);
    cairo_fill_preserve(cr);
    source(cr, r.first);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

void drawDot(cairo_t* cr, Recipe const& r)
{
    double w = r.width, h = r.height, radius = std::max(2.0, std::min(w, h) / 11);
    cairo_arc(cr, w / 2, h - radius - 2.5, radius, 0, 2 * M_PI);
    source(cr, r.first);
    cairo_fill_preserve(cr);
    source(cr, r.second);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void drawShadow(cairo_t* cr, Recipe const& r)
{
    double band = std::min(12.0, double(r.height));
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, r.height - band, 0, r.height);
    cairo_pattern_add_color_stop_rgba(gradient, 0, r.first.r, r.first.g, r.first.b, 0);
    cairo_pattern_add_color_stop_rgba(gradient, 1, r.first.r, r.first.g, r.first.b, 0.6);
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, 0, r.height - band, r.width, band);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

// A person as a photo frame's hint: seen from the front (arms at the sides, feet apart) or from the
// side (facing right, one arm, one leg a little ahead), drawn with round strokes.
bool drawFigure(cairo_t* cr, Recipe const& r)
{
    bool front = r.argument == "front";
    if (!front && r.argument != "side")
        return false;
    drawPanel(cr, r);
    double left = 9, top = 8, w = r.width - 9 - 11, h = r.height - 8 - 22;
    double unit = std::min(w / 2.2, h / 4.2);
    double cx = left + w / 2, headY = top + (h - 4 * unit) / 2 + unit * 0.45;
    double head = unit * 0.42, stroke = unit * 0.3;
    double shoulders = headY + head + unit * 0.35, hips = shoulders + unit * 1.4, feet = top + h - (h - 4 * unit) / 2;
    source(cr, r.second, 0.85);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_arc(cr, cx, headY, head, 0, 2 * M_PI);
    cairo_fill(cr);
    auto line = [&](double x1, double y1, double x2, double y2, double width) {
        cairo_set_line_width(cr, width);
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
        cairo_stroke(cr);
    };
    if (front) {
        double half = unit * 0.45;
        // Torso, arms, legs.
        cairo_move_to(cr, cx - half, shoulders);
        cairo_line_to(cr, cx + half, shoulders);
        cairo_line_to(cr, cx + half * 0.8, hips);
        cairo_line_to(cr, cx - half * 0.8, hips);
        cairo_close_path(cr);
        cairo_fill(cr);
        line(cx - half - stroke * 0.3, shoulders + stroke * 0.4, cx - half - unit * 0.35, hips + unit * 0.2, stroke);
        line(cx + half + stroke * 0.3, shoulders + stroke * 0.4, cx + half + unit * 0.35, hips + unit * 0.2, stroke);
        line(cx - half * 0.45, hips, cx - half * 0.7, feet - stroke / 2, stroke * 1.2);
        line(cx + half * 0.45, hips, cx + half * 0.7, feet - stroke / 2, stroke * 1.2);
    } else {
        double half = unit * 0.3;
        // The face looks right (a nose on the head), the person strides to the right.
        cairo_move_to(cr, cx + head * 0.85, headY - head * 0.25);
        cairo_line_to(cr, cx + head * 1.45, headY + head * 0.15);
        cairo_line_to(cr, cx + head * 0.8, headY + head * 0.4);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_move_to(cr, cx - half, shoulders);
        cairo_line_to(cr, cx + half, shoulders);
        cairo_line_to(cr, cx + half * 0.8, hips);
        cairo_line_to(cr, cx - half * 0.9, hips);
        cairo_close_path(cr);
        cairo_fill(cr);
        double ground = feet - stroke / 2, ahead = cx + unit * 0.45, behind = cx - unit * 0.45;
        line(cx, hips, ahead, ground, stroke * 1.2);
        line(cx, hips, behind, ground, stroke * 1.2);
        line(ahead, ground, ahead + unit * 0.35, ground, stroke);
        line(behind, ground, behind + unit * 0.3, ground, stroke);
        source(cr, darker(r.second, 0.75), 0.95);
        line(cx, shoulders + stroke * 0.4, cx + unit * 0.4, hips - unit * 0.05, stroke);
    }
    return true;
}

// Where pictograms and titles come from.
struct Sources {
    std::filesystem::path icons;
    std::filesystem::path strings;
    // Pictogram name to its SVG file, read from the theme on first use.
    std::optional<std::map<std::string, std::filesystem::path>> index;
};

// A theme keeps its icons in context folders ("scalable/devices/...", "symbolic/status/..."); the
// scalable drawing of a name wins over a fixed-size one.
std::optional<std::filesystem::path> findPictogram(Sources& sources, std::string const& name)
{
    if (!sources.index) {
        sources.index.emplace();
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(sources.icons, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            auto const& path = it->path();
            if (path.extension() != ".svg" || !it->is_regular_file())
                continue;
            auto [entry, added] = sources.index->emplace(path.stem().string(), path);
            if (!added && path.string().find("/scalable/") != std::string::npos)
                entry->second = path;
        }
    }
    auto it = sources.index->find(name);
    if (it == sources.index->end())
        return std::nullopt;
    return it->second;
}

// Draws the SVG in one colour: its shapes are rendered first and then used as a mask, so a symbolic
// icon takes the recipe's colour and keeps its own shades of transparency.
bool drawPictogram(cairo_t* cr, std::filesystem::path const& file, double x, double y, double size, RGB colour, double alpha = 1)
{
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &error);
    if (!handle) {
        if (error)
            g_error_free(error);
        return false;
    }
    int side = std::max(1, int(std::lround(size)));
    cairo_surface_t* shapes = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* inner = cairo_create(shapes);
    RsvgRectangle viewport { 0, 0, double(side), double(side) };
    bool ok = rsvg_handle_render_document(handle, inner, &viewport, &error);
    if (error)
        g_error_free(error);
    cairo_destroy(inner);
    g_object_unref(handle);
    if (ok) {
        source(cr, colour, alpha);
        cairo_mask_surface(cr, shapes, std::round(x), std::round(y));
    }
    cairo_surface_destroy(shapes);
    return ok;
}

bool drawPictogramIcon(cairo_t* cr, Recipe const& r, std::filesystem::path const& file)
{
    double w = r.width, h = r.height, side = std::min(w, h);
    roundedRect(cr, 1, 1, w - 2, h - 2, side / 5);
    verticalGradient(cr, r.first, darker(r.first, 0.75), h);
    cairo_fill(cr);
    double size = side * 0.62;
    return drawPictogram(cr, file, (w - size) / 2, (h - size) / 2, size, r.second);
}

// Tall buttons (the main menu's tiles) carry the pictogram over their upper part, leaving room for a
// label below; small ones carry it in the middle.
bool drawPictogramButton(cairo_t* cr, Recipe const& r, std::filesystem::path const& file)
{
    drawButton(cr, r, false);
    double w = r.width, h = r.height;
    bool tall = h >= 100;
    double size = tall ? std::min(w, h) * 0.45 : std::min(w * 0.7, h * 0.6);
    double centreY = tall ? h * 0.4 : h / 2;
    drawPictogram(cr, file, (w - size) / 2, centreY - size / 2 + 1, size, darker(r.second, 0.5), 0.5);
    return drawPictogram(cr, file, (w - size) / 2, centreY - size / 2, size, { 1, 1, 1 });
}

bool drawGlyph(cairo_t* cr, Recipe const& r, std::filesystem::path const& file)
{
    double w = r.width, h = r.height, size = std::min(w, h) - 2;
    drawPictogram(cr, file, (w - size) / 2, (h - size) / 2 + 1, size, r.second, 0.6);
    return drawPictogram(cr, file, (w - size) / 2, (h - size) / 2, size, r.first);
}

// The text in bold, as large as fits the picture, centred, over a shadow. Title pictures hang 16
// pixels to the left of the tiles they name, so the text keeps 24 pixels clear on the left (8 on the
// right) and lies centred over the tile, never at the screen's edge.
void drawTitle(cairo_t* cr, Recipe const& r, std::string const& text)
{
    double const left = 24, right = 8;
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_text(layout, text.c_str(), -1);
    int width = 0, height = 0;
    for (double size = r.height * 0.55; size >= 6; size -= 1) {
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans Bold");
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_get_pixel_size(layout, &width, &height);
        if (width <= r.width - left - right && height <= r.height)
            break;
    }
    double x = left + (r.width - left - right - width) / 2.0, y = (r.height - height) / 2.0;
    source(cr, r.second, 0.8);
    cairo_move_to(cr, x + 1, y + 2);
    pango_cairo_show_layout(cr, layout);
    source(cr, r.first);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// Two magazine covers, one a little behind the other, in the picture's top right corner: the main
// menu's magazine area lies there and keeps its unread badge on the back cover's top right corner.
// The covers end above y 80, clear of the title picture that the menu places under the area.
void drawMagazineCorner(cairo_t* cr, Recipe const& r)
{
    double top = 8, w = 64, h = 66;
    auto cover = [&](double x, double angle, double shade) {
        cairo_save(cr);
        cairo_translate(cr, x + w / 2, top + h / 2);
        cairo_rotate(cr, angle);
        cairo_translate(cr, -w / 2, -h / 2);
        cairo_rectangle(cr, 2, 3, w, h);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
        cairo_fill(cr);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_set_source_rgb(cr, 1 * shade, 0.96 * shade, 0.98 * shade);
        cairo_fill(cr);
        // The masthead, a picture and a few lines of headlines.
        cairo_rectangle(cr, 5, 5, w - 10, 10);
        cairo_set_source_rgb(cr, 0.84, 0.18, 0.49);
        cairo_fill(cr);
        cairo_rectangle(cr, 5, 19, w - 10, 24);
        cairo_set_source_rgb(cr, 0.96, 0.58, 0.10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.42, 0.18, 0.55);
        for (double y = 47; y < h - 4; y += 6) {
            cairo_rectangle(cr, 5, y, w - (y > 52 ? 26 : 14), 2.5);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    };
    cover(r.width - 104, 0.10, 0.85);
    cover(r.width - 128, -0.05, 1);
}

// As a tall pictogram button, but the box ends 26 pixels above the picture's bottom: the tile's
// caption lies across the button's bottom edge and must not sit on the box's rim.
bool drawTile(cairo_t* cr, Recipe const& r, std::filesystem::path const& file)
{
    Recipe box = r;
    box.height = r.height - 26;
    drawButton(cr, box, false);
    double w = r.width, h = box.height, size = std::min(w, h) * 0.5;
    drawPictogram(cr, file, (w - size) / 2, (h - size) / 2 + 1, size, darker(r.second, 0.5), 0.5);
    return drawPictogram(cr, file, (w - size) / 2, (h - size) / 2, size, { 1, 1, 1 });
}

bool drawLead(cairo_t* cr, Recipe const& r, std::filesystem::path const& file)
{
    drawButton(cr, r, false);
    double size = std::min(28.0, r.height - 12.0);
    return drawPictogram(cr, file, 10, (r.height - size) / 2, size, darker(r.second, 0.5));
}

bool drawSegment(cairo_t* cr, Recipe const& r)
{
    bool left = r.argument == "left", right = r.argument == "right";
    if (!left && !right && r.argument != "center")
        return false;
    double w = r.width, h = r.height, radius = std::min(6.0, h / 3);
    // The straight ends run a point past the picture, so their rim is cut off: the pieces meet on
    // the dividers alone.
    cairo_new_path(cr);
    if (left) {
        cairo_arc(cr, radius + 0.5, radius + 0.5, radius, M_PI, 3 * M_PI / 2);
        cairo_line_to(cr, w + 1, 0.5);
        cairo_line_to(cr, w + 1, h - 0.5);
        cairo_arc(cr, radius + 0.5, h - radius - 0.5, radius, M_PI / 2, M_PI);
    } else if (right) {
        cairo_move_to(cr, -1, 0.5);
        cairo_arc(cr, w - radius - 0.5, radius + 0.5, radius, -M_PI / 2, 0);
        cairo_arc(cr, w - radius - 0.5, h - radius - 0.5, radius, 0, M_PI / 2);
        cairo_line_to(cr, -1, h - 0.5);
    } else {
        cairo_rectangle(cr, -1, 0.5, w + 2, h - 1);
    }
    cairo_close_path(cr);
    verticalGradient(cr, r.first, r.second, h);
    cairo_fill_preserve(cr);
    source(cr, darker(r.second));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (!left) {
        cairo_rectangle(cr, 0, 0, 1, h);
        source(cr, darker(r.second, 0.6));
        cairo_fill(cr);
    }
    return true;
}

bool writeJpeg(cairo_surface_t* surface, std::string const& path)
{
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    if (!pixbuf)
        return false;
    cairo_surface_flush(surface);
    unsigned char const* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    unsigned char* pixels = gdk_pixbuf_get_pixels(pixbuf);
    int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < h; ++y) {
        auto const* in = reinterpret_cast<uint32_t const*>(data + y * stride);
        unsigned char* out = pixels + y * rowstride;
        for (int x = 0; x < w; ++x) {
            uint32_t p = in[x];
            out[3 * x] = (p >> 16) & 0xff;
            out[3 * x + 1] = (p >> 8) & 0xff;
            out[3 * x + 2] = p & 0xff;
        }
    }
    GError* error = nullptr;
    bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, "quality", "90", nullptr);
    if (error)
        g_error_free(error);
    g_object_unref(pixbuf);
    return ok;
}

bool write(cairo_surface_t* surface, std::filesystem::path const& path, bool jpeg)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::string temporary = path.string() + ".part";
    bool ok = jpeg ? writeJpeg(surface, temporary) : cairo_surface_write_to_png(surface, temporary.c_str()) == CAIRO_STATUS_SUCCESS;
    // Written under another name first, so a reader never sees half a picture.
    if (ok)
        std::filesystem::rename(temporary, path, error);
    return ok && !error;
}

// A title picture for each language the key has a text in.
bool drawTitles(Recipe const& r, std::filesystem::path const& folder, Sources const& sources)
{
    auto slash = r.argument.find('/');
    if (slash == std::string::npos || sources.strings.empty())
        return false;
    std::string table = r.argument.substr(0, slash), key = r.argument.substr(slash + 1);
    std::ifstream in(sources.strings / (table + ".json"));
    auto texts = nlohmann::json::parse(in, nullptr, false);
    if (texts.is_discarded() || !texts.is_object() || !texts.contains(key) || !texts[key].is_object()) {
        std::cerr << "zelvo-make-images: no text " << key << " in " << (sources.strings / (table + ".json")).string() << "\n";
        return false;
    }
    std::error_code error;
    // A picture left at the bundle's root from an older build would hide the localized ones.
    std::filesystem::remove(folder / r.name, error);
    int written = 0;
    for (auto const& [language, text] : texts[key].items()) {
        // Language codes name folders: plain letters, a dash or an underscore only.
        if (!text.is_string() || language.empty() || language.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_") != std::string::npos)
            continue;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.width, r.height);
        cairo_t* cr = cairo_create(surface);
        drawTitle(cr, r, text.get<std::string>());
        cairo_destroy(cr);
        bool ok = write(surface, folder / (language + ".lproj") / r.name, false);
        cairo_surface_destroy(surface);
        if (!ok)
            return false;
        ++written;
    }
    return written > 0;
}

// A device showing another application's screen: its bezel, a status line and the screen's picture.
bool drawPreview(cairo_t* cr, Recipe const& r)
{
    double w = r.width, h = r.height, s = std::min(w, h);
    double bezel = s * 0.045, radius = s * 0.07;
    roundedRect(cr, 1, 1, w - 2, h - 2, radius);
    source(cr, RGB { 0.13, 0.11, 0.16 });
    cairo_fill(cr);
    double x = bezel, y = bezel, sw = w - 2 * bezel, sh = h - 2 * bezel;
    cairo_save(cr);
    roundedRect(cr, x, y, sw, sh, radius * 0.5);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    verticalGradient(cr, r.first, r.second, sh);
    cairo_paint(cr);
    double bar = sh * 0.07;
    cairo_rectangle(cr, 0, 0, sw, bar);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.14);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    roundedRect(cr, sw * 0.04, bar * 0.3, sw * 0.22, bar * 0.4, bar * 0.2);
    cairo_fill(cr);
    double cx = sw / 2, cy = bar + (sh - bar) * 0.45, unit = std::min(sw, sh - bar);
    bool drawn = true;
    if (r.argument == "breath") {
        // Rings around a glowing bubble that grows with each inhale, and the session's progress.
        for (int ring = 4; ring >= 1; --ring) {
            cairo_arc(cr, cx, cy, unit * (0.1 + 0.07 * ring), 0, 2 * M_PI);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.05 + 0.04 * (4 - ring));
            cairo_fill(cr);
        }
        cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy - unit * 0.05, 0, cx, cy, unit * 0.2);
        cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.95);
        cairo_pattern_add_color_stop_rgba(glow, 1, 0.75, 0.88, 1, 0.85);
        cairo_set_source(cr, glow);
        cairo_arc(cr, cx, cy, unit * 0.2, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
        double track = (sh - bar) * 0.86 + bar;
        roundedRect(cr, sw * 0.15, track, sw * 0.7, unit * 0.025, unit * 0.0125);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
        cairo_fill(cr);
        roundedRect(cr, sw * 0.15, track, sw * 0.7 * 0.4, unit * 0.025, unit * 0.0125);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
        cairo_fill(cr);
    } else if (r.argument == "sleep") {
        // Stars, a crescent moon, a fading timer and three sound buttons.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
        for (int i = 0; i < 24; ++i) {
            double sx = std::fmod(i * 0.383 + 0.11, 1.0) * sw, sy = bar + std::fmod(i * 0.271 + 0.05, 0.5) * (sh - bar);
            cairo_arc(cr, sx, sy, unit * (0.004 + 0.003 * (i % 3)), 0, 2 * M_PI);
            cairo_fill(cr);
        }
        double mx = sw * 0.72, my = bar + unit * 0.17, mr = unit * 0.09;
        cairo_push_group(cr);
        cairo_arc(cr, mx, my, mr, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 1, 0.95, 0.78);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_arc(cr, mx + mr * 0.45, my - mr * 0.25, mr * 0.85, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        cairo_set_line_width(cr, unit * 0.02);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.2);
        cairo_arc(cr, cx, cy, unit * 0.17, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_arc(cr, cx, cy, unit * 0.17, -M_PI / 2, M_PI * 0.9);
        cairo_stroke(cr);
        double row = bar + (sh - bar) * 0.84;
        for (int i = -1; i <= 1; ++i) {
            double bx = cx + i * unit * 0.26;
            cairo_arc(cr, bx, row, unit * 0.08, 0, 2 * M_PI);
            cairo_set_source_rgba(cr, 1, 1, 1, i == 0 ? 0.35 : 0.18);
            cairo_fill(cr);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
            cairo_set_line_width(cr, unit * 0.012);
            if (i < 0) { // rain
                for (int d = -1; d <= 1; ++d) {
                    cairo_move_to(cr, bx + d * unit * 0.025, row - unit * 0.03);
                    cairo_line_to(cr, bx + d * unit * 0.025 - unit * 0.012, row + unit * 0.03);
                }
                cairo_stroke(cr);
            } else if (i == 0) { // surf
                cairo_move_to(cr, bx - unit * 0.045, row);
                cairo_curve_to(cr, bx - unit * 0.02, row - unit * 0.03, bx + unit * 0.0, row + unit * 0.03, bx + unit * 0.045, row);
                cairo_stroke(cr);
            } else { // forest
                cairo_move_to(cr, bx, row - unit * 0.045);
                cairo_line_to(cr, bx + unit * 0.035, row + unit * 0.025);
                cairo_line_to(cr, bx - unit * 0.035, row + unit * 0.025);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        }
    } else if (r.argument == "stretch") {
        // A figure in a standing side stretch on its mat, beside the move's timer.
        Figure::Angles reach { { "spineSide", -34 }, { "shoulderRaiseL", 175 }, { "shoulderPlaneL", 90 },
            { "shoulderRaiseR", 25 }, { "shoulderPlaneR", 90 }, { "elbowR", 40 }, { "hipRaiseL", 4 }, { "hipPlaneL", 90 },
            { "hipRaiseR", 4 }, { "hipPlaneR", 90 } };
        FigurePainter::Drawing figure(Figure::body(reach), Figure::View::Front);
        auto box = figure.bounds();
        double scale = (sh - bar) * 0.62 / box.height();
        double floorY = bar + (sh - bar) * 0.84, figureX = sw * 0.36;
        FigurePainter::paintMat(cr, figureX - 0.45 * scale, figureX + 0.45 * scale, floorY, scale);
        FigurePainter::paintShadow(cr, figureX - 0.25 * scale, figureX + 0.25 * scale, floorY, scale);
        figure.paint(cr, figureX - (box.left + box.right) / 2 * scale, floorY, scale, FigurePainter::photoLook());
        double tx = sw * 0.76, ty = bar + (sh - bar) * 0.4, tr = unit * 0.12;
        cairo_set_line_width(cr, unit * 0.025);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
        cairo_arc(cr, tx, ty, tr, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_arc(cr, tx, ty, tr, -M_PI / 2, M_PI * 0.6);
        cairo_stroke(cr);
    } else {
        drawn = false;
    }
    cairo_restore(cr);
    return drawn;
}

bool draw(Recipe const& r, std::filesystem::path const& folder, Sources& sources)
{
    if (r.kind == "title")
        return drawTitles(r, folder, sources);
    if (r.kind == "preview") {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.width, r.height);
        cairo_t* cr = cairo_create(surface);
        bool drawn = drawPreview(cr, r);
        cairo_destroy(cr);
        bool ok = drawn && write(surface, folder / r.name, false);
        cairo_surface_destroy(surface);
        if (!drawn)
            std::cerr << "zelvo-make-images: no preview of " << r.argument << "\n";
        return ok;
    }
    std::optional<std::filesystem::path> pictogram;
    bool named = r.kind == "background" || r.kind == "segment" || r.kind == "figure";
    if (!r.argument.empty() && !named) {
        pictogram = findPictogram(sources, r.argument);
        if (!pictogram) {
            std::cerr << "zelvo-make-images: no pictogram " << r.argument << " in " << sources.icons.string() << "\n";
            return false;
        }
    }
    bool jpeg = r.name.size() > 4 && r.name.compare(r.name.size() - 4, 4, ".jpg") == 0;
    cairo_surface_t* surface = cairo_image_surface_create(jpeg ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, r.width, r.height);
    cairo_t* cr = cairo_create(surface);
    bool drawn = true;
    if (pictogram && r.kind == "icon")
        drawn = drawPictogramIcon(cr, r, *pictogram);
    else if (pictogram && r.kind == "button")
        drawn = drawPictogramButton(cr, r, *pictogram);
    else if (pictogram && r.kind == "glyph")
        drawn = drawGlyph(cr, r, *pictogram);
    else if (pictogram && r.kind == "tile")
        drawn = drawTile(cr, r, *pictogram);
    else if (pictogram && r.kind == "lead")
        drawn = drawLead(cr, r, *pictogram);
    else if (pictogram)
        drawn = false;
    else if (r.kind == "figure")
        drawn = drawFigure(cr, r);
    else if (r.kind == "background" && r.argument == "magazine") {
        drawBackground(cr, r);
        drawMagazineCorner(cr, r);
    } else if (r.kind == "background" && r.argument.empty())
        drawBackground(cr, r);
    else if (r.kind == "segment")
        drawn = drawSegment(cr, r);
    else if (r.kind == "frame")
        drawFrame(cr, r);
    else if (r.kind == "dot")
        drawDot(cr, r);
    else if (r.kind == "shadow")
        drawShadow(cr, r);
    else if (r.kind == "pattern")
        drawPattern(cr, r);
    else if (r.kind == "button")
        drawButton(cr, r, false);
    else if (r.kind == "back")
        drawButton(cr, r, true);
    else if (r.kind == "panel")
        drawPanel(cr, r);
    else if (r.kind == "badge")
        drawBadge(cr, r);
    else if (r.kind == "check")
        drawCheck(cr, r);
    else if (r.kind == "delete")
        drawDelete(cr, r);
    else if (r.kind == "accessory" || r.kind == "arrow-right")
        drawRoundButton(cr, r, 1);
    else if (r.kind == "arrow-left")
        drawRoundButton(cr, r, -1);
    else
        drawIcon(cr, r);
    cairo_destroy(cr);
    bool ok = drawn && write(surface, folder / r.name, jpeg);
    cairo_surface_destroy(surface);
    return ok;
}

}

int main(int argc, char** argv)
{
    Sources sources;
    sources.icons = "/usr/share/icons/Adwaita";
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--strings")
            sources.strings = argv[i + 1];
        else if (option == "--icons")
            sources.icons = argv[i + 1];
        else
            argc = 0;
    }
    if (argc < 3 || argc % 2 == 0) {
        std::cerr << "usage: zelvo-make-images <recipes.tsv> <output folder> [--strings FOLDER] [--icons FOLDER]\n";
        return 2;
    }
    std::ifstream input(argv[1]);
    if (!input) {
        std::cerr << "zelvo-make-images: cannot read " << argv[1] << "\n";
        return 2;
    }
    std::filesystem::path folder = argv[2];
    int failures = 0, written = 0, number = 0;
    std::string line;
    while (std::getline(input, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        Recipe recipe;
        if (!parse(line, recipe)) {
            std::cerr << argv[1] << ":" << number << ": malformed recipe\n";
            ++failures;
            continue;
        }
        if (draw(recipe, folder, sources))
            ++written;
        else {
            std::cerr << "zelvo-make-images: could not write " << recipe.name << "\n";
            ++failures;
        }
    }
    std::cout << "zelvo-make-images: " << written << " images in " << folder.string() << "\n";
    return failures ? 1 : 0;
}
