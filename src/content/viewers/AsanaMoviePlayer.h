#pragma once

#include "AsanaMoviePlayerDelegate.h"
#include "MoviePlayerViewController.h"

// A movie screen that turns with the kind of asana: breathing exercises play upright, poses lying
// on their side.
class AsanaMoviePlayer final : public MoviePlayerViewController {
public:
    using MoviePlayerViewController::MoviePlayerViewController;
    std::string className() const override { return "AsanaMoviePlayer"; }

    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;

    AsanaMoviePlayerDelegate* asanaDelegate() const { return m_asanaDelegate; }
    void setAsanaDelegate(AsanaMoviePlayerDelegate* delegate) { m_asanaDelegate = delegate; }

private:
    AsanaMoviePlayerDelegate* m_asanaDelegate { nullptr };
};
