#pragma once

#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace Foundation {
class Timer;
}

class ProgramListItem;

// Each method is optional: a tile's taps go nowhere without a delegate.
class ProgramListItemDelegate {
public:
    virtual ~ProgramListItemDelegate() = default;
    virtual void didTouchProgramListItem(ProgramListItem&) { }
    virtual void didTouchDeleteButtonInProgramListItem(ProgramListItem&) { }
};

// The repeating tilt of a tile in editing mode: key frames of rotation about the z axis, run
// linearly over the duration and repeated without end, starting at a random offset so that the
// tiles do not move in step.
struct WobbleAnimation {
    std::string key { "wobble" };
    std::array<double, 5> angles { 0, -0.034906585, 0, 0.034906585, 0 };
    double duration { 0.24 };
    double timeOffset { 0 };
    // The tilt at a moment of the animation's own time.
    double angleAt(double seconds) const;
};

// A program tile of 166 x 188 points: background, picture, badge, name, length and, in editing
// mode, a delete button at its top left corner while the tile wobbles.
class ProgramListItem : public UI::View {
public:
    ProgramListItem();
    ~ProgramListItem() override;
    std::string className() const override { return "ProgramListItem"; }
    static UI::Size size() { return { 166, 188 }; }

    void setThumb(UI::ImageRef image);
    void setTitle(std::string title);
    void setTime(std::string time);
    void setBadge(UI::ImageRef image);
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    void setEditing(bool editing);
    bool editing() const { return m_editing; }

    void startWobbling();
    void endWobbling();
    // The running wobble, if any.
    std::optional<WobbleAnimation> const& wobbleAnimation() const { return m_wobble; }

    void deleteButtonTouched();
    void touchesEnded(UI::Touch const& touch) override;

    ProgramListItemDelegate* delegate() const { return m_delegate; }
    void setDelegate(ProgramListItemDelegate* delegate) { m_delegate = delegate; }

    UI::ImageView& thumbImageView() { return *m_thumbImageView; }
    UI::ImageView& badgeImageView() { return *m_badgeImageView; }
    UI::Label& titleLabel() { return *m_titleLabel; }
    UI::Label& timeLabel() { return *m_timeLabel; }
    UI::Button& deleteButton() { return *m_deleteButton; }

private:
    std::shared_ptr<UI::ImageView> m_backgroundImageView;
    std::shared_ptr<UI::ImageView> m_thumbImageView;
    std::shared_ptr<UI::ImageView> m_badgeImageView;
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Label> m_timeLabel;
    std::shared_ptr<UI::Button> m_deleteButton;
    bool m_editing { false };
    bool m_readOnly { false };
    std::optional<WobbleAnimation> m_wobble;
    // Turns the tile to the wobble's angle, frame by frame, while it runs.
    std::shared_ptr<Foundation::Timer> m_wobbleTimer;
    double m_wobbleStart { 0 };
    ProgramListItemDelegate* m_delegate { nullptr };
};
