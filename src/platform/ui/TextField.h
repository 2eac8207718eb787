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
    // Asked before each typed text or deletion; the range is in characters.
    virtual bool shouldChangeCharactersInRange(TextField&, TextRange, std::string const& /*replacement*/) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// A one-line editable text. A tap makes it the first responder, which brings up the
// keyboard; typing goes through the delegate's shouldChangeCharactersInRange at the end of the text.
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
    // does not fit is cut; a text set by the program is taken as it is.
    size_t maximumLength() const { return m_maximumLength; }
    void setMaximumLength(size_t length) { m_maximumLength = length; }
    // What typing makes of the text: given the text held with the typed text after it, the text the
    // field is to hold (cleaned, say, so that what shows is what will be stored), which is then cut
    // to the maximum length. Typing that leaves the text as it was is refused. None: the text as typed.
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

    void insertText(std::string const& text) override;
    void deleteBackward() override;
    void returnKey() override;

    // The rectangle of the clear button, when it shows.
    Rect clearButtonRect() const;
    void layoutSubviews() override;
    void draw(Painter& painter, Rect const& dirty) override;

protected:
    void tapped(Point point) override;
    void describeDetails(std::string& line) const override;

private:
    bool shows(ViewMode mode) const;
    void insertFilteredText(std::string const& typed);
    Rect textRect() const;
    // The placeholder, the text, or a password's dots.
    std::string shownText() const;
    std::string m_text;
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
};

}
