#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Net {

// Opens URLs outside the application. Every URL asked for is recorded (tests and the window host
// read them back); on a desktop session the URL is also handed to xdg-open as a plain argument,
// never through a shell, in the environment the desktop gave the application, and a thread of its
// own waits for xdg-open's end (the run loop waits on no program). Launching is off under the test
// runner.
class URLOpener {
public:
    static URLOpener& shared();

    enum class Outcome {
        Handed,
        // Not a URL that is handed on: no scheme, or a control character in it.
        Refused,
        // No program could be started to open it (xdg-open is not installed, say).
        NotStarted,
    };
    // Called on the main run loop once a started opener has ended; `failed` when it ended saying it
    // could not open the address (a status other than 0: xdg-open's 3 when no program takes it).
    // One ended by a signal has not said so. An opener may wait for the program it started (a
    // browser) and end only with it.
    using Ended = std::function<void(bool failed)>;
    // Whether the URL could be handed on: it needs a scheme and no control characters, and the
    // opener must start. Handing on does not tell whether a program takes it; canOpenURL does, and
    // `whenEnded` hears how the opener ended (never when it was not started, nor under tests that
    // launch nothing).
    Outcome open(std::string const& url, Ended whenEnded = {});
    bool openURL(std::string const& url) { return open(url) == Outcome::Handed; }
    static bool isOpenable(std::string const& url);
    // Whether the desktop has a program for the URL's scheme (its scheme-handler database), so that
    // opening it leads somewhere; the same answer under tests, which launch nothing.
    static bool canOpenURL(std::string const& url);

    std::vector<std::string> openedURLs() const;
    void clearOpenedURLs();

    bool launchesExternally() const { return m_launches; }
    void setLaunchesExternally(bool launches) { m_launches = launches; }
    // The program a URL is handed to, looked up on the PATH: "xdg-open"; tests name their own.
    void setProgram(std::string program);

private:
    URLOpener();
    bool launch(std::string const& url, Ended whenEnded);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
    bool m_launches { false };
    std::string m_program { "xdg-open" };
};

}
