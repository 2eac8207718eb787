#include "ImageController.h"

#include "TouchReportingView.h"
#include "ViewerCloseButton.h"

#include <foundation/Strings.h>
#include <ui/Application.h>
#include <ui/Screen.h>

#include <algorithm>

// The viewer fills the screen in either orientation, so the picture is decoded for the longer side
// both ways.
ImageController::ImageController(std::string const& imageFilePath)
    : ImageController(UI::ImageRef())
{
    // Decoded on a decode worker for the screen's longer side either way up, a spinner turning
    // while it takes longer than a moment; the viewer (and its Close button) shows at once.
    double side = std::max(UI::Screen::portraitSize().width, UI::Screen::portraitSize().height);
    m_imageView->setShowsActivityWhileLoading(true);
    m_imageView->setImageFromFile(imageFilePath, { side, side });
}

ImageController::ImageController(UI::ImageRef image)
    : m_imageView(std::make_shared<UI::ImageView>(std::move(image)))
{
    m_imageView->setBackgroundColor(UI::Color::white());
    m_imageView->setContentMode(UI::View::ContentMode::ScaleAspectFit);
}

void ImageController::loadView()
{
    auto root = std::make_shared<TouchReportingView>(UI::Application::shared().applicationFrame());
    root->setAutoresizingMask(UI::View::FlexibleSize);
    root->setBackgroundColor(UI::Color::white());
    root->onTouchEnded = [this] { touchesEndedOnScreen(); };
    m_imageView->setFrame(root->bounds());
    m_imageView->setAutoresizingMask(UI::View::FlexibleSize);
    root->addSubview(m_imageView);

    // A tap anywhere closes the viewer, but nothing on a bare picture says so: a Close button in the
    // top right corner shows the way out (it reports the same touch).
    m_closeButton = makeViewerCloseButton(root->bounds(), [this] { touchesEndedOnScreen(); });
    root->addSubview(m_closeButton);
    setView(root);
}

bool ImageController::dismissalRequested(DismissRequest)
{
    touchesEndedOnScreen();
    return true;
}

void ImageController::touchesEndedOnScreen()
{
    // The delegate usually dismisses and drops this screen while it is told.
    auto self = weak_from_this().lock();
    if (m_delegate)
        m_delegate->didTouchInImageController(*this);
}
