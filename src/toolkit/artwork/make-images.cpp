// Draws the application's images from a recipe table.
//
//   zelvo-make-images <recipes.tsv> <output folder>
//
// One image a line, fields separated by tabs (lines starting with '#' and blank lines are skipped):
//   name <TAB> width <TAB> height <TAB> kind <TAB> RRGGBB <TAB> RRGGBB [<TAB> note]
// The name may hold a sub-folder ("iphone_images/CommonBackground.png"); ".jpg" names are written as
// JPEG, everything else as PNG. Kinds:
//   background  a vertical gradient from the first colour to the second with soft diagonal bands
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
//   frame       a clear box with a rounded rim of the first colour, lightly tinted inside
//   dot         a clear box with a small round dot of the first colour near its bottom, rimmed by the second
//   shadow      a clear box whose bottom edge darkens towards the first colour
// The note (caps, use) is for people. Sizes are in pixels at scale 1.
// Exit status 1 when a line is malformed or an image could not be written; the others are written.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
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
    drawBadge(cr, Recipe { r.name, r.width, r.height, r.kind, r.first, darker(r.first, 0.7) });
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

bool draw(Recipe const& r, std::filesystem::path const& folder)
{
    bool jpeg = r.name.size() > 4 && r.name.compare(r.name.size() - 4, 4, ".jpg") == 0;
    cairo_surface_t* surface = cairo_image_surface_create(jpeg ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, r.width, r.height);
    cairo_t* cr = cairo_create(surface);
    if (r.kind == "background")
        drawBackground(cr, r);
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

    std::filesystem::path path = folder / r.name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::string temporary = path.string() + ".part";
    bool ok = jpeg ? writeJpeg(surface, temporary) : cairo_surface_write_to_png(surface, temporary.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    // Written under another name first, so a reader never sees half a picture.
    if (ok)
        std::filesystem::rename(temporary, path, error);
    return ok && !error;
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: zelvo-make-images <recipes.tsv> <output folder>\n";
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
        if (draw(recipe, folder))
            ++written;
        else {
            std::cerr << "zelvo-make-images: could not write " << recipe.name << "\n";
            ++failures;
        }
    }
    std::cout << "zelvo-make-images: " << written << " images in " << folder.string() << "\n";
    return failures ? 1 : 0;
}
