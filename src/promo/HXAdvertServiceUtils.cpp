/*
 * Answers what kind of device this is and turns the answer into folder and file names for bundled
 * pictures. The raw model goes through a name table, while the tablet and scale questions go to
 * the device itself. Those two answers together choose both the folder and the picture suffix, so
 * the two choices must stay in step.
 */
#include "HXAdvertServiceUtils.h"

#include <foundation/Bundle.h>
#include <foundation/DeviceInfo.h>
#include <foundation/Paths.h>

#include <map>

std::string HXAdvertServiceUtils::platform()
{
    return Foundation::DeviceInfo::model();
}

std::string HXAdvertServiceUtils::platformString(std::string const& machine)
{
    static std::map<std::string, std::string> const names {
        { "iPhone1,1", "iPhone 1G" }, { "iPhone1,2", "iPhone 3G" }, { "iPhone2,1", "iPhone 3GS" },
        { "iPhone3,1", "iPhone 4" }, { "iPhone3,3", "iPhone 4" }, { "iPod1,1", "iPod 1G" }, { "iPod2,1", "iPod 2G" },
        { "iPod3,1", "iPod 3G" }, { "iPod4,1", "iPod 4G" }, { "iPad1,1", "iPad" }, { "iPad2,1", "iPad 2" },
        { "iPad2,2", "iPad 2" }, { "iPad2,3", "iPad 2" }, { "i386", "iPad 2" }, { "x86_64", "iPad 2" },
    };
    // A model missing from the table comes back unchanged, so "iPad9,9" stays "iPad9,9".
    auto found = names.find(machine);
    return found == names.end() ? machine : found->second;
}

std::string HXAdvertServiceUtils::platformString()
{
    return platformString(platform());
}

bool HXAdvertServiceUtils::isIpad()
{
    return Foundation::DeviceInfo::isPad();
}

bool HXAdvertServiceUtils::isIphone4()
{
    return !isIpad() && Foundation::DeviceInfo::scale() >= 2.0;
}

bool HXAdvertServiceUtils::isModernDevice()
{
    // This compares table names, not raw models, so renaming an entry there changes the answer; an
    // unlisted model counts as modern.
    auto name = platformString();
    return name != "iPhone 1G" && name != "iPhone 3G" && name != "iPod 1G";
}

std::string HXAdvertServiceUtils::getBundleBaseDirName()
{
    if (isIpad())
        return "iPad";
    return isIphone4() ? "iPhone4" : "iPhone";
}

std::optional<std::string> HXAdvertServiceUtils::getBundleFilePath(std::string const& name, std::string const& type,
    std::string const& directory)
{
    // On a high-resolution phone the name "back" with the directory "promo" is looked up as
    // "back@2x" in "iPhone4/promo".
    std::string folder = getBundleBaseDirName();
    if (!directory.empty())
        folder += "/" + directory;
    return Foundation::Bundle::pathForResource(isIphone4() ? name + "@2x" : name, type, folder);
}
