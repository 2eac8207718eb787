#pragma once

#include "Control.h"
#include "Font.h"
#include "Image.h"
#include "TextInput.h"
#include "TextUtil.h"

#include <functional>
#include <string_view>

namespace UI {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) { }
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) { }
    // Asked before each typed or pasted text and each deletion, as one replacement of the range
    // (in characters): the selection, or the caret's place.
    virtual bool shouldChangeCharactersInRange(TextField&, TextRange, std::string const& /*replacement*/) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// A one-line editable text. A tap makes it the first responder, which brings up the keyboard, with
// the caret after the text; a click while it is edited places the caret, a double click selects a
// word. Typing and pasting replace the selection, through the delegate's
// shouldChangeCharactersInRange; a text wider than the field scrolls to keep the caret in sight.
class TextField : public Control, public TextInput {
public:
    enum class BorderStyle { None, Line, Bezel, RoundedRect };
    enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };
    enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad };
    enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
    enum class AutocapitalizationType { None, Words, Sentences, AllCharacters };
    enum class AutocorrectionType { Default, No, Yes };

    explicit TextField(Rect frame = {});
    std::string className() const override { return "TextField"; }
    std::string displayText() const override { return m_text.empty() ? m_placeholder : m_text; }

    std::string const& text() const { return m_text; }
    void setText(std::string text);
    std::string const& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    Font const& font() const { return m_font; }
    void setFont(Font font);
    Color const& textColor() const { return m_textColor; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style);
    void setBackground(ImageRef image);
    ViewMode clearButtonMode() const { return m_clearMode; }
    void setClearButtonMode(ViewMode mode);
    void setLeftView(std::shared_ptr<View> view, ViewMode mode = ViewMode::Always);
    void setRightView(std::shared_ptr<View> view, ViewMode mode = ViewMode::Always);
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    AutocapitalizationType autocapitalizationType() const { return m_autocapitalization; }
    void setAutocapitalizationType(AutocapitalizationType type) { m_autocapitalization = type; }
    AutocorrectionType autocorrectionType() const { return m_autocorrection; }
    void setAutocorrectionType(AutocorrectionType type) { m_autocorrection = type; }
    bool clearsOnBeginEditing() const { return m_clearsOnBegin; }
    void setClearsOnBeginEditing(bool value) { m_clearsOnBegin = value; }
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool value) { m_adjusts = value; }
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size) { m_minimumFontSize = size; }
    // The font the text is drawn with. With adjustsFontSizeToFitWidth a text wider than the field
    // shrinks, down to the minimum font size but never below Font::SmallestReadableSize; what is
    // still wider shows its start while the field is not edited and its end, where the caret is,
    // while it is.
    Font effectiveFont() const;
    // The most characters typing may bring the text to; 0 for no limit. Typed or pasted text that
    // does not fit is cut (what follows the caret stays); a text set by the program is taken as it
    // is.
    size_t maximumLength() const { return m_maximumLength; }
    void setMaximumLength(size_t length) { m_maximumLength = length; }
    // What typing makes of the text: given the text held with the typed or pasted text in place of
    // the selection, the text the field is to hold (cleaned, say, so that what shows is what will be
    // stored), which must fit the maximum length: the typed text is cut until it does. Typing that
    // leaves the text as it was is refused. None: the text as typed.
    using TextFilter = std::function<std::string(std::string_view)>;
    void setTextFilter(TextFilter filter) { m_textFilter = std::move(filter); }
    bool hasTextFilter() const { return bool(m_textFilter); }

    TextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextFieldDelegate* delegate) { m_delegate = delegate; }
    bool isEditing() const { return m_editing; }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() override;
    void responderDidBecome() override;
    void responderDidResign() override;

    std::string const& editedText() const override { return m_text; }
    bool isEditingText() const override { return m_editing; }
    // A single line takes a pasted text's line breaks as spaces.
    void paste(std::string const& text) override;
    void returnKey() override;
    // Nothing leaves a password field.
    std::string copiableText() const override;
    Rect caretRectAt(size_t offset) const override;

    // The rectangle of the clear button, when it shows.
    Rect clearButtonRect() const;
    void layoutSubviews() override;
    void draw(Painter& painter, Rect const& dirty) override;

    void touchesEnded(Touch const& touch) override;

protected:
    void tapped(Point point) override;
    void describeDetails(std::string& line) const override;
    bool replaceText(size_t from, size_t to, std::string const& replacement) override;
    bool restoreText(size_t from, size_t to, std::string const& replacement) override;
    bool keepsHistory() const override { return !m_secure; }
    void selectionDidChange() override { setNeedsDisplay(); }
    size_t offsetAtPoint(Point windowPoint) const override;

private:
    bool shows(ViewMode mode) const;
    bool replaceFiltered(size_t from, size_t to, std::string const& typed);
    // Whether the delegate lets the bytes [from, to) be replaced; false too when it set the text
    // itself, having made the change it wanted.
    bool delegateAllows(size_t from, size_t to, std::string const& replacement);
    // Applies a change the delegate agreed to; the caret goes to `caret`.
    void changeText(std::string text, size_t caret);
    Rect textRect() const;
    // The placeholder, the text, or a password's dots.
    std::string shownText() const;
    // What is drawn of the text and where: the text, a password's last dots that fit, or the
    // placeholder; its left edge (scrolled, while a text wider than the field is edited, to keep the
    // caret in sight) and its line.
    struct Shown {
        std::string text;
        // Where the text shown starts in a long text, of which only a part is laid out.
        size_t start { 0 };
        bool placeholder { false };
        // A password shows a dot for each of its characters from this one on.
        size_t firstDot { 0 };
        Font font;
        Rect line;
        double x { 0 };
        double width { 0 };
        // Drawn as a label would be, within the line (not edited, or narrower than the field).
        bool fits { true };
    };
    Shown shown() const;
    // Byte offsets of the text and of what is shown of it.
    size_t shownOffset(Shown const& shown, size_t textOffset) const;
    size_t textOffset(Shown const& shown, size_t shownOffset) const;
    std::string m_text;
    // Bumped by every change of the text, so that a delegate that set the text itself is noticed.
    uint64_t m_changes { 0 };
    std::string m_placeholder;
    Font m_font { Font::systemFont(12) };
    Color m_textColor { Color::black() };
    TextAlignment m_alignment { TextAlignment::Left };
    BorderStyle m_borderStyle { BorderStyle::None };
    ImageRef m_background;
    ViewMode m_clearMode { ViewMode::Never };
    std::shared_ptr<View> m_leftView;
    std::shared_ptr<View> m_rightView;
    ViewMode m_leftMode { ViewMode::Always };
    ViewMode m_rightMode { ViewMode::Always };
    bool m_secure { false };
    KeyboardType m_keyboardType { KeyboardType::Default };
    ReturnKeyType m_returnKeyType { ReturnKeyType::Default };
    AutocapitalizationType m_autocapitalization { AutocapitalizationType::Sentences };
    AutocorrectionType m_autocorrection { AutocorrectionType::Default };
    bool m_clearsOnBegin { false };
    bool m_adjusts { false };
    double m_minimumFontSize { 0 };
    size_t m_maximumLength { 0 };
    TextFilter m_textFilter;
    TextFieldDelegate* m_delegate { nullptr };
    bool m_editing { false };
    int m_tapCount { 1 };
    // How far a text wider than the field is scrolled to the left while it is edited; kept between
    // frames so that the caret moves within what shows before the text scrolls.
    mutable double m_scroll { 0 };
    // The start of the part of a long text the scroll is measured in, and where the caret showed,
    // from the text's left edge.
    mutable size_t m_scrollStart { 0 };
    mutable double m_caretShownAt { 0 };
};

}
