#pragma once

namespace UI {
class ViewController;
}

// How a modally shown screen asks the screen that presented it to close it. The presented screen
// keeps its delegate without owning it.
class HXModalControllerDelegate {
public:
    virtual ~HXModalControllerDelegate() = default;
    // Sent by the presented screen, with itself, when the user closes it; the presenter dismisses it
    // with animation.
    virtual void willDismissModalController(UI::ViewController& controller) = 0;
    // Declared for symmetry; no screen sends them.
    virtual void willPresentModalController(UI::ViewController&) { }
    virtual void didPresentModalController(UI::ViewController&) { }
    virtual void didDismissModalController(UI::ViewController&) { }
};
