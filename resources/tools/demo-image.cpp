// Draws the demo pictures of the catalogue: a coloured card with a title and a smaller subtitle.
//
// Reads one picture per line from the listing file given after the options (standard input when
// none is given), fields separated by tabs:
//   path <TAB> width <TAB> height <TAB> RRGGBB <TAB> title [<TAB> subtitle]
// and writes a PNG or a JPEG, chosen by the path's extension. Existing files are left alone unless
// -f is given, so a second run over the same list costs almost nothing.
// Exit status 1 when any picture could not be written; the others are still written.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Request {
    std::string path;
    int width = 0;
    int height = 0;
    double red = 0.5, green = 0.5, blue = 0.5;
    std::string title;
    std::string subtitle;
};

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool parse(const std::string& line, Request& request)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t'))
        fields.push_back(field);
    if (fields.size() < 5)
        return false;
    request.path = fields[0];
    request.width = std::atoi(fields[1].c_str());
    request.height = std::atoi(fields[2].c_str());
    if (request.path.empty() || request.width <= 0 || request.height <= 0 || request.width > 4096 || request.height > 4096)
        return false;
    unsigned long rgb = std::strtoul(fields[3].c_str(), nullptr, 16);
    request.red = ((rgb >> 16) & 0xff) / 255.0;
    request.green = ((rgb >> 8) & 0xff) / 255.0;
    request.blue = (rgb & 0xff) / 255.0;
    request.title = fields[4];
    if (fields.size() > 5)
        request.subtitle = fields[5];
    return true;
}

void drawText(cairo_t* cr, const std::string& text, int width, double top, double size, bool bold)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "Sans");
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, static_cast<int>((width - 2 * size) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, size, top);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
}

bool writeJpeg(cairo_surface_t* surface, const std::string& path)
{
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* source = cairo_image_surface_get_data(surface);
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!pixbuf)
        return false;
    int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The surface is opaque, so its premultiplied native-endian words are plain RGB.
            uint32_t word = *reinterpret_cast<const uint32_t*>(source + y * stride + x * 4);
            guchar* out = pixels + y * rowstride + x * 3;
            out[0] = (word >> 16) & 0xff;
            out[1] = (word >> 8) & 0xff;
            out[2] = word & 0xff;
        }
    }
    GError* error = nullptr;
    bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, "quality", "80", nullptr);
    if (error)
        g_error_free(error);
    g_object_unref(pixbuf);
    return saved;
}

bool draw(const Request& request)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, request.width, request.height);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, request.height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, request.red, request.green, request.blue);
    cairo_pattern_add_color_stop_rgb(gradient, 1, request.red * 0.6, request.green * 0.6, request.blue * 0.6);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);

    double shortSide = request.width < request.height ? request.width : request.height;
    double titleSize = shortSide / 9.0 < 8 ? 8 : shortSide / 9.0;
    cairo_set_source_rgb(cr, 1, 1, 1);
    drawText(cr, request.title, request.width, request.height * 0.38 - titleSize, titleSize, true);
    if (!request.subtitle.empty()) {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        drawText(cr, request.subtitle, request.width, request.height * 0.62, titleSize * 0.6, false);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    // Written under a temporary name first, so an interrupted run never leaves half a picture.
    std::string temporary = request.path + ".part";
    bool jpeg = endsWith(request.path, ".jpg") || endsWith(request.path, ".jpeg");
    bool written = jpeg ? writeJpeg(surface, temporary)
                        : cairo_surface_write_to_png(surface, temporary.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (written && std::rename(temporary.c_str(), request.path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

}

int main(int argc, char** argv)
{
    bool force = false;
    std::ifstream listing;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "-f") {
            force = true;
        } else {
            listing.open(argument);
            if (!listing) {
                std::cerr << "demo-image: cannot read " << argument << "\n";
                return 1;
            }
        }
    }
    std::istream& input = listing.is_open() ? static_cast<std::istream&>(listing) : std::cin;
    int failures = 0;
    std::string line;
    while (std::getline(input, line)) {
        if (line.empty())
            continue;
        Request request;
        if (!parse(line, request)) {
            std::cerr << "demo-image: bad line: " << line << "\n";
            ++failures;
            continue;
        }
        struct stat info {};
        if (!force && stat(request.path.c_str(), &info) == 0)
            continue;
        if (!draw(request)) {
            std::cerr << "demo-image: cannot write " << request.path << "\n";
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
