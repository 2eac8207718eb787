// Text fields and views edit as a desktop's do: the caret moves, Shift extends the selection,
// typing and a paste replace it as one change that the field's rules take whole or not at all,
// copying and cutting go through the clipboard, a selection becomes the primary selection, clicks
// place the caret and take words, and the caret is drawn where typing goes.

#include "UITestSupport.h"

#include <ui/Pasteboard.h>
#include <ui/TextField.h>
#include <ui/TextView.h>
#include <ui/Window.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Motion = UI::TextInput::Motion;

// Records what the field asks its delegate, and lets through what `allows` takes.
struct Recorder final : UI::TextFieldDelegate, UI::TextViewDelegate {
    bool shouldChangeCharactersInRange(UI::TextField&, UI::TextRange range, std::string const& replacement) override
    {
        asked.emplace_back(range, replacement);
        return !allows || allows(replacement);
    }
    bool shouldChangeTextInRange(UI::TextView&, UI::TextRange range, std::string const& replacement) override
    {
        asked.emplace_back(range, replacement);
        return !allows || allows(replacement);
    }
    std::vector<std::pair<UI::TextRange, std::string>> asked;
    std::function<bool(std::string const&)> allows;
};

class TextEditingTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        UI::Pasteboard::generalPasteboard().reset();
        UI::Pasteboard::primarySelection().reset();
    }
    void TearDown() override
    {
        UI::Pasteboard::generalPasteboard().reset();
        UI::Pasteboard::primarySelection().reset();
        ScreenTest::TearDown();
    }
    std::shared_ptr<UI::TextField> editedField(std::string const& text)
    {
        auto field = std::make_shared<UI::TextField>(UI::Rect { 100, 100, 300, 31 });
        field->setText(text);
        field->setDelegate(&recorder);
        root->addSubview(field);
        EXPECT_TRUE(driver.tap(field.get()));
        EXPECT_TRUE(field->isEditing());
        return field;
    }
    // A point of the window on the field's line, `width` points into its text.
    static UI::Point into(UI::TextField& field, std::string const& before)
    {
        return field.convertPoint({ field.font().sizeOfText(before).width, field.bounds().midY() }, nullptr);
    }
    void click(UI::Point point, int count)
    {
        auto& app = UI::Application::shared();
        app.sendTouch(point, UI::TouchPhase::Began, count);
        app.sendTouch(point, UI::TouchPhase::Ended, count);
    }
    Recorder recorder;
};

TEST_F(TextEditingTest, KeysMoveTheCaretAndTypingAndPastesReplaceTheSelection)
{
    using Field = UI::TextField;
    using Asked = std::pair<UI::TextRange, std::string>;
    struct Case {
        char const* what;
        std::function<void(Field&)> keys;
        std::string text;
        size_t selectedFrom, selectedTo;
        std::vector<Asked> asked;
        std::string clipboard {};
    };
    Case const cases[] = {
        { "typing goes in at the caret", [](Field& f) { f.moveCaret(Motion::Left, false), f.moveCaret(Motion::Left, false), f.insertText("X"); },
            "Tree poXse", 8, 8, { { { 7, 0 }, "X" } } },
        { "Shift with the arrows selects; typing replaces the selection",
            [](Field& f) {
                for (int i = 0; i < 3; ++i)
                    f.moveCaret(Motion::Left, true);
                f.insertText("ck");
            },
            "Tree pck", 8, 8, { { { 6, 3 }, "ck" } } },
        { "a paste over everything is one change", [](Field& f) { f.selectAll(), f.paste("Lotus"); }, "Lotus", 5, 5, { { { 0, 9 }, "Lotus" } } },
        { "a field of one line takes a pasted line break as a space", [](Field& f) { f.paste("\r\nin\nline"); }, "Tree pose in line", 17, 17,
            { { { 9, 0 }, " in line" } } },
        { "a pasted byte that is no UTF-8 shows as a replacement character", [](Field& f) { f.paste("a\xff\xc3(\xed\xa0\x80"); },
            "Tree posea\uFFFD\uFFFD(\uFFFD\uFFFD\uFFFD", 26, 26, { { { 9, 0 }, "a\uFFFD\uFFFD(\uFFFD\uFFFD\uFFFD" } } },
        { "a pasted zero character is left out", [](Field& f) { f.paste(std::string(" x\0y", 4)); }, "Tree pose xy", 12, 12, { { { 9, 0 }, " xy" } } },
        { "Home, Shift+End and Backspace empty it", [](Field& f) { f.moveCaret(Motion::LineStart, false), f.moveCaret(Motion::LineEnd, true), f.deleteBackward(); },
            "", 0, 0, { { { 0, 9 }, "" } } },
        { "Delete takes the character after the caret", [](Field& f) { f.moveCaret(Motion::Start, false), f.deleteForward(); }, "ree pose", 0, 0,
            { { { 0, 1 }, "" } } },
        { "Ctrl with the arrows goes by words", [](Field& f) { f.moveCaret(Motion::WordLeft, false), f.moveCaret(Motion::WordLeft, false), f.moveCaret(Motion::WordRight, true); },
            "Tree pose", 0, 4, {} },
        { "an arrow without Shift closes the selection at its side", [](Field& f) { f.selectAll(), f.moveCaret(Motion::Left, false); }, "Tree pose", 0, 0, {} },
        { "Up and Down go to a line's ends", [](Field& f) { f.moveCaret(Motion::Up, false), f.moveCaret(Motion::Down, true); }, "Tree pose", 0, 9, {} },
        { "copying keeps the text", [](Field& f) { f.selectAll(), f.copy(); }, "Tree pose", 0, 9, {}, "Tree pose" },
        { "cutting takes the selection away", [](Field& f) { f.moveCaret(Motion::WordLeft, true), f.cut(); }, "Tree ", 5, 5, { { { 5, 4 }, "" } }, "pose" },
        { "nothing selected, nothing copied", [](Field& f) { f.copy(), f.cut(); }, "Tree pose", 9, 9, {}, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.asked.clear();
        UI::Pasteboard::generalPasteboard().reset();
        auto field = editedField("Tree pose");
        EXPECT_EQ(field->selection(), (UI::TextInput::Selection { 9, 9 })) << "a tap puts the caret after the text";
        c.keys(*field);
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(field->selection().from(), c.selectedFrom);
        EXPECT_EQ(field->selection().to(), c.selectedTo);
        EXPECT_EQ(recorder.asked, c.asked);
        EXPECT_EQ(UI::Pasteboard::generalPasteboard().string(), c.clipboard);
        field->removeFromSuperview();
    }
}

// The field's rules take a paste whole or not at all: its delegate (a number field's) refuses one
// holding a character outside its set; the maximum length cuts the pasted text, never what follows
// the caret; a filter sees the text with the paste in place.
TEST_F(TextEditingTest, APastePassesTheFieldsRulesWhole)
{
    recorder.allows = [](std::string const& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
    auto number = editedField("12");
    number->moveCaret(Motion::Left, false);
    number->paste("4a1");
    EXPECT_EQ(number->text(), "12");
    number->paste("34");
    EXPECT_EQ(number->text(), "1342");
    EXPECT_EQ(number->selection().caret, 3u);
    EXPECT_EQ(recorder.asked, (std::vector<std::pair<UI::TextRange, std::string>> { { { 1, 0 }, "4a1" }, { { 1, 0 }, "34" } }));
    recorder.allows = nullptr;

    auto limited = editedField("abcdefghi");
    limited->setMaximumLength(10);
    limited->moveCaret(Motion::Start, false);
    limited->paste("\u00E9XYZ");
    EXPECT_EQ(limited->text(), "\u00E9abcdefghi") << "the paste cut by characters, what follows kept";
    limited->insertText("Q");
    EXPECT_EQ(limited->text(), "\u00E9abcdefghi") << "a full field takes nothing in the middle";
    limited->moveCaret(Motion::Right, true);
    limited->paste("QR");
    EXPECT_EQ(limited->text(), "\u00E9Qbcdefghi") << "a selection makes room";

    // Drops every "-" and caps what it holds at six characters.
    recorder.asked.clear();
    auto filtered = editedField("ab");
    filtered->setMaximumLength(6);
    filtered->setTextFilter([](std::string_view text) {
        std::string kept;
        for (char c : text) {
            if (c != '-')
                kept += c;
        }
        return kept;
    });
    filtered->moveCaret(Motion::Left, false);
    filtered->paste("-x-");
    EXPECT_EQ(filtered->text(), "axb");
    EXPECT_EQ(filtered->selection().caret, 2u);
    filtered->insertText("b");
    EXPECT_EQ(filtered->text(), "axbb");
    EXPECT_EQ(filtered->selection().caret, 3u) << "after the letter typed, not after the same letter that follows";
    filtered->paste("--1234567--");
    EXPECT_EQ(filtered->text(), "axb12b") << "the paste cut after filtering, what follows the caret kept";
    EXPECT_EQ(filtered->selection().caret, 5u);
    EXPECT_EQ(recorder.asked, (std::vector<std::pair<UI::TextRange, std::string>> { { { 1, 0 }, "x" }, { { 2, 0 }, "b" }, { { 3, 0 }, "12" } }));
}

// Typing and pasting put no more combining marks on one character than cleaned texts keep (four),
// counting those already before the caret and after the selection, and not an accent that composes
// with its letter into one; a key refused so asks nothing.
TEST_F(TextEditingTest, TypingPutsNoMoreThanFourMarksOnACharacter)
{
    std::string const m = "\u0301", ring = "\u030A";
    auto times = [](std::string const& mark, int n) {
        std::string marks;
        for (int i = 0; i < n; ++i)
            marks += mark;
        return marks;
    };
    struct Case {
        char const* what;
        std::string held;
        size_t caretBack; // bytes before the end
        std::string typed;
        bool paste;
        std::string expected;
    };
    Case const cases[] = {
        { "typed one by one, the fifth refused", "x", 0, times(m, 6), false, "x" + times(m, 4) },
        { "an accent that composes with its letter is no mark", "e", 0, times(m, 6), false, "e" + times(m, 5) },
        { "a paste, character by character", "", 0, "Z" + times(m, 10) + "x" + times(ring, 2) + "b", true, "Z" + times(m, 5) + "x" + times(ring, 2) + "b" },
        { "before marks after the caret", "x" + times(m, 3), 6, times(ring, 3), true, "x" + ring + times(m, 3) },
        { "after marks before the caret", "x" + times(m, 3) + "b", 1, times(ring, 2) + "c", true, "x" + times(m, 3) + ring + "cb" },
        { "a letter with its marks goes in whole", "x", 0, "e" + times(m, 4), true, "xe" + times(m, 4) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto field = editedField(c.held);
        field->setSelection(c.held.size() - c.caretBack, c.held.size() - c.caretBack);
        recorder.asked.clear();
        if (c.paste) {
            field->paste(c.typed);
        } else {
            for (size_t at = 0; at < c.typed.size(); at += m.size())
                field->insertText(c.typed.substr(at, m.size()));
        }
        EXPECT_EQ(field->text(), c.expected);
        if (!c.paste) {
            EXPECT_EQ(recorder.asked.size(), UI::characterCount(c.expected) - UI::characterCount(c.held)) << "the refused keys asked nothing";
        }
        field->removeFromSuperview();
    }
}

// Ctrl+Z takes back typing a word at a time, a run of Backspace as one step, each paste and cut as
// one, with the selection each had; Ctrl+Shift+Z makes them again until a new edit; what the field's
// rules refuse is no step; a text set by the program and a password keep no history.
TEST_F(TextEditingTest, UndoTakesBackWordsPastesAndCutsOneStepAtATime)
{
    auto field = editedField("");
    auto type = [&](std::string const& keys) {
        for (char key : keys)
            field->insertText(std::string(1, key));
    };
    type("Tree pose");
    field->paste(" in the park");
    type("!");
    field->moveCaret(Motion::WordLeft, false);
    field->moveCaret(Motion::WordLeft, true);
    EXPECT_EQ(field->selectedText(), "the ");
    EXPECT_TRUE(field->cut());
    field->moveCaret(Motion::End, false);
    type("xyz");
    field->deleteBackward();
    field->deleteBackward();
    std::vector<std::string> const states { "Tree pose in park!x", "Tree pose in park!xyz", "Tree pose in park!", "Tree pose in the park!",
        "Tree pose in the park", "Tree pose", "Tree ", "" };
    for (auto const& state : states) {
        EXPECT_EQ(field->text(), state);
        EXPECT_EQ(field->undo(), state != "") << state;
        if (field->text() == "Tree pose in the park!") {
            EXPECT_EQ(field->selectedText(), "the ") << "the cut text selected again";
        }
    }
    EXPECT_EQ(field->text(), "");
    for (auto state = states.rbegin() + 1; state != states.rend(); ++state) {
        EXPECT_TRUE(field->redo());
        EXPECT_EQ(field->text(), *state);
    }
    EXPECT_FALSE(field->redo());
    field->undo();
    type("?");
    EXPECT_EQ(field->text(), "Tree pose in park!xyz?");
    EXPECT_FALSE(field->redo()) << "a new edit ends what could be made again";
    field->removeFromSuperview();

    // A number field leaves out the keys it does not take, and refuses a paste holding one whole.
    recorder.allows = [](std::string const& text) { return text.find_first_not_of("0123456789") == std::string::npos; };
    auto number = editedField("");
    for (char key : std::string("4a1"))
        number->insertText(std::string(1, key));
    number->paste("2b");
    EXPECT_EQ(number->text(), "41");
    EXPECT_TRUE(number->undo());
    EXPECT_EQ(number->text(), "");
    EXPECT_FALSE(number->canUndo()) << "the refusals were no steps";
    recorder.allows = nullptr;

    auto set = editedField("Half lotus");
    set->insertText("!");
    set->setText("Lotus");
    EXPECT_FALSE(set->undo()) << "a text set by the program";
    EXPECT_EQ(set->text(), "Lotus");

    auto password = editedField("");
    password->setSecureTextEntry(true);
    password->insertText("secret");
    EXPECT_FALSE(password->undo());
    EXPECT_EQ(password->text(), "secret");
}

// A text view's undo asks its delegate about the change it makes, and a refusal leaves the step in
// place; the view shows the caret where the text came back.
TEST_F(TextEditingTest, ATextViewsUndoGoesThroughItsDelegate)
{
    auto view = std::make_shared<UI::TextView>(UI::Rect { 10, 10, 300, 100 });
    view->setDelegate(&recorder);
    root->addSubview(view);
    ASSERT_TRUE(driver.tap(view.get()));
    driver.type("Inhale");
    driver.pressReturn();
    view->paste("Exhale\nHold");
    recorder.asked.clear();
    recorder.allows = [](std::string const&) { return false; };
    EXPECT_FALSE(view->undo());
    EXPECT_EQ(view->text(), "Inhale\nExhale\nHold");
    recorder.allows = nullptr;
    EXPECT_TRUE(view->undo());
    EXPECT_EQ(view->text(), "Inhale\n");
    EXPECT_EQ(recorder.asked, (std::vector<std::pair<UI::TextRange, std::string>> { { { 7, 11 }, "" }, { { 7, 11 }, "" } }));
    EXPECT_EQ(view->selection(), (UI::TextInput::Selection { 7, 7 }));
    EXPECT_TRUE(view->undo());
    EXPECT_EQ(view->text(), "") << "a word and the line break after it";
    EXPECT_TRUE(view->redo());
    EXPECT_TRUE(view->redo());
    EXPECT_EQ(view->text(), "Inhale\nExhale\nHold");
}

// What the user selects becomes the primary selection; nothing leaves a password field, by copying
// or by selecting.
TEST_F(TextEditingTest, SelectingSetsThePrimarySelectionButNeverAPasswords)
{
    auto field = editedField("Tree pose");
    field->moveCaret(Motion::WordLeft, true);
    EXPECT_EQ(UI::Pasteboard::primarySelection().string(), "pose");
    field->removeFromSuperview();

    auto password = editedField("secret");
    password->setSecureTextEntry(true);
    password->selectAll();
    EXPECT_FALSE(password->copy());
    EXPECT_FALSE(password->cut());
    EXPECT_EQ(password->text(), "secret");
    EXPECT_EQ(UI::Pasteboard::generalPasteboard().string(), "");
    EXPECT_EQ(UI::Pasteboard::primarySelection().string(), "pose");
    password->paste("word");
    EXPECT_EQ(password->text(), "word") << "pasting into it works";
}

// The first tap puts the caret after the text; a click in a field being edited places it, a double
// click selects the word, a third click everything. The middle button pastes the primary selection
// where it is pressed, giving the field the focus first.
TEST_F(TextEditingTest, ClicksPlaceTheCaretAndTakeWords)
{
    auto field = editedField("Tree pose");
    click(into(*field, "Tree"), 1);
    EXPECT_EQ(field->selection(), (UI::TextInput::Selection { 4, 4 }));
    click(into(*field, "Tree po"), 2);
    EXPECT_EQ(field->selectedText(), "pose");
    click(into(*field, "Tr"), 3);
    EXPECT_EQ(field->selectedText(), "Tree pose");

    auto other = std::make_shared<UI::TextField>(UI::Rect { 100, 200, 300, 31 });
    other->setText("Half lotus");
    root->addSubview(other);
    auto& app = UI::Application::shared();
    EXPECT_TRUE(app.pasteAt(into(*other, "Half"), "-moon"));
    EXPECT_TRUE(other->isEditing());
    EXPECT_EQ(other->text(), "Half-moon lotus");
    EXPECT_FALSE(app.pasteAt({ 700, 600 }, "nothing there")) << "no field under the button";
    EXPECT_TRUE(other->isEditing());
}

// A text view draws its caret where typing goes, at the end of a text that grows over lines, and
// scrolls to keep it in sight; Up and Down go between lines.
TEST_F(TextEditingTest, ATextViewDrawsItsCaretWhereTypingGoes)
{
    auto view = std::make_shared<UI::TextView>(UI::Rect { 10, 10, 300, 100 });
    view->setFont(UI::Font::systemFont(16));
    view->setDelegate(&recorder);
    root->addSubview(view);
    ASSERT_TRUE(driver.tap(view.get()));
    auto caretAtStart = view->caretRect();
    driver.type("Breathe in");
    driver.pressReturn();
    driver.type("Breathe out");
    auto caret = view->caretRect();
    EXPECT_GT(caret.y(), caretAtStart.y() + view->font().lineHeight() / 2) << "on the second line";
    EXPECT_NEAR(caret.x(), caretAtStart.x() + view->font().sizeOfText("Breathe out").width, 1) << "after the last letter";

    UI::Application::shared().window().layoutIfNeeded();
    auto shot = view->snapshotImage();
    ASSERT_TRUE(shot);
    auto drawn = shot->pixel(int(caret.x() + 1), int(caret.midY()));
    EXPECT_TRUE(near(drawn, UI::TextInput::caretColor(), 0.05)) << "the caret drawn there";
    auto oldPlace = shot->pixel(int(caretAtStart.x() + 1), int(caretAtStart.midY()));
    EXPECT_FALSE(near(oldPlace, UI::TextInput::caretColor(), 0.2)) << "and not before the first letter";

    view->moveCaret(Motion::Up, false);
    EXPECT_EQ(view->selection().caret, std::string("Breathe in").size());
    view->moveCaret(Motion::LineStart, false);
    EXPECT_EQ(view->selection().caret, 0u);
    view->moveCaret(Motion::Down, true);
    EXPECT_EQ(view->selectedText(), "Breathe in\n");
    recorder.asked.clear();
    view->paste("Inhale\nExhale\n");
    EXPECT_EQ(view->text(), "Inhale\nExhale\nBreathe out");
    EXPECT_EQ(recorder.asked, (std::vector<std::pair<UI::TextRange, std::string>> { { { 0, 11 }, "Inhale\nExhale\n" } }));

    // Typed past its height, the view follows the caret down.
    view->moveCaret(Motion::End, false);
    for (int i = 0; i < 12; ++i)
        driver.pressReturn();
    UI::Application::shared().window().layoutIfNeeded();
    EXPECT_GT(view->contentOffset().y, 0);
    auto shown = view->caretRect();
    EXPECT_GE(shown.y(), view->bounds().y());
    EXPECT_LE(shown.maxY(), view->bounds().maxY());
}

// A field holding a long text (of which only the part around the caret is laid out) edits as one
// holding a short text: the caret shows where typing goes, a click places it under the pointer, and
// it stays in sight as it moves through the whole text.
TEST_F(TextEditingTest, AFieldEditsALongTextAsAShortOne)
{
    std::string text;
    for (int i = 0; text.size() < 40000; ++i)
        text += (i % 3 ? "asana " : "\u0434\u044B\u0445\u0430\u043D\u0438\u0435 ") + std::to_string(i) + " ";
    auto field = editedField(text);
    auto inSight = [&](size_t offset) {
        auto caret = field->caretRectAt(offset);
        return caret.x() >= 0 && caret.maxX() <= field->bounds().width() + 2;
    };
    EXPECT_TRUE(inSight(field->selection().caret));
    driver.type("XY");
    EXPECT_EQ(field->text(), text + "XY");
    UI::Application::shared().window().layoutIfNeeded();
    auto caret = field->caretRectAt(field->selection().caret);
    auto shot = field->snapshotImage();
    ASSERT_TRUE(shot);
    EXPECT_TRUE(near(shot->pixel(int(caret.x() + 1), int(caret.midY())), UI::TextInput::caretColor(), 0.05)) << "the caret drawn after the typed text";

    for (size_t back : { size_t(3), size_t(12), size_t(25) }) {
        size_t target = field->text().size() - back;
        auto place = field->caretRectAt(target);
        ASSERT_TRUE(inSight(target)) << back;
        click(field->convertPoint({ place.x() + 0.5, place.midY() }, nullptr), 1);
        EXPECT_EQ(field->selection().caret, target) << "a click where the caret before it shows";
    }
    field->moveCaret(Motion::Start, false);
    EXPECT_NEAR(field->caretRectAt(0).x(), 0, 1) << "the start shows at the field's left";
    for (int i = 0; i < 1500; ++i) {
        field->moveCaret(Motion::WordRight, false);
        ASSERT_TRUE(inSight(field->selection().caret)) << "at " << field->selection().caret;
    }
    field->moveCaret(Motion::End, true);
    EXPECT_EQ(field->selection().to(), field->text().size());
    field->insertText("!");
    EXPECT_TRUE(field->text().ends_with("!")) << field->text().substr(field->text().size() - 20);
    EXPECT_TRUE(inSight(field->selection().caret));
}

}
