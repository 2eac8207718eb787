#pragma once

#include <ui/Button.h>
#include <ui/Image.h>
#include <ui/ImageView.h>
#include <ui/ViewController.h>

#include <memory>
#include <string>

class ImageController;

class ImageControllerDelegate {
public:
    virtual ~ImageControllerDelegate() = default;
    virtual void didTouchInImageController(ImageController&) { }
};

// Shows one picture full size on white with a Close button and reports a tap anywhere (the button
// included), Escape, and a touch beside it when it is shown as a sheet; the presenter closes it.
class ImageController final : public UI::ViewController {
public:
    // A missing or unreadable file gives an empty white screen that still reports taps.
    explicit ImageController(std::string const& imageFilePath);
    explicit ImageController(UI::ImageRef image);
    std::string className() const override { return "ImageController"; }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    bool dismissalRequested(DismissRequest) override;

    ImageControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ImageControllerDelegate* delegate) { m_delegate = delegate; }
    UI::ImageView& imageView() const { return *m_imageView; }
    // Null until the view is loaded.
    UI::Button* closeButton() const { return m_closeButton.get(); }

private:
    void touchesEndedOnScreen();

    std::shared_ptr<UI::ImageView> m_imageView;
    std::shared_ptr<UI::Button> m_closeButton;
    ImageControllerDelegate* m_delegate { nullptr };
};
