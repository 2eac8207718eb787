/*
 * Declares a view that displays one advert and lends its buttons and header label to outside code
 * through accessors. It keeps the advert as an optional that starts out empty, next to one picture
 * for landscape and one for portrait. The controller is known here by a forward declaration and a
 * plain pointer, so including this header does not pull in the controller's definition.
 */
#pragma once

#include "HXAdvertObject.h"

#include <ui/View.h>

#include <optional>

namespace UI {
class Button;
class ImageView;
class Label;
class Image;
}
class HXDisplayAdvertsController;

// The full-screen advert browser's view: background, the advert's picture with its icon, header,
// description, two arrows, a back button and the button that opens the advert's link.
class HXDisplayAdvertsView : public UI::View {
public:
    explicit HXDisplayAdvertsView(UI::Rect frame);
    std::string className() const override { return "HXDisplayAdvertsView"; }

    void layoutSubviews() override;
    void setCurrentAdvertObject(HXAdvertObject const& advert);
    void setLeftButtonVisible(bool visible);
    void setRightButtonVisible(bool visible);

    HXDisplayAdvertsController* delegate() const { return m_delegate; }
    void setDelegate(HXDisplayAdvertsController* delegate) { m_delegate = delegate; }
    std::optional<HXAdvertObject> const& advertObject() const { return m_advertObject; }
    std::shared_ptr<UI::Button> const& leftButton() const { return m_leftButton; }
    std::shared_ptr<UI::Button> const& rightButton() const { return m_rightButton; }
    std::shared_ptr<UI::Button> const& buyButton() const { return m_buyButton; }
    std::shared_ptr<UI::Button> const& backButton() const { return m_backButton; }
    std::shared_ptr<UI::Label> const& headerText() const { return m_headerText; }

private:
    std::shared_ptr<UI::ImageView> m_backGroundView;
    std::shared_ptr<UI::Button> m_leftButton;
    std::shared_ptr<UI::Button> m_rightButton;
    std::shared_ptr<UI::Button> m_buyButton;
    std::shared_ptr<UI::Button> m_backButton;
    std::shared_ptr<UI::ImageView> m_mainImage;
    std::shared_ptr<UI::ImageView> m_iconImage;
    std::shared_ptr<UI::Label> m_descriptionText;
    std::shared_ptr<UI::Label> m_headerText;
    // Pointers to const images: the view can share these pictures with others but cannot alter
    // them.
    std::shared_ptr<UI::Image const> m_landscapeImage;
    std::shared_ptr<UI::Image const> m_portraitImage;
    // Starts empty, so code that reads advertObject() must test it before use.
    std::optional<HXAdvertObject> m_advertObject;
    // Not owned, and does not keep the controller alive; it must be reset if the controller goes
    // away before the view.
    HXDisplayAdvertsController* m_delegate { nullptr };
};
