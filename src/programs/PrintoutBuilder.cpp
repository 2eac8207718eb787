/*
 * Turns a program into a PDF by loading an HTML template into a web view, filling it through
 * script calls and drawing it page by page into a PDF writer. The work runs from
 * makePdfPrintoutForProgram through the web view's finish callback to renderHtmlInPdf, then in
 * delayed steps of renderSinglePage. The web view's existence marks the builder as busy, and
 * success, failure and destruction all clean up through cancelPrintout. Delegate calls may cancel
 * the printout or start another, so the code compares the m_printout counter, and where needed
 * looks for the web view, before it goes on.
 */
#include "PrintoutBuilder.h"

#include "PrintoutSheet.h"

#include <Asana.h>
#include <AsanasManager.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramsManager.h>
#include <foundation/Bundle.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <helpers/HXNSStringAdditions.h>
#include <loading/ContentFailureAlert.h>
#include <render/Renderer.h>
#include <ui/MailComposeViewController.h>
#include <ui/Painter.h>

#include <cctype>
#include <climits>

namespace {

constexpr char const* TemplateName = "print_program_template";
constexpr char const* TemplateType = "html";
constexpr char const* GenericPictureName = "print_program_image";
constexpr char const* GenericPictureType = "png";

// The result is placed between double quotes in a script call; a missing text becomes an empty
// argument.
std::string escaped(std::optional<std::string> const& text)
{
    return HXNSStringAdditions::jsEscapedString(text.value_or(std::string()));
}

std::string resourcePath(std::string_view name, std::string_view type = {})
{
    return Foundation::Bundle::pathForResource(name, type).value_or(std::string());
}

// The picture of the sheet: a ready-made program's own picture, the generic one for the others.
std::string picturePath(Program const& program)
{
    // A ready-made program without a picture name gets an empty path, not the generic picture; an
    // unset flag counts as not ready-made.
    if (program.isQuickReceipt().value_or(false)) {
        auto image = program.image();
        return image && !image->empty() ? resourcePath(*image) : std::string();
    }
    return resourcePath(GenericPictureName, GenericPictureType);
}

// The leading decimal integer of a text (white space and a sign allowed before it), as a count:
// 0 when there is none or it is negative, capped at the largest 32-bit number.
int32_t pageCount(std::string const& text)
{
    size_t i = 0;
    // The cast matters because isspace and isdigit are undefined for negative char values, which
    // bytes outside ASCII can have.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    bool any = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        any = true;
        // Capping at every digit keeps the value within 32 bits, so the next multiplication by ten
        // cannot overflow the 64-bit sum. A text such as " 12px" gives 12, since reading stops at
        // the first character that is no digit.
        value = std::min<int64_t>(INT32_MAX, value * 10 + (text[i] - '0'));
    }
    if (!any || negative)
        return 0;
    return static_cast<int32_t>(value);
}

}

PrintoutBuilder::PrintoutBuilder() = default;

PrintoutBuilder::~PrintoutBuilder()
{
    cancelPrintout();
}

bool PrintoutBuilder::isBusy() const { return m_htmlRenderer != nullptr; }
std::string const& PrintoutBuilder::pdfPath() const { return m_pdfPath; }
std::shared_ptr<Program> const& PrintoutBuilder::currentProgram() const { return m_currentProgram; }

// A path set in m_templatePath wins over the bundled template. The last resort only composes the
// expected path in the bundle, without checking that a file is there.
std::string PrintoutBuilder::htmlTemplateForPdf() const
{
    if (m_templatePath)
        return *m_templatePath;
    if (auto path = Foundation::Bundle::pathForResource(TemplateName, TemplateType))
        return *path;
    return Foundation::Paths::join(Foundation::Paths::bundle(), Foundation::Formatter::format("%@.%@", TemplateName, TemplateType));
}

void PrintoutBuilder::makePdfPrintoutForProgram(std::shared_ptr<Program> const& program, PrintoutBuilderDelegate* delegate)
{
    // A delegate may let go of its last reference to the builder during a callback; this local
    // reference keeps the object alive until the method returns.
    auto keepAlive = weak_from_this().lock();
    if (isBusy() || !program) {
        // The running printout and its delegate are left alone; a missing program is refused the
        // same way, with a reason.
        if (delegate)
            delegate->printoutFailed(program ? std::nullopt : std::optional<std::string>("There is no program to print."));
        return;
    }
    // Cancelling leaves this counter as it is, so a changed number means that another printout has
    // started, while a cancelled one shows by its missing web view.
    ++m_printout;
    m_delegate = delegate;
    m_filled = false;
    m_failureReason = 0;
    m_currentProgram = program;
    m_htmlRenderer = std::make_shared<UI::WebView>(UI::Rect { 0, 0, PageWidth, PageHeight });
    m_htmlRenderer->setDelegate(this);
    // Its pages are drawn into the file once each: the pictures must be there when they are.
    m_htmlRenderer->setDecodesPicturesAtOnce(true);
    PrintoutSheet::install(*m_htmlRenderer);
    m_htmlRenderer->loadRequest("file://" + htmlTemplateForPdf());
    if (m_delegate)
        m_delegate->printoutStarted();
}

void PrintoutBuilder::cancelPrintout()
{
    // The delegate is dropped first, so a cancelled printout reports nothing more. Pending page
    // steps are withdrawn before the web view and the writer they use are released. Calling this
    // again with nothing running does no harm.
    m_delegate = nullptr;
    Foundation::RunLoop::main().cancelPerforms(this);
    if (m_htmlRenderer) {
        m_htmlRenderer->stopLoading();
        m_htmlRenderer->setDelegate(nullptr);
        m_htmlRenderer.reset();
    }
    // Closing the writer finishes the file as far as it got; the file stays.
    m_pdfContext.reset();
    m_currentProgram.reset();
    m_pdfPath.clear();
    m_totalPages = 0;
    m_filled = false;
}

void PrintoutBuilder::webViewDidFinishLoad(UI::WebView& view)
{
    // Only the template's own load counts; the page is never reloaded, but a second finish must
    // not fill it again.
    if (&view != m_htmlRenderer.get() || m_filled)
        return;
    auto keepAlive = weak_from_this().lock();
    uint64_t printout = m_printout;
    m_filled = true;
    if (m_delegate)
        m_delegate->printoutProgress(0.1f);
    if (printout != m_printout || !m_htmlRenderer)
        return;
    renderHtmlInPdf();
}

void PrintoutBuilder::didFailLoadWithError(UI::WebView& view, std::string const& error)
{
    if (&view != m_htmlRenderer.get())
        return;
    fail(error);
}

void PrintoutBuilder::fail(std::optional<std::string> const& error)
{
    // The web view still exists during the callback, so a delegate that wants to start a new
    // printout from it must cancel this one first. The counter check then keeps the cleanup from
    // ending the new one.
    auto keepAlive = weak_from_this().lock();
    uint64_t printout = m_printout;
    if (m_delegate)
        m_delegate->printoutFailed(error);
    if (printout == m_printout)
        cancelPrintout();
}

// The reason is worded with m_pdfPath, which cancelPrintout empties, so the full text is to be had
// while printoutFailed is being called.
std::string PrintoutBuilder::failureText() const
{
    auto text = Foundation::Strings::localized("PrintoutFailedAlert");
    auto why = m_failureReason ? ContentFailureAlert::writeRefusalReason(m_failureReason, m_pdfPath) : std::string();
    return why.empty() ? text : text + "\n" + why;
}

std::string PrintoutBuilder::evaluate(std::string const& script)
{
    return m_htmlRenderer ? m_htmlRenderer->stringByEvaluatingJavaScriptFromString(script) : std::string();
}

void PrintoutBuilder::renderHtmlInPdf()
{
    m_pdfRect = { 0, 0, PageWidth, PageHeight };
    m_htmlRenderer->setFrame(m_pdfRect);

    m_pdfPath = HXNSStringAdditions::addTmpPath(Foundation::Formatter::format("%@.pdf", HXNSStringAdditions::generateUUID()));
    m_pdfContext = std::make_unique<Render::PDFWriter>(m_pdfPath, m_pdfRect.size);
    if (!m_pdfContext->isOpen()) {
        // The reason is copied now because fail ends in cancelPrintout, which destroys the writer.
        m_failureReason = m_pdfContext->failureReason();
        Foundation::Log::message("The printout file %@ could not be created", m_pdfPath);
        fail(std::string("The printout file could not be created."));
        return;
    }
    m_pdfContext->setMetadata("My PDF File", "My Name");

    // The script calls build on one another: the page is initialised, the program's heading data
    // set and one entry added per pose in sorted order, before the pages are counted.
    evaluate("init()");

    auto const& program = *m_currentProgram;
    evaluate(Foundation::Formatter::format("setupProgram(\"%@\",\"%@\",\"%@\",\"%@\");", escaped(program.localizedName()),
        escaped(program.localizedInfo()), escaped(program.durationString()), escaped(picturePath(program))));

    for (auto const& pose : ProgramsManager::manager().sortedPosesForProgram(m_currentProgram)) {
        auto asana = AsanasManager::manager().asanaWithIdentifier(pose->asanaIdentifier());
        int64_t seconds = pose->duration().value_or(0);
        // Minutes are not split into hours: 125 seconds give "02:05" and 3725 give "62:05". A pose
        // without a duration shows "00:00", and one whose asana is not found still gets its entry,
        // with empty names and picture.
        std::string length = Foundation::Formatter::format("%.2d:%.2d", seconds / 60, seconds % 60);
        std::optional<std::string> sanskritName, name, thumbnail;
        if (asana) {
            sanskritName = asana->localizedSanskritName();
            name = asana->localizedName();
            thumbnail = asana->thumbPath();
        }
        evaluate(Foundation::Formatter::format("addAsana(\"%@\",\"%@\",\"%@\",\"%@\");", escaped(sanskritName), escaped(name),
            escaped(length), escaped(thumbnail)));
    }

    // The script's answer comes back as text; anything that does not start with a number counts as
    // 0 pages.
    m_totalPages = pageCount(evaluate(Foundation::Formatter::format("calculatePages(%d)", int(PageHeight))));
    schedulePageStep(0, FirstPageDelay);
}

void PrintoutBuilder::schedulePageStep(int page, double delay)
{
    // Withdrawn by cancelPrintout, which also runs when the builder goes, so `this` is alive here.
    Foundation::RunLoop::main().performAfterDelay(delay, [this, page] { renderSinglePage(page); }, this);
}

// Each step draws the page that the step before it asked for, then asks for the next. With two
// pages, step 0 draws nothing and shows page 1, step 1 draws page 1 and shows page 2, and step 2
// draws page 2 and finishes.
void PrintoutBuilder::renderSinglePage(int page)
{
    auto keepAlive = weak_from_this().lock();
    Foundation::Log::message("Rendering page: %@", page);
    if (!m_htmlRenderer || !m_pdfContext)
        return;

    if (page > 0) {
        auto snapshot = Render::renderView(*m_htmlRenderer, 1);
        UI::Rect frame = m_htmlRenderer->frame();
        // The page is added even when the snapshot failed, and is then left blank, so the page
        // count still holds.
        m_pdfContext->addPage([&](UI::Painter& painter) {
            if (snapshot)
                painter.drawImage(*snapshot, frame);
        });
    }

    uint64_t printout = m_printout;
    // Drawing takes up the range from 0.3 to 1: with two pages the steps report 0.3, 0.65 and 1.
    // The check for zero pages avoids a division by zero.
    if (m_totalPages != 0 && m_delegate)
        m_delegate->printoutProgress(static_cast<float>(page) * 0.7f / static_cast<float>(m_totalPages) + 0.3f);
    // The delegate may have cancelled (or even started another printout) meanwhile.
    if (printout != m_printout || !m_htmlRenderer)
        return;

    if (page + 1 > m_totalPages) {
        bool pages = m_pdfContext->pageCount() > 0;
        bool written = m_pdfContext->close();
        // The failure reason has to be read between closing the writer and releasing it.
        m_failureReason = m_pdfContext->failureReason();
        m_pdfContext.reset();
        if (pages && !written) {
            fail(std::string("The printout file could not be written."));
            return;
        }
        // The delegate gets a copy of the path, because cancelPrintout clears m_pdfPath and the
        // delegate may call it from within the callback.
        std::string path = m_pdfPath;
        if (m_delegate)
            m_delegate->printoutFinished(path);
        if (printout == m_printout)
            cancelPrintout();
        Foundation::Log::message("Printout ready");
        return;
    }

    evaluate(Foundation::Formatter::format("showPage(%d);", page + 1));
    schedulePageStep(page + 1, PageDelay);
}

std::shared_ptr<UI::MailComposeViewController> PrintoutBuilder::mailComposerForPrintout(std::shared_ptr<Program> const& program,
    std::string const& path)
{
    // Works from its arguments alone, so it can be used after the printout's own state has been
    // cleared. An unreadable file gives null; without a program the subject and the body stay
    // empty.
    auto bytes = Foundation::FileSystem::readFile(path);
    if (!bytes)
        return nullptr;
    auto composer = std::make_shared<UI::MailComposeViewController>();
    composer->setSubject(program ? program->localizedName() : std::string());
    composer->setMessageBody(program ? program->localizedInfo().value_or(std::string()) : std::string(), false);
    composer->addAttachmentData(std::string(bytes->begin(), bytes->end()), "application/pdf", "program_printout.pdf");
    return composer;
}
