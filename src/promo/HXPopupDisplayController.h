#pragma once

#include "HXAdvertServiceDelegate.h"
#include "HXPopupAdvertView.h"

// Shows a received pop-up and stays registered until the pop-up has closed.
class HXPopupDisplayController : public HXAdvertServiceDelegate, public HXPopupAdvertViewDelegate {
public:
    void didFinishRequestingPopupObject(std::shared_ptr<HXAdvertPopupObject> const& popup) override;
    void popupAdvertClosed(HXPopupAdvertView& view) override;

    std::shared_ptr<HXAdvertPopupObject> const& popup() const { return m_popup; }

private:
    std::shared_ptr<HXAdvertPopupObject> m_popup;
};
