#pragma once

#include "Image.h"
#include "View.h"

namespace UI {

// Where a movie shows: black, with the last frame handed to it drawn to fit (the media layer
// decodes the frames), and a play mark while there is no frame or the movie is paused.
class MoviePlayerView : public View {
public:
    explicit MoviePlayerView(Rect frame = {});
    std::string className() const override { return "MoviePlayerView"; }
    ImageRef const& currentFrame() const { return m_frame; }
    void setFrameImage(ImageRef frame);
    bool isPlaying() const { return m_playing; }
    void setPlaying(bool playing);
    bool controlsVisible() const { return m_controls; }
    void setControlsVisible(bool visible);
    // How the frame fits: aspect fit by default, aspect fill for full-screen looks.
    void setScalingMode(ContentMode mode) { setContentMode(mode); }
    int framesShown() const { return m_framesShown; }
    void draw(Painter& painter, Rect const& dirty) override;

protected:
    void describeDetails(std::string& line) const override;

private:
    ImageRef m_frame;
    bool m_playing { false };
    bool m_controls { false };
    int m_framesShown { 0 };
};

}
