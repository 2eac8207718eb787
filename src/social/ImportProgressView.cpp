/*
 * Covers the window with a dimmed overlay and a centred panel that shows a file name, a count and
 * a progress bar. The constructor builds the subviews once; setFileName() and setProgress() only
 * change what they show. layoutSubviews() and draw() both take the panel's place from panelRect(),
 * so the contents and the painted background stay together.
 */
#include "ImportProgressView.h"

#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <ui/Application.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <cmath>

namespace {

constexpr double PanelWidth = 360;
// Must hold the rows set in layoutSubviews(): the bar, the lowest, ends at 90 + 9 = 99, which
// leaves 19 below it.
constexpr double PanelHeight = 118;

}

ImportProgressView::ImportProgressView()
{
    setBackgroundColor(UI::Color::white(0, 0.45));
    setAutoresizingMask(FlexibleSize);
    m_titleLabel = std::make_shared<UI::Label>();
    m_titleLabel->setFont(UI::Font::boldSystemFont(16));
    m_titleLabel->setTextColor(UI::Color::white());
    m_titleLabel->setBackgroundColor(UI::Color::clear());
    m_titleLabel->setTextAlignment(UI::TextAlignment::Center);
    m_titleLabel->setNumberOfLines(2);
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setMinimumFontSize(11);
    // A file name too long for two lines is cut; the panel keeps its size.
    m_titleLabel->setTextCutAllowed(true);
    addSubview(m_titleLabel);
    m_countLabel = std::make_shared<UI::Label>();
    m_countLabel->setFont(UI::Font::systemFont(14));
    m_countLabel->setTextColor(UI::Color::white(0.9));
    m_countLabel->setBackgroundColor(UI::Color::clear());
    m_countLabel->setTextAlignment(UI::TextAlignment::Center);
    m_countLabel->setAdjustsFontSizeToFitWidth(true);
    m_countLabel->setMinimumFontSize(10);
    addSubview(m_countLabel);
    m_bar = std::make_shared<UI::ProgressView>(UI::ProgressView::Style::Bar);
    addSubview(m_bar);
    // Both setters use the labels and the bar, so they run only after these exist.
    setFileName({});
    setProgress(0, 0);
}

void ImportProgressView::show()
{
    // A second call while the view is shown changes nothing, so the overlay is not added twice.
    if (isShown())
        return;
    auto& window = UI::Application::shared().window();
    setFrame(window.bounds());
    window.addOverlay(std::static_pointer_cast<UI::View>(shared_from_this()), UI::Window::Level::Sheet);
    setNeedsLayout();
}

void ImportProgressView::hide()
{
    removeFromSuperview();
}

void ImportProgressView::setFileName(std::string const& name)
{
    m_titleLabel->setText(Foundation::Formatter::format(Foundation::Strings::localized("SharedFileImportingTitle"), name));
}

void ImportProgressView::setProgress(size_t done, size_t total)
{
    // A total of 0 gives an empty text and an empty bar, and avoids a division by zero. With 3 of
    // 12 done the bar stands at 0.25.
    m_countLabel->setText(total == 0 ? std::string()
                                     : Foundation::Formatter::format(Foundation::Strings::localized("SharedFileImportingProgress"),
                                           int64_t(done), int64_t(total)));
    m_bar->setProgress(total == 0 ? 0 : double(done) / double(total));
}

UI::Rect ImportProgressView::panelRect() const
{
    auto b = bounds();
    // Rounding down keeps the origin on whole units: a width of 1025 gives 332, not 332.5. In
    // bounds narrower than the panel the origin turns negative, -20 for a width of 320, and both
    // sides are cut alike.
    return { std::floor((b.width() - PanelWidth) / 2), std::floor((b.height() - PanelHeight) / 2), PanelWidth, PanelHeight };
}

void ImportProgressView::layoutSubviews()
{
    auto panel = panelRect();
    m_titleLabel->setFrame({ panel.x() + 16, panel.y() + 12, panel.width() - 32, 44 });
    m_countLabel->setFrame({ panel.x() + 16, panel.y() + 58, panel.width() - 32, 20 });
    m_bar->setFrame({ panel.x() + 24, panel.y() + 90, panel.width() - 48, 9 });
}

void ImportProgressView::draw(UI::Painter& painter, UI::Rect const&)
{
    painter.fillRoundedRect(panelRect(), 10, UI::Color::rgb255(22, 40, 90, 0.92));
}
