/*
 * Draws a view tree to a cairo context, to an image or to the pages of a PDF, with the layout
 * brought up to date before drawing. PDFWriter opens its file at construction, and cairo hands it
 * the document's bytes through writeChunk(). The first error met is kept in m_failure. close()
 * ends the document, and its answer is the one that tells whether the file was written whole.
 */
#include "Renderer.h"

#include <ui/Painter.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Render {

void drawView(UI::View& root, cairo_t* cr)
{
    root.layoutIfNeeded();
    UI::Painter painter(cr);
    root.drawHierarchy(painter);
}

std::shared_ptr<UI::Image> renderView(UI::View& root, double scale)
{
    root.layoutIfNeeded();
    UI::Rect frame = root.frame();
    return UI::Painter::renderImage(frame.size, scale, [&](UI::Painter& painter) {
        // Moves the view's own corner to the image's origin: a frame at (20, 50) is shifted by
        // (-20, -50), without which it would be drawn partly or wholly outside.
        painter.translate(-frame.x(), -frame.y());
        root.drawHierarchy(painter);
    });
}

bool writePNG(UI::View& root, std::string const& path, double scale)
{
    auto image = renderView(root, scale);
    return image && image->writePNG(path);
}

PDFWriter::PDFWriter(std::string path, UI::Size pageSize)
    : m_path(std::move(path))
    , m_pageSize(pageSize)
{
    // The file is written through our own descriptor, so that a write that fails keeps its reason.
    m_file = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_file < 0) {
        m_failure = errno;
        return;
    }
    // Without captures the lambda converts to the C callback cairo expects, and the object travels
    // as the closure. The writer must therefore stay at one address while the surface lives.
    auto write = [](void* closure, unsigned char const* data, unsigned int length) {
        return static_cast<PDFWriter*>(closure)->writeChunk(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    };
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write, this, pageSize.width, pageSize.height);
    // cairo returns a surface in an error state rather than null, and that one must be destroyed
    // too. m_surface stays null, so isOpen() is false and the page methods do nothing.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        ::close(m_file);
        m_file = -1;
        ::unlink(m_path.c_str());
        if (!m_failure)
            m_failure = EIO;
        return;
    }
    m_surface = surface;
}

bool PDFWriter::writeChunk(unsigned char const* data, unsigned int length)
{
    // write() may take part of the data: of 1000 bytes it may accept 600, and the loop goes on
    // with the other 400. An interrupted call is repeated; a write of 0 bytes sets no errno, so
    // EIO stands for it.
    while (length > 0) {
        auto written = ::write(m_file, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (!m_failure)
                m_failure = written < 0 ? errno : EIO;
            return false;
        }
        data += written;
        length -= unsigned(written);
    }
    return true;
}

// Does nothing more after an explicit close(), but a failure met here reaches no caller.
PDFWriter::~PDFWriter() { close(); }

bool PDFWriter::isOpen() const { return m_surface && !m_closed; }

void PDFWriter::setMetadata(std::string const& title, std::string const& creator)
{
    if (!isOpen())
        return;
    auto* surface = static_cast<cairo_surface_t*>(m_surface);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, creator.c_str());
}

void PDFWriter::addPage(std::function<void(UI::Painter&)> const& draw)
{
    if (!isOpen())
        return;
    auto* surface = static_cast<cairo_surface_t*>(m_surface);
    cairo_t* cr = cairo_create(surface);
    UI::Painter painter(cr);
    draw(painter);
    // Ends the page, so the next addPage() starts on a blank one.
    cairo_show_page(cr);
    cairo_destroy(cr);
    ++m_pages;
}

void PDFWriter::addPage(UI::View& root)
{
    root.layoutIfNeeded();
    addPage([&](UI::Painter& painter) { root.drawHierarchy(painter); });
}

bool PDFWriter::close()
{
    if (!m_surface || m_closed)
        return false;
    m_closed = true;
    auto* surface = static_cast<cairo_surface_t*>(m_surface);
    // Finishing makes cairo write the rest of the document through writeChunk(), so the descriptor
    // must still be open here. The status is read afterwards to include those writes, and before
    // the surface is destroyed. A document without pages counts as not ok.
    cairo_surface_finish(surface);
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && m_pages > 0;
    cairo_surface_destroy(surface);
    m_surface = nullptr;
    // A file system may say it is full only when the file is flushed or closed.
    if (!m_failure && ::fsync(m_file) != 0)
        m_failure = errno;
    if (::close(m_file) != 0 && !m_failure)
        m_failure = errno;
    m_file = -1;
    // A partly written file is removed after a failure.
    if (m_failure)
        ::unlink(m_path.c_str());
    return ok && !m_failure;
}

}
