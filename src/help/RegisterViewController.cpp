#include "RegisterViewController.h"

#include <ui/Color.h>
#include <ui/Font.h>

namespace {

// How far a field's text stands from its box's edge, as in a field with a border.
constexpr double FieldTextInset = 7;

}

void RegisterViewController::loadView()
{
    HXZendeskRegisterViewController::loadView();
    auto const& content = contentView();
    double width = content->bounds().size.width;

    m_panelImageView = std::make_shared<UI::ImageView>(UI::Image::imageNamed("support_register_panel.jpg"));
    content->insertSubviewAbove(m_panelImageView, backgroundImageView().get());

    m_headingLabel = std::make_shared<UI::Label>(UI::Rect { 10, 76, width - 20, 60 });
    m_headingLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_headingLabel->setBackgroundColor(UI::Color::clear());
    m_headingLabel->setFont(UI::Font::boldSystemFont(16));
    m_headingLabel->setTextColor(UI::Color::rgb255(246, 149, 26));
    m_headingLabel->setNumberOfLines(0);
    m_headingLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    m_headingLabel->setText(Foundation::Strings::localized("RegisterCommentTitle"));
    content->addSubview(m_headingLabel);

    m_explanationLabel = std::make_shared<UI::Label>(UI::Rect { 10, 120, width - 20, 80 });
    m_explanationLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_explanationLabel->setBackgroundColor(UI::Color::clear());
    m_explanationLabel->setFont(UI::Font::systemFont(14));
    m_explanationLabel->setTextColor(UI::Color::white());
    m_explanationLabel->setNumberOfLines(0);
    m_explanationLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    m_explanationLabel->setText(Foundation::Strings::localized("RegisterCommentText"));
    content->addSubview(m_explanationLabel);

    registerLabel()->setFont(UI::Font::boldSystemFont(16));
    registerLabel()->setTextColor(UI::Color::white());
    registerLabel()->setAdjustsFontSizeToFitWidth(true);
    registerTextField()->setBorderStyle(UI::TextField::BorderStyle::None);
    // The field stands out of the panel by its own light box, its text inside it as in a field with
    // a border: away from the box's left edge and centred between its top and bottom.
    registerTextField()->setBackgroundColor(UI::Color::white(1, 0.92));
    registerTextField()->setCornerRadius(6);
    registerTextField()->setContentVerticalAlignment(UI::Control::ContentVerticalAlignment::Center);
    auto inset = std::make_shared<UI::View>(UI::Rect { 0, 0, FieldTextInset, 1 });
    inset->setUserInteractionEnabled(false);
    registerTextField()->setLeftView(inset);
    addSupportNavigationButtons("Register");
}
