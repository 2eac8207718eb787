/*
 * Keeps a single account as a two-key property list on disk, with no copy held in memory. Loading
 * and saving apply the same check, so a file whose values fail it reads as no account.
 */
#include "MicroblogAccount.h"

#include "SocialSupport.h"

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <algorithm>
#include <cctype>

std::string MicroblogAccount::path() { return Foundation::Paths::join(Foundation::Paths::library(), "MicroblogAccount.plist"); }

bool MicroblogAccount::isUsable(MicroblogAccount const& account)
{
    auto printable = [](std::string const& text) {
        // Length is counted in bytes. Taking each as unsigned char lets UTF-8 bytes from 0x80 up
        // pass; as signed values they would be negative and fail, as a space (0x20) does.
        return !text.empty() && text.size() <= 1024
            && std::all_of(text.begin(), text.end(), [](unsigned char c) { return c > 0x20 && c != 0x7f; });
    };
    return printable(account.username) && printable(account.accessKey);
}

std::optional<MicroblogAccount> MicroblogAccount::stored()
{
    auto values = Social::readPrivatePlist(path());
    if (!values)
        return std::nullopt;
    MicroblogAccount account { (*values)["username"].toString(), (*values)["accessKey"].toString() };
    if (!isUsable(account))
        return std::nullopt;
    return account;
}

bool MicroblogAccount::store(MicroblogAccount const& account)
{
    // Checked before writing, so a refused account leaves the stored one untouched.
    if (!isUsable(account))
        return false;
    Foundation::Dictionary values;
    values["username"] = account.username;
    values["accessKey"] = account.accessKey;
    return Social::writePrivatePlist(path(), Foundation::Value(std::move(values)));
}

void MicroblogAccount::remove() { Foundation::FileSystem::remove(path()); }
