// The printable program sheet: the escaping of the texts put into the template's calls, the calls
// and their arguments, the pages and their timing on the virtual clock, the PDF file, refusal while
// busy, cancelling, a delegate that lets go of the builder, a template that fails to load, and the
// sheet's own filling of the template.
#include "ProgramsFixture.h"

#include <Asana.h>
#include <Pose.h>
#include <foundation/Bundle.h>
#include <helpers/HXNSStringAdditions.h>
#include <programs/PrintoutBuilder.h>
#include <programs/PrintoutSheet.h>
#include <loading/ContentFailureAlert.h>
#include <render/Renderer.h>
#include <support/EnglishText.h>
#include <support/SmallDisk.h>
#include <ui/ScriptCall.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ProgramsTest;

namespace {

using UI::ScriptValue;

// Compares each channel by itself, alpha included. The usual tolerance of 0.02 is about five steps
// of 255, enough for the rounding of a drawn colour.
bool near(UI::Color const& a, UI::Color const& b, double tolerance = 0.02)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance && std::abs(a.blue - b.blue) <= tolerance
        && std::abs(a.alpha - b.alpha) <= tolerance;
}

// -- Escaping ---------------------------------------------------------------------------------------

TEST(PrintoutEscapingTest, JsEscapedStringTable)
{
    // One row of the table: a text and the exact bytes expected for it inside a script literal.
    struct Case {
        std::string text;
        std::string expected;
    };
    std::vector<Case> const cases {
        { "", "" },
        { "Plain text, 42!", "Plain text, 42!" },
        { "a\nb", "a\\nb" },
        { "a\rb", "a\\rb" },
        { "say \"hi\"", "say \\\"hi\\\"" },
        { "it's", "it\\'s" },
        { "C:\\path", "C:\\\\path" },
        { "\t", "\\u0009" },
        { std::string("\0", 1), "\\u0000" },
        { "\x01\x1E", "\\u0001\\u001E" },
        { "\x1F", "\x1F" },
        { " ", " " },
        { "\x7F", "\\u007F" },
        { "~", "~" },
        { "\xC5\x9A" "av\xC4\x81" "sana", "\xC5\x9A" "av\xC4\x81" "sana" },
        { "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC" },
        { "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" },
        { "\xC2\x85\xE2\x80\xA8", "\xC2\x85\xE2\x80\xA8" },
        { "</script>\n'\"\\", "</script>\\n\\'\\\"\\\\" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(HXNSStringAdditions::jsEscapedString(c.text), c.expected) << c.text;

    // What is escaped reads back as the text in a script call's literal, in either quotes.
    std::string text = "Line one\nline \"two\"\r\tit's \\ \x01\x1F\x7F \xC5\x9A";
    // The same escaped text is put between double and between single quotes, which is why both
    // kinds of quote have to be escaped whichever one surrounds the text.
    auto call = UI::parseScriptCall("f(\"" + HXNSStringAdditions::jsEscapedString(text) + "\",'" + HXNSStringAdditions::jsEscapedString(text) + "')");
    ASSERT_TRUE(call);
    // Comparing the whole list also shows that no quote or line break in the text ended a literal
    // early, since that would change the number of arguments.
    EXPECT_EQ(call->arguments, (std::vector<ScriptValue> { text, text }));
}

// -- The sheet's template ------------------------------------------------------------------------------

TEST(PrintoutSheetTest, FillsMarkersOncePerPoseAndEscapesEveryText)
{
    // The program's name has a marker outside the pose block and one inside it, so it must be
    // filled in both places and once for each pose.
    std::string const templateText = "<h1>{{program.name}}</h1><p>{{program.length}}</p><p>{{program.description}}</p>"
                                     "<img src=\"{{program.picture}}\"><ul><!--pose--><li>{{pose.number}}. {{pose.sanskritName}} "
                                     "({{pose.name}}) {{pose.length}} <img src=\"{{pose.thumbnail}}\"> {{program.name}}</li>"
                                     "<!--/pose--></ul>{{unknown}}";
    PrintoutSheet::Content content;
    // The name carries a marker of its own. It must come out as plain text, which rules out
    // filling the markers in passes that read inserted text again.
    content.name = "<b>Bold</b> & \"x\" {{program.length}}";
    // The line break must become a break element while the markup beside it is escaped, so the two
    // steps must not undo each other.
    content.description = "One\nTwo<script>alert(1)</script>";
    content.length = "20 min";
    content.picturePath = "/p/a'b\".png";
    // The second pose has no English name and no thumbnail, to show what empty values turn into.
    content.poses = { { "Tadasana", "Mountain", "00:45", "/t/1.png" }, { "<i>", "", "02:05", "" } };
    std::string html = PrintoutSheet::fill(templateText, content);
    std::string name = "&lt;b&gt;Bold&lt;/b&gt; &amp; &quot;x&quot; {{program.length}}";
    // An empty thumbnail becomes about:blank, an empty name leaves its brackets empty, poses are
    // numbered from 1, and a marker that is not known stays as written.
    EXPECT_EQ(html, "<h1>" + name + "</h1><p>20 min</p><p>One<br>Two&lt;script&gt;alert(1)&lt;/script&gt;</p>"
                    "<img src=\"/p/a&#39;b&quot;.png\"><ul>"
                    "<li>1. Tadasana (Mountain) 00:45 <img src=\"/t/1.png\"> " + name + "</li>"
                    "<li>2. &lt;i&gt; () 02:05 <img src=\"about:blank\"> " + name + "</li>"
                    "</ul>{{unknown}}");

    // Without a pose block the poses do not show; without poses the block goes.
    EXPECT_EQ(PrintoutSheet::fill("{{program.length}}", content), "20 min");
    // With no poses the block's two comment markers vanish together with what stands between them.
    content.poses.clear();
    EXPECT_EQ(PrintoutSheet::fill("a<!--pose-->{{pose.name}}<!--/pose-->b", content), "ab");
}

// The sheet's own page (the bundle's), filled through its functions and laid out at the page's width.
class PrintoutSheetPageTest : public ProgramsTestBase {
protected:
    // Goes through the sheet's functions in the order the builder uses: init, setupProgram,
    // addAsana for each pose, calculatePages. The picture and the thumbnails are passed as empty
    // strings, whatever the content says. Each call makes a new view, so a test may show several
    // contents.
    void show(PrintoutSheet::Content const& content)
    {
        auto path = Foundation::Bundle::pathForResource("print_program_template", "html");
        ASSERT_TRUE(path);
        view = std::make_shared<UI::WebView>(UI::Rect { 0, 0, 612, 792 });
        // The sheet's functions are installed before the page loads, so they are there for the
        // calls below.
        PrintoutSheet::install(*view);
        view->loadRequest("file://" + *path);
        driver.wait(0.1);
        // Loading ends on the run loop, after the wait above. A page that has not arrived would
        // make all the measurements that follow meaningless.
        ASSERT_FALSE(view->pageSource().empty());
        // Makes a script literal: the text is escaped first and then put between double quotes.
        auto text = [](std::string const& t) { return "\"" + HXNSStringAdditions::jsEscapedString(t) + "\""; };
        view->stringByEvaluatingJavaScriptFromString("init()");
        view->stringByEvaluatingJavaScriptFromString("setupProgram(" + text(content.name) + "," + text(content.description) + ","
            + text(content.length) + ",\"\")");
        for (auto const& pose : content.poses)
            view->stringByEvaluatingJavaScriptFromString(
                "addAsana(" + text(pose.sanskritName) + "," + text(pose.name) + "," + text(pose.length) + ",\"\")");
        // The result comes back as text. Here std::stoi would throw if the call gave no number,
        // which fails the test.
        pages = std::stoi(view->stringByEvaluatingJavaScriptFromString("calculatePages(792)"));
    }
    // For selectors that must match exactly one element. With no match it fails the test and gives
    // an empty rectangle, so the caller does not read past the end of the list.
    UI::Rect only(char const* selector) const
    {
        auto frames = view->elementFrames(selector);
        EXPECT_EQ(frames.size(), 1u) << selector;
        return frames.empty() ? UI::Rect {} : frames[0];
    }
    static double bottom(UI::Rect const& r) { return r.y() + r.height(); }

    std::shared_ptr<UI::WebView> view;
    // The page count from the last show() that got as far as calculatePages.
    int pages { 0 };
};

// A description longer than its room ends after a whole word with an ellipsis, within the header;
// one that fits is shown whole, without one.
TEST_F(PrintoutSheetPageTest, ALongDescriptionEndsAfterAWholeWordWithAnEllipsis)
{
    std::string description;
    // Sixty words, each third one starting with the first being the long German one. Its umlaut
    // takes two bytes, so the text has 659 bytes but fewer letters.
    for (int i = 0; i < 60; ++i)
        description += (i ? " " : "") + std::string(i % 3 ? "stretch" : "Dehnungsübungen");
    for (auto const& [shown, cut] : { std::pair { std::string("Breathe in, breathe out."), false }, std::pair { description, true } }) {
        SCOPED_TRACE(shown.substr(0, 30));
        show({ "Evening", shown, "12 min", "", {} });
        // Half a point is allowed for rounding in the layout.
        EXPECT_LE(bottom(only(".description")), bottom(only(".texts")) + 0.5);
        // fit() measures the content in the given view and tells where to cut. fill() does the
        // writing and needs that result to put the ellipsis in.
        auto fitting = PrintoutSheet::fit(*view, view->pageSource(), { "Evening", shown, "12 min", "", {} });
        // descriptionEnd is set when the text has to be cut and stays unset when it fits.
        EXPECT_EQ(fitting.descriptionEnd.has_value(), cut);
        if (!cut)
            continue;
        size_t end = *fitting.descriptionEnd;
        // The cut lies strictly inside the text, so something is shown and something is left out.
        // This also makes the reads at end and end - 1 below valid.
        ASSERT_GT(end, 0u);
        ASSERT_LT(end, shown.size());
        // The end is the byte index of the space after the last word kept. The byte before it must
        // not be a space, or a gap would stand before the ellipsis.
        EXPECT_EQ(shown[end], ' ') << "never mid-word";
        EXPECT_NE(shown[end - 1], ' ');
        auto filled = PrintoutSheet::fill(view->pageSource(), { "Evening", shown, "12 min", "", {} }, fitting);
        // Picks out the last word kept and looks for it with the ellipsis right behind it. For "ab
        // cd ef" cut at 5, the space before the last word is at 2, so the word starts at 3 and has
        // 5 - 2 - 1 = 2 letters: "cd".
        EXPECT_NE(filled.find(PrintoutSheet::htmlEscaped(shown.substr(shown.rfind(' ', end - 1) + 1, end - shown.rfind(' ', end - 1) - 1)) + "\u2026</span>"),
            std::string::npos);
    }
}

// A name of one word wider than a line shrinks to the last size and breaks where it must; a pose's
// names too long for one row take as many whole rows as they need, so the rows still stand on the
// page's grid and no page edge cuts one.
TEST_F(PrintoutSheetPageTest, LongWordsBreakAndLongPoseNamesTakeWholeRows)
{
    // Sixty wide letters without a space, so there is no natural place to break the line.
    std::string word(60, 'W');
    std::string longName = "Salamba Sirsasana Parsva Urdhva Padmasana Baddha Konasana Supta Virasana Eka Pada";
    std::string longEnglish = "Supported headstand with a twist of the legs in lotus, bound angle and a reclining hero with one leg";
    show({ word, "", "12 min", "",
        { { "Tadasana", "Mountain", "00:45", "" }, { longName, longEnglish, "01:00", "" }, { word, word, "00:30", "" },
            { "Tadasana", "Mountain", "00:45", "" } } });
    // The same content as shown above, since the fitting has to belong to the page in the view.
    auto fitting = PrintoutSheet::fit(*view, view->pageSource(), { word, "", "12 min", "",
        { { "Tadasana", "Mountain", "00:45", "" }, { longName, longEnglish, "01:00", "" }, { word, word, "00:30", "" },
            { "Tadasana", "Mountain", "00:45", "" } } });
    // The name goes through all the smaller sizes first. Breaking inside a word is the last
    // resort, and brokenNameWords lists the places of the words it was used on.
    EXPECT_EQ(fitting.nameSize, PrintoutSheet::NameSizeSteps);
    EXPECT_EQ(fitting.brokenNameWords, std::vector<size_t> { 0 });
    ASSERT_EQ(fitting.poses.size(), 4u);
    EXPECT_EQ(fitting.poses[0].rows, 1);
    // These names are long but have spaces, so they wrap between words and take a second row.
    EXPECT_EQ(fitting.poses[1].rows, 2);
    EXPECT_EQ(fitting.poses[2].brokenSanskritWords, std::vector<size_t> { 0 });
    EXPECT_EQ(fitting.poses[2].brokenNameWords, std::vector<size_t> { 0 });
    EXPECT_EQ(fitting.poses[3].rows, 1);
    EXPECT_GE(fitting.poses[2].rows, 2);

    // What is shown: the broken name in several lines within the header, every pose's names within
    // its row, every row whole rows of 72 points.
    show({ word, "", "12 min", "",
        { { "Tadasana", "Mountain", "00:45", "" }, { longName, longEnglish, "01:00", "" }, { word, word, "00:30", "" },
            { "Tadasana", "Mountain", "00:45", "" } } });
    // A height above 20 points means that the name has wrapped onto further lines.
    auto name = only(".name");
    EXPECT_GT(name.height(), 20);
    EXPECT_LE(bottom(name), bottom(only(".texts")));
    auto rows = view->elementFrames(".pose");
    auto english = view->elementFrames(".english");
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(english.size(), 4u);
    // Starts with the header's 216 points, to which the loop adds the rows.
    double height = 216;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows of 72 points keep to the page's grid: after the header 792 - 216 = 576 points are
        // left, which is 8 rows, and a whole page is 11 rows. A height in between would let a page
        // edge cut through a row.
        EXPECT_EQ(rows[i].height(), 72 * fitting.poses[i].rows) << i;
        EXPECT_LE(bottom(english[i]), bottom(rows[i])) << i;
        height += rows[i].height();
    }
    EXPECT_EQ(view->documentHeight(), height);
    // The sheet's own page count must be the height in pages, rounded up.
    EXPECT_EQ(pages, int(std::ceil(height / 792)));
    EXPECT_TRUE(Render::writePNG(*view, screenshotPath("printout_sheet_long_words.png")));
}

// -- The builder ---------------------------------------------------------------------------------------

struct Event {
    // The name of the callback: started, progress, finished or failed.
    std::string kind;
    // The run loop's time at the callback, filled in by record(). It is useful as a difference
    // from another event's time.
    double time { 0 };
    // Set for progress events and 0 for the others.
    float progress { 0 };
    // The file's path for finished, the error for failed, and unset otherwise. A failure may also
    // come without a text.
    std::optional<std::string> text;
};

// Writes the builder's callbacks down in the order they come, with their time. The builder gets a
// plain pointer to it, so the object has to stay alive while a printout runs.
class RecordingDelegate : public PrintoutBuilderDelegate {
public:
    void printoutStarted() override { record({ "started", 0, 0, std::nullopt }); }
    void printoutProgress(float value) override { record({ "progress", 0, value, std::nullopt }); }
    void printoutFinished(std::string const& path) override
    {
        // Recorded before the hook runs, so a hook that drops the builder still leaves its event
        // in the list.
        record({ "finished", 0, 0, path });
        if (onFinished)
            onFinished();
    }
    void printoutFailed(std::optional<std::string> const& error) override
    {
        record({ "failed", 0, 0, error });
        if (onFailed)
            onFailed();
    }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (auto const& e : events)
            out.push_back(e.kind);
        return out;
    }
    // Searches from the end and gives null when there was no such event. The pointer leads into
    // events, so it holds until the next event is added or the list is cleared.
    Event const* last(std::string const& kind) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->kind == kind)
                return &*it;
        }
        return nullptr;
    }

    std::vector<Event> events;
    // The two hooks are optional. They run inside the builder's callback, which lets a test act at
    // that very moment.
    std::function<void()> onFinished;
    std::function<void()> onFailed;

private:
    void record(Event e)
    {
        // Overwrites the zero that the callbacks pass in as the time.
        e.time = Foundation::RunLoop::main().now();
        events.push_back(std::move(e));
    }
};

// One call of a function of the sheet, as recordCalls() notes it.
struct Call {
    std::string function;
    std::vector<ScriptValue> arguments;
    // The arguments are compared with their type, so the number 792 and the text "792" are
    // different.
    bool operator==(Call const&) const = default;
};

// Lets a failed comparison print the calls in readable form. A value that is not a text is read as
// an integer.
std::ostream& operator<<(std::ostream& out, Call const& call)
{
    out << call.function << "(";
    for (auto const& argument : call.arguments) {
        if (auto const* text = std::get_if<std::string>(&argument))
            out << "\"" << *text << "\" ";
        else
            out << std::get<int64_t>(argument) << " ";
    }
    return out << ")";
}

// Opened as binary, so the bytes come unchanged. A file that cannot be opened gives an empty
// string, which then counts as no pages.
std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The page objects of a PDF file as cairo writes them (no object streams): "/Type /Page" and not
// "/Type /Pages".
int pdfPageCount(std::string const& bytes)
{
    int count = 0;
    for (size_t at = bytes.find("/Type"); at != std::string::npos; at = bytes.find("/Type", at + 1)) {
        // Starts right behind the five characters of "/Type" and skips white space up to the
        // value.
        size_t i = at + 5;
        // The cast matters because std::isspace is undefined for negative values, and bytes above
        // 7F can be negative as plain char.
        while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i])))
            ++i;
        // "/Pages" begins with "/Page" too, so the character after the match decides: a letter
        // there means the tree of pages and is not counted. The end of the bytes also ends the
        // name.
        if (bytes.compare(i, 5, "/Page") == 0 && (i + 5 >= bytes.size() || !std::isalpha(static_cast<unsigned char>(bytes[i + 5]))))
            ++count;
    }
    return count;
}

// The error code makes a missing folder an empty list instead of an exception. The order of the
// entries is not defined, so the tests look at their number.
std::vector<std::string> pdfFilesIn(std::string const& folder)
{
    std::vector<std::string> out;
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().extension() == ".pdf")
            out.push_back(entry.path().string());
    }
    return out;
}

// Each test gets a new builder. It prints the application's own sheet until setTemplatePath()
// gives it another, and the tests of timing and colours use plain pages written to templates.
class PrintoutBuilderTest : public ProgramsTestBase {
protected:
    void SetUp() override
    {
        ProgramsTestBase::SetUp();
        // The process number in the name keeps test programs that run side by side out of each
        // other's folder.
        templates = std::filesystem::temp_directory_path() / ("zelvo-printout-" + std::to_string(::getpid()));
        std::filesystem::create_directories(templates);
        builder = std::make_shared<PrintoutBuilder>();
    }
    void TearDown() override
    {
        // The builder goes first, while its template files and the base fixture are still there.
        builder.reset();
        std::error_code ignored;
        std::filesystem::remove_all(templates, ignored);
        ProgramsTestBase::TearDown();
    }

    // A template whose page is `height` points high, in bands of red, green and blue of one page each.
    std::string writeTemplate(int height)
    {
        // Without the usual margin the bands start at the very top and the page is exactly as high
        // as asked.
        std::string html = "<html><body style=\"margin: 0\">";
        char const* colours[] = { "#ff0000", "#00ff00", "#0000ff" };
        // For a height of 2000 the bands are 792, 792 and 416 points, so there are three pages and
        // the last 376 points of the third stay white.
        for (int top = 0, band = 0; top < height; top += 792, ++band)
            html += "<div style=\"height: " + std::to_string(std::min(792, height - top)) + "px; background-color: " + colours[band % 3] + "\"></div>";
        html += "</body></html>";
        auto path = (templates / ("sheet-" + std::to_string(height) + ".html")).string();
        // The stream is a temporary, so the file is closed and complete before its path is
        // returned.
        std::ofstream(path) << html;
        return path;
    }

    // Wraps the sheet's five functions of the running printout so that their calls are recorded.
    void recordCalls()
    {
        // The view exists while a printout runs, and the sheet is filled on the run loop once it
        // has loaded. So this is called after makePdfPrintoutForProgram() and before the next
        // wait.
        auto view = builder->htmlRenderer();
        ASSERT_TRUE(view);
        for (std::string name : { "init", "setupProgram", "addAsana", "calculatePages", "showPage" }) {
            auto original = view->nativeFunction(name);
            ASSERT_TRUE(original) << name;
            // The wrapper notes the call and then hands it on to the original, so the sheet is
            // filled as usual and the caller gets the real result. The name and the original are
            // captured by value because both are local to the loop.
            view->setNativeFunction(name, [this, name, original](std::vector<ScriptValue> const& arguments) {
                calls.push_back({ name, arguments });
                return original(arguments);
            });
        }
    }

    static Call setupCall(std::string name, std::string description, std::string length, std::string picture)
    {
        return { "setupProgram", { std::move(name), std::move(description), std::move(length), std::move(picture) } };
    }

    // The expected call for a pose: its two names in the current language, the length as text, and
    // an empty string when there is no thumbnail. The asana must exist.
    static Call asanaCall(std::shared_ptr<Asana> const& asana, std::string length)
    {
        return { "addAsana", { asana->localizedSanskritName(), asana->localizedName(), std::move(length), asana->thumbPath().value_or("") } };
    }

    std::filesystem::path templates;
    std::shared_ptr<PrintoutBuilder> builder;
    RecordingDelegate delegate;
    // Grows over all the printouts of a test, so a test clears it before it looks at the next one.
    std::vector<Call> calls;
};

TEST_F(PrintoutBuilderTest, UserProgramCallsTheTemplateInOrder)
{
    // The name holds both kinds of quote, a backslash and a line break, and it has to reach the
    // sheet unchanged. The lengths are in seconds: 45 becomes 00:45, 125 becomes 02:05, and 6000
    // becomes 100:00, as minutes do not turn into hours.
    auto program = addOwnProgram("Sun \"Salute\" \\ it's\nmine", { 45, 125, 6000 });
    ASSERT_TRUE(program);
    auto poses = ProgramsManager::manager().sortedPosesForProgram(program);
    ASSERT_EQ(poses.size(), 3u);
    // A user program with a picture of its own still gets the generic one.
    program->setImage("program_1.png");

    builder->makePdfPrintoutForProgram(program, &delegate);
    EXPECT_TRUE(builder->isBusy());
    EXPECT_EQ(builder->currentProgram(), program);
    // The start is reported inside the call itself, before the run loop has had a turn.
    EXPECT_EQ(delegate.kinds(), std::vector<std::string> { "started" });
    recordCalls();
    // Long enough for loading and filling, and far short of the two seconds after which the first
    // page is shown.
    driver.wait(0.01);

    auto picture = Foundation::Bundle::pathForResource("print_program_image", "png");
    ASSERT_TRUE(picture);
    auto& asanas = AsanasManager::manager();
    std::vector<Call> expected {
        { "init", {} },
        setupCall("Sun \"Salute\" \\ it's\nmine", "", program->durationString().value(), *picture),
        asanaCall(asanas.asanaWithIdentifier(poses[0]->asanaIdentifier()), "00:45"),
        asanaCall(asanas.asanaWithIdentifier(poses[1]->asanaIdentifier()), "02:05"),
        asanaCall(asanas.asanaWithIdentifier(poses[2]->asanaIdentifier()), "100:00"),
        { "calculatePages", { int64_t(792) } },
    };
    EXPECT_EQ(calls, expected);
    // The expected calls are built from the same asanas as the real ones. Two empty texts would
    // match as well, so the name and the thumbnail are checked to be there.
    EXPECT_FALSE(std::get<std::string>(expected[2].arguments[0]).empty());
    EXPECT_FALSE(std::get<std::string>(expected[2].arguments[3]).empty());
    EXPECT_TRUE(std::filesystem::exists(*picture));

    // The header and three rows fit on one page.
    driver.wait(2.0);
    // About 2.01 seconds have passed and a single call has been added.
    ASSERT_EQ(calls.size(), expected.size() + 1);
    EXPECT_EQ(calls.back(), (Call { "showPage", { int64_t(1) } }));
    driver.wait(1.0);
    ASSERT_TRUE(delegate.last("finished"));
    // 216 points of header and three rows of 72 make 432, well below one page of 792.
    EXPECT_EQ(pdfPageCount(readFile(*delegate.last("finished")->text)), 1);
}

TEST_F(PrintoutBuilderTest, ReadyMadeProgramGetsItsOwnPictureAndAnEmptyProgramItsCalls)
{
    auto catalogue = ProgramsManager::manager().quickReceiptPrograms();
    ASSERT_FALSE(catalogue.empty());
    auto readyMade = catalogue[0];
    ASSERT_TRUE(readyMade->isQuickReceipt().value_or(false));
    ASSERT_TRUE(readyMade->image());
    auto poses = ProgramsManager::manager().sortedPosesForProgram(readyMade);
    ASSERT_FALSE(poses.empty());

    builder->makePdfPrintoutForProgram(readyMade, &delegate);
    recordCalls();
    driver.wait(0.01);
    // init, setupProgram and calculatePages are the three calls beside one addAsana for each pose.
    ASSERT_EQ(calls.size(), poses.size() + 3);
    auto picture = Foundation::Bundle::pathForResource(*readyMade->image());
    ASSERT_TRUE(picture);
    EXPECT_EQ(calls[1], setupCall(readyMade->localizedName(), readyMade->localizedInfo().value_or(""), readyMade->durationString().value_or(""), *picture));
    // Guards against comparing an empty description with an empty one in the line above.
    EXPECT_FALSE(readyMade->localizedInfo().value_or("").empty());
    // A running printout would make the builder refuse the next request.
    builder->cancelPrintout();

    // No poses and no length: init, setupProgram with an empty length, calculatePages.
    auto empty = addOwnProgram("Empty", {});
    ASSERT_TRUE(empty);
    ASSERT_FALSE(empty->durationString());
    calls.clear();
    builder->makePdfPrintoutForProgram(empty, &delegate);
    recordCalls();
    driver.wait(0.01);
    std::vector<Call> expected {
        { "init", {} },
        setupCall("Empty", "", "", *Foundation::Bundle::pathForResource("print_program_image", "png")),
        { "calculatePages", { int64_t(792) } },
    };
    // The calls do not depend on there being poses, and the missing length arrives as an empty
    // text.
    EXPECT_EQ(calls, expected);

    // A pose whose asana is gone gets empty texts and its length.
    builder->cancelPrintout();
    auto program = addOwnProgram("Lost", { 61 });
    // No asana has this identifier, so the lookup for the pose finds nothing.
    ProgramsManager::manager().sortedPosesForProgram(program)[0]->setAsanaIdentifier("no-such-asana");
    calls.clear();
    builder->makePdfPrintoutForProgram(program, &delegate);
    recordCalls();
    driver.wait(0.01);
    ASSERT_EQ(calls.size(), 4u);
    // The row is still added, since the pose is part of the program. 61 seconds are shown as
    // 01:01.
    EXPECT_EQ(calls[2], (Call { "addAsana", { std::string(), std::string(), std::string("01:01"), std::string() } }));
}

TEST_F(PrintoutBuilderTest, ThreePagesReportProgressOnTheirClockAndMakeAThreePageFile)
{
    // 2000 points make two full pages and part of a third.
    builder->setTemplatePath(writeTemplate(2000));
    auto program = addOwnProgram("Three pages", { 60 });
    double start = Foundation::RunLoop::main().now();
    builder->makePdfPrintoutForProgram(program, &delegate);
    auto view = builder->htmlRenderer();
    ASSERT_TRUE(view);

    // The page shown after each showPage: red, green, then blue above white.
    std::vector<UI::Color> tops, bottoms;
    // Draws the view at scale 1, so the pixel positions are points of the page, and takes one
    // colour near the top and one near the bottom.
    auto look = [&] {
        auto image = Render::renderView(*view, 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 612);
        EXPECT_EQ(image->pixelHeight(), 792);
        tops.push_back(image->pixel(300, 10));
        bottoms.push_back(image->pixel(300, 780));
    };
    for (int step = 0; step < 100; ++step) {
        driver.wait(0.05);
        // Step 41 ends 42 waits of 0.05 seconds, at 2.1 seconds, and the other two end at 2.6 and
        // 3.1. Each look comes shortly after a page was shown, at about 2.0, 2.5 and 3.0, and
        // before the next one takes its place.
        if (step == 41 || step == 51 || step == 61)
            look();
    }

    // Five reports for three pages: one after loading, one when the first page is shown, and one
    // for each page drawn.
    ASSERT_EQ(delegate.kinds(), (std::vector<std::string> { "started", "progress", "progress", "progress", "progress", "progress", "finished" }));
    auto const& e = delegate.events;
    double loaded = e[1].time;
    // The waits go in steps of 0.05 seconds, so loading must be over within the first of them.
    EXPECT_NEAR(loaded - start, 0, 0.051);
    EXPECT_FLOAT_EQ(e[1].progress, 0.1f);
    EXPECT_FLOAT_EQ(e[2].progress, 0.3f);
    // From 0.3 on, the remaining 0.7 is shared out among the pages: 0.3 + 0.7 / 3 = 0.533 after
    // the first, 0.767 after the second and 1.0 after the third.
    EXPECT_FLOAT_EQ(e[3].progress, 1 * 0.7f / 3 + 0.3f);
    EXPECT_FLOAT_EQ(e[4].progress, 2 * 0.7f / 3 + 0.3f);
    EXPECT_FLOAT_EQ(e[5].progress, 1.0f);
    EXPECT_NEAR(e[3].progress, 0.533, 0.001);
    EXPECT_NEAR(e[4].progress, 0.767, 0.001);
    // Two seconds pass before the first page is shown, and then half a second for each page.
    EXPECT_NEAR(e[2].time - loaded, 2.0, 1e-9);
    EXPECT_NEAR(e[3].time - loaded, 2.5, 1e-9);
    EXPECT_NEAR(e[4].time - loaded, 3.0, 1e-9);
    EXPECT_NEAR(e[5].time - loaded, 3.5, 1e-9);
    // The end is reported at the same moment as the last page's progress.
    EXPECT_NEAR(e[6].time - loaded, 3.5, 1e-9);

    ASSERT_EQ(tops.size(), 3u);
    EXPECT_TRUE(near(tops[0], UI::Color::rgb255(255, 0, 0)));
    EXPECT_TRUE(near(bottoms[0], UI::Color::rgb255(255, 0, 0)));
    EXPECT_TRUE(near(tops[1], UI::Color::rgb255(0, 255, 0)));
    EXPECT_TRUE(near(tops[2], UI::Color::rgb255(0, 0, 255)));
    // The third band ends 416 points down, so point 780 lies on the white below it.
    EXPECT_TRUE(near(bottoms[2], UI::Color::white()));

    // The file: a new UUID name in the temporary folder, three pages of 612 x 792, our metadata.
    std::string path = *e[6].text;
    EXPECT_EQ(Foundation::Paths::deletingLastComponent(path), Foundation::Paths::tmp());
    // The file's name without its extension must be a UUID, so one printout does not overwrite
    // another.
    EXPECT_TRUE(Foundation::Digest::isUUID(Foundation::Paths::deletingExtension(Foundation::Paths::lastComponent(path))));
    EXPECT_EQ(Foundation::Paths::extension(path), "pdf");
    std::string bytes = readFile(path);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_EQ(pdfPageCount(bytes), 3);
    EXPECT_NE(bytes.find("/Count 3"), std::string::npos);
    EXPECT_NE(bytes.find("/MediaBox [ 0 0 612 792 ]"), std::string::npos);
    EXPECT_NE(bytes.find("/Title (My PDF File)"), std::string::npos);
    EXPECT_NE(bytes.find("/Creator (My Name)"), std::string::npos);

    // Idle again; the log names every step.
    EXPECT_FALSE(builder->isBusy());
    // The view is let go at the end. The test's own pointer keeps the old one alive, but the
    // builder no longer has it.
    EXPECT_FALSE(builder->htmlRenderer());
    EXPECT_FALSE(builder->currentProgram());
    EXPECT_TRUE(builder->pdfPath().empty());
    std::vector<std::string> steps;
    for (auto const& line : logLines) {
        // Searching backwards from position 0 can match at the start of the line only, so this
        // asks whether the line begins with the words.
        if (line.rfind("Rendering page", 0) == 0 || line == "Printout ready")
            steps.push_back(line);
    }
    // Three pages give four such lines, numbered from 0 to 3.
    EXPECT_EQ(steps, (std::vector<std::string> { "Rendering page: 0", "Rendering page: 1", "Rendering page: 2", "Rendering page: 3", "Printout ready" }));

    // The same builder makes another printout, into another file.
    RecordingDelegate second;
    builder->makePdfPrintoutForProgram(program, &second);
    driver.wait(4);
    ASSERT_TRUE(second.last("finished"));
    EXPECT_NE(*second.last("finished")->text, path);
    // The first file is still there beside the second: a new printout does not clear away the
    // earlier one.
    EXPECT_EQ(pdfFilesIn(Foundation::Paths::tmp()).size(), 2u);
}

// A printout the disk has no room for fails with the disk full named below "The printout could not be
// made.", from the write that failed, and leaves no part of its file behind.
TEST_F(PrintoutBuilderTest, APrintoutTheDiskHasNoRoomForSaysSoAndLeavesNoFile)
{
    auto temporary = Foundation::Paths::tmp();
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(temporary));
    // The template and the program are made before the disk is filled, as both need room of their
    // own.
    builder->setTemplatePath(writeTemplate(2000));
    auto program = addOwnProgram("Three pages", { 60 });
    // The block notes its findings as text and they are checked after the run. No result at all
    // means that the small disk could not be set up, and then the test is skipped.
    auto findings = TestSupport::SmallDisk::run(temporary, [&](TestSupport::SmallDisk::Findings& found) {
        found.expect(TestSupport::SmallDisk::fill(temporary), "the disk is filled");
        std::string told;
        // The text is taken inside the callback, while the builder still has the failure at hand.
        delegate.onFailed = [&] { told = builder->failureText(); };
        builder->makePdfPrintoutForProgram(program, &delegate);
        // Waits up to 200 times 0.05, which is 10 seconds, and stops at either outcome, so a wrong
        // success does not use up the whole time.
        for (int step = 0; step < 200 && !delegate.last("failed") && !delegate.last("finished"); ++step)
            driver.wait(0.05);
        found.expect(delegate.last("failed") != nullptr, "the printout failed");
        // The message names the bytes still free, so they are read here, after the failure, to
        // build the same text.
        auto room = ContentFailureAlert::diskHolding(temporary);
        auto expected = englishText("PrintoutFailedAlert") + "\n"
            + Foundation::Formatter::format(englishText("ContentDiskFullAlertMessage"), temporary,
                ContentFailureAlert::byteCountText(room ? room->availableBytes : 0));
        found.expect(told == expected, "told: " + told);
        found.expect(pdfFilesIn(temporary).empty(), "no part of the file is left");
        TestSupport::SmallDisk::empty(temporary);
    });
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

TEST_F(PrintoutBuilderTest, ATemplateWithoutPagesFinishesAfterTheFirstWait)
{
    auto path = (templates / "empty.html").string();
    // An empty body without a margin has no height and so gives no pages.
    std::ofstream(path) << "<html><body style=\"margin: 0\"></body></html>";
    builder->setTemplatePath(path);
    builder->makePdfPrintoutForProgram(addOwnProgram("Nothing", { 30 }), &delegate);
    // The two waits of 1.99 and 0.02 seconds lie on either side of the two-second mark, so the end
    // has to fall between them.
    driver.wait(1.99);
    EXPECT_EQ(delegate.kinds(), (std::vector<std::string> { "started", "progress" }));
    driver.wait(0.02);
    // With no page to show, the report of 0.3 is left out and the end follows the first report
    // directly.
    EXPECT_EQ(delegate.kinds(), (std::vector<std::string> { "started", "progress", "finished" }));
    EXPECT_FLOAT_EQ(delegate.events[1].progress, 0.1f);
    // cairo cannot write a PDF file without pages: the file has one blank page.
    EXPECT_EQ(pdfPageCount(readFile(*delegate.last("finished")->text)), 1);
    EXPECT_FALSE(builder->isBusy());
}

TEST_F(PrintoutBuilderTest, ABusyBuilderRefusesASecondRequestToItsDelegateOnly)
{
    // 800 points are 8 more than one page, which makes two pages.
    builder->setTemplatePath(writeTemplate(800));
    auto program = addOwnProgram("First", { 30 });
    auto other = addOwnProgram("Second", { 40 });
    builder->makePdfPrintoutForProgram(program, &delegate);
    driver.wait(1);

    RecordingDelegate second;
    builder->makePdfPrintoutForProgram(other, &second);
    // The refusal comes within the call and without a start before it.
    ASSERT_EQ(second.kinds(), std::vector<std::string> { "failed" });
    // A refusal because the builder is busy has no text, unlike the one for a missing program.
    EXPECT_FALSE(second.events[0].text);
    EXPECT_EQ(builder->currentProgram(), program);

    driver.wait(5);
    // The first printout goes on as if nothing had happened: 0.1, 0.3, then 0.65 and 1.0 for its
    // two pages.
    EXPECT_EQ(delegate.kinds(), (std::vector<std::string> { "started", "progress", "progress", "progress", "progress", "finished" }));
    EXPECT_EQ(second.kinds(), std::vector<std::string> { "failed" });
    EXPECT_EQ(pdfPageCount(readFile(*delegate.last("finished")->text)), 2);
}

TEST_F(PrintoutBuilderTest, CancelStopsEveryCallback)
{
    builder->setTemplatePath(writeTemplate(2000));
    auto program = addOwnProgram("Cancelled", { 30 });

    // Before the template has loaded.
    builder->makePdfPrintoutForProgram(program, &delegate);
    builder->cancelPrintout();
    EXPECT_FALSE(builder->isBusy());
    // A whole printout of this template takes about 3.5 seconds, so ten seconds would bring out
    // any step that was left over.
    driver.wait(10);
    EXPECT_EQ(delegate.kinds(), std::vector<std::string> { "started" });
    // Cancelled before loading, the printout has not yet begun a file.
    EXPECT_TRUE(pdfFilesIn(Foundation::Paths::tmp()).empty());

    // During the first wait.
    delegate.events.clear();
    builder->makePdfPrintoutForProgram(program, &delegate);
    driver.wait(1);
    builder->cancelPrintout();
    driver.wait(10);
    EXPECT_EQ(delegate.kinds(), (std::vector<std::string> { "started", "progress" }));

    // Between pages; the partial file stays.
    delegate.events.clear();
    builder->makePdfPrintoutForProgram(program, &delegate);
    // After 2.6 seconds the first page has been drawn, at 2.5, and the second is waiting for its
    // turn at 3.0.
    driver.wait(2.6);
    EXPECT_EQ(delegate.kinds(), (std::vector<std::string> { "started", "progress", "progress", "progress" }));
    builder->cancelPrintout();
    // Cancelling also takes the waiting step off the run loop, so nothing is left that would run
    // later and do nothing.
    EXPECT_EQ(Foundation::RunLoop::main().pendingPerformCount(), 0u);
    driver.wait(10);
    EXPECT_EQ(delegate.kinds(), (std::vector<std::string> { "started", "progress", "progress", "progress" }));
    // One file from this run and one from the run before it. So the file is begun before the first
    // wait is over, and cancelling does not remove it.
    EXPECT_EQ(pdfFilesIn(Foundation::Paths::tmp()).size(), 2u);

    // From inside a progress report: nothing follows, not even the rest of that step.
    logLines.clear();
    int reports = 0;
    // Notes the report first and then calls the hook, so the report during which the cancelling
    // happens is still in the list.
    struct Canceller : RecordingDelegate {
        std::function<void()> onProgress;
        void printoutProgress(float value) override
        {
            RecordingDelegate::printoutProgress(value);
            if (onProgress)
                onProgress();
        }
    };
    Canceller canceller;
    canceller.onProgress = [&] {
        // The second report is the one of 0.3, when the first page is shown. The first, of 0.1,
        // must pass unhindered.
        if (++reports == 2)
            builder->cancelPrintout();
    };
    builder->makePdfPrintoutForProgram(program, &canceller);
    driver.wait(10);
    EXPECT_EQ(canceller.kinds(), (std::vector<std::string> { "started", "progress", "progress" }));
    EXPECT_EQ(std::count(logLines.begin(), logLines.end(), "Printout ready"), 0);

    // And a builder that goes while it runs takes its steps with it.
    builder->makePdfPrintoutForProgram(program, &delegate);
    // 2.2 seconds fall between showing the first page and drawing it, so a step is waiting when
    // the builder goes.
    driver.wait(2.2);
    builder.reset();
    // There is nothing to compare here: the time has to pass without a waiting step running on the
    // builder that is gone.
    driver.wait(10);
}

TEST_F(PrintoutBuilderTest, ADelegateMayLetGoOfTheBuilderWhenItHearsTheEnd)
{
    auto program = addOwnProgram("Dropped", { 30, 40 });
    // Watches the builder without keeping it alive.
    std::weak_ptr<PrintoutBuilder> weak = builder;
    delegate.onFinished = [&] {
        // This gives up the test's own reference in the middle of the builder's callback, so the
        // builder has to hold on to itself until the callback returns.
        builder.reset();
        // Still alive until its callback has returned.
        EXPECT_FALSE(weak.expired());
    };
    builder->makePdfPrintoutForProgram(program, &delegate);
    driver.wait(5);
    ASSERT_TRUE(delegate.last("finished"));
    // That hold must end with the callback, or the builder would never be freed.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(std::filesystem::exists(*delegate.last("finished")->text));

    // The same on a failure.
    builder = std::make_shared<PrintoutBuilder>();
    weak = builder;
    builder->setTemplatePath((templates / "missing.html").string());
    RecordingDelegate failing;
    // The failure comes by another way, a template that is not there, and the same rule has to
    // hold on it.
    failing.onFailed = [&] { builder.reset(); };
    builder->makePdfPrintoutForProgram(program, &failing);
    driver.wait(1);
    EXPECT_EQ(failing.kinds(), (std::vector<std::string> { "started", "failed" }));
    EXPECT_TRUE(weak.expired());
}

TEST_F(PrintoutBuilderTest, ATemplateThatFailsToLoadReportsItsError)
{
    builder->setTemplatePath((templates / "missing.html").string());
    builder->makePdfPrintoutForProgram(addOwnProgram("Nowhere", { 30 }), &delegate);
    driver.wait(5);
    ASSERT_EQ(delegate.kinds(), (std::vector<std::string> { "started", "failed" }));
    ASSERT_TRUE(delegate.events[1].text);
    // The error must tell which file was not found.
    EXPECT_NE(delegate.events[1].text->find("missing.html"), std::string::npos);
    EXPECT_FALSE(builder->isBusy());
    EXPECT_TRUE(pdfFilesIn(Foundation::Paths::tmp()).empty());

    // A missing program is refused at once.
    RecordingDelegate refused;
    builder->makePdfPrintoutForProgram(nullptr, &refused);
    // Refused within the call, without a start, and this time with a text.
    ASSERT_EQ(refused.kinds(), std::vector<std::string> { "failed" });
    EXPECT_TRUE(refused.events[0].text);
    EXPECT_FALSE(builder->isBusy());
}

TEST_F(PrintoutBuilderTest, TheSheetShowsTheProgramPageByPage)
{
    // A program long enough for two pages: the header and 8 rows on the first, 11 on each next.
    std::vector<int64_t> lengths(12, 45);
    lengths[3] = 125;
    auto program = addOwnProgram("Evening <Calm> & \"Quiet\"", lengths);
    ASSERT_TRUE(program);
    ASSERT_EQ(ProgramsManager::manager().sortedPosesForProgram(program).size(), lengths.size());
    builder->makePdfPrintoutForProgram(program, &delegate);
    recordCalls();
    auto view = builder->htmlRenderer();
    // Shortly after the two-second mark the first page is on show and has not been drawn into the
    // file yet.
    driver.wait(2.1);
    ASSERT_EQ(calls.back(), (Call { "showPage", { int64_t(1) } }));
    EXPECT_EQ(view->documentHeight(), 216 + 12 * 72);
    EXPECT_TRUE(Render::writePNG(*view, screenshotPath("printout_sheet_user_page1.png")));
    // The rule under the header and the name's text are drawn; the markup in the name stays text.
    auto image = Render::renderView(*view, 1);
    // The header is 216 points high, so point 215 lies in its last line, where the rule is.
    EXPECT_FALSE(near(image->pixel(300, 215), UI::Color::white()));
    driver.wait(0.5);
    // The second page is the same long sheet moved up by the height of one page.
    EXPECT_EQ(view->contentOffset().y, 792);
    EXPECT_TRUE(Render::writePNG(*view, screenshotPath("printout_sheet_user_page2.png")));
    driver.wait(1);
    ASSERT_TRUE(delegate.last("finished"));
    EXPECT_EQ(pdfPageCount(readFile(*delegate.last("finished")->text)), 2);

    // A ready-made program with its own picture.
    auto catalogue = ProgramsManager::manager().quickReceiptPrograms();
    ASSERT_FALSE(catalogue.empty());
    RecordingDelegate second;
    builder->makePdfPrintoutForProgram(catalogue[0], &second);
    // Each printout has a view of its own, so the pointer is fetched again after the new start.
    view = builder->htmlRenderer();
    driver.wait(2.1);
    EXPECT_TRUE(Render::writePNG(*view, screenshotPath("printout_sheet_page1.png")));
    driver.wait(10);
    ASSERT_TRUE(second.last("finished"));
}


// The sheet is the interface language's page, filled with the program's texts in that language.
TEST_F(PrintoutBuilderTest, TheSheetSpeaksTheInterfaceLanguage)
{
    auto catalogue = ProgramsManager::manager().quickReceiptPrograms();
    ASSERT_FALSE(catalogue.empty());
    struct Case {
        char const* language;
        char const* title;
    };
    Case const cases[] = { { "en", "Program sheet" }, { "ru", "\u041A\u0430\u0440\u0442\u043E\u0447\u043A\u0430 \u043F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u044B" },
        { "de", "Programmblatt" }, { "es", "Ficha del programa" }, { "it", "Scheda del programma" }, { "fr", "Fiche du programme" } };
    std::string englishName;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the names are read and the printout starts, since both take the language from
        // here.
        Foundation::Strings::setPreferredLanguages({ c.language });
        auto program = catalogue[0];
        auto poses = ProgramsManager::manager().sortedPosesForProgram(program);
        ASSERT_FALSE(poses.empty());
        auto asana = AsanasManager::manager().asanaWithIdentifier(*poses[0]->asanaIdentifier());
        ASSERT_TRUE(asana);
        // English stands first in the table, so its name is known when the other languages are
        // compared with it.
        if (std::string(c.language) == "en")
            englishName = program->localizedName();
        else
            EXPECT_NE(program->localizedName(), englishName);
        ASSERT_TRUE(program->durationString());
        // The length must carry the unit for minutes in the chosen language.
        EXPECT_NE(program->durationString()->find(Foundation::Strings::localized("MinutesCutted")), std::string::npos);

        RecordingDelegate printing;
        builder->makePdfPrintoutForProgram(program, &printing);
        auto view = builder->htmlRenderer();
        ASSERT_TRUE(view);
        // Cleared for each language, so calls[1] and calls[2] belong to this printout.
        calls.clear();
        recordCalls();
        driver.wait(2.1);
        EXPECT_NE(view->pageSource().find(std::string("<html lang=\"") + c.language + "\">"), std::string::npos);
        EXPECT_EQ(view->title(), c.title);
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[1], setupCall(program->localizedName(), program->localizedInfo().value_or(""), *program->durationString(),
                                *Foundation::Bundle::pathForResource(*program->image())));
        ASSERT_EQ(calls[2].function, "addAsana");
        // The second argument is the name in the interface language, while the first is the
        // Sanskrit one.
        EXPECT_EQ(calls[2].arguments[1], ScriptValue { asana->localizedName() });
        if (std::string(c.language) == "de" || std::string(c.language) == "ru") {
            EXPECT_TRUE(Render::writePNG(*view, screenshotPath(std::string("printout_sheet_page1_") + c.language + ".png")));
        }
        // The same builder serves all the languages, so this printout has to end before the next
        // one may start.
        driver.wait(10);
        ASSERT_TRUE(printing.last("finished"));
    }
    // The language holds for the whole process, so the choice made here is cleared for the tests
    // that follow.
    Foundation::Strings::setPreferredLanguages({});
}


// Every name is printed whole on the sheet's first page: the ready-made program whose German and
// Spanish names had been cut mid-word ("Hüften und Beinrückseiten l", "Liberar caderas e
// isquiotibia"), and an own program of a 60-letter name. The pages are still slices of the page
// height, each one of the mailed file's pages.
TEST_F(PrintoutBuilderTest, EveryNameIsPrintedWholeOnTheFirstPage)
{
    auto catalogue = ProgramsManager::manager().quickReceiptPrograms();
    // Sets the language before it looks, since the names it compares depend on it, and leaves it
    // set for the printout. It gives null when no program has the name.
    auto readyMade = [&](char const* language, std::string const& name) -> std::shared_ptr<Program> {
        Foundation::Strings::setPreferredLanguages({ language });
        for (auto const& program : catalogue) {
            if (program->localizedName() == name)
                return program;
        }
        return nullptr;
    };
    struct Case {
        char const* language;
        std::string name;
        // True for a program that the test makes itself, false for one looked up in the catalogue.
        bool own;
    };
    std::string sixty = "Sanfte Morgenroutine mit Atemuebungen fuer Ruecken und Hueft";
    // size() counts bytes. The name is written without umlauts, so here bytes and letters are the
    // same number.
    ASSERT_EQ(sixty.size(), 60u);
    Case const cases[] = {
        { "de", "H\u00FCften und Beinr\u00FCckseiten l\u00F6sen", false },
        { "es", "Liberar caderas e isquiotibiales", false },
        { "en", sixty, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The comma operator sets the language first and then makes the program. In the other
        // branch readyMade() sets the language itself.
        auto program = c.own ? (Foundation::Strings::setPreferredLanguages({ c.language }), addOwnProgram(c.name, { 45, 60, 30 }))
                             : readyMade(c.language, c.name);
        ASSERT_TRUE(program);
        RecordingDelegate printing;
        builder->makePdfPrintoutForProgram(program, &printing);
        auto view = builder->htmlRenderer();
        ASSERT_TRUE(view);
        driver.wait(2.1);
        // Page 1 shows every word of the name within the header's text column, none cut at its edge.
        auto texts = view->elementFrames(".texts");
        auto room = view->elementFrames(".nameRoom");
        auto words = view->elementFrames(".name .word");
        ASSERT_EQ(texts.size(), 1u);
        ASSERT_EQ(room.size(), 1u);
        size_t count = 0;
        // Counts the words as one more than the spaces: "Liberar caderas e isquiotibiales" has
        // three spaces and so four words.
        for (size_t at = 0; at != std::string::npos; at = c.name.find(' ', at + 1))
            ++count;
        // Each word is an element of its own on the sheet, and a missing or split one would change
        // this number.
        ASSERT_EQ(words.size(), count);
        for (auto const& word : words) {
            EXPECT_GE(word.x(), texts[0].x());
            EXPECT_LE(word.x() + word.width(), texts[0].x() + texts[0].width() + 0.5);
            // The room for the name is fixed, so a word below its edge would run into the length
            // printed under it.
            EXPECT_LE(word.y() + word.height(), room[0].y() + room[0].height()) << "within two lines, above the length";
        }
        auto description = view->elementFrames(".description");
        ASSERT_EQ(description.size(), 1u);
        EXPECT_LE(description[0].y() + description[0].height(), texts[0].y() + texts[0].height() + 0.5);
        EXPECT_TRUE(Render::writePNG(*view, screenshotPath(std::string("printout_sheet_whole_name_") + c.language + ".png")));
        // Read while the filled sheet is still in the view, to be compared with the finished file.
        int height = view->documentHeight();
        driver.wait(10);
        ASSERT_TRUE(printing.last("finished"));
        // Adding 791 before the whole-number division rounds up: a height of 792 gives 1 page and
        // 793 gives 2.
        EXPECT_EQ(pdfPageCount(readFile(*printing.last("finished")->text)), (height + 791) / 792);
    }
    Foundation::Strings::setPreferredLanguages({});
}

}
