/*
 * Shows a photo, two texts and a contact button in one column. The constructor makes the views,
 * loadView adds them to the page and connects the button, and viewWillAppear places them once the
 * page's width is known. A tap builds the mail address from the current settings and either opens
 * it or shows an alert.
 */
#include "BeGuruController.h"

#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <helpers/ExternalLink.h>
#include <net/FormEncoding.h>
#include <ui/Color.h>
#include <ui/Font.h>

#include <cmath>

namespace {

// Makes a centred label with an empty frame; viewWillAppear gives it its place and size.
std::shared_ptr<UI::Label> pageLabel(UI::Font font, UI::Color color, UI::Color shadow, std::string const& key)
{
    auto label = std::make_shared<UI::Label>(UI::Rect {});
    label->setBackgroundColor(UI::Color::clear());
    label->setFont(font);
    label->setTextColor(color);
    label->setShadow(shadow, { 0, -1 });
    label->setTextAlignment(UI::TextAlignment::Center);
    label->setNumberOfLines(3);
    // Three lines of the tablet's font hold more than three of ours: a long text shrinks a little
    // before its third line would be cut.
    label->setAdjustsFontSizeToFitWidth(true);
    // The floor for shrinking: the header may go from 17 down to 11 points, the body from 15.
    label->setMinimumFontSize(11);
    label->setAutoresizingMask(UI::View::FlexibleTopMargin);
    label->setText(Foundation::Strings::localized(key));
    return label;
}

}

BeGuruController::BeGuruController()
{
    setTitle(Foundation::Strings::localized("BeGuru"));

    auto photo = UI::Image::imageNamed("beGuru_photo.png");
    m_photoImageView = std::make_shared<UI::ImageView>(photo);
    // Without the picture the photo has no height, so the header moves up to the top of the page.
    UI::Size photoSize = photo ? photo->size() : UI::Size {};
    m_photoImageView->setFrame({ 0, 0, photoSize.width, photoSize.height });

    m_headerLabel = pageLabel(UI::Font::boldSystemFont(17), UI::Color::rgb255(240, 157, 0), UI::Color::rgb255(42, 0, 24), "BeGuruHeader");
    m_bodyLabel = pageLabel(UI::Font::systemFont(15), UI::Color::white(), UI::Color::rgb255(93, 0, 53), "BeGuruBody");

    auto normal = UI::Image::imageNamed("myprograms_add_program_normal.png");
    auto highlighted = UI::Image::imageNamed("myprograms_add_program_highlighted.png");
    m_contactUsButton = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    // Only the size counts here, as viewWillAppear sets the centre. A height of 40 stands in when
    // the picture is missing.
    m_contactUsButton->setFrame({ 0, 0, 180, normal ? normal->size().height : 40 });
    m_contactUsButton->setAutoresizingMask(UI::View::FlexibleTopMargin);
    m_contactUsButton->setBackgroundImage(normal ? normal->stretchableImage(10, 0) : nullptr, UI::Control::Normal);
    m_contactUsButton->setBackgroundImage(highlighted ? highlighted->stretchableImage(10, 0) : nullptr, UI::Control::Highlighted);
    m_contactUsButton->titleLabel().setFont(UI::Font::boldSystemFont(16));
    m_contactUsButton->titleLabel().setShadow(UI::Color::rgb255(175, 175, 175), { 0, 1 });
    m_contactUsButton->setTitleShadowColor(UI::Color::rgb255(175, 175, 175));
    m_contactUsButton->setTitle(Foundation::Strings::localized("ContactUs"));
}

void BeGuruController::loadView()
{
    BaseController::loadView();
    // The button's action needs the screen's shared owner, which exists by now.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    // The controller owns the button and the button owns this handler, so a shared pointer in the
    // capture would form a cycle and the controller would never be freed.
    m_contactUsButton->addTarget(UI::Control::TouchUpInside, [weak](UI::Control&) {
        if (auto self = std::dynamic_pointer_cast<BeGuruController>(weak.lock()))
            self->contactUsButtonTapped();
    });
    auto const& page = view();
    page->addSubview(m_photoImageView);
    page->addSubview(m_headerLabel);
    page->addSubview(m_bodyLabel);
    page->addSubview(m_contactUsButton);
}

void BeGuruController::viewWillAppear(bool animated)
{
    BaseController::viewWillAppear(animated);
    double width = view()->frame().size.width;
    // Each view is placed from the bottom of the one above, so the order of these lines matters.
    // With a photo 200 points high, the header spans 200 to 260, the body 268 to 323, and the
    // button's centre is at 351.
    m_headerLabel->setFrame({ 10, m_photoImageView->frame().maxY(), width - 20, 60 });
    m_bodyLabel->setFrame({ 10, m_headerLabel->frame().maxY() + 8, width - 20, 55 });
    m_contactUsButton->setCenter({ width / 2, m_bodyLabel->frame().maxY() + 28 });
    // Only x changes. Keeping y means that a repeated appearance gives the same column again.
    UI::Point photoCenter = m_photoImageView->center();
    m_photoImageView->setCenter({ width / 2, photoCenter.y });
}

std::string BeGuruController::contactURL()
{
    auto mailbox = Foundation::Settings::string(MailboxSetting);
    if (mailbox.empty())
        return {};
    // The subject is escaped because a raw "&" in it would end the field and start another. The
    // mailbox goes in as it is set, so it must already be fit for an address.
    return "mailto:" + mailbox + "?&subject=" + Net::percentEscape(Foundation::Settings::string(SubjectSetting)) + "&body=";
}

void BeGuruController::contactUsButtonTapped()
{
    // Asked at each tap, so a mailbox set while the page is open takes effect at once.
    auto url = contactURL();
    if (!url.empty()) {
        ExternalLink::open(url);
        return;
    }
    // Without a mailbox a silent button would look broken.
    m_notSetUpAlert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("ServiceNotSetUpAlert"), std::string(), nullptr,
        Foundation::Strings::localized("OkButtonTitle"));
    // The member holds the alert after this method returns; a later tap without a mailbox replaces
    // it.
    m_notSetUpAlert->show();
}
