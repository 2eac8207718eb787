#include "AsanaInfoView.h"

#include <Asana.h>
#include <foundation/Strings.h>
#include <ui/Font.h>
#include <ui/Image.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double ViewWidth = 700;
constexpr double ViewHeight = 600;
// A name of the longest length an own asana may have takes at most three lines at its size.
constexpr int MaximumNameLines = 3;
// The caption above a tile's card.
constexpr double TileCaptionHeight = 20;

UI::ImageRef imageAtPath(std::optional<std::string> const& path)
{
    return path ? UI::Image::imageWithContentsOfFile(*path) : nullptr;
}

double textHeight(UI::Label const& label, double width, double maxHeight)
{
    if (label.text().empty())
        return 0;
    // Truncating modes still wrap at words up to the last line that fits; only clipping is one line.
    auto mode = label.lineBreakMode() == UI::LineBreakMode::CharacterWrap ? UI::LineBreakMode::CharacterWrap : UI::LineBreakMode::WordWrap;
    // Whole lines of the label's own line height, so that it draws every line it was sized for.
    double measured = label.font().sizeOfText(label.text(), { width, maxHeight }, mode).height;
    double line = std::max(1.0, label.font().lineHeight());
    return std::min(maxHeight, std::ceil(measured / line - 0.05) * line);
}

std::shared_ptr<UI::Label> makeLabel(UI::Font font, UI::Color color, bool shadow)
{
    auto label = std::make_shared<UI::Label>();
    label->setAutoresizingMask(UI::View::FlexibleWidth);
    label->setBackgroundColor(UI::Color::clear());
    label->setFont(std::move(font));
    label->setTextColor(color);
    if (shadow)
        label->setShadow(UI::Color::black(), { 0, -1 });
    return label;
}

std::shared_ptr<UI::Button> makeOwnAsanaButton(std::string const& title)
{
    auto button = UI::Button::buttonWithType(UI::Button::Type::Custom);
    auto normal = UI::Image::imageNamed("myprograms_add_normal.png");
    auto highlighted = UI::Image::imageNamed("myprograms_add_highlighted.png");
    if (normal)
        button->setBackgroundImage(normal->stretchableImage(8, 0), UI::Control::Normal);
    if (highlighted)
        button->setBackgroundImage(highlighted->stretchableImage(8, 0), UI::Control::Highlighted);
    button->setTitle(title);
    button->setTitleShadowColor(UI::Color::gray());
    button->titleLabel().setShadow(UI::Color::gray(), { 0, -1 });
    button->setHidden(true);
    return button;
}

}

AsanaInfoView::AsanaInfoView(UI::Rect)
    : AsanaInfoView()
{
}

AsanaInfoView::AsanaInfoView()
    : UI::View(UI::Rect { 0, 0, ViewWidth, ViewHeight })
{
    m_sanskritLabel = makeLabel(UI::Font::boldSystemFont(30), UI::Color::rgb255(255, 186, 0), true);
    m_sanskritLabel->setNumberOfLines(2);
    // An own asana's name may be longer than two lines hold at 30 points: it shrinks to fit them.
    m_sanskritLabel->setAdjustsFontSizeToFitWidth(true);
    m_sanskritLabel->setMinimumFontSize(16);
    addSubview(m_sanskritLabel);

    m_nameLabel = makeLabel(UI::Font::systemFont(16), UI::Color::rgb255(252, 151, 221), true);
    // An own asana's name may run past one line: it wraps, and the description moves down.
    m_nameLabel->setNumberOfLines(MaximumNameLines);
    m_nameLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    addSubview(m_nameLabel);

    m_textView = makeLabel(UI::Font::systemFont(14), UI::Color::white(), false);
    m_textView->setNumberOfLines(0);
    m_textView->setLineBreakMode(UI::LineBreakMode::WordWrap);
    // The description stops above the tiles; a longer one is cut there by design.
    m_textView->setTextCutAllowed(true);
    addSubview(m_textView);

    auto tileMargins = FlexibleLeftMargin | FlexibleRightMargin;
    m_photoPartView = std::make_shared<PhotoPartView>();
    m_photoPartView->setAutoresizingMask(tileMargins);
    m_photoPartView->setZoom(true);
    m_photoPartView->setDelegate(static_cast<PhotoPartViewDelegate*>(this));
    m_photoPartView->setLabel(Foundation::Strings::localized("PhotoLabel", "Localizable_iPad"));
    addSubview(m_photoPartView);

    m_videoPartView = std::make_shared<PartView>();
    m_videoPartView->setAutoresizingMask(tileMargins);
    m_videoPartView->setImage(UI::Image::imageNamed("asanabase_video_icon.png"));
    m_videoPartView->setZoom(false);
    m_videoPartView->setDelegate(static_cast<PartViewDelegate*>(this));
    m_videoPartView->setLabel(Foundation::Strings::localized("VideoLabel", "Localizable_iPad"));
    addSubview(m_videoPartView);

    m_musclePartView = std::make_shared<PartView>();
    m_musclePartView->setAutoresizingMask(tileMargins);
    m_musclePartView->setZoom(true);
    m_musclePartView->setDelegate(static_cast<PartViewDelegate*>(this));
    m_musclePartView->setLabel(Foundation::Strings::localized("MuscleLabel", "Localizable_iPad"));
    addSubview(m_musclePartView);

    m_muteButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    m_muteButton->setAutoresizingMask(FlexibleLeftMargin);
    auto muteNormal = UI::Image::imageNamed("myprograms_program_mute_normal.png");
    m_muteButton->setFrame(UI::Rect { { 0, 0 }, muteNormal ? muteNormal->size() : UI::Size {} });
    m_muteButton->setBackgroundImage(muteNormal, UI::Control::Normal);
    m_muteButton->setBackgroundImage(UI::Image::imageNamed("myprograms_program_mute_selected.png"), UI::Control::Selected);
    m_muteButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { muteButtonTouched(); });
    m_muteButton->setHidden(true);
    m_muteButton->setAccessibilityLabel(Foundation::Strings::localized("AsanaVoiceButtonName"));
    addSubview(m_muteButton);

    auto buttonNormal = UI::Image::imageNamed("myprograms_add_normal.png");
    double buttonHeight = buttonNormal ? buttonNormal->size().height : 0;
    m_shareButton = makeOwnAsanaButton(Foundation::Strings::localized("ShareButtonTitle", "Localizable"));
    m_deleteButton = makeOwnAsanaButton(Foundation::Strings::localized("DeleteButtonTitle", "Localizable"));
    // The two stay alike, 100 points or as wide as the longer title needs ("Поделиться").
    double buttonWidth = 100;
    for (auto const& button : { m_shareButton, m_deleteButton })
        buttonWidth = std::max(buttonWidth, std::ceil(button->titleLabel().font().sizeOfText(button->currentTitle()).width) + 20);
    m_shareButton->setFrame({ (ViewWidth - buttonWidth) / 2 - buttonWidth / 2 - 5, ViewHeight - 120, buttonWidth, buttonHeight });
    m_shareButton->setAutoresizingMask(FlexibleLeftMargin | FlexibleBottomMargin);
    addSubview(m_shareButton);

    auto share = m_shareButton->frame();
    m_deleteButton->setFrame({ share.x() + share.width() + 10, share.y(), share.width(), share.height() });
    m_deleteButton->setAutoresizingMask(FlexibleLeftMargin | FlexibleBottomMargin);
    addSubview(m_deleteButton);

    layoutWithHorizontalPartViews();
}

void AsanaInfoView::layoutSubviews()
{
    View::layoutSubviews();
    auto b = bounds();

    double width = std::trunc(b.width() - 60);
    // No higher than its two lines, so a longer name shrinks into them instead of leaving a gap.
    double sanskritHeight = std::min(textHeight(*m_sanskritLabel, width, 310), 2 * m_sanskritLabel->font().lineHeight());
    m_sanskritLabel->setFrame({ 0, 0, width, sanskritHeight });
    double nameHeight = std::max(22.0, textHeight(*m_nameLabel, width, MaximumNameLines * m_nameLabel->font().lineHeight()));
    m_nameLabel->setFrame({ 0, m_sanskritLabel->frame().maxY() + 4, width, nameHeight });

    double textY = std::trunc(m_nameLabel->frame().maxY() + 5);
    double textWidth = std::trunc(b.width() - 10);
    // The description never reaches below 200, where the tiles begin.
    m_textView->setFrame({ 0, textY, textWidth, textHeight(*m_textView, textWidth, std::max(0.0, 200 - textY)) });

    auto text = m_textView->frame();
    auto share = m_shareButton->frame();
    m_deleteButton->setFrame({ text.midX() + 5, text.maxY() + 10, share.width(), share.height() });
    m_shareButton->setFrame({ text.midX() - share.width() - 5, text.maxY() + 10, share.width(), share.height() });

    m_muteButton->setCenter({ b.width() - 30, 26 });

    auto place = [](UI::View& tile, double x, double y) { tile.setFrame({ { x, y }, tile.frame().size }); };
    if (m_orientation == 1 || m_orientation == 2) {
        m_photoPartView->setCenter({ frame().width() / 2, 500 });
        // Below the photo the video and muscle tiles may lie past the bottom of the area the owner
        // gives this view (the asana base's, under its grid), out of reach; then they stand beside
        // the photo, level with its middle.
        double below = 710, tileHeight = m_videoPartView->frame().height();
        if (superview() && frame().y() + below + tileHeight > superview()->bounds().height() + 0.5)
            below = 500 - tileHeight / 2;
        place(*m_videoPartView, 0, below);
        place(*m_musclePartView, b.width() - m_musclePartView->frame().width(), below);
    } else {
        place(*m_videoPartView, 430, 260);
        // A tile's card hangs 20 points below its frame, under its caption: the muscles' caption
        // starts 12 points below the video's card rather than on its edge.
        place(*m_musclePartView, 430, 260 + TileCaptionHeight + m_videoPartView->frame().height() + 12);
        bool hasSideTiles = m_asana && (m_asana->video() || m_asana->isBreathing() || m_asana->muscle());
        if (hasSideTiles)
            place(*m_photoPartView, 30, 260);
        else
            place(*m_photoPartView, (frame().width() - m_photoPartView->frame().width()) / 2, 260);
    }
}

void AsanaInfoView::setAsana(std::shared_ptr<Asana> asana)
{
    m_asana = std::move(asana);
    if (!m_asana) {
        setNeedsLayout();
        return;
    }
    m_sanskritLabel->setText(m_asana->localizedSanskritName());
    m_nameLabel->setText(m_asana->localizedName());
    m_textView->setText(m_asana->localizedInformation());
    m_photoPartView->setImage(imageAtPath(m_asana->photoPath()));

    bool breathing = m_asana->isBreathing().value_or(false);
    bool hasVideo = m_asana->video() || (breathing && m_asana->breathingVideo());
    m_videoPartView->setHidden(!hasVideo);

    bool own = m_asana->isOwnAsana();
    if (!own && !breathing) {
        m_musclePartView->setImage(imageAtPath(m_asana->musclePath()));
        m_musclePartView->setHidden(false);
    } else {
        m_musclePartView->setHidden(true);
    }

    m_shareButton->setHidden(!own);
    m_deleteButton->setHidden(!own || m_shouldHideDeleteButton);
    setNeedsLayout();
}

void AsanaInfoView::update()
{
    if (!m_asana)
        return;
    m_photoPartView->setImage(imageAtPath(m_asana->photoPath()));
    m_musclePartView->setImage(imageAtPath(m_asana->musclePath()));
}

float AsanaInfoView::contentHeightOfLabel(UI::Label const& label)
{
    if (label.text().empty())
        return 0;
    return float(label.font().sizeOfText(label.text(), { label.frame().width(), 2000 }, UI::LineBreakMode::WordWrap).height);
}

void AsanaInfoView::muteButtonTouched()
{
    if (m_delegate)
        m_delegate->didTouchMuteButtonInAsanaInfo(*this);
}

void AsanaInfoView::didTouchPartView(PartView& part)
{
    if (!m_delegate)
        return;
    if (&part == m_videoPartView.get())
        m_delegate->didTouchVideoInAsanaInfo(*this);
    else if (&part == m_musclePartView.get())
        m_delegate->didTouchMuscleInAsanaInfo(*this);
}

void AsanaInfoView::didTouchPhotoPartView(PhotoPartView&)
{
    if (m_delegate)
        m_delegate->didTouchPhotoInAsanaInfo(*this);
}
