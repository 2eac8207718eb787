#pragma once

#include <string>

class HXTwitterPublishController;

// The two answers of the tweet form.
class HXTwitterPublishControllerDelegate {
public:
    virtual ~HXTwitterPublishControllerDelegate() = default;
    virtual void hxTwitterPublishController(HXTwitterPublishController&, std::string const& /*message*/) { }
    virtual void willDismissHXTwitterPublishController(HXTwitterPublishController&) { }
};
