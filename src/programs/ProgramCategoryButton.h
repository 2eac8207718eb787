#pragma once

#include <ui/Button.h>
#include <ui/Label.h>

#include <memory>
#include <string>

// One way of adding a program: its picture in the left 105 points, a name and a description that
// grows downwards to fit its text.
class ProgramCategoryButton : public UI::Button {
public:
    ProgramCategoryButton();
    std::string className() const override { return "ProgramCategoryButton"; }
    std::string displayText() const override { return m_nameLabel->text(); }

    void layoutSubviews() override;
    void setThumb(UI::ImageRef image) { setImage(std::move(image), UI::Control::Normal); }
    void setTitle(std::string title) { m_nameLabel->setText(std::move(title)); }
    void setInfo(std::string info);

    UI::Label& nameLabel() { return *m_nameLabel; }
    UI::Label& infoLabel() { return *m_infoLabel; }

private:
    std::shared_ptr<UI::Label> m_nameLabel;
    std::shared_ptr<UI::Label> m_infoLabel;
};
