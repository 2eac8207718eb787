#pragma once

#include <ui/Image.h>
#include <ui/View.h>

#include <cstdint>

// The overlay's indicator: ten points over a background picture, as many lit as tenths of the task
// are done.
class ProgressView : public UI::View {
public:
    static constexpr int32_t PointCount = 10;

    ProgressView();
    // The rectangle is not used: the indicator always takes its background picture's size.
    explicit ProgressView(UI::Rect);
    std::string className() const override { return "ProgressView"; }

    // p from 0 to 1.
    void setProgress(float progress);
    int32_t pointCount() const { return m_pointCount; }

    void draw(UI::Painter& painter, UI::Rect const& dirty) override;

protected:
    void describeDetails(std::string& line) const override;

private:
    UI::ImageRef m_normalImage;
    UI::ImageRef m_activeImage;
    UI::ImageRef m_backgroundImage;
    int32_t m_pointCount { 0 };
};
