#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace TestSupport {

inline bool hasXdotool() { return std::system("command -v xdotool > /dev/null 2>&1") == 0; }
inline bool hasSetxkbmap() { return std::system("command -v setxkbmap > /dev/null 2>&1") == 0; }
inline bool hasXclip() { return std::system("command -v xclip > /dev/null 2>&1") == 0; }

// Runs a program of the X server's tools (xdotool, setxkbmap) with the arguments while `turn` keeps
// the window going, then turns on until the condition holds; false when it does not hold within ten
// seconds.
inline bool runWhileTurning(std::vector<std::string> args, std::function<void()> const& turn, std::function<bool()> const& condition)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (args.empty() || posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    bool running = true;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        turn();
        if (running) {
            running = waitpid(pid, nullptr, WNOHANG) == 0;
            continue;
        }
        if (condition())
            return true;
    }
    if (running) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return false;
}

// Real key presses, clicks and resizes through the X server.
inline bool xdotool(std::vector<std::string> args, std::function<void()> const& turn, std::function<bool()> const& condition)
{
    args.insert(args.begin(), "xdotool");
    return runWhileTurning(std::move(args), turn, condition);
}

// The X server's clipboard ("clipboard") or primary selection ("primary") set to the text by another
// program (xclip), as a copy in another application does; false when xclip could not take it.
inline bool setSelection(std::string const& selection, std::string const& text, std::function<void()> const& turn)
{
    // xclip reads the text, then keeps answering for it from the background until another program
    // takes the selection (or the X server ends).
    return runWhileTurning({ "sh", "-c", "printf '%s' \"$1\" | xclip -selection \"$0\"", selection, text }, turn, [] { return true; });
}

// What another program reads from the clipboard or the primary selection (xclip -o), which the
// window answers while `turn` keeps it going; written to `file` on the way.
inline std::string readSelection(std::string const& selection, std::string const& file, std::function<void()> const& turn)
{
    std::remove(file.c_str());
    if (!runWhileTurning({ "sh", "-c", "xclip -o -selection \"$0\" > \"$1\"", selection, file }, turn, [] { return true; }))
        return {};
    std::string text;
    if (FILE* in = std::fopen(file.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            text.append(buffer, n);
        std::fclose(in);
    }
    return text;
}

// Keeps the window going until the condition holds; false when it does not within ten seconds.
inline bool turnUntil(std::function<void()> const& turn, std::function<bool()> const& condition)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        turn();
    }
    return true;
}

// Keeps the window going for a while (the desktop's answers arrive meanwhile).
inline void turnFor(double seconds, std::function<void()> const& turn)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    while (std::chrono::steady_clock::now() < end)
        turn();
}

}
