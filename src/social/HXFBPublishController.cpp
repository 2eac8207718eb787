#include "HXFBPublishController.h"

#include <foundation/Strings.h>
#include <ui/Color.h>
#include <ui/Image.h>

HXFBPublishController::HXFBPublishController()
    : m_titleLabel(std::make_shared<UI::Label>())
    , m_textView(std::make_shared<UI::TextView>())
    , m_nameLabel(std::make_shared<UI::Label>())
    , m_panelImageView(std::make_shared<UI::ImageView>())
    , m_descriptionLabel(std::make_shared<UI::Label>())
{
}

std::string HXFBPublishController::localized(std::string const& key)
{
    return Foundation::Strings::localized(key, "Localizable_HXFacebook");
}

void HXFBPublishController::loadView()
{
    HXViewController::loadView();
    setTitle(localized("ShareButtonTitle"));

    m_titleLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_titleLabel->setBackgroundColor(UI::Color::clear());
    m_titleLabel->setTextColor(UI::Color::rgb255(79, 1, 1));
    m_titleLabel->setText(localized("Message"));

    m_panelImageView->setAutoresizingMask(UI::View::FlexibleWidth);

    m_textView->setAutoresizingMask(UI::View::FlexibleWidth);
    m_textView->setBackgroundColor(UI::Color::clear());
    m_textView->setFont(UI::Font::systemFont(16));

    m_nameLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_nameLabel->setBackgroundColor(UI::Color::clear());
    m_nameLabel->setTextColor(UI::Color::black());

    m_descriptionLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_descriptionLabel->setBackgroundColor(UI::Color::clear());
    m_descriptionLabel->setTextColor(UI::Color::white(0.4));
    m_descriptionLabel->setNumberOfLines(0);
    m_descriptionLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);

    m_publishButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    m_publishButton->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin);
    m_publishButton->setTitle(localized("MessagePrompt"));
    m_publishButton->titleLabel().setShadow(UI::Color::rgb255(2, 93, 119), { 0, 1 });
    m_publishButton->setTitleShadowColor(UI::Color::rgb255(2, 93, 119));
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_publishButton->addTarget(UI::Control::TouchUpInside, [weak](UI::Control&) {
        if (auto self = std::dynamic_pointer_cast<HXFBPublishController>(weak.lock()))
            self->publishButtonTouched();
    });

    addLeftStandardNavigationButtonWithText(localized("CancelButtonTitle"));

    auto const& root = view();
    root->addSubview(m_titleLabel);
    root->addSubview(m_panelImageView);
    root->addSubview(m_textView);
    root->addSubview(m_nameLabel);
    root->addSubview(m_descriptionLabel);
    root->addSubview(m_publishButton);
}

void HXFBPublishController::leftNavigationButtonTapped()
{
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->willDismissHXFBPublishController(*this);
}

void HXFBPublishController::publishButtonTouched()
{
    sendPublish();
}

void HXFBPublishController::sendPublish()
{
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->hxfbPublishController(*this, m_textView->text());
}
