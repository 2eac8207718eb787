#include "MovieFrames.h"

namespace UI {

namespace {

std::shared_ptr<MovieFrames>& installed()
{
    // Outlives main, as the tables workers read do.
    static auto* frames = new std::shared_ptr<MovieFrames>;
    return *frames;
}

}

std::shared_ptr<MovieFrames> const& MovieFrames::current()
{
    return installed();
}

void MovieFrames::install(std::shared_ptr<MovieFrames> frames)
{
    installed() = std::move(frames);
}

}
