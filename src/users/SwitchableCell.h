#pragma once

#include <ui/Switch.h>
#include <ui/TableViewCell.h>

#include <memory>
#include <string>

class SwitchableCellDelegate;

// A row of the option screens: a bold title and a switch as the accessory. Setting the switch from
// code tells nobody; a flip by the user sounds the tap and tells the delegate.
class SwitchableCell : public UI::TableViewCell {
public:
    static constexpr char const* reuseIdentifierName = "SwitchableCellIdentifier";

    explicit SwitchableCell(std::string reuseIdentifier = reuseIdentifierName);
    // The style is ignored: the row always has the default look.
    SwitchableCell(Style, std::string reuseIdentifier) : SwitchableCell(std::move(reuseIdentifier)) { }
    std::string className() const override { return "SwitchableCell"; }

    void setTitle(std::string const& title);
    bool isOn() const { return m_switch->isOn(); }
    void setOn(bool on);

    SwitchableCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(SwitchableCellDelegate* delegate) { m_delegate = delegate; }

    UI::Switch& switchControl() { return *m_switch; }

    void setHighlighted(bool highlighted, bool animated = false) override;
    void setSelected(bool selected, bool animated = false) override;

private:
    void switchValueChanged();

    std::shared_ptr<UI::Switch> m_switch;
    SwitchableCellDelegate* m_delegate { nullptr };
};
