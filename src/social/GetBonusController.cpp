/*
 * Lays out the invite and like sections from top to bottom, with texts and buttons chosen by what
 * the rewards object reports as done. Nothing is updated in place: loading, a layout change or a
 * balance notification runs reload, which removes the section views and builds them anew. A
 * button's tap finds the screen through a weak reference and goes on to the rewards object, after
 * a check that the service is configured.
 */
#include "GetBonusController.h"

#include "ZelvoRewards.h"

#include <foundation/DeviceInfo.h>
#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <ui/AlertView.h>
#include <ui/Button.h>
#include <ui/Color.h>
#include <ui/Font.h>
#include <ui/Image.h>
#include <ui/ImageView.h>
#include <ui/Label.h>

#include <algorithm>
#include <cmath>

using Foundation::Strings;

namespace {

// Strings keys and picture names of one section; done takes the place of description once the
// section is complete.
struct SectionText {
    char const* caption;
    char const* description;
    char const* done;
    char const* button;
    char const* picture;
};

// Indexed directly by Kind, so the order here must match the enumerator values.
constexpr SectionText Sections[] = {
    { "InviteCaption", "InviteDescription", "InviteDescriptionDone", "getbonus_button1.png", "getbonus_invite.png" },
    { "LikeCaption", "LikeDescription", "LikeDescriptionDone", "getbonus_button1.png", "getbonus_like.png" },
    { "ReviewCaption", "ReviewDescription", "ReviewDescription", "getbonus_button2.png", "getbonus_review.png" },
};

// Room on either side of a button's title.
constexpr double ButtonTitleMargin = 16;

// Lower edge of a view rounded down to a whole unit, used as the starting height of the next one.
int bottom(UI::View const& view) { return int(std::floor(view.frame().origin.y + view.frame().size.height)); }

}

GetBonusController::GetBonusController(ZelvoRewards* rewards) : m_rewards(rewards)
{
    setPortraitBackgroundImageName("getbonus_background.jpg");
    setLandscapeBackgroundImageName(Foundation::DeviceInfo::isPad() ? "getbonus_background.jpg" : "");
}

GetBonusController::~GetBonusController()
{
    m_balanceObserver.reset();
    for (auto const& view : m_sectionViews)
        view->removeFromSuperview();
    if (m_errorAlert)
        m_errorAlert->setDelegate(nullptr);
}

// Chosen at each call: the object given to the constructor, or the shared one when that was null.
ZelvoRewards& GetBonusController::rewards() const { return m_rewards ? *m_rewards : ZelvoRewards::rewards(); }

void GetBonusController::loadView()
{
    BaseController::loadView();
    if (Foundation::DeviceInfo::isPad())
        addLeftStandardNavigationButtonWithText(Strings::localized("CloseButtonTitle"));
    else
        addBackNavigationButtonWithText(Strings::localized("BackButtonTitle"));
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_balanceObserver = Foundation::NotificationCenter::defaultCenter().addObserver(RewardsBalanceUpdatedNotification,
        [weak](Foundation::Notification const&) {
            if (auto screen = std::dynamic_pointer_cast<GetBonusController>(weak.lock()))
                screen->reload();
        });
    setTitle(Strings::localized("GetBonus"));
    reload();
}

void GetBonusController::layoutPortrait()
{
    // The base class lays out first because addSection measures the content view's width.
    BaseController::layoutPortrait();
    reload();
}

void GetBonusController::layoutLandscape()
{
    BaseController::layoutLandscape();
    reload();
}

void GetBonusController::leftNavigationButtonTapped()
{
    // Follows the same isPad test as loadView, which gives the pad a Close button and other
    // devices a Back button.
    if (Foundation::DeviceInfo::isPad())
        dismissModalViewControllerAnimated(true);
    else
        BaseController::leftNavigationButtonTapped();
}

void GetBonusController::reload()
{
    // Nothing to fill before the content view exists.
    if (!contentView())
        return;
    for (auto const& view : m_sectionViews)
        view->removeFromSuperview();
    m_sectionViews.clear();
    // The lower edge of the first section is passed on as the top of the second.
    int y = addSection(Invite, 0, rewards().facebookInvitesEnough());
    addSection(Like, y, rewards().pageLiked());
}

// Adds one section below top and returns the lower edge of its text column. A top of 0 marks the
// first section, which has no separator and starts at 5. A complete invite section with its count
// line has its caption at 5 to 45, description to 145 and count to 165, so it returns 165 and the
// next separator lies at 175.
int GetBonusController::addSection(Kind kind, int top, bool isComplete)
{
    auto const& text = Sections[kind];
    bool pad = Foundation::DeviceInfo::isPad();
    double width = std::floor(contentView()->frame().size.width);
    // Each view must go through here: reload and the destructor remove only what m_sectionViews
    // lists.
    auto add = [&](std::shared_ptr<UI::View> view) {
        contentView()->addSubview(view);
        m_sectionViews.push_back(std::move(view));
    };
    int y = 5;
    if (top != 0) {
        auto separator = std::make_shared<UI::ImageView>(UI::Image::imageNamed("getbonus_delimeter.png"));
        // A picture that cannot be found counts as zero in size, so the layout still goes on; with
        // top 165 the content would then start at 180.
        auto size = separator->image() ? separator->image()->size() : UI::Size {};
        separator->setFrame({ 0, double(top + 10), size.width, size.height });
        add(separator);
        y = bottom(*separator) + 5;
    }
    // The picture stands at the left edge and the texts begin here. The picture's height has no
    // part in the returned edge.
    double left = pad ? 150 : 90;
    auto picture = std::make_shared<UI::ImageView>(UI::Image::imageNamed(text.picture));
    auto pictureSize = picture->image() ? picture->image()->size() : UI::Size {};
    picture->setFrame({ 0, double(y), pictureSize.width, pictureSize.height });
    add(picture);

    auto caption = std::make_shared<UI::Label>(UI::Rect { left, double(y), width - left, 40 });
    caption->setFont(UI::Font::fontWithName("Georgia-Bold", 36));
    caption->setTextColor(UI::Color::rgb255(180, 11, 79));
    caption->setBackgroundColor(UI::Color::clear());
    caption->setTextAlignment(UI::TextAlignment::Left);
    caption->setText(Strings::localized(text.caption));
    // A long caption ("Пригласить друзей") shrinks rather than lose its end.
    caption->setAdjustsFontSizeToFitWidth(true);
    caption->setMinimumFontSize(20);
    add(caption);

    auto description = std::make_shared<UI::Label>(UI::Rect { left, double(bottom(*caption)), width - left - 10, 100 });
    description->setFont(UI::Font::fontWithName("Georgia-Bold", pad ? 20 : 16));
    description->setTextColor(UI::Color::black());
    description->setBackgroundColor(UI::Color::clear());
    // Zero lets the text wrap onto as many lines as it needs, within the fixed height of 100.
    description->setNumberOfLines(0);
    description->setText(Strings::localized(isComplete ? text.done : text.description));
    add(description);
    y = bottom(*description);

    // The count is only known while the rewards service can be reached.
    std::string comment;
    if (kind == Invite && HXRewards::isConfigured())
        comment = Foundation::Formatter::format(Strings::localized("InviteComment"),
            Foundation::Array { Foundation::Value(rewards().facebookInvites()) });
    // An empty comment adds no label and takes up no height.
    if (!comment.empty()) {
        auto label = std::make_shared<UI::Label>(UI::Rect { left, double(y), width - left, 20 });
        label->setFont(UI::Font::fontWithName("Georgia-Bold", pad ? 16 : 14));
        label->setTextColor(UI::Color::rgb255(149, 95, 47));
        label->setBackgroundColor(UI::Color::clear());
        label->setText(comment);
        add(label);
        y = bottom(*label);
    }

    // A complete section has no button, so its action cannot be started again from here.
    if (!isComplete) {
        // The button picture is as high as the button; its middle stretches to the width the title
        // needs, which never runs past the screen (a title still too long there shrinks to fit).
        auto image = UI::Image::imageNamed(text.button);
        auto size = image ? image->size() : UI::Size { 60, 40 };
        if (image)
            image = image->stretchableImage(int(size.width / 2) - 1, 0);
        // The button's title is the section's caption text, measured here in the button's own
        // font.
        std::string caption = Strings::localized(text.caption);
        auto font = UI::Font::systemFont(22);
        double needed = std::ceil(font.sizeOfText(caption).width) + 2 * ButtonTitleMargin;
        // The picture's width is the lower bound. With width 320 and left 90 the room is 220: a
        // title 100 wide needs 132 and gets it, while one 200 wide needs 232 and is cut to 220.
        size.width = std::max(size.width, std::min(needed, width - left - 10));
        auto button = std::make_shared<UI::Button>(UI::Button::Type::Custom);
        button->setFrame({ left, double(y), size.width, size.height });
        button->setBackgroundImage(image, UI::Control::Normal);
        auto title = std::make_shared<UI::Label>(UI::Rect { 0, 0, size.width, size.height });
        title->setText(caption);
        title->setTextColor(UI::Color::white());
        title->setFont(font);
        title->setAdjustsFontSizeToFitWidth(true);
        title->setMinimumFontSize(12);
        title->setTextAlignment(UI::TextAlignment::Center);
        title->setBackgroundColor(UI::Color::clear());
        button->addSubview(title);
        // The screen keeps the button in m_sectionViews, so a strong reference in the handler
        // would form a cycle and keep both alive.
        std::weak_ptr<UI::ViewController> weak = weak_from_this();
        button->addTarget(UI::Control::TouchUpInside, [weak, kind](UI::Control&) {
            auto screen = std::dynamic_pointer_cast<GetBonusController>(weak.lock());
            if (!screen)
                return;
            if (kind == Invite)
                screen->inviteTouched();
            else if (kind == Like)
                screen->likeTouched();
            else
                screen->reviewTouched();
        });
        add(button);
        y = bottom(*button);
    }
    return y;
}

// Tests the configuration and not the network, and a false answer has already shown the alert, so
// callers just stop. The test asks the HXRewards class, whichever rewards object the screen was
// given.
bool GetBonusController::reachable()
{
    if (HXRewards::isConfigured())
        return true;
    if (m_errorAlert)
        m_errorAlert->setDelegate(nullptr);
    // Without a rewards service there is nothing to reach; the network may well be there.
    m_errorAlert = std::make_shared<UI::AlertView>(Strings::localized("ServiceNotSetUpAlert"), std::string(), nullptr,
        Strings::localized("OkButtonTitle"));
    m_errorAlert->show();
    return false;
}

void GetBonusController::inviteTouched()
{
    // Without a configured service the tap ends with the alert and the rewards object is not
    // called.
    if (reachable())
        rewards().facebookSendInvites();
}

void GetBonusController::likeTouched()
{
    if (reachable())
        rewards().likePage();
}

// Goes directly to the rewards object, without the check the other two make.
void GetBonusController::reviewTouched() { rewards().rateApp(); }
