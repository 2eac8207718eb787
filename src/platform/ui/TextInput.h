#pragma once

#include "Color.h"
#include "Geometry.h"
#include "TextUtil.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace UI {

// What the keyboard (drawn or physical) types into: text fields and text views. It edits as a
// desktop's text fields do: typing and a paste replace the selection (or go in at the caret) as
// one change, through the input's own rules (its delegate, filter and length), which take it whole
// or not at all; the arrows move the caret, with Shift they extend the selection; a selection made
// by the user becomes the desktop's primary selection, which a middle click pastes. Each input
// keeps a history of its edits to undo and redo: typing joined into words, a run of Backspace or
// Delete into one step, each paste or cut a step of its own; what the input's rules refuse is none.
class TextInput {
public:
    virtual ~TextInput() = default;

    // The selection, as byte offsets into the text: where it started (the anchor) and where the
    // caret is; both equal when nothing is selected. Always on a character's boundary, within the
    // text.
    struct Selection {
        size_t anchor { 0 };
        size_t caret { 0 };
        size_t from() const { return anchor < caret ? anchor : caret; }
        size_t to() const { return anchor < caret ? caret : anchor; }
        bool isEmpty() const { return anchor == caret; }
        bool operator==(Selection const&) const = default;
    };
    enum class Motion { Left, Right, WordLeft, WordRight, Up, Down, LineStart, LineEnd, Start, End };

    // The text being edited, and whether it is being edited (the input is the first responder).
    virtual std::string const& editedText() const = 0;
    virtual bool isEditingText() const = 0;

    // A typed text.
    void insertText(std::string const& text);
    // A pasted text: the whole of it replaces the selection as one change.
    virtual void paste(std::string const& text);
    // Backspace removes the selection, or the character (code point) before the caret; Delete the
    // selection, or the character after it.
    void deleteBackward();
    void deleteForward();
    // The return key; a single-line field may end editing, a text view inserts a line break.
    virtual void returnKey() = 0;

    Selection selection() const;
    // Selects the bytes from anchor to caret (put on characters' boundaries within the text). A
    // selection made so becomes the primary selection.
    void setSelection(size_t anchor, size_t caret);
    void selectAll();
    // The word (or run of spaces, or punctuation) at a point of the window, as a double click takes.
    void selectWordAt(Point windowPoint);
    // The caret at a point of the window, as a click places it.
    void placeCaretAt(Point windowPoint);
    void moveCaret(Motion motion, bool extendSelection);
    // Where the caret stands before the byte offset, in the input's own coordinates (as drawn now).
    virtual Rect caretRectAt(size_t offset) const = 0;
    // The selection in characters (code points), as text delegates are told of changes.
    TextRange selectedRange() const;
    std::string selectedText() const;
    // What copying may take out of the input: the selected text, or nothing from a password.
    virtual std::string copiableText() const { return selectedText(); }
    // Ctrl+C and Ctrl+X with the general pasteboard; false when nothing was selected to take.
    bool copy();
    bool cut();
    // Ctrl+Z takes the last step of the history back, with the selection it had; Ctrl+Shift+Z (or
    // Ctrl+Y) makes the last step taken back again. False when there is none, or the input's delegate
    // refuses the change.
    bool undo();
    bool redo();
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }

    // The caret's colour and the selection's, the same in every input.
    static Color caretColor() { return Color::rgb255(66, 107, 242); }
    static Color selectionColor() { return Color::rgb255(179, 205, 250); }

protected:
    // Replaces the bytes [from, to) of the text with the replacement, as the input's rules take it
    // (delegate, filter, maximum length), and puts the caret after what went in; false when refused.
    virtual bool replaceText(size_t from, size_t to, std::string const& replacement) = 0;
    // The caret or the selection moved: draw it again, bring the caret into sight.
    virtual void selectionDidChange() = 0;
    // The byte offset nearest a point of the window.
    virtual size_t offsetAtPoint(Point windowPoint) const = 0;
    // Where Up and Down take the caret, and the ends of its line; a single line goes to its ends.
    virtual size_t offsetOnNextLine(size_t, bool down) const { return down ? editedText().size() : 0; }
    virtual size_t lineStart(size_t) const { return 0; }
    virtual size_t lineEnd(size_t) const { return editedText().size(); }
    // Puts the caret after an edit or a text set by the program, without touching the primary
    // selection.
    void setCaretQuietly(size_t caret);

    // What the history knows of an edit: the input made it and tells, with the bytes it took out at
    // `at` and those it put there, and the selection before it.
    void didEdit(size_t at, std::string removed, std::string inserted, Selection before);
    // The text was set by the program, or typing begins anew (an input that forgot its text): no
    // step before it can be taken back.
    void forgetHistory();
    // Whether the input keeps a history (a password field keeps none of what was typed into it).
    virtual bool keepsHistory() const { return true; }
    // Puts the replacement in place of the bytes [from, to) for the history, as its delegate takes it
    // (the other rules took it when it was typed); the caret after it. False when refused.
    virtual bool restoreText(size_t from, size_t to, std::string const& replacement) = 0;
    // Typing after this starts a step of its own (the caret moved, the input was left).
    void endTypingStep() { m_stepOpen = false; }

private:
    enum class EditKind { None, Typing, DeleteBackward, DeleteForward, Paste, Cut };
    // The kind of the edit under way, set by the key that started it (a paste types its text).
    class Editing {
    public:
        Editing(TextInput& input, EditKind kind);
        ~Editing();

    private:
        TextInput& m_input;
        EditKind m_previous;
    };
    struct Step {
        size_t at { 0 };
        std::string removed;
        std::string inserted;
        Selection before;
        EditKind kind { EditKind::None };
    };
    bool joins(Step const& last, size_t at, std::string const& removed, std::string const& inserted) const;
    void keepHistoryBounded();
    void setSelectionQuietly(Selection selection);

    size_t m_anchor { 0 };
    size_t m_caret { 0 };
    EditKind m_kind { EditKind::None };
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    // The last step may take what comes next of its kind.
    bool m_stepOpen { false };
    // Bumped when the history is forgotten, so that an undo whose change made the delegate set the
    // text leaves the new history alone.
    uint64_t m_historyCount { 0 };
};

}
