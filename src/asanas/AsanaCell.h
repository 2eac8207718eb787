/*
 * Declares a grid cell that shows its selection mark on touch before telling its delegate, and
 * that places its two names in layoutSubviews, where a taller Sanskrit name leaves less height for
 * the name below.
 */
#pragma once

#include "AsanaCellDelegate.h"

#include <controls/TableViewCell.h>
#include <ui/ImageView.h>
#include <ui/Label.h>

#include <memory>
#include <string>

// One asana in the asana base's grid: its thumbnail, Sanskrit name and name on the cell picture,
// with the selection mark while selected. A touch selects it and tells the delegate.
class AsanaCell final : public TableViewCell {
public:
    // Full height only under a one-line Sanskrit name, which ends at 11 + 20 = 31. If two lines
    // end at 38, the name gets at most 31 + 38 - 38 = 31 points.
    static constexpr double MaximumNameHeight = 38;
    static constexpr int MaximumSanskritLines = 3;

    AsanaCell();
    std::string className() const override { return "AsanaCell"; }

    void setImage(UI::ImageRef image) { m_thumbImageView->setImage(std::move(image)); }
    void setSanskritName(std::string const& name) { m_sanskritNameLabel->setText(name); }
    // Requests a layout because the label's height is measured from this text.
    void setName(std::string const& name);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    AsanaCellDelegate* delegate() const { return m_delegate; }
    // Not owned: the delegate must outlive the cell or be reset to null, which touchesEnded checks
    // for.
    void setDelegate(AsanaCellDelegate* delegate) { m_delegate = delegate; }

    void layoutSubviews() override;
    void touchesEnded(UI::Touch const& touch) override;

    UI::ImageView& thumbImageView() const { return *m_thumbImageView; }
    UI::ImageView& selectedBackgroundView() const { return *m_selectedBackgroundView; }
    UI::Label& sanskritNameLabel() const { return *m_sanskritNameLabel; }
    UI::Label& nameLabel() const { return *m_nameLabel; }

private:
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
    std::shared_ptr<UI::ImageView> m_selectedBackgroundView;
    std::shared_ptr<UI::ImageView> m_thumbImageView;
    std::shared_ptr<UI::Label> m_sanskritNameLabel;
    std::shared_ptr<UI::Label> m_nameLabel;
    bool m_selected { false };
    AsanaCellDelegate* m_delegate { nullptr };
};
