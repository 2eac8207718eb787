/*
 * Hands each text to the installed sink, or else prints it to stderr as one prefixed line.
 */
#include <foundation/Log.h>

#include <cstdio>
#include <mutex>

namespace Foundation {

namespace {

std::mutex s_mutex;
std::function<void(std::string_view)> s_sink;

}

void Log::write(std::string_view text)
{
    std::function<void(std::string_view)> sink;
    {
        std::lock_guard lock(s_mutex);
        // Copied so that it runs unlocked: a sink may itself log or call setSink without
        // deadlocking.
        sink = s_sink;
    }
    if (sink) {
        sink(text);
        return;
    }
    std::string line = "zelvo: ";
    line += text;
    line += '\n';
    std::lock_guard lock(s_mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void Log::setSink(std::function<void(std::string_view)> sink)
{
    std::lock_guard lock(s_mutex);
    s_sink = std::move(sink);
}

}
