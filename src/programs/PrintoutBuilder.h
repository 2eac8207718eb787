#pragma once

#include "PrintoutBuilderDelegate.h"

#include <ui/Geometry.h>
#include <ui/WebView.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class Program;

namespace UI {
class MailComposeViewController;
}

namespace Render {
class PDFWriter;
}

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
    // Why the file of the printout that failed could not be made or written, as the error of the
    // write that failed (errno: ENOSPC for a disk without room); 0 for any other failure. Asked in
    // printoutFailed, with pdfPath.
    int failureReason() const { return m_failureReason; }
    // The text of the alert of a failed printout: "PrintoutFailedAlert", and below it why the file
    // could not be written when that is known (the disk full, with the room on it).
    std::string failureText() const;
    std::shared_ptr<Program> const& currentProgram() const;

    // The offscreen web view of the running printout (null when idle); it is never put on screen.
    std::shared_ptr<UI::WebView> const& htmlRenderer() const { return m_htmlRenderer; }
    // The page template's path: the bundle resource "print_program_template" of type "html" (where
    // it would be when missing, so that the load fails), or the path set below.
    std::string htmlTemplateForPdf() const;
    // Another template for the next printouts (tests); nothing returns to the bundle's.
    void setTemplatePath(std::optional<std::string> path) { m_templatePath = std::move(path); }

    // The mail of a finished sheet: the program's name as subject, its description as plain text
    // and the PDF attached as "program_printout.pdf"; nothing when the file cannot be read.
    static std::shared_ptr<UI::MailComposeViewController> mailComposerForPrintout(std::shared_ptr<Program> const& program,
        std::string const& path);

    static constexpr double PageWidth = 612;
    static constexpr double PageHeight = 792;
    // The wait after the template has loaded before the first page, and after each page shown.
    static constexpr double FirstPageDelay = 2.0;
    static constexpr double PageDelay = 0.5;

    // UI::WebViewDelegate: only the builder's own web view is listened to.
    void webViewDidFinishLoad(UI::WebView& view) override;
    void didFailLoadWithError(UI::WebView& view, std::string const& error) override;

private:
    void renderHtmlInPdf();
    void renderSinglePage(int page);
    void schedulePageStep(int page, double delay);
    std::string evaluate(std::string const& script);
    // Calls the delegate's printoutFailed, then ends this printout unless the delegate started
    // another one meanwhile.
    void fail(std::optional<std::string> const& error);

    std::shared_ptr<UI::WebView> m_htmlRenderer;
    std::shared_ptr<Program> m_currentProgram;
    UI::Rect m_pdfRect { 0, 0, PageWidth, PageHeight };
    std::unique_ptr<Render::PDFWriter> m_pdfContext;
    std::string m_pdfPath;
    int32_t m_totalPages { 0 };
    PrintoutBuilderDelegate* m_delegate { nullptr };
    // Counts printouts, so that work after a callback knows whether its printout is still the one.
    uint64_t m_printout { 0 };
    bool m_filled { false };
    int m_failureReason { 0 };
    std::optional<std::string> m_templatePath;
};
