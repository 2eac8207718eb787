/*
 * Builds a program tile from image views, labels and a delete button, and reports taps to a
 * delegate. Editing mode shows the button and starts a wobble: a repeating timer on the main run
 * loop asks the animation for the angle at the time elapsed since the start and rotates the tile
 * to it. Leaving the mode drops animation, timer and tilt together. A read-only tile ignores the
 * editing switch, so that mark has to be set first.
 */
#include "ProgramListItem.h"

#include <foundation/RunLoop.h>

#include <cmath>
#include <cstdlib>

double WobbleAnimation::angleAt(double seconds) const
{
    double t = std::fmod(seconds + timeOffset, duration);
    // The remainder keeps the sign of the dividend, so a negative time is moved up by one period.
    if (t < 0)
        t += duration;
    // Five angles span four stretches of 0.06 seconds each. At t = 0.03 the position is 0.5, so
    // index 0 and fraction 0.5 give half of the first swing, about -0.01745 radians.
    double position = t / duration * double(angles.size() - 1);
    // Stopping at the last but one angle keeps index + 1 inside the array even if rounding brings
    // the position to exactly 4.
    size_t index = std::min(size_t(position), angles.size() - 2);
    double fraction = position - double(index);
    return angles[index] + (angles[index + 1] - angles[index]) * fraction;
}

ProgramListItem::ProgramListItem()
    : UI::View(UI::Rect { 0, 0, size().width, size().height })
{
    setClipsToBounds(true);
    setBackgroundColor(UI::Color::clear());

    m_backgroundImageView = std::make_shared<UI::ImageView>(bounds());
    m_backgroundImageView->setImage(UI::Image::imageNamed("myprograms_item_background.png"));
    m_backgroundImageView->setContentMode(UI::View::ContentMode::Center);
    m_backgroundImageView->setBackgroundColor(UI::Color::clear());
    addSubview(m_backgroundImageView);

    m_thumbImageView = std::make_shared<UI::ImageView>(UI::Rect { 42, 20, 94, 90 });
    m_thumbImageView->setBackgroundColor(UI::Color::clear());
    addSubview(m_thumbImageView);

    m_badgeImageView = std::make_shared<UI::ImageView>(UI::Rect { 115, 10, 105, 90 });
    m_badgeImageView->setBackgroundColor(UI::Color::clear());
    addSubview(m_badgeImageView);

    m_titleLabel = std::make_shared<UI::Label>(UI::Rect { 30, 114, 106, 30 });
    m_titleLabel->setBackgroundColor(UI::Color::clear());
    m_titleLabel->setFont(UI::Font::systemFont(12));
    m_titleLabel->setTextColor(UI::Color::white());
    m_titleLabel->setTextAlignment(UI::TextAlignment::Center);
    m_titleLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    m_titleLabel->setNumberOfLines(2);
    // A name whose long word would be cut shrinks a little first.
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setMinimumFontSize(9);
    addSubview(m_titleLabel);

    m_timeLabel = std::make_shared<UI::Label>(UI::Rect { 30, 144, 106, 16 });
    m_timeLabel->setBackgroundColor(UI::Color::clear());
    m_timeLabel->setFont(UI::Font::systemFont(12));
    m_timeLabel->setTextColor(UI::Color::rgb255(255, 186, 0));
    m_timeLabel->setTextAlignment(UI::TextAlignment::Center);
    addSubview(m_timeLabel);

    m_deleteButton = std::make_shared<UI::Button>(UI::Button::Type::Custom);
    auto deleteImage = UI::Image::imageNamed("myprograms_delete_normal.png");
    m_deleteButton->setBackgroundImage(deleteImage);
    UI::Size deleteSize = deleteImage ? deleteImage->size() : UI::Size { 40, 40 };
    // The button is centred on (20, 20) whatever the size of its picture: 40 by 40 puts its corner
    // at (0, 0).
    m_deleteButton->setFrame({ 20 - deleteSize.width / 2, 20 - deleteSize.height / 2, deleteSize.width, deleteSize.height });
    m_deleteButton->setHidden(true);
    m_deleteButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { deleteButtonTouched(); });
    addSubview(m_deleteButton);
}

void ProgramListItem::setThumb(UI::ImageRef image)
{
    m_thumbImageView->setImage(std::move(image));
}

void ProgramListItem::setTitle(std::string title)
{
    m_titleLabel->setText(std::move(title));
}

void ProgramListItem::setTime(std::string time)
{
    m_timeLabel->setText(std::move(time));
}

void ProgramListItem::setBadge(UI::ImageRef image)
{
    // The size has to be read before the image is moved into the view. Without an image the frame
    // keeps the size it had.
    UI::Rect frame = m_badgeImageView->frame();
    if (image)
        frame.size = image->size();
    m_badgeImageView->setImage(std::move(image));
    m_badgeImageView->setFrame(frame);
}

void ProgramListItem::setEditing(bool editing)
{
    if (m_readOnly)
        return;
    m_editing = editing;
    m_deleteButton->setHidden(!editing);
    if (editing)
        startWobbling();
    else
        endWobbling();
}

ProgramListItem::~ProgramListItem()
{
    // The timer's callback holds a bare pointer to this tile, so it must not fire once the tile is
    // gone.
    if (m_wobbleTimer)
        m_wobbleTimer->invalidate();
}

void ProgramListItem::startWobbling()
{
    // Replaces a running wobble of the same key, so starting twice keeps one.
    WobbleAnimation wobble;
    // The random number is scaled to the range from 0 up to 1, then divided by 5: an offset below
    // 0.2 seconds, within the 0.24 second period.
    wobble.timeOffset = double(::random()) * std::ldexp(1.0, -31) / 5.0;
    m_wobble = wobble;
    auto& loop = Foundation::RunLoop::main();
    m_wobbleStart = loop.now();
    // A timer still running is kept: each tick reads m_wobble and m_wobbleStart afresh, so it
    // follows the new wobble.
    if (!m_wobbleTimer || !m_wobbleTimer->isValid()) {
        // Thirty frames a second; the timer goes with the wobble or the tile, whichever ends first.
        m_wobbleTimer = loop.scheduleTimer(1.0 / 30, true, [this](Foundation::Timer&) {
            if (m_wobble)
                setRotation(m_wobble->angleAt(Foundation::RunLoop::main().now() - m_wobbleStart));
        });
    }
    // Takes the starting tilt at once instead of waiting for the first tick.
    setRotation(wobble.angleAt(0));
    setNeedsDisplay();
}

void ProgramListItem::endWobbling()
{
    m_wobble.reset();
    if (m_wobbleTimer)
        m_wobbleTimer->invalidate();
    m_wobbleTimer.reset();
    setRotation(0);
    setNeedsDisplay();
}

void ProgramListItem::deleteButtonTouched()
{
    if (m_delegate)
        m_delegate->didTouchDeleteButtonInProgramListItem(*this);
}

void ProgramListItem::touchesEnded(UI::Touch const& touch)
{
    UI::Point point = touch.locationIn(this);
    if (!pointInside(point))
        return;
    // A touch on the visible delete button is left to the button's own handler; otherwise one tap
    // would also select the tile.
    if (!m_deleteButton->isHidden() && m_deleteButton->frame().contains(point))
        return;
    if (m_delegate)
        m_delegate->didTouchProgramListItem(*this);
}
