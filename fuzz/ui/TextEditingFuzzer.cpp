#include <ui/Application.h>
#include <ui/TextField.h>
#include <ui/TextView.h>
#include <ui/ViewController.h>

#include <foundation/ServerText.h>
#include <foundation/TextBoundaries.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// What a paste from the desktop's clipboard (any bytes at all) and the editing keys do to a text
// field or a text view. The first byte chooses the input: bit 0 a text view, bit 1 a field that
// cleans its text as a name field does, bit 2 a password field, the high five bits a maximum length
// (0 for none). Then come the keys, one byte each; a paste or typing is followed by a byte giving
// the length of its text and the text itself. After every key the selection lies within the text on
// characters' boundaries and the text holds no more characters than the maximum; the caret's steps
// over the raw bytes always move on. At the end, with every step taken back made again, undoing every
// step of the history brings back the empty text the input started with, and redoing them all the
// text it ended with.

namespace {

using Motion = UI::TextInput::Motion;

bool onBoundary(std::string const& text, size_t offset)
{
    return offset <= text.size() && (offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xc0) != 0x80);
}

struct Screen {
    std::shared_ptr<UI::ViewController> controller;
    std::shared_ptr<UI::TextField> field;
    std::shared_ptr<UI::TextView> view;
};

Screen& screen()
{
    static Screen* s = [] {
        auto* made = new Screen;
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        made->controller = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(made->controller);
        made->field = std::make_shared<UI::TextField>(UI::Rect { 100, 100, 200, 31 });
        made->view = std::make_shared<UI::TextView>(UI::Rect { 100, 200, 300, 100 });
        made->controller->view()->addSubview(made->field);
        made->controller->view()->addSubview(made->view);
        return made;
    }();
    return *s;
}

void checkSteps(std::string_view bytes)
{
    using Foundation::TextBoundaries;
    for (size_t at = 0; at <= bytes.size(); at += 1 + at / 4) {
        size_t next = TextBoundaries::nextCharacter(bytes, at);
        size_t previous = TextBoundaries::previousCharacter(bytes, at);
        if (next > bytes.size() || (at < bytes.size() && next <= at) || previous > at || (at > 0 && previous >= at))
            __builtin_trap();
        auto [from, to] = TextBoundaries::wordAt(bytes, at);
        if (from > to || to > bytes.size() || (!bytes.empty() && from == to))
            __builtin_trap();
        if (TextBoundaries::nextWordEnd(bytes, at) > bytes.size() || TextBoundaries::previousWordStart(bytes, at) > at)
            __builtin_trap();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    checkSteps(std::string_view(reinterpret_cast<char const*>(data + 1), size - 1));

    auto& s = screen();
    bool isView = data[0] & 1;
    bool cleans = data[0] & 2;
    size_t maximum = data[0] >> 3;
    UI::Application::shared().makeFirstResponder(nullptr);
    s.field->setText({});
    s.field->setSecureTextEntry(data[0] & 4);
    s.field->setMaximumLength(maximum);
    s.field->setTextFilter(cleans ? UI::TextField::TextFilter([](std::string_view text) { return Foundation::ServerText::cleanLine(text); }) : nullptr);
    s.view->setText({});
    s.view->setMaximumLength(maximum);
    UI::TextInput& input = isView ? static_cast<UI::TextInput&>(*s.view) : static_cast<UI::TextInput&>(*s.field);
    UI::View& shown = isView ? static_cast<UI::View&>(*s.view) : static_cast<UI::View&>(*s.field);
    if (!shown.becomeFirstResponder())
        __builtin_trap();

    for (size_t at = 1; at < size;) {
        uint8_t key = data[at++];
        bool extend = key & 0x80;
        switch (key & 0x1f) {
        case 0:
        case 1: {
            size_t length = at < size ? data[at++] : 0;
            std::string text(reinterpret_cast<char const*>(data + at), std::min(length, size - at));
            at += text.size();
            if (key & 1)
                input.paste(text);
            else
                input.insertText(text);
            break;
        }
        case 2: input.deleteBackward(); break;
        case 3: input.deleteForward(); break;
        case 4: input.selectAll(); break;
        case 5: input.copy(); break;
        case 6: input.cut(); break;
        case 7: input.moveCaret(Motion::Left, extend); break;
        case 8: input.moveCaret(Motion::Right, extend); break;
        case 9: input.moveCaret(Motion::WordLeft, extend); break;
        case 10: input.moveCaret(Motion::WordRight, extend); break;
        case 11: input.moveCaret(Motion::Up, extend); break;
        case 12: input.moveCaret(Motion::Down, extend); break;
        case 13: input.moveCaret(Motion::LineStart, extend); break;
        case 14: input.moveCaret(Motion::LineEnd, extend); break;
        case 15: input.returnKey(); break;
        case 16: {
            // A click or a double click at a point of the window around the input.
            auto frame = shown.convertRect(shown.bounds(), nullptr);
            UI::Point point { frame.x() + double((key >> 5) * 40), frame.midY() };
            if (extend)
                input.selectWordAt(point);
            else
                input.placeCaretAt(point);
            break;
        }
        case 17: input.undo(); break;
        case 18: input.redo(); break;
        default: break;
        }
        auto const& text = input.editedText();
        auto selection = input.selection();
        if (selection.from() > selection.to() || !onBoundary(text, selection.anchor) || !onBoundary(text, selection.caret))
            __builtin_trap();
        if (maximum > 0 && UI::characterCount(text) > maximum)
            __builtin_trap();
        if (!input.isEditingText())
            break;
    }
    // A password keeps no history; a long input may have more steps than the history keeps.
    bool secure = !isView && (data[0] & 4);
    if (input.isEditingText() && !secure && size <= 200) {
        while (input.redo()) {
        }
        std::string const ended = input.editedText();
        while (input.undo()) {
        }
        if (!input.editedText().empty())
            __builtin_trap();
        while (input.redo()) {
        }
        if (input.editedText() != ended)
            __builtin_trap();
    }
    UI::Application::shared().makeFirstResponder(nullptr);
    return 0;
}
