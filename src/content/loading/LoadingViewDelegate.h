#pragma once

class LoadingView;

// Told when the overlay's Cancel button is tapped.
class LoadingViewDelegate {
public:
    virtual ~LoadingViewDelegate() = default;
    virtual void didTouchCancelButtonInLoadingView(LoadingView& loadingView) = 0;
};
