/*
 * Declares a view for an asana's texts and the delegate that hears its mute button.
 */
#pragma once

#include <ui/View.h>

#include <memory>

class Asana;
class AsanaBriefInfoView;

namespace UI {
class Button;
class Label;
}

// The method has an empty body, so a delegate overrides it only if it cares about the button.
class AsanaBriefInfoViewDelegate {
public:
    virtual ~AsanaBriefInfoViewDelegate() = default;
    virtual void didTouchMuteButtonInAsanaBriefInfo(AsanaBriefInfoView&) { }
};

// The asana's names and description, with a button for its spoken description.
class AsanaBriefInfoView : public UI::View {
public:
    AsanaBriefInfoView();
    std::string className() const override { return "AsanaBriefInfoView"; }

    std::shared_ptr<Asana> const& asana() const { return m_asana; }
    void setAsana(std::shared_ptr<Asana> asana);
    AsanaBriefInfoViewDelegate* delegate() const { return m_delegate; }
    // The pointer is not owned: the delegate must outlive the view or be set back to null.
    void setDelegate(AsanaBriefInfoViewDelegate* delegate) { m_delegate = delegate; }

    // These give the owner direct access to the parts, which the constructor creates, so they are
    // valid for as long as the view lives.
    UI::Button& muteButton() const { return *m_muteButton; }
    UI::Label& sanskritLabel() const { return *m_sanskritLabel; }
    UI::Label& nameLabel() const { return *m_nameLabel; }
    UI::Label& infoLabel() const { return *m_infoLabel; }

    void layoutSubviews() override;
    // Gives 0 for a label without text; layoutSubviews puts its own minimum heights on top of it.
    static double contentHeightOfLabel(UI::Label const& label);

private:
    std::shared_ptr<Asana> m_asana;
    AsanaBriefInfoViewDelegate* m_delegate { nullptr };
    std::shared_ptr<UI::Label> m_sanskritLabel;
    std::shared_ptr<UI::Label> m_nameLabel;
    std::shared_ptr<UI::Label> m_infoLabel;
    std::shared_ptr<UI::Button> m_muteButton;
};
