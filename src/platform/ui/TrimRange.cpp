/*
 * Keeps the two ends of a trim in order by clamping whichever one moves against the other and the
 * film's length.
 */
#include "TrimRange.h"

#include <algorithm>
#include <cmath>

namespace UI {

TrimRange::TrimRange(double duration)
{
    if (std::isfinite(duration) && duration > 0)
        m_duration = duration;
    m_end = m_duration;
}

double TrimRange::minimumLength() const
{
    return std::min(MinimumLength, m_duration);
}

void TrimRange::setStart(double seconds)
{
    if (!std::isnan(seconds))
        m_start = std::clamp(seconds, 0.0, std::max(0.0, m_end - minimumLength()));
}

void TrimRange::setEnd(double seconds)
{
    // With a duration of 10 and a start of 4, setEnd(2) gives 5.
    if (!std::isnan(seconds))
        m_end = std::clamp(seconds, std::min(m_duration, m_start + minimumLength()), m_duration);
}

}
