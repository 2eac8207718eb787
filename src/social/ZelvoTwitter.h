#pragma once

#include "HXTwitter.h"

// The application's microblog posts: every status ends with the hashtag "zelvo", and the phone tweet
// form is shown on every device.
class ZelvoTwitter : public HXTwitter, public HXTwitterRequests<ZelvoTwitter> {
public:
    std::string tag() const override { return "zelvo"; }
    std::shared_ptr<HXTwitterPublishController> publishController() override;

    // The application's registration with the service; settings, which nothing sends, since the
    // account's own key signs every request.
    static std::string consumerKey();
    static std::string consumerSecret();
};
