/*
 * Holds the one installed trimming step, null until install is called, in a pointer that is never
 * destroyed at exit.
 */
#include "MovieTrimming.h"

namespace UI {

namespace {

std::shared_ptr<MovieTrimming>& installed()
{
    static auto* trimming = new std::shared_ptr<MovieTrimming>;
    return *trimming;
}

}

std::shared_ptr<MovieTrimming> const& MovieTrimming::current()
{
    return installed();
}

void MovieTrimming::install(std::shared_ptr<MovieTrimming> trimming)
{
    installed() = std::move(trimming);
}

}
