#pragma once

#include <string>

namespace UI {

// What the keyboard (drawn or physical) types into: text fields and text views.
class TextInput {
public:
    virtual ~TextInput() = default;
    virtual void insertText(std::string const& text) = 0;
    virtual void deleteBackward() = 0;
    // The return key; a single-line field may end editing, a text view inserts a line break.
    virtual void returnKey() = 0;
};

}
