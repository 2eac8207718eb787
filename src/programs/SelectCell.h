#pragma once

#include <ui/ImageView.h>
#include <ui/TableViewCell.h>

#include <memory>
#include <string>

// A row of the section picker and of the music chooser: a bold title and the application's check
// mark as the accessory while the row is ticked, with room for an extra badge drawn over the row.
class SelectCell : public UI::TableViewCell {
public:
    explicit SelectCell(std::string reuseIdentifier);
    // The style is ignored: the row always has the default look.
    SelectCell(Style, std::string reuseIdentifier) : SelectCell(std::move(reuseIdentifier)) { }
    std::string className() const override { return "SelectCell"; }

    void setTitle(std::string const& title);
    void check();
    void uncheck();
    bool isChecked() const { return accessoryView() != nullptr; }

    // Takes the previous badge off the row; a new one is held and laid over the row's content.
    void setExtraBadge(std::shared_ptr<UI::View> badge);
    std::shared_ptr<UI::View> const& extraBadge() const { return m_extraBadgeImageView; }

    void layoutSubviews() override;

private:
    std::shared_ptr<UI::ImageView> m_checkmarkImageView;
    std::shared_ptr<UI::View> m_extraBadgeImageView;
};
