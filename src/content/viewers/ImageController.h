#pragma once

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

// Shows one picture full size on white and reports a tap anywhere; the presenter closes it.
class ImageController final : public UI::ViewController {
public:
    // A missing or unreadable file gives an empty white screen that still reports taps.
    explicit ImageController(std::string const& imageFilePath);
    explicit ImageController(UI::ImageRef image);
    std::string className() const override { return "ImageController"; }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    ImageControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ImageControllerDelegate* delegate) { m_delegate = delegate; }
    UI::ImageView& imageView() const { return *m_imageView; }

private:
    void touchesEndedOnScreen();

    std::shared_ptr<UI::ImageView> m_imageView;
    ImageControllerDelegate* m_delegate { nullptr };
};
