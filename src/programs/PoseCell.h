#pragma once

#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/TableViewCell.h>

#include <memory>
#include <optional>
#include <string>

class PoseCell;

class PoseCellDelegate {
public:
    virtual ~PoseCellDelegate() = default;
    virtual void accessoryButtonTappedForCell(PoseCell&) = 0;
};

// The read-only row of one asana: thumbnail, Sanskrit name and name, the name wrapping within what
// the row leaves it.
class PoseCell : public UI::TableViewCell {
public:
    explicit PoseCell(std::string reuseIdentifier = {});
    std::string className() const override { return "PoseCell"; }
    std::string displayText() const override { return m_sanskritNameLabel->text(); }

    void setThumbImage(UI::ImageRef image) { m_thumbImageView->setImage(std::move(image)); }
    // The picture of the file, decoded on a decode worker for the thumbnail's size; nothing shows
    // until it comes (and nothing at all without a file).
    void setThumbFile(std::optional<std::string> const& path) { m_thumbImageView->setImageFromFile(path, m_thumbImageView->bounds().size); }
    void setSanskritName(std::string name) { m_sanskritNameLabel->setText(std::move(name)); }
    void setName(std::string name);
    void setAccessoryHidden(bool hidden);

    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    void layoutSubviews() override;

    // No control of the rows sends it; kept for a table that attaches one.
    void accessoryButtonTapped();
    PoseCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(PoseCellDelegate* delegate) { m_delegate = delegate; }

    UI::ImageView& thumbImageView() { return *m_thumbImageView; }
    UI::Label& sanskritNameLabel() { return *m_sanskritNameLabel; }
    UI::Label& nameLabel() { return *m_nameLabel; }

private:
    void keepBackgroundOpaque();

    std::shared_ptr<UI::ImageView> m_selectedBackground;
    std::shared_ptr<UI::ImageView> m_thumbImageView;
    std::shared_ptr<UI::Label> m_sanskritNameLabel;
    std::shared_ptr<UI::Label> m_nameLabel;
    PoseCellDelegate* m_delegate { nullptr };
};
