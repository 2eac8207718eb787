#include "ImageController.h"

#include "TouchReportingView.h"

#include <ui/Application.h>

ImageController::ImageController(std::string const& imageFilePath)
    : ImageController(UI::Image::imageWithContentsOfFile(imageFilePath))
{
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
    setView(root);
}

void ImageController::touchesEndedOnScreen()
{
    // The delegate usually dismisses and drops this screen while it is told.
    auto self = weak_from_this().lock();
    if (m_delegate)
        m_delegate->didTouchInImageController(*this);
}
