#pragma once

#include <optional>
#include <string>

// The microblog account of this computer, standing in for the device account a tablet keeps: an
// account name and the access key the service issued for it, asked for once and kept in a file of
// the app home that only its owner may read (Library/MicroblogAccount.plist, mode 0600). The key
// is never logged or shown.
struct MicroblogAccount {
    std::string username;
    std::string accessKey;

    static std::string path();
    static std::optional<MicroblogAccount> stored();
    // False when the name or key is unusable (empty, too long, characters that cannot go in a
    // header) or the file cannot be written.
    static bool store(MicroblogAccount const& account);
    static void remove();
    static bool isUsable(MicroblogAccount const& account);
};
