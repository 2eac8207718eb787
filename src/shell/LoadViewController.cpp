/*
 * Picks the loader's rotation and pictures by device: a tablet turns freely and has a picture for
 * each orientation, while other devices stay upright with a portrait picture.
 */
#include "LoadViewController.h"

#include <foundation/DeviceInfo.h>

bool LoadViewController::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    if (Foundation::DeviceInfo::isPad())
        return true;
    return orientation == UI::InterfaceOrientation::Portrait;
}

std::string LoadViewController::landscapeBackgroundImageName() const
{
    return Foundation::DeviceInfo::isPad() ? "Loader-Landscape.jpg" : std::string {};
}

std::string LoadViewController::portraitBackgroundImageName() const
{
    return Foundation::DeviceInfo::isPad() ? "Loader-Portrait.jpg" : "Loader.jpg";
}
