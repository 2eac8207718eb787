#pragma once

// Descriptors left open across exec in the test process, as libraries leave theirs (a socket pair
// of an audio or bus library, a sound file opened without close-on-exec), and what a program started
// from it lists as its own: a script that runs `ls -l /proc/self/fd`.

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

class InheritableDescriptors {
public:
    explicit InheritableDescriptors(std::filesystem::path const& folder)
        : m_file(folder / "tap.wav")
    {
        std::ofstream(m_file) << "RIFF";
        m_fd = ::open(m_file.c_str(), O_RDONLY);
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_pair) != 0)
            m_pair[0] = m_pair[1] = -1;
    }
    ~InheritableDescriptors()
    {
        for (int fd : { m_fd, m_pair[0], m_pair[1] })
            if (fd >= 0)
                ::close(fd);
    }
    InheritableDescriptors(InheritableDescriptors const&) = delete;
    InheritableDescriptors& operator=(InheritableDescriptors const&) = delete;

    // All three open, none of them close-on-exec.
    bool areOpen() const
    {
        for (int fd : { m_fd, m_pair[0], m_pair[1] })
            if (fd < 0 || (::fcntl(fd, F_GETFD) & FD_CLOEXEC))
                return false;
        return true;
    }

private:
    std::filesystem::path m_file;
    int m_fd { -1 };
    int m_pair[2] { -1, -1 };
};

// A script's line that writes the descriptors of the program it runs to `listing`, whole once it
// appears (written beside it, then renamed).
inline std::string listDescriptorsInto(std::filesystem::path const& listing)
{
    return "ls -l /proc/self/fd > '" + listing.string() + ".part' && mv '" + listing.string() + ".part' '" + listing.string() + "'\n";
}

// Number to target of each descriptor in such a listing, leaving out the one ls read its listing
// through.
inline std::map<int, std::string> listedDescriptors(std::filesystem::path const& listing)
{
    std::map<int, std::string> found;
    std::ifstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        size_t number = line.rfind(' ', arrow - 1);
        std::string target = line.substr(arrow + 4);
        if (target.rfind("/proc/", 0) == 0)
            continue;
        found[std::atoi(line.c_str() + number + 1)] = target;
    }
    return found;
}

}
