#pragma once

#include <foundation/Formatter.h>

#include <functional>
#include <string>
#include <string_view>

namespace Foundation {

// Free-text diagnostics, one line each, to stderr ("zelvo: <text>"). Never pass a password, token,
// key or a URL that carries one: diagnostics are for developers and end up in bug reports.
class Log {
public:
    static void write(std::string_view text);

    // The format is filled by the safe formatter, so a format from outside cannot do harm.
    template<typename... Args>
    static void message(std::string_view format, Args&&... args)
    {
        write(Formatter::format(format, Array { Value(std::forward<Args>(args))... }));
    }

    // Tests collect lines instead of printing them; an empty function returns to stderr.
    static void setSink(std::function<void(std::string_view)> sink);
};

}
