/*
 * Builds one advert page and places its parts for the device and the orientation. The constructor
 * creates either a label or a web view for the description, and the other methods rely on that
 * choice. Pictures are only stored by their setters and reach the screen when layoutPortrait or
 * layoutLandscape runs, so the owner sets them first and then calls the layout it needs. A press
 * on the link button is passed on to the delegate.
 */
#include "HXBannerView.h"

#include "HXAdvertServiceUtils.h"
#include "PromoSupport.h"

#include <graphics/HXUILabelAdditions.h>

#include <foundation/Bundle.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Strings.h>
#include <ui/Application.h>
#include <ui/Button.h>
#include <ui/Font.h>
#include <ui/Image.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/WebView.h>

HXBannerView::HXBannerView()
    : HXBannerView(UI::Rect { {}, UI::Application::shared().screenSize() })
{
}

HXBannerView::HXBannerView(UI::Rect frame)
    : UI::View(frame)
{
    bool pad = HXAdvertServiceUtils::isIpad();
    m_backgroundImageView = std::make_shared<UI::ImageView>(bounds());
    m_backgroundImageView->setImage(UI::Image::imageNamed("hxads_back.jpg"));
    m_backgroundImageView->setAutoresizingMask(FlexibleSize);
    m_backgroundImageView->setContentMode(ContentMode::Bottom);

    m_imageView = std::make_shared<UI::ImageView>(UI::Rect { 64, 29, 190, 273 });
    m_imageView->setContentMode(ContentMode::ScaleAspectFit);

    m_linkButton = std::make_shared<UI::Button>();
    m_linkButton->setBackgroundImage(UI::Image::imageNamed(pad ? "hxads_link_ipad.png" : "hxads_link.png"));
    m_linkButton->sizeToFit();
    // The button shows only a link symbol: its name is what a screen reader says and what a script
    // taps.
    m_linkButton->setAccessibilityLabel(Foundation::Strings::localized("OtherAppsLinkButtonName"));
    // The action holds a bare pointer to this view, so the button must not fire once the view is
    // gone.
    m_linkButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { linkButtonTouched(); });

    m_titleLabel = std::make_shared<UI::Label>();
    m_titleLabel->setAutoresizingMask(FlexibleWidth);
    m_titleLabel->setBackgroundColor(UI::Color::clear());
    m_titleLabel->setTextColor(UI::Color::rgb(1.0, 81.0 / 255, 0, 1.0));
    m_titleLabel->setShadow(UI::Color::black(), { 0, 2 });

    double width = frame.size.width;
    if (!pad) {
        m_titleLabel->setFrame({ 10, 322, width - 20, 22 });
        m_titleLabel->setFont(UI::Font::boldSystemFont(18));
        m_linkButton->setCenter({ 240, 304 });
        // The label starts right under the title, at 322 + 22 = 344, with no height;
        // setDescription gives it one.
        m_descriptionLabel = std::make_shared<UI::Label>(UI::Rect { 10, m_titleLabel->frame().maxY(), width - 20, 0 });
        m_descriptionLabel->setAutoresizingMask(FlexibleWidth);
        m_descriptionLabel->setBackgroundColor(UI::Color::clear());
        m_descriptionLabel->setTextColor(UI::Color::white());
        m_descriptionLabel->setShadow(UI::Color::black(), { 0, 2 });
        m_descriptionLabel->setFont(UI::Font::systemFont(13));
        m_descriptionLabel->setNumberOfLines(0);
        m_descriptionLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    } else {
        // The title and the web view get no frame in this branch; the layoutPortrait call at the
        // end of the constructor sets both.
        m_titleLabel->setFont(UI::Font::boldSystemFont(32));
        m_webView = std::make_shared<UI::WebView>();
        m_webView->setBackgroundColor(UI::Color::clear());
        m_webView->setUserInteractionEnabled(false);
        m_webView->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
    }
    addSubview(m_backgroundImageView);
    addSubview(m_imageView);
    addSubview(m_linkButton);
    addSubview(m_titleLabel);
    if (m_descriptionLabel)
        addSubview(m_descriptionLabel);
    if (m_webView)
        addSubview(m_webView);
    // A virtual call from a constructor reaches this class's own version, even when a subclass
    // overrides it. The portrait picture is still null here, so a later layout call has to show
    // it.
    layoutPortrait();
}

void HXBannerView::layoutSubviews()
{
    m_backgroundImageView->setFrame(bounds());
}

// Phones only swap the picture and keep the frames from the constructor. The early return also
// protects the web view access below, since that view exists on the tablet alone.
void HXBannerView::layoutPortrait()
{
    m_imageView->setImage(m_portraitImage);
    if (!HXAdvertServiceUtils::isIpad())
        return;
    auto size = bounds().size;
    m_backgroundImageView->setImage(UI::Image::imageNamed("hxads_back_portrait.jpg"));
    m_linkButton->setCenter({ 590, 700 });
    m_imageView->setFrame({ 133, 44, 500, 654 });
    m_titleLabel->setFrame({ 40, 720, size.width - 80, 46 });
    // The page ends 20 above the bottom edge: with a height of 1024 it runs from 834 to 1004.
    m_webView->setFrame({ 40, size.height - 190, size.width - 80, 170 });
}

void HXBannerView::layoutLandscape()
{
    m_imageView->setImage(m_landscapeImage);
    if (!HXAdvertServiceUtils::isIpad())
        return;
    auto size = bounds().size;
    m_backgroundImageView->setImage(UI::Image::imageNamed("hxads_back_landscape.jpg"));
    // The centre lies near the picture's lower right corner, which is at 232 + 560 = 792 and 39 +
    // 409 = 448.
    m_linkButton->setCenter({ 770, 450 });
    m_imageView->setFrame({ 232, 39, 560, 409 });
    m_titleLabel->setFrame({ 100, 470, size.width - 200, 46 });
    m_webView->setFrame({ 100, size.height - 190, size.width - 200, 170 });
}

void HXBannerView::setTitle(std::string const& title)
{
    m_titleLabel->setText(title);
}

std::string HXBannerView::descriptionPage(std::string const& templateText, std::string const& description)
{
    // Only the first "%@" is filled, and the text from outside cannot add markup.
    auto at = templateText.find("%@");
    if (at == std::string::npos)
        return templateText;
    // The 2 skips the placeholder itself: "Hello %@!" with "Tom" has it at 6 and becomes "Hello
    // Tom!".
    return templateText.substr(0, at) + PromoSupport::htmlEscape(description) + templateText.substr(at + 2);
}

void HXBannerView::setDescription(std::string const& description)
{
    if (m_webView) {
        auto path = Foundation::Bundle::pathForResource("hxads.html");
        auto templateText = path ? Foundation::FileSystem::readText(*path) : std::nullopt;
        // If the bundled page is missing or unreadable, a bare paragraph takes its place and the
        // description still shows.
        std::string page = descriptionPage(templateText.value_or("<p>%@</p>"), description);
        auto folder = Foundation::Paths::bundle();
        m_webView->confineResources(folder);
        // The closing slash makes relative names in the page resolve inside the bundle folder
        // instead of beside it.
        m_webView->loadHTMLString(page, "file://" + folder + "/");
        return;
    }
    m_descriptionLabel->setText(description);
    auto frame = m_descriptionLabel->frame();
    // The height is measured after the new text is set, otherwise it would fit the previous
    // description.
    frame.size.height = HXUILabelAdditions::contentHeight(*m_descriptionLabel);
    m_descriptionLabel->setFrame(frame);
}

void HXBannerView::linkButtonTouched()
{
    if (m_delegate)
        m_delegate->linkButtonTouchedInBannerView(*this);
}
