#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The names a person gives (a program's name, an own asana's English and Sanskrit names) hold at
// most MaximumLength characters (Unicode code points), whether they are typed into a form, which
// takes no more, or arrive in a shared file, which is cut to fit. Lists, tiles and the practice
// screen lay names out on every showing; a name of megabytes would stall each of them.
class NameLimits {
public:
    static constexpr size_t MaximumLength = 100;

    // The name cut after MaximumLength characters.
    static std::string bounded(std::string_view name);
};
