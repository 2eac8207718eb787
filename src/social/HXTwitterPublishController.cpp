#include "HXTwitterPublishController.h"

#include <foundation/Strings.h>
#include <ui/Color.h>

HXTwitterPublishController::HXTwitterPublishController()
    : m_titleLabel(std::make_shared<UI::Label>())
    , m_textView(std::make_shared<UI::TextView>())
    , m_nameLabel(std::make_shared<UI::Label>())
    , m_panelImageView(std::make_shared<UI::ImageView>())
    , m_descriptionLabel(std::make_shared<UI::Label>())
{
}

std::string HXTwitterPublishController::localized(std::string const& key)
{
    return Foundation::Strings::localized(key, "Localizable_HXTwitter");
}

void HXTwitterPublishController::loadView()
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
    m_publishButton->setTitle(Foundation::Strings::localized("FacebookUserMessagePrompt"));
    m_publishButton->titleLabel().setShadow(UI::Color::rgb255(2, 93, 119), { 0, 1 });
    m_publishButton->setTitleShadowColor(UI::Color::rgb255(2, 93, 119));
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_publishButton->addTarget(UI::Control::TouchUpInside, [weak](UI::Control&) {
        if (auto self = std::dynamic_pointer_cast<HXTwitterPublishController>(weak.lock()))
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

bool HXTwitterPublishController::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    return orientation == UI::InterfaceOrientation::Portrait;
}

void HXTwitterPublishController::leftNavigationButtonTapped()
{
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->willDismissHXTwitterPublishController(*this);
}

void HXTwitterPublishController::rightNavigationButtonTapped()
{
    auto self = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->hxTwitterPublishController(*this, m_textView->text());
}

void HXTwitterPublishController::publishButtonTouched() { rightNavigationButtonTapped(); }
