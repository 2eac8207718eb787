#pragma once

#include <string>

namespace Foundation {

// One copy of the application per home: an advisory lock (flock) on "zelvo.lock" in the home,
// taken without waiting and held for as long as this object lives. The system lets go of it when
// the process ends, however it ends, so a copy that crashed leaves nothing to clean up. The file is
// opened close-on-exec: a program the application starts (the browser, a mail program) never keeps
// the home locked after the application has ended.
class HomeLock {
public:
    enum class State {
        Held, // this object holds the home
        HeldElsewhere, // another process holds it (or another HomeLock of this process)
        Failed, // the lock file cannot be made or locked: error() says why
    };
    static constexpr char FileName[] = "zelvo.lock";

    // Tries at once; the home folder is made when it is missing.
    explicit HomeLock(std::string const& home);
    ~HomeLock();
    HomeLock(HomeLock const&) = delete;
    HomeLock& operator=(HomeLock const&) = delete;

    State state() const { return m_state; }
    // Tries again when another held the home: that copy may have ended since. The new state.
    State tryAgain();
    std::string const& path() const { return m_path; }
    std::string const& error() const { return m_error; }

private:
    State attempt();

    std::string m_path;
    std::string m_error;
    int m_fd { -1 };
    State m_state { State::Failed };
};

}
