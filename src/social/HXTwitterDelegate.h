#pragma once

#include <memory>

namespace UI {
class PopoverController;
}

// What a microblog post tells whoever started it.
class HXTwitterDelegate {
public:
    virtual ~HXTwitterDelegate() = default;
    // The post's form was sent or cancelled: close it (popover or modal form).
    virtual void shouldDismissTwitterController() { }
    // A parent that asks for the form in a popover keeps the popover until it closes it.
    virtual void setActivePopoverController(std::shared_ptr<UI::PopoverController>) { }
};
