/*
 * Rearranges the registration form for the tablet: the inherited table and required-field note
 * move onto a centred panel, which also gets two titles and a Next button. Next runs the inherited
 * validate(), and when its checks pass, that leads to this class's procceed(), either directly or
 * one posted call later. There the base class stores the profile, and the login is reported after
 * it.
 */
#include "ProfileStep1Controller_iPad.h"

#include "ProfileStep2Controller_iPad.h"
#include "UsersLook.h"

#include <ui/NavigationController.h>

using UsersLook::localized;

void ProfileStep1Controller_iPad::loadView()
{
    // Has to come first, as it creates the table and the labels that are moved below.
    ProfileStep1Controller::loadView();
    addStandardBackNavigationButtonWithText(localized("BackButtonTitle"));
    auto bounds = view()->bounds();
    // Half of the space left over goes to each side: in a view 768 points wide, x is (768 - 624) /
    // 2 = 72.
    m_panel = std::make_shared<UI::ImageView>(UI::Rect { (bounds.width() - 624) / 2, (bounds.height() - 663) / 2, 624, 663 });
    m_panel->setAutoresizingMask(UI::View::FlexibleMargins);
    m_panel->setUserInteractionEnabled(true);
    view()->addSubview(m_panel);
    double width = m_panel->bounds().width();
    double height = m_panel->bounds().height();

    // The panel is 624 by 663, so x is (624 - 100) / 2 = 262, cut to a whole point, and y is 663 -
    // 400 = 263, below the note that ends at 232.
    m_nextButton = UsersLook::makeWideButton({ double(int((width - 100) / 2)), height - 400, 100, 40 }, localized("NextButtonTitle"),
        "myprograms_add_normal.png", "myprograms_add_highlighted.png");
    m_nextButton->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin | UI::View::FlexibleTopMargin);
    // This controller owns the button and the button owns the handler, so a strong pointer in it
    // would keep all of them alive for good.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_nextButton->addTarget(UI::Control::TouchUpInside, [weak](UI::Control&) {
        if (auto self = std::dynamic_pointer_cast<ProfileStep1Controller_iPad>(weak.lock()))
            self->nextButtonTouched();
    });
    m_panel->addSubview(m_nextButton);

    auto& table = *tableView();
    table.removeFromSuperview();
    table.setFrame({ width / 2 - 275, 125, 550, 75 });
    table.setAutoresizingMask(UI::View::FlexibleBottomMargin);
    table.setBackgroundView(nullptr);
    m_panel->addSubview(tableView());

    // The e-mail note belongs to rows this panel does not list.
    m_commentLabel->removeFromSuperview();
    m_requiredLabel->removeFromSuperview();
    // Reads the table's new frame, so the table must be placed before: x is 37 + 55 = 92 and y is
    // 200 + 12 = 212.
    m_requiredLabel->setFrame({ table.frame().x() + 55, table.frame().maxY() + 12, 150, 20 });
    m_requiredLabel->setAutoresizingMask(UI::View::FlexibleBottomMargin);
    m_panel->addSubview(m_requiredLabel);

    m_titleLabel = UsersLook::makeLabel({ 0, 19, width, 33 }, localized("RegistrationTitle", "Localizable_iPad"),
        UI::Font::fontWithName("Helvetica-Bold", 30), UsersLook::TitleOrange, UI::TextAlignment::Center);
    m_titleLabel->setShadow(UsersLook::DarkShadow, { 0, -1 });
    m_titleLabel->setAutoresizingMask(UI::View::FlexibleBottomMargin);
    m_panel->addSubview(m_titleLabel);
    // Two lines above the table, shrinking a little before it would be cut: one line of the panel's
    // width does not hold the longer languages' sentence.
    m_descriptionLabel = UsersLook::makeLabel({ 0, 56, width, 40 }, localized("RegistrationDescriptionTitle", "Localizable_iPad"),
        UI::Font::systemFont(16), UsersLook::DescriptionPink, UI::TextAlignment::Center);
    m_descriptionLabel->setShadow(UsersLook::DarkShadow, { 0, -1 });
    m_descriptionLabel->setNumberOfLines(2);
    m_descriptionLabel->setAdjustsFontSizeToFitWidth(true);
    m_descriptionLabel->setMinimumFontSize(12);
    m_descriptionLabel->setAutoresizingMask(UI::View::FlexibleBottomMargin);
    m_panel->addSubview(m_descriptionLabel);
}

void ProfileStep1Controller_iPad::nextButtonTouched()
{
    validate();
}

bool ProfileStep1Controller_iPad::procceed()
{
    // Next tapped again before the list went away must not report a second login.
    if (m_reported)
        return true;
    if (!ProfileStep1Controller::procceed())
        return false;
    // Set only after a successful store, so a refused profile can be corrected and sent again with
    // Next.
    m_reported = true;
    reportLogin();
    return true;
}

void ProfileStep1Controller_iPad::showNextStep()
{
    auto step = std::make_shared<ProfileStep2Controller_iPad>();
    step->setDelegate(delegate());
    step->setOptions(options());
    step->setName(name());
    step->setUserUUID(userUUID());
    step->setEmail(email());
    // setPassword() marks the password as edited whatever it is given, so it is left alone when
    // there is none.
    if (password())
        step->setPassword(password());
    if (auto* navigation = navigationController())
        navigation->pushViewController(step, true);
}
