#pragma once

#include "HXAdvertPopupObject.h"
#include "HXMessageObject.h"

#include <memory>
#include <string>

// A failed or unchanged advert-screen check.
struct HXAdvertError {
    std::string domain;
    int code { 0 };
    std::string localizedDescription;
};

// Every method is optional; results of a kind go to every registered delegate.
class HXAdvertServiceDelegate {
public:
    virtual ~HXAdvertServiceDelegate() = default;
    virtual void didFinishRequestingMessageObject(std::shared_ptr<HXMessageObject> const&) { }
    virtual void didFinishRequestingPopupObject(std::shared_ptr<HXAdvertPopupObject> const&) { }
    virtual void didDownloadedNewAdverts() { }
    virtual void didFailedDownloadNewAdvertsWithError(HXAdvertError const&) { }
};
