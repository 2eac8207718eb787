#pragma once

#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/View.h>

#include <memory>
#include <optional>
#include <string>

class PartView;

class PartViewDelegate {
public:
    virtual ~PartViewDelegate() = default;
    virtual void didTouchPartView(PartView&) { }
};

// A labelled picture tile with an optional zoom badge (the asana's video and muscle tiles). Its
// caption takes the top 20 points; the tile's picture sits on a background picture below it.
class PartView : public UI::View {
public:
    PartView();
    std::string className() const override { return "PartView"; }

    bool zoom() const { return m_zoom; }
    void setZoom(bool zoom);
    void setImage(UI::ImageRef image);
    // The picture in the file, decoded for the tile's picture (see UI::ImageView::setImageFromFile).
    void setImageFromFile(std::optional<std::string> const& path);
    void setLabel(std::string const& text);

    PartViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(PartViewDelegate* delegate) { m_delegate = delegate; }

    UI::ImageView& backgroundImageView() const { return *m_backgroundImageView; }
    UI::ImageView& zoomImageView() const { return *m_zoomImageView; }
    UI::ImageView& imageView() const { return *m_imageView; }
    UI::Label& label() const { return *m_label; }

    void touchesEnded(UI::Touch const& touch) override;

protected:
    struct Metrics {
        UI::Size size;
        char const* background;
        UI::Rect picture;
        UI::Point badge;
    };
    explicit PartView(Metrics const& metrics);
    virtual void reportTouch();

private:
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
    std::shared_ptr<UI::ImageView> m_zoomImageView;
    std::shared_ptr<UI::ImageView> m_imageView;
    std::shared_ptr<UI::Label> m_label;
    bool m_zoom { false };
    PartViewDelegate* m_delegate { nullptr };
};
