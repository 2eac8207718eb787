#pragma once

#include "Font.h"
#include "ScrollView.h"
#include "TextInput.h"
#include "TextLayout.h"
#include "TextUtil.h"

namespace UI {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) { }
    virtual bool shouldChangeTextInRange(TextView&, TextRange, std::string const& /*replacement*/) { return true; }
    virtual void textViewDidChange(TextView&) { }
};

// Multi-line text that scrolls; editable ones take the keyboard when tapped, with the caret after the
// text, and return inserts a line break. While it is edited a click places the caret, a double
// click selects a word, and the view scrolls to keep the caret in sight. The text is laid out in
// blocks (TextLayout): a key lays out again only the block it changed, and drawing lays out only the
// blocks that show and those above them.
class TextView : public ScrollView, public TextInput {
public:
    explicit TextView(Rect frame = {});
    std::string className() const override { return "TextView"; }
    std::string displayText() const override { return m_text; }

    std::string const& text() const { return m_text; }
    void setText(std::string text);
    Font const& font() const { return m_font; }
    void setFont(Font font);
    Color const& textColor() const { return m_textColor; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    // The most characters typing may bring the text to; 0 for no limit. Typed or pasted text that
    // does not fit is cut, never inside a character made of several; a text set by the program is
    // taken as it is.
    size_t maximumLength() const { return m_maximumLength; }
    void setMaximumLength(size_t length) { m_maximumLength = length; }
    TextViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextViewDelegate* delegate) { m_delegate = delegate; }
    bool isEditing() const { return m_editing; }

    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() override;
    void responderDidBecome() override;
    void responderDidResign() override;
    std::string const& editedText() const override { return m_text; }
    bool isEditingText() const override { return m_editing; }
    void returnKey() override;
    // Where the caret is drawn, in the view's content.
    Rect caretRect() const;
    Rect caretRectAt(size_t offset) const override;

    void layoutSubviews() override;
    void draw(Painter& painter, Rect const& dirty) override;
    void touchesEnded(Touch const& touch) override;

    TextLayout const& textLayout() const { return m_layout; }

protected:
    void describeDetails(std::string& line) const override;
    bool replaceText(size_t from, size_t to, std::string const& replacement) override;
    bool restoreText(size_t from, size_t to, std::string const& replacement) override;
    void selectionDidChange() override;
    size_t offsetAtPoint(Point windowPoint) const override;
    size_t offsetOnNextLine(size_t offset, bool down) const override;
    size_t lineStart(size_t offset) const override;
    size_t lineEnd(size_t offset) const override;

private:
    // Whether the delegate lets the bytes [from, to) be replaced; false too when it set the text
    // itself, having made the change it wanted.
    bool delegateAllows(size_t from, size_t to, std::string const& replacement);
    void changeText(size_t from, size_t to, std::string const& replacement);
    void setContentSizeQuietly(Size size);
    double textWidth() const;
    // The layout, at the width the view gives it now.
    TextLayout& layout() const;
    double textHeight() const;
    // The offset nearest a point of the content.
    size_t offsetAt(Point point) const;
    std::string m_text;
    // Bumped by every change of the text, so that a delegate that set the text itself is noticed.
    uint64_t m_changes { 0 };
    Font m_font { Font::systemFont(12) };
    Color m_textColor { Color::black() };
    TextAlignment m_alignment { TextAlignment::Left };
    bool m_editable { true };
    bool m_editing { false };
    size_t m_maximumLength { 0 };
    TextViewDelegate* m_delegate { nullptr };
    // The caret moved: the next layout, which knows the text's new height, scrolls it into sight.
    bool m_revealCaret { false };
    mutable TextLayout m_layout { m_text };
};

}
