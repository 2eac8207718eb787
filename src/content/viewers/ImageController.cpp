#include "ImageController.h"

#include "TouchReportingView.h"

#include <foundation/Strings.h>
#include <ui/Application.h>
#include <ui/Screen.h>

#include <algorithm>

// The viewer fills the screen in either orientation, so the picture is decoded for the longer side
// both ways.
ImageController::ImageController(std::string const& imageFilePath)
    : ImageController(UI::Image::imageToShowFromFile(imageFilePath,
        { std::max(UI::Screen::portraitSize().width, UI::Screen::portraitSize().height),
            std::max(UI::Screen::portraitSize().width, UI::Screen::portraitSize().height) }))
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

    // A tap anywhere closes the viewer, but nothing on a bare picture says so: a Close button in the
    // top right corner shows the way out (it reports the same touch).
    m_closeButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    auto normal = UI::Image::imageNamed("myprograms_add_program_normal.png");
    auto highlighted = UI::Image::imageNamed("myprograms_add_program_highlighted.png");
    if (normal)
        m_closeButton->setBackgroundImage(normal->stretchableImage(10, 0), UI::Control::Normal);
    if (highlighted)
        m_closeButton->setBackgroundImage(highlighted->stretchableImage(10, 0), UI::Control::Highlighted);
    m_closeButton->setTitle(Foundation::Strings::localized("CloseButtonTitle"));
    m_closeButton->setTitleColor(UI::Color::white());
    m_closeButton->titleLabel().setFont(UI::Font::boldSystemFont(16));
    m_closeButton->titleLabel().setShadow(UI::Color::gray(), { 0, -1 });
    double width = std::max(71.0, m_closeButton->titleLabel().font().sizeOfText(m_closeButton->titleLabel().text()).width + 24);
    double height = normal ? normal->size().height : 40;
    m_closeButton->setFrame({ root->bounds().width() - width - 10, 10, width, height });
    m_closeButton->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleBottomMargin);
    m_closeButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { touchesEndedOnScreen(); });
    root->addSubview(m_closeButton);
    setView(root);
}

void ImageController::touchesEndedOnScreen()
{
    // The delegate usually dismisses and drops this screen while it is told.
    auto self = weak_from_this().lock();
    if (m_delegate)
        m_delegate->didTouchInImageController(*this);
}
