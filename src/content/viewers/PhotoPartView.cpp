/*
 * Gives the base tile the photo's measurements and pictures, and sends its touches to the photo
 * delegate, not to PartView's own.
 */
#include "PhotoPartView.h"

PhotoPartView::PhotoPartView()
    : PartView(Metrics { { 234, 324 }, "asanabase_photo_partview_background.png", { 25, 34, 176, 264 }, { 174, 40 } })
{
}

void PhotoPartView::reportTouch()
{
    if (m_photoDelegate)
        m_photoDelegate->didTouchPhotoPartView(*this);
}
