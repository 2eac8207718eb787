#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Net {

// The desktop's own answer to "which program opens this kind of address": its scheme handlers are
// the MIME types "x-scheme-handler/<scheme>" of the freedesktop database, that is the associations
// of the mimeapps.list files and the MimeType lines of the installed desktop entries, found along
// XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME and XDG_DATA_DIRS (with their standard defaults).
// The environment is read at every question, so a changed database counts at once.
class DesktopHandlers {
public:
    // Whether an installed application that is not hidden takes addresses of the scheme (any case).
    static bool hasHandlerForScheme(std::string_view scheme);
    // Whether one takes the MIME type (any case).
    static bool hasHandlerForType(std::string_view mimeType);

    // The folders that are searched, most important first.
    static std::vector<std::string> mimeappsFolders();
    static std::vector<std::string> applicationFolders();
};

}
