/*
 * Builds the download overlay once at portrait size and then only changes its parts. A screen
 * shows it, feeds it the share done and hides it; each share goes to the point indicator at once
 * and to the title label at its next layout. Showing starts both from zero, so one overlay serves
 * one download after another. A tap on Cancel is only passed to the delegate, and visibility is
 * nothing but the view's alpha, from 0 to 1.
 */
#include "LoadingView.h"

#include <foundation/Formatter.h>
#include <foundation/NumberFormatter.h>
#include <foundation/Strings.h>
#include <ui/Screen.h>

#include <optional>

namespace {

std::string downloadTitle()
{
    return Foundation::Strings::localized("DownloadTitleLabel");
}

// The title with the share of the download, written when the overlay is laid out for its next
// frame: a download of many small files tells its share several times a file, and the frame shows
// the last of them.
class ShareTitleLabel final : public UI::Label {
public:
    using UI::Label::Label;

    void setShare(float share)
    {
        m_share = share;
        setNeedsLayout();
    }
    // Drops a share not yet written; otherwise the next layout would put the old percentage over
    // the plain title set by showAnimated().
    void clearShare() { m_share.reset(); }

    void layoutSubviews() override
    {
        UI::Label::layoutSubviews();
        // A layout pass without a new share, such as one after a resize, leaves the text as it
        // stands.
        if (!m_share)
            return;
        // The title comes from a strings table, so it is filled by the safe formatter; the share has
        // two decimals, written as the language writes a percentage ("62,50 %" in German).
        setText(Foundation::Formatter::format("%@ (%@)", downloadTitle(), Foundation::NumberFormatter::percent(double(*m_share), 2)));
        m_share.reset();
    }

private:
    std::optional<float> m_share;
};

}

// The fixed positions below fit the portrait size; the autoresizing masks carry them over when the
// frame changes later.
LoadingView::LoadingView()
    : UI::View(UI::Rect({ 0, 0 }, UI::Screen::portraitSize()))
{
    double width = bounds().width();
    setAutoresizingMask(FlexibleSize);
    setBackgroundColor(UI::Color::black());
    setAlpha(0);

    m_backgroundImageView = std::make_shared<UI::ImageView>(bounds());
    m_backgroundImageView->setAutoresizingMask(FlexibleSize);
    m_backgroundImageView->setContentMode(ContentMode::Top);
    m_backgroundImageView->setImage(UI::Image::imageNamed("loadview_background_portrait.jpg"));
    addSubview(m_backgroundImageView);

    m_progressView = std::make_shared<ProgressView>();
    UI::Rect progressFrame = m_progressView->frame();
    progressFrame.origin = { (width - progressFrame.width()) / 2, 400 };
    m_progressView->setFrame(progressFrame);
    m_progressView->setAutoresizingMask(FlexibleMargins);
    addSubview(m_progressView);

    m_cancelButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    auto buttonImage = UI::Image::imageNamed("myprograms_program_button.png");
    // Without the picture the button still gets a height, 44, so it can be seen by its title and
    // touched.
    double buttonHeight = buttonImage ? buttonImage->size().height : 44;
    if (buttonImage)
        m_cancelButton->setBackgroundImage(buttonImage->stretchableImage(18, 0));
    m_cancelButton->setFrame({ 0, 0, 180, buttonHeight });
    m_cancelButton->setCenter({ width / 2, 580 });
    m_cancelButton->setAutoresizingMask(FlexibleMargins);
    m_cancelButton->setTitle(Foundation::Strings::localized("CancelButtonTitle"));
    m_cancelButton->setTitleColor(UI::Color::white());
    m_cancelButton->setTitleShadowColor(UI::Color::gray());
    m_cancelButton->titleLabel().setFont(UI::Font::boldSystemFont(20));
    m_cancelButton->titleLabel().setShadow(UI::Color::gray(), { 0, -1 });
    m_cancelButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { cancelButtonTouched(); });
    addSubview(m_cancelButton);

    // Placed from the button's frame, so the button must be laid out first: with a height of 44
    // and its centre at 580 its top is 558, and the title starts at 478.
    m_downloadTitleLabel = std::make_shared<ShareTitleLabel>(UI::Rect((width - 320) / 2, m_cancelButton->frame().y() - 80, 320, 40));
    m_downloadTitleLabel->setAutoresizingMask(FlexibleMargins);
    m_downloadTitleLabel->setBackgroundColor(UI::Color::clear());
    m_downloadTitleLabel->setTextAlignment(UI::TextAlignment::Center);
    m_downloadTitleLabel->setTextColor(UI::Color::rgb255(255, 88, 204));
    m_downloadTitleLabel->setFont(UI::Font::systemFont(17));
    m_downloadTitleLabel->setShadow(UI::Color::black(), { 0, 1 });
    m_downloadTitleLabel->setText(downloadTitle());
    addSubview(m_downloadTitleLabel);
}

LoadingView::LoadingView(UI::Rect frame)
    : LoadingView()
{
    setFrame(frame);
}

void LoadingView::layoutPortrait()
{
    m_backgroundImageView->setImage(UI::Image::imageNamed("loadview_background_portrait.jpg"));
}

void LoadingView::layoutLandscape()
{
    m_backgroundImageView->setImage(UI::Image::imageNamed("loadview_background_landscape.jpg"));
}

void LoadingView::fadeTo(double target, double duration)
{
    UI::View::animate(duration, [this, target] { setAlpha(target); });
}

// The reset comes before the alpha test, so an overlay that is already fully visible also starts
// again from zero.
void LoadingView::showAnimated(bool animated)
{
    m_progressView->setProgress(0);
    // The cast holds because the constructor makes this label a ShareTitleLabel; the header knows
    // it only as UI::Label, since the class is local to this source file.
    static_cast<ShareTitleLabel&>(*m_downloadTitleLabel).clearShare();
    m_downloadTitleLabel->setText(downloadTitle());
    if (alpha() >= 1)
        return;
    fadeTo(1, animated ? AnimatedFade : ShortFade);
}

void LoadingView::hideAnimated(bool animated)
{
    if (alpha() <= 0)
        return;
    fadeTo(0, animated ? AnimatedFade : ShortFade);
}

// For example, 0.625 lights six points and gives a title share of 62.50 percent.
void LoadingView::setProgress(float progress)
{
    m_progressView->setProgress(progress);
    static_cast<ShareTitleLabel&>(*m_downloadTitleLabel).setShare(progress);
}

// The overlay neither stops the download nor hides itself; without a delegate the tap has no
// effect.
void LoadingView::cancelButtonTouched()
{
    if (m_delegate)
        m_delegate->didTouchCancelButtonInLoadingView(*this);
}
