#pragma once

#include <ui/Geometry.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <functional>
#include <memory>
#include <string>

typedef struct _cairo cairo_t;

namespace Render {

// Draws a view tree (laid out first) into a bitmap at the given scale.
std::shared_ptr<UI::Image> renderView(UI::View& root, double scale = 1);
bool writePNG(UI::View& root, std::string const& path, double scale = 1);
// Draws the tree onto a cairo context whose origin is the root's superview origin.
void drawView(UI::View& root, cairo_t* cr);

// A PDF file of pages, each page drawn by the caller (views, text, images) with a painter.
class PDFWriter {
public:
    PDFWriter(std::string path, UI::Size pageSize);
    ~PDFWriter();
    PDFWriter(PDFWriter const&) = delete;
    PDFWriter& operator=(PDFWriter const&) = delete;

    bool isOpen() const;
    // The document information's title and creator (before the first page).
    void setMetadata(std::string const& title, std::string const& creator);
    // Draws one page; the painter's origin is the page's top left, in points.
    void addPage(std::function<void(UI::Painter&)> const& draw);
    // A page showing a view tree at its frame's origin.
    void addPage(UI::View& root);
    int pageCount() const { return m_pages; }
    // Writes the file; false when it could not be written, and a file not written whole is removed.
    bool close();
    // Why the file could not be made or written, as the error of the write that failed (errno:
    // ENOSPC for a disk without room); 0 while nothing failed.
    int failureReason() const { return m_failure; }

private:
    bool writeChunk(unsigned char const* data, unsigned int length);

    std::string m_path;
    UI::Size m_pageSize;
    int m_file { -1 };
    int m_failure { 0 };
    void* m_surface { nullptr };
    int m_pages { 0 };
    bool m_closed { false };
};

}
