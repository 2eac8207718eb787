#pragma once

#include "PrintoutBuilderDelegate.h"

#include <ui/WebView.h>

#include <memory>
#include <optional>
#include <string>

class Program;

// Turns one program into a paged PDF file, the printable program sheet: the page template is
// loaded into an offscreen web view of 612 x 792 points, filled with the program and its poses,
// then shown page by page and each page snapshotted onto a PDF page. One printout at a time; the
// callers make a builder per printout and drop it when it reports the end. Always owned by a
// shared_ptr: the builder keeps itself alive while one of its own callbacks runs.
class PrintoutBuilder : public std::enable_shared_from_this<PrintoutBuilder>, public UI::WebViewDelegate {
public:
    PrintoutBuilder();
    ~PrintoutBuilder() override;

    // Refused with printoutFailed (no error) to this delegate while another printout runs.
    void makePdfPrintoutForProgram(std::shared_ptr<Program> const& program, PrintoutBuilderDelegate* delegate);
    // Stops everything without a further callback; a file already written stays where it is.
    void cancelPrintout();

    bool isBusy() const;
    std::string const& pdfPath() const;
    std::shared_ptr<Program> const& currentProgram() const;
};
