#include "ContentFailureAlert.h"

#include <ContentPaths.h>
#include <foundation/Formatter.h>
#include <foundation/Strings.h>
#include <net/URL.h>

ContentFailureAlert ContentFailureAlert::forError(std::optional<Net::Error> const& error)
{
    std::string base = ContentPaths::serverBaseURL();
    bool localFolder = Net::URL::schemeOf(base) == "file";
    // A file that could not be written here (a full disk) is no fault of the connection or the folder.
    if (error && error->code == Net::Error::CannotWriteFile)
        return { Foundation::Strings::localized("ContentNotSavedAlertTitle"), {} };
    if (!localFolder)
        return { Foundation::Strings::localized("InternetErrorAlertTitle"), {} };
    std::string folder = Net::URL::filePath(base).value_or(base);
    return { Foundation::Strings::localized("ContentNotInFolderAlertTitle"),
        Foundation::Formatter::format(Foundation::Strings::localized("ContentNotInFolderAlertMessage"), folder) };
}
