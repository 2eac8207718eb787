#pragma once

#include <ui/Button.h>
#include <ui/Label.h>
#include <ui/TableViewCell.h>

#include <functional>
#include <string>

class OptionsCellDelegate;

// A row of the options list: a bold title, the current value after it and an accessory button that
// opens the row's screen.
class OptionsCell : public UI::TableViewCell {
public:
    static constexpr char const* reuseIdentifierName = "SelectCellIdentifier";

    explicit OptionsCell(std::string reuseIdentifier = reuseIdentifierName);
    OptionsCell(Style, std::string reuseIdentifier) : OptionsCell(std::move(reuseIdentifier)) { }
    std::string className() const override { return "OptionsCell"; }
    std::string displayText() const override { return m_titleLabel->text(); }

    void setTitle(std::string const& title) { m_titleLabel->setText(title); }
    void setValue(std::string const& value) { m_valueLabel->setText(value); }
    UI::Label& titleLabel() { return *m_titleLabel; }
    UI::Label& valueLabel() { return *m_valueLabel; }
    OptionsCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(OptionsCellDelegate* delegate) { m_delegate = delegate; }
    UI::Button& accessoryButton() { return *m_accessoryButton; }

    void accessoryButtonTapped();
    void layoutSubviews() override;

private:
    // The title's width where title and value share a row too narrow for both on one line each.
    double share(double widest, double room, std::function<void(double)> const& place);

    struct Shared {
        std::string title;
        std::string value;
        double room { -1 };
        double titleWidth { 0 };
        bool operator==(Shared const& other) const { return title == other.title && value == other.value && room == other.room; }
    };
    Shared m_shared;
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Label> m_valueLabel;
    std::shared_ptr<UI::Button> m_accessoryButton;
    OptionsCellDelegate* m_delegate { nullptr };
};
