#pragma once

#include "PartView.h"

class PhotoPartView;

class PhotoPartViewDelegate {
public:
    virtual ~PhotoPartViewDelegate() = default;
    virtual void didTouchPhotoPartView(PhotoPartView&) { }
};

// The large photo tile: a PartView of its own size and pictures that reports touches as a photo.
class PhotoPartView final : public PartView {
public:
    PhotoPartView();
    std::string className() const override { return "PhotoPartView"; }

    PhotoPartViewDelegate* delegate() const { return m_photoDelegate; }
    void setDelegate(PhotoPartViewDelegate* delegate) { m_photoDelegate = delegate; }

protected:
    void reportTouch() override;

private:
    PhotoPartViewDelegate* m_photoDelegate { nullptr };
};
