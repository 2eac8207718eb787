/*
 * Builds the views of a post form and places them by one of two layouts that the deriving form
 * picks. The constructor makes the labels, the text view and the panel, loadView adds the button
 * and puts them all into the view, and a layout then sets fonts, images and frames. Both layouts
 * use the button, so loadView has to run first. The phone layout leaves the title, panel and text
 * view without frames until placePhoneMessagePanel runs.
 */
#include "SocialPublishForm.h"

#include <foundation/Strings.h>
#include <graphics/HXUILabelAdditions.h>
#include <ui/Color.h>
#include <ui/Image.h>

// The button is not made here because its title comes from publishButtonTitle(), which is pure
// virtual and cannot be called during construction. publishButton() is therefore null until
// loadView has run, while the labels can be filled before that.
SocialPublishForm::SocialPublishForm(std::string stringsTable)
    : m_stringsTable(std::move(stringsTable))
    , m_titleLabel(std::make_shared<UI::Label>())
    , m_textView(std::make_shared<UI::TextView>())
    , m_nameLabel(std::make_shared<UI::Label>())
    , m_panelImageView(std::make_shared<UI::ImageView>())
    , m_descriptionLabel(std::make_shared<UI::Label>())
{
}

std::string SocialPublishForm::text(std::string const& key) const { return Foundation::Strings::localized(key, m_stringsTable); }

void SocialPublishForm::loadView()
{
    HXViewController::loadView();
    setTitle(text("ShareButtonTitle"));

    // No frame is set yet. The flexible width acts on the frames the layouts give later: a title
    // 500 wide in a view of 540 grows to 560 when the view grows to 600, keeping its margins.
    m_titleLabel->setAutoresizingMask(UI::View::FlexibleWidth);
    m_titleLabel->setBackgroundColor(UI::Color::clear());
    m_titleLabel->setTextColor(UI::Color::rgb255(79, 1, 1));
    m_titleLabel->setText(text("Message"));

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
    // Zero lines means no limit. With word wrap the height then depends on the label's width and
    // font, which is what fitDescriptionHeight measures.
    m_descriptionLabel->setNumberOfLines(0);
    m_descriptionLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);

    m_publishButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    // Both side margins flex and the width does not, so the button stays centred when the view is
    // resized.
    m_publishButton->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin);
    m_publishButton->setTitle(publishButtonTitle());
    m_publishButton->titleLabel().setShadow(UI::Color::rgb255(2, 93, 119), { 0, 1 });
    m_publishButton->setTitleShadowColor(UI::Color::rgb255(2, 93, 119));
    // The form owns the button and the button keeps this handler, so capturing a shared pointer
    // would make a cycle and neither would be freed. The cast is needed because weak_from_this()
    // yields the base controller's type.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    m_publishButton->addTarget(UI::Control::TouchUpInside, [weak](UI::Control&) {
        if (auto self = std::dynamic_pointer_cast<SocialPublishForm>(weak.lock()))
            self->publishButtonTouched();
    });

    addLeftStandardNavigationButtonWithText(text("CancelButtonTitle"));

    auto const& root = view();
    root->addSubview(m_titleLabel);
    // Later subviews are drawn over earlier ones, so the panel has to be added before the text
    // view that lies on it.
    root->addSubview(m_panelImageView);
    root->addSubview(m_textView);
    root->addSubview(m_nameLabel);
    root->addSubview(m_descriptionLabel);
    root->addSubview(m_publishButton);
}

// Call this once per loaded view: each call adds another thumbnail view, and m_thumbImageView
// remembers just the newest.
void SocialPublishForm::layOutForTablet(std::string const& thumbImageName)
{
    double width = view()->frame().size.width;

    m_titleLabel->setFrame({ 20, 10, width - 40, 40 });
    m_titleLabel->setFont(UI::Font::boldSystemFont(20));

    auto panel = UI::Image::imageNamed("support_comment_panel.png");
    m_panelImageView->setImage(panel ? panel->stretchableImage(20, 20) : nullptr);
    // Frames are chained from the title downwards: the title ends at 10 + 40 = 50, the panel runs
    // from 60 to 240, and the thumbnail starts at 240. Moving the title moves these but not the
    // name label or the button, whose tops are fixed.
    m_panelImageView->setFrame({ 20, m_titleLabel->frame().maxY() + 10, width - 40, 180 });
    m_textView->setFrame(m_panelImageView->frame());

    auto thumb = UI::Image::imageNamed(thumbImageName);
    m_thumbImageView = std::make_shared<UI::ImageView>(thumb);
    UI::Size thumbSize = thumb ? thumb->size() : UI::Size {};
    m_thumbImageView->setFrame({ 0, m_panelImageView->frame().maxY(), thumbSize.width, thumbSize.height });
    view()->addSubview(m_thumbImageView);

    m_nameLabel->setFrame({ 200, 300, width - 128, 36 });
    m_nameLabel->setFont(UI::Font::boldSystemFont(18));

    m_descriptionLabel->setFrame({ 200, m_nameLabel->frame().maxY(), 320, 0 });
    m_descriptionLabel->setFont(UI::Font::systemFont(18));
    // Has to come after the width and font are set, since both decide how the text wraps. The
    // height of 0 given above is just a placeholder for this step.
    fitDescriptionHeight();

    auto buttonImage = UI::Image::imageNamed("food_button_normal.png");
    m_publishButton->setBackgroundImage(buttonImage ? buttonImage->stretchableImage(10, 0) : nullptr);
    m_publishButton->setFrame({ (width - 220) / 2, 480, 220, buttonImage ? buttonImage->size().height : 0 });
    m_publishButton->titleLabel().setFont(UI::Font::boldSystemFont(16));
}

// Runs after loadView and overrides some of its colours. The description is left at height 0, so
// fitDescriptionHeight has to follow once its text is set.
void SocialPublishForm::layOutForPhone(std::string const& panelImageName)
{
    double width = view()->frame().size.width;

    m_titleLabel->setFont(UI::Font::boldSystemFont(17));
    m_titleLabel->setTextColor(UI::Color::rgb255(246, 149, 26));
    m_titleLabel->setShadow(UI::Color::black(), { 0, -1 });

    auto panel = UI::Image::imageNamed(panelImageName);
    m_panelImageView->setImage(panel ? panel->stretchableImage(20, 18) : nullptr);

    m_textView->setFont(UI::Font::fontWithName("HelveticaNeue", 15));
    m_textView->setTextAlignment(UI::TextAlignment::Left);

    m_nameLabel->setFrame({ 118, 200, width - 128, 36 });
    m_nameLabel->setFont(UI::Font::boldSystemFont(15));
    m_nameLabel->setTextColor(UI::Color::rgb255(248, 100, 208));

    m_descriptionLabel->setFrame({ 118, m_nameLabel->frame().maxY(), width - 128, 0 });
    m_descriptionLabel->setFont(UI::Font::fontWithName("HelveticaNeue", 14));
    m_descriptionLabel->setTextColor(UI::Color::white());
    m_descriptionLabel->setShadow(UI::Color::black(), { 0, -1 });

    m_publishButton->setHidden(true);
    addRightStandardNavigationButtonWithText(text("Post"));
}

void SocialPublishForm::placePhoneMessagePanel()
{
    // In the view's own coordinates: its frame lies below the navigation bar, and the panel placed by
    // the frame's origin ran that far down, under the post's name.
    auto bounds = view()->bounds();
    double width = bounds.size.width;
    m_titleLabel->setFrame({ 12, 16, width - 24, 20 });
    // In a view 320 wide the panel runs from x 5 to 315 and from y 37 to 189, which ends above the
    // name label's top at 200.
    m_panelImageView->setFrame({ bounds.origin.x + 5, bounds.origin.y + 37, width - 10, 152 });
    auto panel = m_panelImageView->frame();
    m_textView->setFrame({ panel.origin.x + 5, panel.origin.y + 5, panel.maxX() - 10, 140 });
}

// Keeps the origin and width and replaces the height alone, so it can be called again whenever the
// text or font changes.
void SocialPublishForm::fitDescriptionHeight()
{
    auto description = m_descriptionLabel->frame();
    description.size.height = HXUILabelAdditions::contentHeight(*m_descriptionLabel);
    m_descriptionLabel->setFrame(description);
}
