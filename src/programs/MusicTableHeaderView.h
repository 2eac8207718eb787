#pragma once

#include "MusicTableHeaderViewDelegate.h"

#include <ui/Button.h>
#include <ui/Label.h>

#include <memory>

// The header of the user's playlists in the music chooser: the caption "Playlists" across it and the
// add and edit buttons at its right.
class MusicTableHeaderView : public UI::View {
public:
    static constexpr double Width = 320;
    static constexpr double Height = 32;

    MusicTableHeaderView();
    std::string className() const override { return "MusicTableHeaderView"; }

    UI::Label& titleLabel() const { return *m_titleLabel; }
    UI::Button& addButton() const { return *m_addButton; }
    UI::Button& editButton() const { return *m_editButton; }
    MusicTableHeaderViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(MusicTableHeaderViewDelegate* delegate) { m_delegate = delegate; }

    void layoutSubviews() override;

private:
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Button> m_addButton;
    std::shared_ptr<UI::Button> m_editButton;
    MusicTableHeaderViewDelegate* m_delegate { nullptr };
};
