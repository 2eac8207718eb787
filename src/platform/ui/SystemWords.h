#pragma once

#include <string>
#include <string_view>

namespace UI {

// The words the system's own controls show (the way back, the standard bar items, the photo
// picker's titles), in the first preferred language the system speaks, else in English. Words it
// does not know are given back as they are.
namespace SystemWords {
std::string text(std::string_view english);
}

}
