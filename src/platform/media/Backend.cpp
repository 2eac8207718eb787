#include "Backend.h"

#include "GStreamerBackend.h"
#include "ScriptedBackend.h"

#include <cstdlib>
#include <cstring>

namespace Media {

namespace {

std::shared_ptr<Backend>& installed()
{
    static std::shared_ptr<Backend> backend;
    return backend;
}

}

Backend& Backend::current()
{
    return *currentShared();
}

std::shared_ptr<Backend> Backend::currentShared()
{
    auto& backend = installed();
    if (!backend) {
        char const* choice = std::getenv("ZELVO_MEDIA_BACKEND");
        if (choice && std::strcmp(choice, "scripted") == 0)
            backend = std::make_shared<ScriptedBackend>();
        else
            backend = std::make_shared<GStreamerBackend>();
    }
    return backend;
}

void Backend::install(std::shared_ptr<Backend> backend)
{
    installed() = std::move(backend);
}

std::optional<MediaInfo> MediaInfo::of(std::string const& path)
{
    if (path.empty())
        return std::nullopt;
    return Backend::current().info(path);
}

double MediaInfo::durationOfFile(std::string const& path)
{
    auto info = of(path);
    return info && info->hasAudio ? info->duration : 0.0;
}

}
