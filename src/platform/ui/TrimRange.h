#pragma once

namespace UI {

// The part of a film a trim keeps: a start and an end within its length, at least the minimum length
// apart (the whole film when it is shorter). A handle moved past what it may reach stops there;
// a time that is not a number moves nothing.
class TrimRange {
public:
    static constexpr double MinimumLength = 1.0;

    TrimRange() = default;
    // The whole film; a length that is not a positive number gives an empty range.
    explicit TrimRange(double duration);

    double duration() const { return m_duration; }
    double start() const { return m_start; }
    double end() const { return m_end; }
    double length() const { return m_end - m_start; }
    double minimumLength() const;
    bool isWhole() const { return m_start <= 0 && m_end >= m_duration; }

    void setStart(double seconds);
    void setEnd(double seconds);

private:
    double m_duration { 0 };
    double m_start { 0 };
    double m_end { 0 };
};

}
