#include "MoviePlayerController.h"

#include <foundation/RunLoop.h>
#include <media/VideoFrame.h>
#include <ui/Image.h>

#include <cairo.h>
#include <cstring>

namespace {

UI::ImageRef imageOfFrame(Media::VideoFrame const& frame)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 4
        || frame.pixels.size() < size_t(frame.stride) * size_t(frame.height))
        return nullptr;
    auto image = UI::Image::create(frame.width, frame.height);
    if (!image || !image->surface())
        return nullptr;
    cairo_surface_t* surface = image->surface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    if (!data)
        return nullptr;
    for (int y = 0; y < frame.height; ++y) {
        auto* out = data + size_t(y) * size_t(stride);
        std::memcpy(out, frame.row(y), size_t(frame.width) * 4);
        // The frame's fourth byte is padding; the picture is opaque.
        for (int x = 0; x < frame.width; ++x)
            out[x * 4 + 3] = 0xff;
    }
    cairo_surface_mark_dirty(surface);
    return image;
}

}

MoviePlayerController::MoviePlayerController(std::string const& path)
    : m_player(Media::MoviePlayer::create(path))
    , m_view(std::make_shared<UI::View>())
    , m_backgroundView(std::make_shared<UI::View>())
    , m_movieView(std::make_shared<UI::MoviePlayerView>())
{
    m_view->setBackgroundColor(UI::Color::black());
    m_backgroundView->setAutoresizingMask(UI::View::FlexibleSize);
    m_backgroundView->setBackgroundColor(UI::Color::black());
    m_movieView->setAutoresizingMask(UI::View::FlexibleSize);
    m_view->addSubview(m_backgroundView);
    m_view->addSubview(m_movieView);
    if (m_player) {
        std::weak_ptr<UI::MoviePlayerView> movieView = m_movieView;
        m_player->setFrameCallback([movieView](Media::VideoFrame const& frame) {
            if (auto view = movieView.lock())
                view->setFrameImage(imageOfFrame(frame));
        });
        if (auto first = m_player->currentFrame())
            m_movieView->setFrameImage(imageOfFrame(*first));
    }
    Foundation::RunLoop::main().performLater([this] {
        if (m_shouldAutoplay)
            play();
    }, this);
}

MoviePlayerController::~MoviePlayerController()
{
    Foundation::RunLoop::main().cancelPerforms(this);
    if (m_player)
        m_player->setFrameCallback(nullptr);
}

void MoviePlayerController::play()
{
    if (!m_player)
        return;
    m_player->play();
    m_movieView->setPlaying(m_player->playbackState() == Media::MoviePlaybackState::Playing);
}

void MoviePlayerController::pause()
{
    if (!m_player)
        return;
    m_player->pause();
    m_movieView->setPlaying(false);
}

void MoviePlayerController::stop()
{
    Foundation::RunLoop::main().cancelPerforms(this);
    if (!m_player)
        return;
    m_player->stop();
    m_movieView->setPlaying(false);
}

double MoviePlayerController::duration() const
{
    return m_player ? m_player->duration() : 0;
}

UI::Size MoviePlayerController::naturalSize() const
{
    return m_player ? UI::Size { double(m_player->naturalWidth()), double(m_player->naturalHeight()) } : UI::Size {};
}

void MoviePlayerController::setControlsVisible(bool visible)
{
    m_movieView->setControlsVisible(visible);
}

void MoviePlayerController::setScalingMode(UI::View::ContentMode mode)
{
    m_movieView->setScalingMode(mode);
}
