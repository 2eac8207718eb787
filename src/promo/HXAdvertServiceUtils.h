#pragma once

#include <optional>
#include <string>

// Device queries of the cross-promotion client.
class HXAdvertServiceUtils {
public:
    // The hardware model string ("iPad2,1"; here the machine the system reports, unless set).
    static std::string platform();
    static std::string platformString();
    static std::string platformString(std::string const& machine);
    static bool isIpad();
    // A high-resolution phone screen: selects the "@2x" pictures.
    static bool isIphone4();
    static bool isModernDevice();
    static std::string getBundleBaseDirName();
    static std::optional<std::string> getBundleFilePath(std::string const& name, std::string const& type,
        std::string const& directory = {});
};
