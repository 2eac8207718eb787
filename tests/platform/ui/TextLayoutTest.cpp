// A text laid out in blocks (a text view's) stands where a layout of the whole text puts it, through
// edits that split, join and reflow blocks; an edit lays out only what it changed, a long text lays
// out only what shows, and a text taller than pango's coordinates reach is still drawn line by line.

#include "UITestSupport.h"

#include <ui/TextEngine.h>
#include <ui/TextLayout.h>
#include <ui/TextView.h>
#include <ui/Window.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class TextLayoutTest : public ScreenTest { };

std::string words(size_t bytes, uint32_t seed, char const* separator = " ")
{
    static char const* const pieces[] = { "breathe", "in", "slowly", "and", "hold", "the", "pose", "lengthening", "spine", "über", "дыхание", "a" };
    std::string text;
    while (text.size() < bytes) {
        seed = seed * 1103515245 + 12345;
        if (!text.empty())
            text += (seed >> 8) % 97 == 0 ? separator : " ";
        text += pieces[(seed >> 16) % std::size(pieces)];
    }
    return text;
}

// Offsets on characters' boundaries, every `step` bytes and around every multiple of a block's size.
std::vector<size_t> offsets(std::string const& text, size_t step)
{
    std::vector<size_t> at;
    auto add = [&](size_t offset) {
        offset = std::min(offset, text.size());
        while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xc0) == 0x80)
            --offset;
        at.push_back(offset);
    };
    for (size_t i = 0; i <= text.size(); i += step)
        add(i);
    for (size_t block = 2048; block < text.size(); block += 2048) {
        for (size_t near : { block - 1, block + 40 })
            add(near);
    }
    add(text.size());
    return at;
}

TEST_F(TextLayoutTest, BlocksStandWhereTheWholeTextsLayoutPutsThemThroughEdits)
{
    auto font = UI::Font::systemFont(15);
    double const width = 260;
    struct Edit {
        double at; // where, as a part of the text's length
        size_t removed;
        std::string inserted;
    };
    struct Case {
        char const* what;
        std::string text;
        std::vector<Edit> edits;
    };
    std::string hebrew;
    for (int i = 0; i < 400; ++i)
        hebrew += i % 60 == 59 ? "\n" : "שלום עולם ";
    Case const cases[] = {
        { "paragraphs gathered into blocks", words(9000, 1, "\n"),
            { { 0.5, 0, "inserted words here" }, { 0.3, 2500, "" }, { 0.7, 0, "\n\n" }, { 0.1, 0, std::string(3000, 'x') } } },
        { "one long paragraph cut at its lines' starts", words(12000, 2),
            { { 0.45, 0, "w" }, { 0.2, 0, " a few more words to reflow its lines" }, { 0.6, 1, "" }, { 0.3, 5000, "" }, { 0.5, 0, "\n" } } },
        { "a word longer than the width, broken by characters", std::string(2000, 'm'), { { 0.5, 0, " " }, { 0.25, 10, "" } } },
        { "other paragraph separators", "one\r\ntwo\rthree\u2029four\n\nfive\r\n" + words(5000, 3) + "\r\n",
            { { 0.0, 0, "\n" }, { 0.002, 1, "" }, { 0.5, 0, "\r" }, { 1.0, 0, "\n" } } },
        { "ending with a line break, edited in its last line", words(3000, 5, "\n") + "\n", { { 0.998, 1, "" }, { 0.998, 0, "ab" } } },
        { "written right to left", hebrew, { { 0.5, 0, "מילה " }, { 0.2, 300, "" } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        UI::TextLayout layout(text);
        layout.setFont(font);
        layout.setWidth(width);
        auto check = [&](char const* when) {
            SCOPED_TRACE(when);
            // Every block, so that none stands at an estimated height.
            layout.layOut(0, 1e9);
            for (size_t offset : offsets(text, text.size() / 15 + 1)) {
                auto whole = UI::TextEngine::caretRect(font, text, width, UI::TextAlignment::Left, offset);
                auto blocks = layout.caretRect(offset);
                EXPECT_NEAR(blocks.x(), whole.x(), 0.01) << "at " << offset;
                EXPECT_NEAR(blocks.y(), whole.y(), 0.01) << "at " << offset;
            }
            EXPECT_NEAR(layout.height(), font.sizeOfText(text, { width, 0 }).height, 1);
            auto end = UI::TextEngine::caretRect(font, text, width, UI::TextAlignment::Left, text.size());
            auto before = layout.offsetAt({ end.x() - 1, end.midY() });
            EXPECT_LE(text.size() - before, 4u) << "the point before the last character";
        };
        check("as set");
        EXPECT_GT(layout.blockCount(), 2u);
        for (auto const& edit : c.edits) {
            size_t from = std::min(text.size(), size_t(edit.at * double(text.size())));
            while (from > 0 && from < text.size() && (static_cast<unsigned char>(text[from]) & 0xc0) == 0x80)
                --from;
            size_t to = std::min(text.size(), from + edit.removed);
            while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xc0) == 0x80)
                ++to;
            text.replace(from, to - from, edit.inserted);
            layout.textDidChange(from, to, edit.inserted.size());
            check(("after replacing " + std::to_string(to - from) + " bytes at " + std::to_string(from)).c_str());
        }
    }
}

// A text set anew lays out only what shows, and so does the caret put after it when the view takes
// the keyboard; a key in the middle of it lays out the block it falls in and the one before at most.
TEST_F(TextLayoutTest, AKeyLaysOutOnlyTheBlockItChanged)
{
    for (char const* separator : { "\n", " " }) {
        SCOPED_TRACE(separator[0] == '\n' ? "paragraphs" : "one paragraph");
        auto view = std::make_shared<UI::TextView>(UI::Rect { 20, 20, 600, 300 });
        view->setFont(UI::Font::systemFont(16));
        view->setText(words(400000, 7, separator));
        root->addSubview(view);
        auto& window = UI::Application::shared().window();
        window.layoutIfNeeded();
        ASSERT_TRUE(view->snapshotImage());
        EXPECT_LT(view->textLayout().layoutsMade(), 8u) << "the first screen only";

        ASSERT_TRUE(driver.tap(view.get()));
        window.layoutIfNeeded();
        ASSERT_TRUE(view->snapshotImage());
        EXPECT_LT(view->textLayout().layoutsMade(), 20u) << "and the last";
        auto caret = view->caretRect();
        EXPECT_GE(caret.y(), view->bounds().y());
        EXPECT_LE(caret.maxY(), view->bounds().maxY()) << "the caret in sight";
        view->setSelection(200000, 200000);
        window.layoutIfNeeded();
        ASSERT_TRUE(view->snapshotImage());
        for (char const* key : { "a", "b", " ", "c" }) {
            auto made = view->textLayout().layoutsMade();
            view->insertText(key);
            window.layoutIfNeeded();
            ASSERT_TRUE(view->snapshotImage());
            EXPECT_LE(view->textLayout().layoutsMade() - made, 4u) << "for \"" << key << "\"";
        }
        EXPECT_EQ(view->text().substr(200000, 4), "ab c");
        view->removeFromSuperview();
    }
}

// Scrolled up from the end of a long text into blocks not laid out yet (which stood at estimated
// heights), a view keeps what it showed where it showed it.
TEST_F(TextLayoutTest, ScrollingIntoBlocksNotLaidOutKeepsWhatShows)
{
    for (char const* separator : { "\n", " " }) {
        SCOPED_TRACE(separator[0] == '\n' ? "paragraphs" : "one paragraph");
        auto view = std::make_shared<UI::TextView>(UI::Rect { 20, 20, 600, 300 });
        view->setFont(UI::Font::systemFont(16));
        view->setText(words(200000, 11, separator));
        root->addSubview(view);
        ASSERT_TRUE(driver.tap(view.get()));
        auto& window = UI::Application::shared().window();
        window.layoutIfNeeded();
        for (int step = 0; step < 40; ++step) {
            // The caret at a line near the view's top, to follow it there.
            view->placeCaretAt(view->convertPoint({ 30, view->bounds().y() + 30 }, nullptr));
            window.layoutIfNeeded();
            size_t offset = view->selection().caret;
            double shown = view->caretRectAt(offset).y() - view->contentOffset().y;
            view->setContentOffset({ 0, view->contentOffset().y - 250 });
            window.layoutIfNeeded();
            ASSERT_NEAR(view->caretRectAt(offset).y() - view->contentOffset().y, shown + 250, 0.5) << "at step " << step;
        }
        view->removeFromSuperview();
    }
}

// Lines further down than pango's coordinates reach (2^31 of its units: 2,097,152 points) are drawn
// where they belong: the view scrolled down there shows what a view holding only those lines shows.
TEST_F(TextLayoutTest, LinesFarDownAreDrawnWhereTheyBelong)
{
    auto font = UI::Font::systemFont(96);
    std::string text;
    for (int line = 0; line < 24000; ++line)
        text += "Line " + std::to_string(100000 + line) + "\n";
    auto far = std::make_shared<UI::TextView>(UI::Rect { 0, 0, 700, 400 });
    far->setFont(font);
    far->setText(text);
    root->addSubview(far);
    UI::Application::shared().window().layoutIfNeeded();
    size_t const firstShown = 23000;
    size_t offset = text.find("Line " + std::to_string(100000 + firstShown));
    auto top = far->caretRectAt(offset);
    ASSERT_GT(top.y(), 2200000) << "further down than pango reaches";
    far->setContentOffset({ 0, top.y() - 8 });
    UI::Application::shared().window().layoutIfNeeded();
    ASSERT_EQ(far->contentOffset().y, top.y() - 8);

    auto alone = std::make_shared<UI::TextView>(UI::Rect { 0, 0, 700, 400 });
    alone->setFont(font);
    alone->setText(text.substr(offset));
    root->addSubview(alone);
    UI::Application::shared().window().layoutIfNeeded();

    auto shown = far->snapshotImage();
    auto expected = alone->snapshotImage();
    ASSERT_TRUE(shown && expected);
    int inked = 0, differing = 0;
    for (int y = 0; y < expected->pixelHeight(); ++y) {
        for (int x = 0; x < expected->pixelWidth(); ++x) {
            auto a = shown->pixel(x, y), b = expected->pixel(x, y);
            inked += b.red < 0.5;
            differing += !near(a, b, 0.2);
        }
    }
    EXPECT_GT(inked, 2000) << "lines drawn";
    EXPECT_LT(differing, inked / 50) << "drawn where the lines of a short text are";
}

}
