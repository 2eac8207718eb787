#include "WebView.h"

#include "Image.h"
#include "Painter.h"
#include "TextEngine.h"
#include "Window.h"

#include <foundation/Log.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <pictures/DecodeQueue.h>
#include <pictures/PictureDecoder.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <litehtml/litehtml.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace UI {

namespace {

// Our user-agent stylesheet: litehtml ships none, and without one every element is inline.
char const* const MasterStylesheet = R"CSS(
html, address, blockquote, body, center, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, menu, dir, header, footer, section, article, nav, aside, figure, figcaption, main, hr, pre { display: block; }
head, script, style, title, meta, link, noscript, template { display: none; }
body { margin: 8px; }
p, blockquote, ul, ol, dl, fieldset, form, figure, pre { margin-top: 1em; margin-bottom: 1em; }
h1 { font-size: 2em; margin-top: .67em; margin-bottom: .67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: .75em; margin-bottom: .75em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: .83em; margin-bottom: .83em; font-weight: bold; }
h4 { margin-top: 1.12em; margin-bottom: 1.12em; font-weight: bold; }
h5 { font-size: .83em; margin-top: 1.5em; margin-bottom: 1.5em; font-weight: bold; }
h6 { font-size: .75em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: .83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: .83em; }
sup { vertical-align: super; font-size: .83em; }
pre, code, kbd, samp, tt { font-family: monospace; }
pre { white-space: pre; }
center { text-align: center; }
blockquote { margin-left: 40px; margin-right: 40px; }
ul, ol, menu, dir { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
dd { margin-left: 40px; }
a[href] { color: #0000ee; text-decoration: underline; cursor: pointer; }
hr { border-style: inset; border-width: 1px; border-color: #c0c0c0; margin: .5em auto; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; vertical-align: inherit; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
img { display: inline-block; }
br { display: block; }
input, select, textarea, button { display: inline-block; }
)CSS";

struct WebFont {
    Font font;
    unsigned decoration { 0 };
    int ascent { 0 };
    int descent { 0 };
};

using Pictures::PictureDecoder;

// A page's pictures are made at two pixels a point, as every view makes the pictures it shows from
// files (the densest screen the layouts are made for).
constexpr double PixelsPerPoint = 2;

// What the window's thread reads of a picture's file to lay the page out: the first bytes, which
// hold the header and the EXIF orientation of every picture but one with unusually large segments
// before its frame (read further, a few times as much at each step).
constexpr size_t HeaderBytes = 128 * 1024;

// A file of a page opened without following a link at its path and without waiting on a pipe: a
// page confined to a folder opens only what lies inside it, every step below it a real folder.
// -1 with the reason when it cannot be opened.
int openPageFile(std::string const& folder, bool confined, std::string path, std::string* reason)
{
    auto cut = path.find_first_of("#?");
    if (cut != std::string::npos)
        path = path.substr(0, cut);
    auto refuse = [&](std::string why) {
        if (reason)
            *reason = std::move(why);
        return -1;
    };
    auto refuseErrno = [&](int error) {
        return refuse(error == ENOENT ? "There is no such file." : PictureDecoder::describe(PictureDecoder::Error::NotARegularFile));
    };
    if (path.empty() || path.find('\0') != std::string::npos)
        return refuseErrno(ENOENT);
    if (!confined) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        return fd >= 0 ? fd : refuseErrno(errno);
    }
    if (folder.empty() || !path.starts_with(folder + "/") || path.find("/../") != std::string::npos || path.ends_with("/.."))
        return refuse("It lies outside the page's folder.");
    std::stringstream steps(path.substr(folder.size() + 1));
    std::string step;
    std::vector<std::string> parts;
    while (std::getline(steps, step, '/')) {
        if (step.empty() || step == ".")
            continue;
        parts.push_back(step);
    }
    if (parts.empty())
        return refuse(PictureDecoder::describe(PictureDecoder::Error::NotARegularFile));
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return refuseErrno(errno);
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        int next = ::openat(dir, parts[i].c_str(), (last ? O_RDONLY | O_NONBLOCK : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        ::close(dir);
        dir = next;
        if (dir < 0)
            return refuseErrno(error);
    }
    return dir;
}

// The size of the regular file open at `fd` when it is at most `maxBytes`; the reason otherwise.
std::optional<uint64_t> regularFileSize(int fd, uint64_t maxBytes, std::string* reason)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (reason)
            *reason = PictureDecoder::describe(PictureDecoder::Error::NotARegularFile);
        return std::nullopt;
    }
    if (uint64_t(info.st_size) > maxBytes) {
        if (reason)
            *reason = PictureDecoder::describe(PictureDecoder::Error::TooLarge);
        return std::nullopt;
    }
    return uint64_t(info.st_size);
}

// Up to `length` bytes from the start of the file.
std::optional<std::string> readFrom(int fd, size_t length)
{
    std::string bytes(length, '\0');
    size_t done = 0;
    while (done < length) {
        ssize_t got = ::pread(fd, bytes.data() + done, length - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += size_t(got);
    }
    bytes.resize(done);
    return bytes;
}

// Where a page's picture is read from: a file (inside the page's folder when the page is confined),
// or the bytes the resource loader gave.
struct PictureSource {
    std::string folder;
    bool confined { false };
    std::string path;
    std::shared_ptr<std::string const> bytes;
};

// The picture decoded for a box of pixels, turned upright by its EXIF orientation: the whole
// picture, or only `part` of it (in its own pixels, upright) when that is not empty. A file is
// decoded from the descriptor its confined opening gave (a PNG read as it is decoded, never held
// whole).
PictureDecoder::Result decodePicture(PictureSource const& source, int boxWidth, int boxHeight, PictureDecoder::Options::Region part,
    std::function<bool()> cancelled, std::string* reason)
{
    PictureDecoder::Options options;
    options.maxPixelWidth = boxWidth;
    options.maxPixelHeight = boxHeight;
    options.upright = true;
    options.cancelled = std::move(cancelled);
    options.region = part;
    PictureDecoder::Result decoded;
    if (source.bytes) {
        if (source.bytes->size() > PictureDecoder::MaximumFileSize) {
            *reason = PictureDecoder::describe(PictureDecoder::Error::TooLarge);
            return {};
        }
        decoded = PictureDecoder::decode(reinterpret_cast<uint8_t const*>(source.bytes->data()), source.bytes->size(), options);
    } else {
        int fd = openPageFile(source.folder, source.confined, source.path, reason);
        if (fd < 0)
            return {};
        decoded = PictureDecoder::decodeOpenFile(fd, options);
        ::close(fd);
    }
    if (!decoded && decoded.error)
        *reason = PictureDecoder::describe(*decoded.error);
    return decoded;
}

// A name from a page, fit for one line of the log.
std::string loggedName(std::string name)
{
    if (name.size() > 200)
        name = name.substr(0, 200) + "...";
    for (auto& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return name;
}

}

static std::function<std::optional<std::string>(std::string const&)>& resourceLoader();

namespace {

// What a decode on its way holds, counted against its page's budget from the moment it is asked for
// until its picture is the page's (or is dropped): a decode told to stop still holds its memory
// until its worker sees that, and a decoder holds more than its picture while it works (libjpeg's
// coefficients of a JPEG in several scans, the bytes of a JPEG's file). Let go on any thread; the
// page then chooses its pictures again, as room was made.
class InFlight {
public:
    InFlight(std::shared_ptr<std::atomic<uint64_t>> total, uint64_t bytes, std::function<void()> freed)
        : m_total(std::move(total))
        , m_bytes(bytes)
        , m_freed(std::move(freed))
    {
        *m_total += m_bytes;
    }
    ~InFlight() { release(); }
    InFlight(InFlight const&) = delete;
    InFlight& operator=(InFlight const&) = delete;
    void release()
    {
        uint64_t bytes = m_bytes.exchange(0);
        if (!bytes)
            return;
        *m_total -= bytes;
        if (m_freed)
            m_freed();
    }

private:
    std::shared_ptr<std::atomic<uint64_t>> m_total;
    std::atomic<uint64_t> m_bytes;
    std::function<void()> m_freed;
};

// A part of a picture, in its own pixels (upright), and the share of its pixels it is made at.
struct PicturePart {
    PictureDecoder::Options::Region region;
    double scale { 0 };
    bool empty() const { return region.width <= 0 || region.height <= 0; }
    // Whether this part shows `other` as sharp as it asks.
    bool covers(PicturePart const& other) const
    {
        return !empty() && scale >= other.scale * 0.99 && region.x <= other.region.x && region.y <= other.region.y
            && region.x + region.width >= other.region.x + other.region.width && region.y + region.height >= other.region.y + other.region.height;
    }
    uint64_t bytes() const
    {
        return empty() ? 0 : uint64_t(std::ceil(region.width * scale)) * uint64_t(std::ceil(region.height * scale)) * 4;
    }
};

// A picture of a page: its size from its file's header, read as the page is laid out, and its
// pixels decoded on the decode workers at the size the page shows it.
struct PagePicture {
    bool sized { false };
    bool refused { false };
    // The picture's size upright, in pixels (a CSS pixel each, as the page lays it out).
    int width { 0 };
    int height { 0 };
    // What a decode of it holds besides its picture: the file's bytes (a JPEG's, read whole) and
    // libjpeg's coefficients of a JPEG in several scans decoded at its own size.
    uint64_t working { 0 };
    PictureSource source;
    ImageRef image;
    // The box, in pixels, of the decode shown or on its way, and the size it makes the picture.
    int boxWidth { 0 };
    int boxHeight { 0 };
    int madeWidth { 0 };
    int madeHeight { 0 };
    Pictures::DecodeQueue::JobRef job;
    // While a decode is on its way: a headless run on a virtual clock gives it real time.
    Foundation::RealWork::Token work;
    uint64_t request { 0 };
    // A picture drawn larger than the decode above shows it (one larger than the window): the part
    // in sight and near it at the pixels it is drawn at, drawn over it. The part shown, and the part
    // on its way; the one shown stays until the other comes.
    ImageRef detail;
    PicturePart detailPart;
    PicturePart comingPart;
    Pictures::DecodeQueue::JobRef detailJob;
    Foundation::RealWork::Token detailWork;
    uint64_t detailRequest { 0 };
    // Wanted, but the decodes on their way leave no room for it yet: asked for when they end.
    bool deferred { false };
    // Where the laid-out page draws it (around all its places, in page points) and the largest size
    // it is drawn at there; empty when the page does not draw it.
    Rect place;
    int shownWidth { 0 };
    int shownHeight { 0 };
    // Where it is drawn whole when the page draws it once, not repeated; how many times it is drawn.
    Rect drawn;
    int drawings { 0 };
    // Told in the log, once for the page, that the pictures nearer the sight left it no room.
    bool toldLeftOut { false };

    // The memory its pictures hold; what decodes on their way hold is counted apart (InFlight).
    uint64_t bytes() const
    {
        uint64_t total = image ? uint64_t(image->pixelWidth()) * uint64_t(image->pixelHeight()) * 4 : 0;
        if (detail)
            total += uint64_t(detail->pixelWidth()) * uint64_t(detail->pixelHeight()) * 4;
        return total;
    }
    bool onItsWay() const { return job || detailJob || deferred; }
};

// The pictures of one document, by their resolved addresses. Main thread only: a decode hands its
// picture back through the run loop, to the document that asked for it while it is still shown.
struct PagePictures {
    explicit PagePictures(WebView& owner) : owner(owner) { }
    ~PagePictures()
    {
        for (auto& [url, picture] : byURL) {
            Pictures::DecodeQueue::cancel(picture.job);
            Pictures::DecodeQueue::cancel(picture.detailJob);
        }
    }

    void refuse(std::string const& url, PagePicture& picture, std::string const& reason)
    {
        picture.refused = true;
        Foundation::Log::message("The page's picture %@ is left out: %@", loggedName(url), reason);
    }

    // Lets the sharper part go, shown or on its way.
    static void releaseDetail(PagePicture& picture)
    {
        Pictures::DecodeQueue::cancel(picture.detailJob);
        picture.detailJob.reset();
        picture.detailWork.reset();
        picture.detail.reset();
        picture.detailPart = {};
        picture.comingPart = {};
        picture.detailRequest = 0;
    }

    // Lets the picture's decode go, shown or on its way; a decode still coming for it is dropped
    // when it arrives, and the picture is decoded again when it is wanted again.
    static void release(PagePicture& picture)
    {
        Pictures::DecodeQueue::cancel(picture.job);
        picture.job.reset();
        picture.work.reset();
        picture.image.reset();
        picture.request = 0;
        picture.boxWidth = picture.boxHeight = 0;
        picture.madeWidth = picture.madeHeight = 0;
        picture.deferred = false;
        releaseDetail(picture);
    }

    void arrived(std::string const& url, uint64_t request, ImageRef const& image, std::string const& reason)
    {
        auto found = byURL.find(url);
        if (found == byURL.end() || found->second.request != request)
            return;
        auto& picture = found->second;
        picture.job.reset();
        picture.work.reset();
        if (!image) {
            refuse(url, picture, reason);
            return;
        }
        picture.image = image;
        owner.setNeedsDisplay();
    }

    void detailArrived(std::string const& url, uint64_t request, ImageRef const& image)
    {
        auto found = byURL.find(url);
        if (found == byURL.end() || found->second.detailRequest != request)
            return;
        auto& picture = found->second;
        picture.detailJob.reset();
        picture.detailWork.reset();
        // A part that could not be made leaves the whole picture as it is drawn.
        if (image) {
            picture.detail = image;
            picture.detailPart = picture.comingPart;
        }
        picture.comingPart = {};
        owner.setNeedsDisplay();
    }

    // The memory of the page's pictures, shown or on their way.
    uint64_t held() const
    {
        uint64_t total = inFlight->load();
        for (auto const& [url, picture] : byURL)
            total += picture.bytes();
        return total;
    }

    WebView& owner;
    std::map<std::string, PagePicture> byURL;
    uint64_t requests { 0 };
    std::shared_ptr<std::atomic<uint64_t>> inFlight { std::make_shared<std::atomic<uint64_t>>(0) };
};

}

class WebContainer final : public litehtml::document_container {
public:
    explicit WebContainer(WebView& owner)
        : m_owner(owner)
        , m_pictures(std::make_shared<PagePictures>(owner))
    {
    }

    litehtml::uint_ptr create_font(litehtml::tchar_t const* faceName, int size, int weight, litehtml::font_style italic, unsigned decoration, litehtml::font_metrics* fm) override
    {
        std::string face = faceName ? faceName : "";
        auto comma = face.find(',');
        if (comma != std::string::npos)
            face = face.substr(0, comma);
        face.erase(std::remove(face.begin(), face.end(), '"'), face.end());
        face.erase(std::remove(face.begin(), face.end(), '\''), face.end());
        if (face == "monospace")
            face = "Courier";
        else if (face == "serif")
            face = "Times";
        if (weight >= 600)
            face += "-Bold";
        if (italic == litehtml::fontStyleItalic)
            face += "-Oblique";
        auto* f = new WebFont;
        f->font = Font::fontWithName(face, size > 0 ? size : 16);
        f->decoration = decoration;
        f->ascent = int(std::ceil(f->font.ascender()));
        f->descent = int(std::ceil(f->font.descender()));
        if (fm) {
            fm->ascent = f->ascent;
            fm->descent = f->descent;
            fm->height = f->ascent + f->descent;
            fm->x_height = int(std::round(f->font.pointSize() * 0.52));
            fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration;
        }
        return reinterpret_cast<litehtml::uint_ptr>(f);
    }

    void delete_font(litehtml::uint_ptr hFont) override { delete reinterpret_cast<WebFont*>(hFont); }

    int text_width(litehtml::tchar_t const* text, litehtml::uint_ptr hFont) override
    {
        auto* f = reinterpret_cast<WebFont*>(hFont);
        if (!f || !text || !*text)
            return 0;
        return int(std::ceil(TextEngine::measure(f->font, text, 0, LineBreakMode::Clip, 0).width));
    }

    void draw_text(litehtml::uint_ptr hdc, litehtml::tchar_t const* text, litehtml::uint_ptr hFont, litehtml::web_color color, litehtml::position const& pos) override
    {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        auto* f = reinterpret_cast<WebFont*>(hFont);
        if (!f || !text || m_collecting)
            return;
        cairo_save(cr);
        applyClip(cr);
        Color c = toColor(color);
        double top = pos.bottom() - f->descent - f->ascent;
        TextEngine::draw(cr, f->font, text, c, { double(pos.x), top, 0, double(f->ascent + f->descent) }, TextAlignment::Left, LineBreakMode::WordWrap, 0, false);
        if (f->decoration & litehtml::font_decoration_underline) {
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
            cairo_rectangle(cr, pos.x, pos.bottom() - f->descent + 1, pos.width, 1);
            cairo_fill(cr);
        }
        if (f->decoration & litehtml::font_decoration_linethrough) {
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
            cairo_rectangle(cr, pos.x, pos.bottom() - f->descent - f->ascent / 3.0, pos.width, 1);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }

    int pt_to_px(int pt) const override { return int(std::round(pt * 4.0 / 3.0)); }
    int get_default_font_size() const override { return 16; }
    litehtml::tchar_t const* get_default_font_name() const override { return "Helvetica"; }

    void draw_list_marker(litehtml::uint_ptr hdc, litehtml::list_marker const& marker) override
    {
        if (m_collecting)
            return;
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        cairo_save(cr);
        applyClip(cr);
        Color c = toColor(marker.color);
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        auto const& p = marker.pos;
        switch (marker.marker_type) {
        case litehtml::list_style_type_circle:
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0 - 0.5, 0, 2 * M_PI);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            break;
        case litehtml::list_style_type_square:
            cairo_rectangle(cr, p.x, p.y, p.width, p.height);
            cairo_fill(cr);
            break;
        case litehtml::list_style_type_none:
            break;
        case litehtml::list_style_type_disc:
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        default: {
            // Numbered lists: the number with a point, right-aligned before the item.
            auto* f = reinterpret_cast<WebFont*>(marker.font);
            if (f) {
                std::string number = std::to_string(marker.index) + ".";
                double w = TextEngine::measure(f->font, number, 0, LineBreakMode::Clip, 0).width;
                TextEngine::draw(cr, f->font, number, c, { p.x + p.width - w, p.y + p.height / 2.0 - f->ascent, 0, 0 }, TextAlignment::Left, LineBreakMode::WordWrap, 0, false);
            }
            break;
        }
        }
        cairo_restore(cr);
    }

    void load_image(litehtml::tchar_t const* src, litehtml::tchar_t const*, bool) override { picture(src); }

    void get_image_size(litehtml::tchar_t const* src, litehtml::tchar_t const*, litehtml::size& sz) override
    {
        auto found = picture(src);
        bool known = found && found->second.sized && !found->second.refused;
        sz.width = known ? found->second.width : 0;
        sz.height = known ? found->second.height : 0;
    }

    void draw_background(litehtml::uint_ptr hdc, litehtml::background_paint const& bg) override
    {
        ImageRef img;
        PagePicture const* detail = nullptr;
        if (!bg.image.empty() && bg.image_size.width > 0 && bg.image_size.height > 0) {
            if (auto found = picture(bg.image.c_str())) {
                auto& picture = found->second;
                if (m_collecting) {
                    Rect box { double(bg.clip_box.x), double(bg.clip_box.y), double(bg.clip_box.width), double(bg.clip_box.height) };
                    picture.place = picture.place.isEmpty() ? box : picture.place.united(box);
                    picture.shownWidth = std::max(picture.shownWidth, bg.image_size.width);
                    picture.shownHeight = std::max(picture.shownHeight, bg.image_size.height);
                    bool once = bg.repeat == litehtml::background_repeat_no_repeat;
                    picture.drawings += once ? 1 : 2;
                    picture.drawn = { double(bg.position_x), double(bg.position_y), double(bg.image_size.width), double(bg.image_size.height) };
                }
                // A page drawn once has each picture at the size it is drawn at; a page shown has
                // the pictures near its sight chosen before it is drawn (choosePictures).
                if (m_owner.decodesPicturesAtOnce())
                    want(found->first, picture, pictureBox(bg.image_size.width, bg.image_size.height, {}));
                img = picture.image;
                if (picture.detail && picture.drawings == 1 && bg.repeat == litehtml::background_repeat_no_repeat)
                    detail = &picture;
            }
        }
        if (m_collecting)
            return;
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        cairo_save(cr);
        applyClip(cr);
        cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
        cairo_clip(cr);
        if (bg.color.alpha) {
            Color c = toColor(bg.color);
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
            cairo_paint(cr);
        }
        if (img) {
            Painter painter(cr);
            double w = bg.image_size.width, h = bg.image_size.height;
            double x0 = bg.position_x, y0 = bg.position_y;
            bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
            bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
            double startX = repeatX ? x0 - std::ceil((x0 - bg.clip_box.x) / w) * w : x0;
            double startY = repeatY ? y0 - std::ceil((y0 - bg.clip_box.y) / h) * h : y0;
            double endX = repeatX ? bg.clip_box.right() : x0 + 1;
            double endY = repeatY ? bg.clip_box.bottom() : y0 + 1;
            for (double y = startY; y < endY; y += h) {
                for (double x = startX; x < endX; x += w)
                    painter.drawImage(*img, { x, y, w, h });
            }
        }
        if (detail) {
            // The sharper part over the whole, where it is in the picture drawn here, a pixel of it
            // for each device pixel (its sides as its pixels make them, less than a pixel from the
            // part's own), so that its finest lines stay as they were made.
            Painter painter(cr);
            auto const& part = detail->detailPart;
            double sx = double(bg.image_size.width) / detail->width, sy = double(bg.image_size.height) / detail->height;
            painter.drawImage(*detail->detail, { bg.position_x + part.region.x * sx, bg.position_y + part.region.y * sy,
                                                   detail->detail->pixelWidth() * sx / part.scale, detail->detail->pixelHeight() * sy / part.scale });
        }
        cairo_restore(cr);
    }

    void draw_borders(litehtml::uint_ptr hdc, litehtml::borders const& borders, litehtml::position const& pos, bool) override
    {
        if (m_collecting)
            return;
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        cairo_save(cr);
        applyClip(cr);
        auto side = [&](litehtml::border const& b, double x, double y, double w, double h) {
            if (b.width <= 0 || b.style == litehtml::border_style_none || b.style == litehtml::border_style_hidden)
                return;
            Color c = toColor(b.color);
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
        };
        side(borders.top, pos.x, pos.y, pos.width, borders.top.width);
        side(borders.bottom, pos.x, pos.bottom() - borders.bottom.width, pos.width, borders.bottom.width);
        side(borders.left, pos.x, pos.y, borders.left.width, pos.height);
        side(borders.right, pos.right() - borders.right.width, pos.y, borders.right.width, pos.height);
        cairo_restore(cr);
    }

    void set_caption(litehtml::tchar_t const* caption) override { m_owner.setDocumentTitle(caption ? caption : ""); }
    void set_base_url(litehtml::tchar_t const* base) override
    {
        if (base && *base)
            baseOverride = m_owner.resolve(base);
    }
    void link(std::shared_ptr<litehtml::document> const&, litehtml::element::ptr const&) override { }
    void on_anchor_click(litehtml::tchar_t const* url, litehtml::element::ptr const&) override
    {
        if (url)
            clicked = url;
    }
    void set_cursor(litehtml::tchar_t const*) override { }
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override
    {
        if (tt == litehtml::text_transform_uppercase)
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
        else if (tt == litehtml::text_transform_lowercase)
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        else if (tt == litehtml::text_transform_capitalize && !text.empty())
            text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    }
    void import_css(litehtml::tstring& text, litehtml::tstring const& url, litehtml::tstring&) override
    {
        if (auto css = m_owner.readResource(url))
            text = *css;
    }
    void set_clip(litehtml::position const& pos, litehtml::border_radiuses const&, bool, bool) override { m_clips.push_back(pos); }
    void del_clip() override
    {
        if (!m_clips.empty())
            m_clips.pop_back();
    }
    void get_client_rect(litehtml::position& client) const override
    {
        Rect b = m_owner.bounds();
        client.x = int(b.x());
        client.y = int(b.y());
        client.width = int(b.width());
        client.height = int(b.height());
    }
    std::shared_ptr<litehtml::element> create_element(litehtml::tchar_t const*, litehtml::string_map const&, std::shared_ptr<litehtml::document> const&) override
    {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override
    {
        Rect b = m_owner.bounds();
        media.type = litehtml::media_type_screen;
        media.width = int(b.width());
        media.height = int(b.height());
        media.device_width = 1024;
        media.device_height = 768;
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override
    {
        language = "en";
        culture = "";
    }

    // Finds where the laid-out document draws its pictures and at what sizes, as a drawing of it
    // would, drawing nothing; a page drawn once has them decoded meanwhile.
    void askForPictures(litehtml::document& document)
    {
        if (m_pictures->byURL.empty())
            return;
        for (auto& [url, picture] : m_pictures->byURL) {
            picture.place = {};
            picture.drawn = {};
            picture.drawings = 0;
            picture.shownWidth = picture.shownHeight = 0;
        }
        m_collecting = true;
        try {
            document.draw(0, 0, 0, nullptr);
        } catch (...) {
        }
        m_collecting = false;
    }

    // Chooses the pictures of a page shown in a window: those in sight or near it (within a window's
    // size of it) are decoded, the nearest first, for no more pixels than the window can show of
    // each, and all the page's decodes together hold at most PictureBudget bytes. Decodes on their
    // way for pictures no longer near are dropped; decodes shown stay while the budget holds, those
    // farthest from the sight going first. A picture near the sight that the nearer ones leave no
    // room for is left out, and said so once in the log. A picture in sight that is drawn sharper
    // than that decode shows it (`scale` device pixels a point; 0 before the page is drawn) has the
    // part in sight and near it decoded at the pixels it is drawn at, drawn over the whole, where
    // the budget leaves room for it. What decodes on their way hold counts too: one starts only
    // where the budget has room for it beside them, or when no other is on its way.
    void choosePictures(Rect sight, Size window, double scale)
    {
        struct Candidate {
            std::string const* url;
            PagePicture* picture;
            double distance;
            uint64_t bytes;
            int boxWidth;
            int boxHeight;
        };
        auto distance = [&](Rect const& place) {
            double dx = std::max({ 0.0, sight.minX() - place.maxX(), place.minX() - sight.maxX() });
            double dy = std::max({ 0.0, sight.minY() - place.maxY(), place.minY() - sight.maxY() });
            return dx + dy;
        };
        Rect near = sight.isEmpty() ? Rect {} : sight.insetBy(-window.width, -window.height);
        std::vector<Candidate> wanted;
        std::vector<Candidate> others;
        for (auto& [url, picture] : m_pictures->byURL) {
            if (!picture.sized || picture.refused)
                continue;
            double away = picture.place.isEmpty() ? HUGE_VAL : distance(picture.place);
            if (picture.place.intersects(near)) {
                auto [boxWidth, boxHeight] = pictureBox(picture.shownWidth, picture.shownHeight, window);
                PictureDecoder::Options box;
                box.maxPixelWidth = std::max(boxWidth, picture.boxWidth);
                box.maxPixelHeight = std::max(boxHeight, picture.boxHeight);
                auto [width, height] = PictureDecoder::fittedSize(picture.width, picture.height, box);
                uint64_t made = picture.image ? uint64_t(picture.image->pixelWidth()) * uint64_t(picture.image->pixelHeight()) * 4 : 0;
                uint64_t bytes = std::max(uint64_t(width) * uint64_t(height) * 4, made);
                wanted.push_back({ &url, &picture, away, bytes, box.maxPixelWidth, box.maxPixelHeight });
            } else if (picture.image || picture.onItsWay()) {
                others.push_back({ &url, &picture, away, picture.bytes(), 0, 0 });
            }
        }
        auto nearestFirst = [](Candidate const& a, Candidate const& b) {
            if (a.distance != b.distance)
                return a.distance < b.distance;
            if (a.picture->place.minY() != b.picture->place.minY())
                return a.picture->place.minY() < b.picture->place.minY();
            return *a.url < *b.url;
        };
        std::sort(wanted.begin(), wanted.end(), nearestFirst);
        uint64_t used = 0;
        std::vector<Candidate> taken;
        for (auto const& candidate : wanted) {
            auto& picture = *candidate.picture;
            if (used + candidate.bytes > m_owner.pictureBudget()) {
                PagePictures::release(picture);
                if (!picture.toldLeftOut) {
                    picture.toldLeftOut = true;
                    Foundation::Log::message("The page's picture %@ is left out for now: the pictures nearer the sight take the %d MB a page's pictures may hold",
                        loggedName(*candidate.url), int64_t(m_owner.pictureBudget() >> 20));
                }
                continue;
            }
            used += candidate.bytes;
            taken.push_back(candidate);
        }
        // The sharper parts of the pictures in sight, nearest first, in the room the wholes leave;
        // a picture out of sight lets its part go.
        std::vector<std::pair<Candidate, PicturePart>> parts;
        for (auto const& candidate : taken) {
            auto& picture = *candidate.picture;
            auto part = candidate.distance > 0 ? PicturePart {} : partInSight(picture, sight, window, scale, candidate.boxWidth, candidate.boxHeight);
            if (part.empty()) {
                if (candidate.distance > 0 || scale > 0)
                    PagePictures::releaseDetail(picture);
                continue;
            }
            bool shown = picture.detailPart.covers(part);
            bool coming = picture.detailJob && picture.comingPart.covers(part);
            uint64_t bytes = shown ? picture.detailPart.bytes() : coming ? picture.comingPart.bytes() : part.bytes();
            if (used + bytes > m_owner.pictureBudget()) {
                PagePictures::releaseDetail(picture);
                continue;
            }
            used += bytes;
            if (!shown && !coming)
                parts.push_back({ candidate, part });
            else if (shown) {
                // A part that shows it already: a sharper one still on its way is not needed.
                Pictures::DecodeQueue::cancel(picture.detailJob);
                picture.detailJob.reset();
                picture.detailWork.reset();
                picture.comingPart = {};
            }
        }
        // What is not near: decodes still on their way are not needed; those shown stay, within the
        // budget, for a sight that comes back.
        std::sort(others.begin(), others.end(), [&](Candidate const& a, Candidate const& b) { return nearestFirst(b, a); });
        uint64_t held = used;
        for (auto const& other : others) {
            if (!other.picture->image)
                PagePictures::release(*other.picture);
            else {
                PagePictures::releaseDetail(*other.picture);
                other.picture->deferred = false;
                held += other.picture->bytes();
            }
        }
        for (auto const& other : others) {
            if (held <= m_owner.pictureBudget())
                break;
            if (!other.picture->image)
                continue;
            held -= std::min(held, other.picture->bytes());
            PagePictures::release(*other.picture);
        }
        // In sight first, each whole before its sharper part: those only near wait behind every
        // picture a view shows.
        for (auto const& candidate : taken) {
            auto urgency = candidate.distance > 0 ? Pictures::DecodeQueue::Urgency::Ahead : Pictures::DecodeQueue::Urgency::Shown;
            candidate.picture->deferred = false;
            want(*candidate.url, *candidate.picture, { candidate.boxWidth, candidate.boxHeight }, urgency);
            Pictures::DecodeQueue::promote(candidate.picture->job, urgency);
            for (auto const& [owner, part] : parts) {
                if (owner.picture == candidate.picture)
                    wantPart(*candidate.url, *candidate.picture, part);
            }
        }
    }

    // The part of the picture in sight and near it, at the pixels the page draws it at, where that is
    // sharper than its whole's decode; empty otherwise. Near: up to half the window each way, less
    // where that would hold more than a quarter of the budget. Its sides lie on multiples of eight
    // pixels (or the picture's edges), where a JPEG's scaled decode makes exactly that part.
    PicturePart partInSight(PagePicture const& picture, Rect sight, Size window, double scale, int boxWidth, int boxHeight) const
    {
        if (scale <= 0 || picture.drawings != 1 || picture.drawn.isEmpty() || picture.width <= 0 || picture.height <= 0)
            return {};
        Rect const& drawn = picture.drawn;
        double perPointX = picture.width / drawn.width(), perPointY = picture.height / drawn.height();
        double share = std::min(1.0, scale * std::max(1 / perPointX, 1 / perPointY));
        PictureDecoder::Options box;
        box.maxPixelWidth = boxWidth;
        box.maxPixelHeight = boxHeight;
        auto [wholeWidth, wholeHeight] = PictureDecoder::fittedSize(picture.width, picture.height, box);
        if (wholeWidth >= picture.width * share * 0.99 && wholeHeight >= picture.height * share * 0.99)
            return {};
        Rect seen = sight.intersection(drawn);
        if (seen.isEmpty())
            return {};
        auto partFor = [&](double marginX, double marginY) {
            Rect around = seen.insetBy(-marginX, -marginY).intersection(drawn);
            auto floor8 = [](double v) { return int(std::floor(v / 8)) * 8; };
            auto ceil8 = [](double v) { return int(std::ceil(v / 8)) * 8; };
            int x0 = std::max(0, floor8((around.minX() - drawn.minX()) * perPointX));
            int y0 = std::max(0, floor8((around.minY() - drawn.minY()) * perPointY));
            int x1 = std::min(picture.width, ceil8((around.maxX() - drawn.minX()) * perPointX));
            int y1 = std::min(picture.height, ceil8((around.maxY() - drawn.minY()) * perPointY));
            PicturePart part;
            part.region = { x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0) };
            part.scale = share;
            return part;
        };
        double marginX = window.width / 2, marginY = window.height / 2;
        auto part = partFor(marginX, marginY);
        while (part.bytes() > m_owner.pictureBudget() / 4 && (marginX >= 1 || marginY >= 1)) {
            marginX /= 2;
            marginY /= 2;
            part = partFor(marginX < 1 ? 0 : marginX, marginY < 1 ? 0 : marginY);
        }
        return part;
    }
    ImageRef shownPicture(std::string const& url) const
    {
        auto found = m_pictures->byURL.find(url);
        return found == m_pictures->byURL.end() ? nullptr : found->second.image;
    }

    uint64_t pictureBytes() const { return m_pictures->held(); }

    size_t picturesOnTheirWay() const
    {
        return size_t(std::count_if(m_pictures->byURL.begin(), m_pictures->byURL.end(), [](auto const& entry) { return entry.second.onItsWay(); }));
    }

    std::string clicked;
    std::string baseOverride;

private:
    static Color toColor(litehtml::web_color const& c) { return Color::rgb(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0); }

    void applyClip(cairo_t* cr)
    {
        for (auto const& clip : m_clips) {
            cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
            cairo_clip(cr);
        }
    }

    // The page's picture at the address, its size read from its file's header the first time it is
    // asked for; null for no address.
    std::map<std::string, PagePicture>::value_type* picture(char const* src)
    {
        if (!src || !*src)
            return nullptr;
        std::string url = m_owner.resolve(src);
        auto [found, made] = m_pictures->byURL.try_emplace(url);
        if (made)
            size(url, found->second);
        return &*found;
    }

    // Reads the picture's size from its file's header (its first bytes), and its orientation: the
    // page is laid out with it at once, and nothing of the picture is decoded here.
    void size(std::string const& url, PagePicture& picture)
    {
        // "about:blank" is how a page shows no picture on purpose (the printout's empty paths).
        if (url.starts_with("about:")) {
            picture.refused = true;
            return;
        }
        auto& source = picture.source;
        source.confined = m_owner.confinesResources();
        source.folder = m_owner.resourceFolder();
        std::string path;
        if (url.starts_with("file://"))
            path = url.substr(7);
        else if (url.find("://") == std::string::npos && url[0] == '/')
            path = url;
        std::string reason;
        std::optional<std::string> head;
        bool whole = false;
        uint64_t fileSize = 0;
        if (!path.empty()) {
            source.path = path;
            int fd = openPageFile(source.folder, source.confined, path, &reason);
            if (fd >= 0) {
                if (auto length = regularFileSize(fd, PictureDecoder::MaximumFileSize, &reason)) {
                    head = header(fd, *length, whole, reason);
                    fileSize = *length;
                }
                ::close(fd);
            }
        } else if (source.confined) {
            reason = "Only the page's own files are read.";
        } else if (auto bytes = resourceLoader() ? resourceLoader()(url) : std::nullopt) {
            source.bytes = std::make_shared<std::string const>(std::move(*bytes));
            head = *source.bytes;
            whole = true;
            fileSize = source.bytes->size();
        } else {
            reason = "It could not be loaded.";
        }
        if (head) {
            auto const* bytes = reinterpret_cast<uint8_t const*>(head->data());
            PictureDecoder::Error error {};
            auto found = PictureDecoder::header(bytes, head->size(), &error);
            if (!found)
                reason = PictureDecoder::describe(error);
            else if (uint64_t(found->pixelWidth) * uint64_t(found->pixelHeight) > PictureDecoder::MaximumPixelCount)
                reason = PictureDecoder::describe(PictureDecoder::Error::TooManyPixels);
            else {
                picture.width = found->uprightWidth();
                picture.height = found->uprightHeight();
                picture.sized = true;
                picture.working = PictureDecoder::memoryToDecode(bytes, head->size(), {});
                if (found->format == PictureDecoder::Format::JPEG)
                    picture.working += fileSize;
            }
        }
        if (!picture.sized)
            m_pictures->refuse(url, picture, reason.empty() ? PictureDecoder::describe(PictureDecoder::Error::NotARegularFile) : reason);
    }

    // The first bytes of the file, as many as hold the picture's header.
    static std::optional<std::string> header(int fd, uint64_t length, bool& whole, std::string& reason)
    {
        size_t read = size_t(std::min<uint64_t>(HeaderBytes, length));
        for (;;) {
            auto head = readFrom(fd, read);
            if (!head) {
                reason = PictureDecoder::describe(PictureDecoder::Error::NotARegularFile);
                return std::nullopt;
            }
            whole = head->size() >= length;
            PictureDecoder::Error error {};
            if (whole || PictureDecoder::header(reinterpret_cast<uint8_t const*>(head->data()), head->size(), &error) || error != PictureDecoder::Error::Incomplete)
                return head;
            read = size_t(std::min<uint64_t>(uint64_t(read) * 4, length));
        }
    }

    // The box, in pixels, of a picture shown `cssWidth` x `cssHeight` points: two pixels a point,
    // and, in a window, no more than the window shows of it at a time (a picture larger than the
    // window is seen a window at a time; decoded whole at its size, a page of them held gigabytes).
    static std::pair<int, int> pictureBox(int cssWidth, int cssHeight, Size window)
    {
        auto side = [](double points) { return int(std::clamp(std::ceil(points * PixelsPerPoint), 1.0, 65535.0)); };
        double width = cssWidth, height = cssHeight;
        if (window.width > 0 && window.height > 0) {
            width = std::min(width, window.width);
            height = std::min(height, window.height);
        }
        return { side(width), side(height) };
    }

    // Whether a decode that holds `bytes` while it works may start: when the page's pictures and the
    // decodes on their way leave room for it in the budget, or when no other decode is on its way
    // (a picture in sight never waits for room it cannot have).
    bool roomFor(uint64_t bytes) const { return m_pictures->inFlight->load() == 0 || m_pictures->held() + bytes <= m_owner.pictureBudget(); }

    // The memory a decode holds from now until its picture is the page's, counted as on its way.
    std::shared_ptr<InFlight> inFlight(uint64_t bytes) const
    {
        std::weak_ptr<PagePictures> book = m_pictures;
        return std::make_shared<InFlight>(m_pictures->inFlight, bytes, [book] {
            Foundation::RunLoop::main().performOnMain([book] {
                if (auto pictures = book.lock())
                    WebView::scrolled(pictures->owner);
            });
        });
    }

    // The picture is decoded for the box (in pixels) unless a decode shown or on its way makes it as
    // large already.
    void want(std::string const& url, PagePicture& picture, std::pair<int, int> pixelBox,
        Pictures::DecodeQueue::Urgency urgency = Pictures::DecodeQueue::Urgency::Shown)
    {
        if (!picture.sized || picture.refused)
            return;
        PictureDecoder::Options box;
        box.maxPixelWidth = std::max(pixelBox.first, picture.boxWidth);
        box.maxPixelHeight = std::max(pixelBox.second, picture.boxHeight);
        auto [width, height] = PictureDecoder::fittedSize(picture.width, picture.height, box);
        if (width <= picture.madeWidth && height <= picture.madeHeight)
            return;
        uint64_t holds = uint64_t(width) * uint64_t(height) * 4 + picture.working;
        if (!m_owner.decodesPicturesAtOnce() && !roomFor(holds)) {
            picture.deferred = true;
            return;
        }
        picture.boxWidth = box.maxPixelWidth;
        picture.boxHeight = box.maxPixelHeight;
        picture.madeWidth = width;
        picture.madeHeight = height;
        uint64_t request = ++m_pictures->requests;
        picture.request = request;
        Pictures::DecodeQueue::cancel(picture.job);
        picture.job.reset();
        if (m_owner.decodesPicturesAtOnce()) {
            std::string reason;
            auto decoded = decodePicture(picture.source, picture.boxWidth, picture.boxHeight, {}, {}, &reason);
            m_pictures->arrived(url, request, Image::fromPixels(decoded.pixels, 1), reason);
            return;
        }
        if (!picture.work)
            picture.work = Foundation::RealWork::begin();
        std::weak_ptr<PagePictures> book = m_pictures;
        picture.job = Pictures::DecodeQueue::add(urgency,
            [book, url, request, source = picture.source, boxWidth = picture.boxWidth, boxHeight = picture.boxHeight, held = inFlight(holds)](
                std::atomic<bool> const& cancelled) {
                std::string reason;
                auto decoded = decodePicture(source, boxWidth, boxHeight, {}, [&cancelled] { return cancelled.load(); }, &reason);
                if (cancelled) {
                    held->release();
                    return;
                }
                auto image = Image::fromPixels(decoded.pixels, 1);
                Foundation::RunLoop::main().performOnMain([book, url, request, image, reason, held] {
                    if (auto pictures = book.lock())
                        pictures->arrived(url, request, image, reason);
                    held->release();
                });
            });
    }

    // The part of the picture is decoded at its share of the picture's pixels, to be drawn over the
    // whole; the part shown until then stays.
    void wantPart(std::string const& url, PagePicture& picture, PicturePart const& part)
    {
        if (!picture.sized || picture.refused || m_owner.decodesPicturesAtOnce())
            return;
        uint64_t holds = part.bytes() + picture.working;
        if (!roomFor(holds)) {
            picture.deferred = true;
            return;
        }
        Pictures::DecodeQueue::cancel(picture.detailJob);
        uint64_t request = ++m_pictures->requests;
        picture.detailRequest = request;
        picture.comingPart = part;
        if (!picture.detailWork)
            picture.detailWork = Foundation::RealWork::begin();
        int boxWidth = int(std::ceil(part.region.width * part.scale)), boxHeight = int(std::ceil(part.region.height * part.scale));
        std::weak_ptr<PagePictures> book = m_pictures;
        picture.detailJob = Pictures::DecodeQueue::add(Pictures::DecodeQueue::Urgency::Shown,
            [book, url, request, source = picture.source, boxWidth, boxHeight, region = part.region, held = inFlight(holds)](
                std::atomic<bool> const& cancelled) {
                std::string reason;
                auto decoded = decodePicture(source, boxWidth, boxHeight, region, [&cancelled] { return cancelled.load(); }, &reason);
                if (cancelled) {
                    held->release();
                    return;
                }
                auto image = Image::fromPixels(decoded.pixels, 1);
                Foundation::RunLoop::main().performOnMain([book, url, request, image, held] {
                    if (auto pictures = book.lock())
                        pictures->detailArrived(url, request, image);
                    held->release();
                });
            });
    }

    WebView& m_owner;
    std::vector<litehtml::position> m_clips;
    std::shared_ptr<PagePictures> m_pictures;
    // While askForPictures walks the document: nothing is drawn.
    bool m_collecting { false };
};

struct WebView::Page {
    litehtml::context context;
    std::unique_ptr<WebContainer> container;
    litehtml::document::ptr document;
    int renderedWidth { -1 };
};

static std::function<std::optional<std::string>(std::string const&)>& resourceLoader()
{
    static std::function<std::optional<std::string>(std::string const&)> loader;
    return loader;
}

void WebView::setResourceLoader(std::function<std::optional<std::string>(std::string const&)> loader)
{
    resourceLoader() = std::move(loader);
}

WebView::WebView(Rect frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::white());
}

WebView::~WebView() = default;

static bool startsWith(std::string const& s, char const* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

static std::string folderOf(std::string const& url)
{
    auto slash = url.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return url.substr(0, slash + 1);
}

std::string WebView::resolve(std::string const& href) const
{
    if (href.empty())
        return m_url;
    if (href.find("://") != std::string::npos || startsWith(href, "mailto:") || startsWith(href, "tel:") || startsWith(href, "about:"))
        return href;
    std::string base = m_page && m_page->container && !m_page->container->baseOverride.empty() ? m_page->container->baseOverride : m_url;
    if (href[0] == '#')
        return base.substr(0, base.find('#')) + href;
    if (href[0] == '/') {
        if (startsWith(base, "file://") || base.empty())
            return "file://" + href;
        auto scheme = base.find("://");
        auto hostEnd = base.find('/', scheme + 3);
        return base.substr(0, hostEnd) + href;
    }
    std::string folder = folderOf(base);
    if (folder.empty())
        return href;
    // Fold "./" and "../" so the address stays inside what the page named.
    std::string path = folder + href;
    std::vector<std::string> parts;
    std::string prefix;
    auto scheme = path.find("://");
    size_t start = 0;
    if (scheme != std::string::npos) {
        auto first = path.find('/', scheme + 3);
        prefix = path.substr(0, first == std::string::npos ? path.size() : first);
        start = first == std::string::npos ? path.size() : first;
    }
    std::stringstream in(path.substr(start));
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out = prefix;
    for (auto const& p : parts)
        out += "/" + p;
    return out;
}

size_t WebView::picturesOnTheirWay() const
{
    return m_page && m_page->container ? m_page->container->picturesOnTheirWay() : 0;
}

uint64_t WebView::pictureBytes() const
{
    return m_page && m_page->container ? m_page->container->pictureBytes() : 0;
}

// The pages that may have pictures, for scrolled().
static std::vector<std::weak_ptr<View>>& pagesWithPictures()
{
    static std::vector<std::weak_ptr<View>> pages;
    return pages;
}

void WebView::scrolled(View const& scrolled)
{
    auto& pages = pagesWithPictures();
    std::erase_if(pages, [](auto const& page) { return page.expired(); });
    for (auto const& weak : std::vector(pages)) {
        auto page = std::static_pointer_cast<WebView>(weak.lock());
        for (View const* up = page.get(); up; up = up->superview()) {
            if (up == &scrolled) {
                page->schedulePictureChoice();
                break;
            }
        }
    }
}

void WebView::schedulePictureChoice()
{
    if (m_pictureChoiceScheduled || m_decodesPicturesAtOnce || !m_page)
        return;
    std::weak_ptr<View> weak = weak_from_this();
    if (weak.expired())
        return;
    m_pictureChoiceScheduled = true;
    Foundation::RunLoop::main().performLater([weak] {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) {
            self->m_pictureChoiceScheduled = false;
            self->choosePictures();
        }
    });
}

ImageRef WebView::shownPicture(std::string const& src) const
{
    return m_page && m_page->container ? m_page->container->shownPicture(resolve(src)) : nullptr;
}

void WebView::confineResources(std::string folder)
{
    setResourceFolder(std::move(folder), 8u << 20);
    m_confined = true;
}

void WebView::setResourceFolder(std::string folder, uint64_t maxBytes)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    m_resourceFolder = std::move(folder);
    m_resourceMaxBytes = maxBytes;
    m_confined = !m_resourceFolder.empty();
}

// A regular file inside the folder, read through one descriptor opened without following a link,
// so what was checked is what is read.
static std::optional<std::string> readConfined(std::string const& folder, std::string path, uint64_t maxBytes)
{
    int fd = openPageFile(folder, true, std::move(path), nullptr);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> result;
    if (auto size = regularFileSize(fd, maxBytes, nullptr)) {
        auto bytes = readFrom(fd, size_t(*size));
        if (bytes && bytes->size() == *size)
            result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

std::optional<std::string> WebView::readResource(std::string const& url) const
{
    std::string path;
    if (startsWith(url, "file://"))
        path = url.substr(7);
    else if (url.find("://") == std::string::npos && !url.empty() && url[0] == '/')
        path = url;
    if (m_confined) {
        if (path.empty() || m_resourceFolder.empty())
            return std::nullopt;
        return readConfined(m_resourceFolder, path, m_resourceMaxBytes);
    }
    if (!path.empty()) {
        auto hash = path.find_first_of("#?");
        if (hash != std::string::npos)
            path = path.substr(0, hash);
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }
    if (resourceLoader())
        return resourceLoader()(url);
    return std::nullopt;
}

void WebView::loadHTMLString(std::string html, std::string baseURL)
{
    startLoad(baseURL.empty() ? std::string("about:blank") : std::move(baseURL), std::move(html), WebViewDelegate::NavigationType::Other);
}

void WebView::loadRequest(std::string url)
{
    startLoad(std::move(url), std::nullopt, WebViewDelegate::NavigationType::Other);
}

void WebView::reload()
{
    if (!m_lastHTML.empty() || !m_url.empty())
        startLoad(m_url, m_lastHTML, WebViewDelegate::NavigationType::Reload);
}

void WebView::stopLoading()
{
    ++m_loadGeneration;
    m_loading = false;
}

void WebView::startLoad(std::string url, std::optional<std::string> html, WebViewDelegate::NavigationType type, bool askDelegate)
{
    uint64_t generation = ++m_loadGeneration;
    std::weak_ptr<View> weak = weak_from_this();
    Foundation::RunLoop::main().performLater([weak, generation, url, html, type, askDelegate] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->m_loadGeneration != generation)
            return;
        if (askDelegate && self->m_delegate && !self->m_delegate->shouldStartLoadWithRequest(*self, url, type))
            return;
        self->m_loading = true;
        if (self->m_delegate)
            self->m_delegate->webViewDidStartLoad(*self);
        if (self->m_loadGeneration != generation)
            return;
        std::optional<std::string> content = html;
        std::string previousURL = self->m_url;
        self->m_url = url;
        if (!content)
            content = self->readResource(url);
        if (!content) {
            self->m_url = previousURL;
            self->m_loading = false;
            if (self->m_delegate)
                self->m_delegate->didFailLoadWithError(*self, "The page " + url + " could not be loaded.");
            return;
        }
        self->m_lastHTML = *content;
        self->makeDocument(*content);
        self->setContentOffset({ 0, 0 });
        self->m_loading = false;
        if (self->m_delegate)
            self->m_delegate->webViewDidFinishLoad(*self);
    });
}

void WebView::makeDocument(std::string const& html)
{
    m_title.clear();
    m_page = std::make_unique<Page>();
    m_page->context.load_master_stylesheet(MasterStylesheet);
    m_page->container = std::make_unique<WebContainer>(*this);
    auto self = weak_from_this();
    auto& pages = pagesWithPictures();
    bool listed = std::any_of(pages.begin(), pages.end(), [&](auto const& page) { return !page.owner_before(self) && !self.owner_before(page); });
    if (!self.expired() && !listed)
        pages.push_back(self);
    try {
        m_page->document = litehtml::document::createFromUTF8(html.c_str(), m_page->container.get(), &m_page->context);
    } catch (...) {
        m_page->document.reset();
    }
    layoutPage();
}

void WebView::replaceDocument(std::string const& html)
{
    makeDocument(html);
}

void WebView::setNativeFunction(std::string const& name, NativeFunction function)
{
    if (function)
        m_nativeFunctions[name] = std::move(function);
    else
        m_nativeFunctions.erase(name);
}

WebView::NativeFunction WebView::nativeFunction(std::string const& name) const
{
    auto it = m_nativeFunctions.find(name);
    return it == m_nativeFunctions.end() ? NativeFunction {} : it->second;
}

void WebView::layoutPage()
{
    if (!m_page || !m_page->document)
        return;
    int width = std::max(1, int(bounds().width()));
    // Laid out at this width already, the page is as it was drawn: asking again for a frame here,
    // which drawing calls, had the window draw the page again at every frame a view over it changed
    // in (a download's share over the download screen's page).
    if (m_page->renderedWidth == width)
        return;
    m_page->document->render(width);
    m_page->renderedWidth = width;
    m_page->container->askForPictures(*m_page->document);
    choosePictures();
    setContentSize({ double(width), double(m_page->document->height()) });
    setNeedsDisplay();
}

void WebView::choosePictures()
{
    if (m_decodesPicturesAtOnce || !m_page || !m_page->container)
        return;
    // What the window shows of the page: the view's bounds cut by every view above it that clips, and
    // by the window. Hidden views count as shown: a page laid out behind its activity indicator has
    // its first pictures on their way before it appears.
    Rect shown = convertRect(bounds(), nullptr);
    View const* top = this;
    for (View const* up = this; up; up = up->superview()) {
        if (up->clipsToBounds())
            shown = shown.intersection(up->convertRect(up->bounds(), nullptr));
        top = up;
    }
    Window const* inWindow = window();
    shown = shown.intersection(top->convertRect(top->bounds(), nullptr));
    Size windowSize = inWindow ? inWindow->bounds().size : Size { 1024, 1024 };
    Rect sight = shown.isEmpty() ? Rect {} : convertRectFrom(shown, nullptr);
    m_page->container->choosePictures(sight, windowSize, m_drawnScale);
}

int WebView::documentHeight() const
{
    if (!m_page || !m_page->document)
        return 0;
    const_cast<WebView*>(this)->layoutPage();
    return m_page->document->height();
}

std::vector<Rect> WebView::elementFrames(std::string const& selector) const
{
    std::vector<Rect> frames;
    if (!m_page || !m_page->document || !m_page->document->root())
        return frames;
    const_cast<WebView*>(this)->layoutPage();
    try {
        for (auto const& element : m_page->document->root()->select_all(selector)) {
            auto box = element->get_placement();
            frames.push_back({ double(box.x), double(box.y), double(box.width), double(box.height) });
        }
    } catch (...) {
        frames.clear();
    }
    return frames;
}

std::string WebView::stringByEvaluatingJavaScriptFromString(std::string const& script)
{
    std::string s = script;
    s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); }), s.end());
    while (!s.empty() && s.back() == ';')
        s.pop_back();
    if (s == "document.body.offsetHeight" || s == "document.body.scrollHeight" || s == "document.documentElement.scrollHeight"
        || s == "document.documentElement.offsetHeight")
        return m_page && m_page->document ? std::to_string(documentHeight()) : std::string {};
    if (s == "document.title")
        return m_title;
    if (m_nativeFunctions.empty())
        return {};
    auto call = parseScriptCall(script);
    if (!call)
        return {};
    auto it = m_nativeFunctions.find(call->function);
    if (it == m_nativeFunctions.end())
        return {};
    // A copy: the function may register or remove functions, or let go of this view, while it runs.
    NativeFunction function = it->second;
    return function(call->arguments);
}

void WebView::draw(Painter& painter, Rect const& dirty)
{
    if (!m_page || !m_page->document)
        return;
    layoutPage();
    // The device pixels a point of the page is drawn at: a picture drawn larger than its decode
    // shows it has the part in sight decoded at those.
    double dx = 1, dy = 0, ex = 0, ey = 1;
    cairo_user_to_device_distance(painter.cairo(), &dx, &dy);
    cairo_user_to_device_distance(painter.cairo(), &ex, &ey);
    double scale = std::max(std::hypot(dx, dy), std::hypot(ex, ey));
    if (std::isfinite(scale) && scale > 0 && std::abs(scale - m_drawnScale) > 1e-3 * scale)
        m_drawnScale = scale;
    // Drawn as the page or a view above it scrolls: what comes near is asked for, what went far may go.
    choosePictures();
    litehtml::position clip(int(std::floor(dirty.x())), int(std::floor(dirty.y())), int(std::ceil(dirty.width())), int(std::ceil(dirty.height())));
    try {
        m_page->document->draw(reinterpret_cast<litehtml::uint_ptr>(painter.cairo()), 0, 0, &clip);
    } catch (...) {
    }
}

void WebView::tapAt(Point p)
{
    if (!m_page || !m_page->document)
        return;
    litehtml::position::vector boxes;
    Point offset = contentOffset();
    m_page->container->clicked.clear();
    m_page->document->on_lbutton_down(int(p.x), int(p.y), int(p.x - offset.x), int(p.y - offset.y), boxes);
    m_page->document->on_lbutton_up(int(p.x), int(p.y), int(p.x - offset.x), int(p.y - offset.y), boxes);
    std::string href = m_page->container->clicked;
    if (!href.empty())
        linkClicked(href);
}

void WebView::touchesEnded(Touch const& touch)
{
    ScrollView::touchesEnded(touch);
    if (!touchMoved())
        tapAt(touch.locationIn(this));
}

void WebView::linkClicked(std::string const& href)
{
    std::string url = resolve(href);
    auto self = std::static_pointer_cast<WebView>(shared_from_this());
    if (m_delegate && !m_delegate->shouldStartLoadWithRequest(*this, url, WebViewDelegate::NavigationType::LinkClicked))
        return;
    // A link within the page only moves within it.
    if (!href.empty() && href[0] == '#')
        return;
    // The delegate has already agreed to this load.
    startLoad(url, std::nullopt, WebViewDelegate::NavigationType::LinkClicked, false);
}

void WebView::boundsSizeDidChange(Size oldSize)
{
    ScrollView::boundsSizeDidChange(oldSize);
    if (oldSize.width != bounds().width())
        layoutPage();
    else
        schedulePictureChoice();
}

void WebView::describeDetails(std::string& line) const
{
    ScrollView::describeDetails(line);
    line += " url=\"" + m_url + "\"";
}

}
