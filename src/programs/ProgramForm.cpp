/*
 * Renders questionnaire items as plain text. textForm walks the items a subclass supplies, takes
 * each answer through answerText, which hands choices on to choiceText, and trims typed texts
 * before joining them.
 */
#include "ProgramForm.h"

static std::string const Dashes(70, '-');

std::string ProgramForm::trimmedSpacesAndTabs(std::string const& text)
{
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    // The last position exists, because a first one was found. For two spaces, "a b" and a tab,
    // first is 2 and last is 4, so three characters remain.
    return text.substr(first, last - first + 1);
}

std::string ProgramForm::choiceText(Foundation::Value const& item)
{
    // With options A, B and C a value of 1 gives B, while 3 or -1 gives an empty answer.
    Foundation::Value const& value = item["value"];
    if (!value.isNumber() && !value.isString())
        return {};
    // An index the options do not have gives no answer rather than reading past them.
    int64_t index = value.toInt();
    Foundation::Array const& options = item["items"].asArray();
    if (index < 0 || uint64_t(index) >= options.size())
        return {};
    return options[size_t(index)].toString();
}

std::string ProgramForm::answerText(Foundation::Value const& item)
{
    switch (item["type"].toInt()) {
    case TextItem:
    case IntegerItem:
    case DecimalItem:
        return item["value"].toString();
    case ChoiceItem:
        return choiceText(item);
    default:
        return {};
    }
}

std::string ProgramForm::textForm() const
{
    std::string text;
    auto items = sortedDataItems();
    if (!items)
        return text;
    for (auto const& item : *items) {
        text += Dashes + "\n";
        int64_t type = item["type"].toInt();
        // Texts are joined as they stand: what the user typed is never read as a format.
        if (type == TextItem || type == IntegerItem || type == DecimalItem || type == ChoiceItem) {
            std::string answer = answerText(item);
            if (type == TextItem)
                answer = trimmedSpacesAndTabs(answer);
            text += item["title"].toString() + "\n " + answer + "\n";
        }
        text += Dashes + "\n\n";
    }
    return text;
}
