#pragma once

#include <screens/HXViewController.h>

#include <foundation/Value.h>

#include <optional>
#include <string>

// The base of the request form: turns the answered questionnaire items into the text that is mailed.
// An item is a dictionary with "type" (0 text, 1 integer, 2 decimal, 4 choice), "title", "value"
// and, for a choice, its options under "items".
class ProgramForm : public HXViewController {
public:
    enum ItemType : int64_t { TextItem = 0, IntegerItem = 1, DecimalItem = 2, ChoiceItem = 4 };

    std::string className() const override { return "ProgramForm"; }

    // The items to render, in mail order; the base has none.
    virtual std::optional<Foundation::Array> sortedDataItems() const { return std::nullopt; }
    // Per item: a line of 70 dashes, the title, a space and the answer, 70 dashes, an empty line.
    std::string textForm() const;

    // The answer of an item as it is shown and mailed: a text as typed (trimmed of spaces and tabs
    // in the mail), a number in its plain form, a choice as its option; nothing for an item without
    // an answer or a choice whose index names no option.
    static std::string answerText(Foundation::Value const& item);
    static std::string choiceText(Foundation::Value const& item);
    // Spaces and tabs off both ends; line feeds stay.
    static std::string trimmedSpacesAndTabs(std::string const& text);
};
