#pragma once

#include "ProgramCategoryButton.h"

#include <ui/ImageView.h>

#include <memory>

class ProgramModeView;

class ProgramModeViewDelegate {
public:
    virtual ~ProgramModeViewDelegate() = default;
    // index: 0 quick recipes, 1 personal teacher, 2 fast mode.
    virtual void didButtonTouchWithIndex(ProgramModeView&, int /*index*/) { }
};

// The three ways of adding a program. Panel style (0) puts each choice on its own button
// background; popover style (1) lays plain choices on the popover background.
class ProgramModeView : public UI::View {
public:
    ProgramModeView();
    std::string className() const override { return "ProgramModeView"; }

    int style() const { return m_style; }
    void setStyle(int style);
    void update();

    // Take effect at the next update.
    UI::ImageRef const& buttonNormalImage() const { return m_buttonNormalImage; }
    void setButtonNormalImage(UI::ImageRef image) { m_buttonNormalImage = std::move(image); }
    UI::ImageRef const& buttonHighlightedImage() const { return m_buttonHighlightedImage; }
    void setButtonHighlightedImage(UI::ImageRef image) { m_buttonHighlightedImage = std::move(image); }

    void buttonTouched(UI::Control const* sender);

    ProgramModeViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ProgramModeViewDelegate* delegate) { m_delegate = delegate; }

    UI::ImageView& backgroundImageView() { return *m_backgroundImageView; }
    ProgramCategoryButton& quickReceiptButton() { return *m_quickReceiptButton; }
    ProgramCategoryButton& personalTeacherButton() { return *m_personalTeacherButton; }
    ProgramCategoryButton& fastModeButton() { return *m_fastModeButton; }

private:
    std::shared_ptr<ProgramCategoryButton> makeChoice(char const* picture, char const* title, char const* info, double y);

    int m_style { 0 };
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
    UI::ImageRef m_buttonNormalImage;
    UI::ImageRef m_buttonHighlightedImage;
    std::shared_ptr<ProgramCategoryButton> m_quickReceiptButton;
    std::shared_ptr<ProgramCategoryButton> m_personalTeacherButton;
    std::shared_ptr<ProgramCategoryButton> m_fastModeButton;
    ProgramModeViewDelegate* m_delegate { nullptr };
};
