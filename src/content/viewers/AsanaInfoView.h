#pragma once

#include "PartView.h"
#include "PhotoPartView.h"

#include <ui/Button.h>
#include <ui/Label.h>
#include <ui/View.h>

#include <memory>

class Asana;
class AsanaInfoView;

// Every method is optional; the view sends only what the delegate answers.
class AsanaInfoViewDelegate {
public:
    virtual ~AsanaInfoViewDelegate() = default;
    virtual void didTouchPhotoInAsanaInfo(AsanaInfoView&) { }
    virtual void didTouchVideoInAsanaInfo(AsanaInfoView&) { }
    virtual void didTouchMuscleInAsanaInfo(AsanaInfoView&) { }
    virtual void didTouchMuteButtonInAsanaInfo(AsanaInfoView&) { }
};

// One asana on the tablet: its Sanskrit name, name and description, the photo, video and muscle
// tiles, the voice mute button and, for the user's own asanas, share and delete buttons. It shows
// only pictures already on disk and hands every touch to its delegate. Always 700 x 600.
class AsanaInfoView final : public UI::View, private PartViewDelegate, private PhotoPartViewDelegate {
public:
    AsanaInfoView();
    // The frame is ignored: the view has one size.
    explicit AsanaInfoView(UI::Rect frame);
    std::string className() const override { return "AsanaInfoView"; }

    std::shared_ptr<Asana> const& asana() const { return m_asana; }
    void setAsana(std::shared_ptr<Asana> asana);
    // Reloads the photo and muscle pictures (after a download); visibility stays.
    void update();

    // The tile layout used by the next layout pass: 1 or 2 portrait, anything else landscape.
    void layoutWithVerticalPartViews() { m_orientation = 1; }
    void layoutWithHorizontalPartViews() { m_orientation = 3; }
    int orientation() const { return m_orientation; }
    void layoutSubviews() override;

    AsanaInfoViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AsanaInfoViewDelegate* delegate) { m_delegate = delegate; }
    bool shouldHideDeleteButton() const { return m_shouldHideDeleteButton; }
    void setShouldHideDeleteButton(bool hide) { m_shouldHideDeleteButton = hide; }

    UI::Button& muteButton() const { return *m_muteButton; }
    UI::Button& shareButton() const { return *m_shareButton; }
    UI::Button& deleteButton() const { return *m_deleteButton; }
    UI::Label& sanskritLabel() const { return *m_sanskritLabel; }
    UI::Label& nameLabel() const { return *m_nameLabel; }
    UI::Label& textView() const { return *m_textView; }
    PhotoPartView& photoPartView() const { return *m_photoPartView; }
    PartView& musclePartView() const { return *m_musclePartView; }
    PartView& videoPartView() const { return *m_videoPartView; }

    // Height the label's text needs at its width, wrapping at words, at most 2000; 0 without text.
    static float contentHeightOfLabel(UI::Label const& label);

    void muteButtonTouched();

private:
    void didTouchPartView(PartView& part) override;
    void didTouchPhotoPartView(PhotoPartView& part) override;

    std::shared_ptr<UI::Label> m_sanskritLabel;
    std::shared_ptr<UI::Label> m_nameLabel;
    std::shared_ptr<UI::Label> m_textView;
    std::shared_ptr<PhotoPartView> m_photoPartView;
    std::shared_ptr<PartView> m_musclePartView;
    std::shared_ptr<PartView> m_videoPartView;
    std::shared_ptr<Asana> m_asana;
    std::shared_ptr<UI::Button> m_shareButton;
    std::shared_ptr<UI::Button> m_deleteButton;
    std::shared_ptr<UI::Button> m_muteButton;
    int m_orientation { 3 };
    AsanaInfoViewDelegate* m_delegate { nullptr };
    bool m_shouldHideDeleteButton { false };
};
