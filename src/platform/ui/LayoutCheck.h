#pragma once

#include "View.h"

#include <string>
#include <vector>

namespace UI {

// Finds what a person would see as a flaw of the screen shown: a text cut short (an ellipsis, or
// lines or glyphs clipped) where its view was not told that it may be cut, a text shrunk to fit
// below a readable size, a text with characters no installed font has (boxes in their place), a
// control lying partly beyond the window (or a clipping view around it) where no scrolling brings
// it into reach, two controls lying over one another, and a text that a view drawn after it (a
// picture, a coloured box, another text or a control) lies over. Only views that are shown count. A
// control is anything that takes touches as a control does (a Control, or a view given an
// accessibility name) while every view around it takes touches.
class LayoutCheck {
public:
    enum class Kind { Cut, Small, Outside, Overlap, Glyphs, Covered };
    struct Fault {
        Kind kind;
        View const* view { nullptr };
        // The control lying over `view`, for an overlap; the view lying over its text, for a covered
        // text.
        View const* other { nullptr };
        // One line for people: "overlap: Button "Next" at {...} and Button "Finish" at {...}".
        std::string description;
    };

    static std::vector<Fault> run(View const& root);
    // The part of the view that can be seen now (inside the root and every clipping view around
    // it), in the root's coordinates.
    static Rect visibleRect(View const& view, View const& root);
    // The view as the descriptions name it: its class, its text or name or tag, and its frame in
    // the window.
    static std::string name(View const& view);
};

}
