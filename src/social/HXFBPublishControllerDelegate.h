#pragma once

#include <string>

class HXFBPublishController;

// The two answers of the post form.
class HXFBPublishControllerDelegate {
public:
    virtual ~HXFBPublishControllerDelegate() = default;
    // The user chose to publish the text the form holds (possibly empty).
    virtual void hxfbPublishController(HXFBPublishController&, std::string const& /*message*/) { }
    // The user cancelled.
    virtual void willDismissHXFBPublishController(HXFBPublishController&) { }
};
