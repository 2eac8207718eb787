#pragma once

#include "LoadingViewDelegate.h"
#include "ProgressView.h"

#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>

#include <memory>
#include <string>

// The full-screen overlay shown while a download the screen waits for runs: a background picture,
// the ten-point indicator, a title with the percentage and a Cancel button. It starts invisible.
class LoadingView : public UI::View {
public:
    static constexpr double AnimatedFade = 0.2;
    static constexpr double ShortFade = 0.05;

    LoadingView();
    explicit LoadingView(UI::Rect frame);
    std::string className() const override { return "LoadingView"; }

    void layoutPortrait();
    void layoutLandscape();
    // Resets the indicator and the title, then fades in unless the overlay is fully visible.
    void showAnimated(bool animated);
    void hideAnimated(bool animated);
    // p from 0 to 1: the indicator, and the title "<Downloading> (62.50%)" as the overlay is next laid
    // out (for its next frame).
    void setProgress(float progress);
    void cancelButtonTouched();

    // A text screens may set; the overlay keeps it without showing it.
    std::string const& comment() const { return m_comment; }
    void setComment(std::string comment) { m_comment = std::move(comment); }
    LoadingViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(LoadingViewDelegate* delegate) { m_delegate = delegate; }

    ProgressView& progressView() const { return *m_progressView; }
    UI::Button& cancelButton() const { return *m_cancelButton; }
    UI::Label& downloadTitleLabel() const { return *m_downloadTitleLabel; }
    UI::ImageView& backgroundImageView() const { return *m_backgroundImageView; }

private:
    void fadeTo(double alpha, double duration);

    std::string m_comment;
    std::shared_ptr<ProgressView> m_progressView;
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
    std::shared_ptr<UI::Button> m_cancelButton;
    LoadingViewDelegate* m_delegate { nullptr };
    std::shared_ptr<UI::Label> m_downloadTitleLabel;
};
