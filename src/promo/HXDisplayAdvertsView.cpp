/*
 * Shows one advert full screen and passes button presses to the controller. Setting an advert
 * replaces the texts at once and starts loading its pictures, which arrive later and each ask for
 * a new layout. The layout pass then picks the picture for the current shape of the view and
 * places the rest around it. A picture that arrives after the user has moved on is dropped.
 */
#include "HXDisplayAdvertsView.h"

#include "HXAdvertServiceUtils.h"
#include "HXDisplayAdvertsController.h"

#include <foundation/Strings.h>
#include <ui/Button.h>
#include <ui/Font.h>
#include <ui/Image.h>
#include <ui/ImageView.h>
#include <ui/Label.h>

namespace {

// Gives null when the bundle has no such file, so callers must cope with a missing picture.
std::shared_ptr<UI::Image const> browserPicture(std::string const& name, std::string const& type)
{
    auto path = HXAdvertServiceUtils::getBundleFilePath(name, type);
    return path ? UI::Image::imageWithContentsOfFile(*path) : nullptr;
}

// The button takes its size from the picture here, and the layout later reads that size back from
// the frame.
std::shared_ptr<UI::Button> pictureButton(std::string const& name, std::function<void()> action)
{
    auto button = std::make_shared<UI::Button>();
    button->setImage(browserPicture(name, "png"));
    button->sizeToFit();
    button->addTarget(UI::Control::TouchUpInside, [action = std::move(action)](UI::Control&) { action(); });
    return button;
}

// The values that differ by device and orientation: the two text frames, the description's line
// limit, the shift of the picture from the centre and the gap under the buy button.
struct Layout {
    UI::Rect header;
    UI::Rect description;
    int lines;
    UI::Point offset;
    double buyMargin;
};

}

HXDisplayAdvertsView::HXDisplayAdvertsView(UI::Rect frame)
    : UI::View(frame)
{
    // The background goes in first and the icon after the main picture, because the icon is meant
    // to overlap that picture's corner.
    m_backGroundView = std::make_shared<UI::ImageView>(bounds());
    addSubview(m_backGroundView);
    m_mainImage = std::make_shared<UI::ImageView>();
    addSubview(m_mainImage);
    m_iconImage = std::make_shared<UI::ImageView>();
    addSubview(m_iconImage);

    bool pad = HXAdvertServiceUtils::isIpad();
    m_headerText = std::make_shared<UI::Label>();
    m_headerText->setFont(UI::Font::fontWithName("Georgia-BoldItalic", 30));
    m_headerText->setTextAlignment(UI::TextAlignment::Center);
    m_headerText->setTextColor(UI::Color::white());
    m_headerText->setShadow(UI::Color::black(), { 1, 1 });
    m_headerText->setBackgroundColor(UI::Color::clear());
    addSubview(m_headerText);
    m_descriptionText = std::make_shared<UI::Label>();
    m_descriptionText->setFont(UI::Font::fontWithName("Georgia-BoldItalic", pad ? 20 : 12));
    m_descriptionText->setLineBreakMode(UI::LineBreakMode::WordWrap);
    m_descriptionText->setTextColor(UI::Color::rgb(0, 0.4235, 1.0));
    m_descriptionText->setBackgroundColor(UI::Color::clear());
    addSubview(m_descriptionText);

    // The delegate is looked up at each press, so it can be set after construction, and a press
    // without one does nothing.
    m_leftButton = pictureButton("Extra_Arrowleft1", [this] { if (m_delegate) m_delegate->leftPressed(); });
    m_rightButton = pictureButton("Extra_Arrowrightt1", [this] { if (m_delegate) m_delegate->rightPressed(); });
    m_buyButton = pictureButton("Extra_Buttonbuy1", [this] { if (m_delegate) m_delegate->buyPressed(); });
    m_backButton = pictureButton("ExtraBackButtonon", [this] { if (m_delegate) m_delegate->backButtonPressed(); });
    m_leftButton->setAccessibilityLabel(Foundation::Strings::localized("PreviousButtonTitle"));
    m_rightButton->setAccessibilityLabel(Foundation::Strings::localized("NextButtonTitle"));
    for (auto const& button : { m_leftButton, m_rightButton, m_buyButton, m_backButton })
        addSubview(button);
}

void HXDisplayAdvertsView::setCurrentAdvertObject(HXAdvertObject const& advert)
{
    // Id and header together identify an advert. Showing the same one again, as when an arrow
    // press stops at the end of the list, keeps the loaded pictures and starts no new loading.
    if (m_advertObject && m_advertObject->advertId == advert.advertId && m_advertObject->advertHeader == advert.advertHeader)
        return;
    m_advertObject = advert;
    // The old pictures are dropped first, so the new texts do not appear beside the previous
    // advert's pictures.
    m_landscapeImage = nullptr;
    m_portraitImage = nullptr;
    m_iconImage->setImage(nullptr);
    // The advert's pictures are decoded off the window's thread and laid out as they come, each
    // only while its advert is still the one shown.
    std::weak_ptr<HXDisplayAdvertsView> weak = std::static_pointer_cast<HXDisplayAdvertsView>(weak_from_this().lock());
    // Builds the callback for one picture. The argument names the member that receives it, and
    // null stands for the icon, which goes straight into its image view. The weak reference lets
    // the view go away while loading is under way. It is empty if no shared pointer owns the view
    // yet, and the pictures would then be dropped.
    auto arrived = [weak, id = advert.advertId, header = advert.advertHeader](std::shared_ptr<UI::Image const> HXDisplayAdvertsView::*slot) {
        return [weak, id, header, slot](std::shared_ptr<UI::Image const> image) {
            auto self = weak.lock();
            if (!self || !self->m_advertObject || self->m_advertObject->advertId != id || self->m_advertObject->advertHeader != header)
                return;
            if (slot)
                (*self).*slot = std::move(image);
            else
                self->m_iconImage->setImage(std::move(image));
            // The main picture's frame depends on the picture's size and the icon's frame on both,
            // so each arrival needs a fresh layout.
            self->setNeedsLayout();
        };
    };
    if (advert.landscapeImage)
        UI::Image::loadFromFile(*advert.landscapeImage, arrived(&HXDisplayAdvertsView::m_landscapeImage));
    if (advert.portraitImage)
        UI::Image::loadFromFile(*advert.portraitImage, arrived(&HXDisplayAdvertsView::m_portraitImage));
    UI::Image::loadFromFile(advert.iconImage, arrived(nullptr));
    m_descriptionText->setText(advert.advertText);
    m_headerText->setText(advert.advertHeader);
    setNeedsLayout();
}

void HXDisplayAdvertsView::setLeftButtonVisible(bool visible) { m_leftButton->setHidden(!visible); }
void HXDisplayAdvertsView::setRightButtonVisible(bool visible) { m_rightButton->setHidden(!visible); }

void HXDisplayAdvertsView::layoutSubviews()
{
    bool pad = HXAdvertServiceUtils::isIpad();
    auto size = bounds().size;
    // A square view counts as portrait.
    bool portrait = size.height >= size.width;
    // The text frames are fixed numbers that fit screens of 768 by 1024 and 320 by 480, in both
    // orientations: the phone's portrait description ends at 392 + 88 = 480. The buttons and the
    // picture follow the real size of the view instead.
    Layout layout = pad ? (portrait ? Layout { { 0, 48, 768, 50 }, { 20, 920, 500, 104 }, 6, { 0, -18 }, 10 }
                                    : Layout { { 0, 28, 1024, 50 }, { 30, 665, 777, 100 }, 4, { -6, -16 }, 10 })
                        : (portrait ? Layout { { 0, 10, 320, 22 }, { 2, 392, 212, 88 }, 6, { 0, -18 }, 20 }
                                    : Layout { { 0, 10, 480, 22 }, { 10, 254, 350, 66 }, 4, { -6, -16 }, 10 });
    m_backGroundView->setFrame(bounds());
    m_backGroundView->setImage(browserPicture(portrait ? "extra_back_v" : "extra_back", "jpg"));

    auto back = m_backButton->frame();
    m_backButton->setFrame({ 2, 0, back.size.width, back.size.height });
    double inset = pad ? 30 : 10;
    auto left = m_leftButton->frame().size;
    auto right = m_rightButton->frame().size;
    m_leftButton->setFrame({ inset, (size.height - left.height) / 2, left.width, left.height });
    // Mirrors the left arrow: on a width of 320 with an inset of 10, a button 40 wide starts at
    // 270.
    m_rightButton->setFrame({ size.width - inset - right.width, (size.height - right.height) / 2, right.width, right.height });

    auto picture = portrait ? m_portraitImage : m_landscapeImage;
    m_mainImage->setImage(picture);
    // Without a picture the size is zero, so the frame shrinks to a point at the shifted centre
    // and the icon is placed from there.
    UI::Size pictureSize = picture ? picture->size() : UI::Size {};
    // Centred, then shifted: a picture of 200 by 300 on a 320 by 480 phone starts at x 60 and at y
    // 90 - 18 = 72.
    UI::Rect main { (size.width - pictureSize.width) / 2 + layout.offset.x, (size.height - pictureSize.height) / 2 + layout.offset.y,
        pictureSize.width, pictureSize.height };
    m_mainImage->setFrame(main);
    auto icon = m_iconImage->sizeThatFits({});
    // The icon hangs over the picture's upper left corner by 30 percent of its own size: 50 by 50
    // on a picture at 60, 72 starts at 45, 57.
    m_iconImage->setFrame({ main.origin.x - 0.3 * icon.width, main.origin.y - 0.3 * icon.height, icon.width, icon.height });

    auto buy = m_buyButton->frame().size;
    // The button goes to the right edge on an upright phone and on a tablet on its side, where the
    // description leaves that corner free, and is centred otherwise. At 80 wide it starts at 320 -
    // 2 - 80 = 238 on the upright phone and at 200 on a phone 480 wide.
    double buyX = (!pad && portrait) || (pad && !portrait) ? size.width - 2 - buy.width : (size.width - buy.width) / 2;
    m_buyButton->setFrame({ buyX, size.height - layout.buyMargin - buy.height, buy.width, buy.height });
    m_headerText->setFrame(layout.header);
    m_descriptionText->setFrame(layout.description);
    m_descriptionText->setNumberOfLines(layout.lines);
}
