#include "ActivityIndicator.h"

#include "Painter.h"
#include "Window.h"

#include <foundation/RunLoop.h>

#include <cmath>

namespace UI {

ActivityIndicator::ActivityIndicator(Style style)
    : View({ 0, 0, style == Style::WhiteLarge ? 37.0 : 20.0, style == Style::WhiteLarge ? 37.0 : 20.0 })
    , m_style(style)
    , m_color(style == Style::Gray ? Color::gray() : Color::white())
{
    setHidden(true);
    setUserInteractionEnabled(false);
}

ActivityIndicator::~ActivityIndicator()
{
    stopStepping();
}

void ActivityIndicator::setStyle(Style style)
{
    m_style = style;
    m_color = style == Style::Gray ? Color::gray() : Color::white();
    setNeedsDisplay();
}

void ActivityIndicator::startAnimating()
{
    m_animating = true;
    // Drawn again, it asks for its next step: shown, it is; already shown, it is asked to be.
    if (isHidden())
        setHidden(false);
    else
        setNeedsDisplay();
}

void ActivityIndicator::stopAnimating()
{
    m_animating = false;
    stopStepping();
    if (m_hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool value)
{
    m_hidesWhenStopped = value;
    setHidden(value && !m_animating);
}

void ActivityIndicator::setColor(Color color)
{
    m_color = std::move(color);
    setNeedsDisplay();
}

void ActivityIndicator::draw(Painter& painter, Rect const&)
{
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    Point c = b.center();
    for (int i = 0; i < Spokes; ++i) {
        double angle = i * 2 * M_PI / Spokes;
        // The brightest spoke is the step's; the others fade behind it, against the turn.
        int behind = (m_step - i + Spokes) % Spokes;
        Point from { c.x + std::cos(angle) * r * 0.45, c.y + std::sin(angle) * r * 0.45 };
        Point to { c.x + std::cos(angle) * r * 0.95, c.y + std::sin(angle) * r * 0.95 };
        painter.drawLine(from, to, m_color.withAlpha(m_color.alpha * (0.25 + 0.75 * (Spokes - 1 - behind) / double(Spokes - 1))), std::max(2.0, r / 5));
    }
    if (m_animating)
        askForNextStep();
}

void ActivityIndicator::askForNextStep()
{
    if (m_tick && m_tick->isValid())
        return;
    auto& loop = Foundation::RunLoop::main();
    // A drawing off the window's thread (a snapshot made elsewhere) turns nothing.
    if (!loop.isMainThread())
        return;
    std::weak_ptr<View> weak = weak_from_this();
    if (weak.expired())
        return;
    // The beat is kept from the last step, however late its frame was drawn.
    double now = loop.now();
    double start = m_lastStep && now - *m_lastStep < StepInterval ? *m_lastStep : now;
    m_tick = loop.scheduleTimer(StepInterval, false, [weak](Foundation::Timer& timer) {
        auto self = std::static_pointer_cast<ActivityIndicator>(weak.lock());
        if (!self)
            return;
        self->m_tick.reset();
        // Hidden or gone off the window since it was drawn: it waits for its next drawing.
        if (!self->m_animating || !self->isShownInWindow())
            return;
        self->m_step = (self->m_step + 1) % Spokes;
        self->m_lastStep = timer.fireTime();
        self->setNeedsDisplay();
    }, start);
}

void ActivityIndicator::stopStepping()
{
    if (m_tick)
        m_tick->invalidate();
    m_tick.reset();
}

bool ActivityIndicator::isShownInWindow() const
{
    Window* shownIn = window();
    if (!shownIn)
        return false;
    for (View const* view = this; view; view = view->superview()) {
        if (view->isHidden() || view->alpha() <= 0.001)
            return false;
    }
    Rect drawn = drawnRect();
    return !drawn.isEmpty() && !drawn.intersection(shownIn->bounds()).isEmpty();
}

void ActivityIndicator::describeDetails(std::string& line) const
{
    if (m_animating)
        line += " animating";
}

}
