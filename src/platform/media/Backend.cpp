#include "Backend.h"

#include "GStreamerBackend.h"
#include "MoviePlayer.h"
#include "ScriptedBackend.h"

#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace Media {

namespace {

// The scripted media of a headless run: every file of a film's name (as the photo library
// offers them) holds a film of the size a film's picture is made at, so that its check passes
// and a script reaches the trim step as a person would.
std::shared_ptr<Backend> scriptedForRuns()
{
    auto scripted = std::make_shared<ScriptedBackend>();
    ScriptedBackend::Entry film;
    film.duration = scripted->defaultDuration();
    film.hasVideo = true;
    film.width = 640;
    film.height = 360;
    for (char const* ending : { ".mp4", ".m4v", ".mov", ".MP4", ".M4V", ".MOV" })
        scripted->setEntryForExtension(ending, film);
    return scripted;
}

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
            backend = scriptedForRuns();
        else
            backend = std::make_shared<GStreamerBackend>();
    }
    return backend;
}

void Backend::install(std::shared_ptr<Backend> backend)
{
    installed() = std::move(backend);
}

std::unique_ptr<MoviePlayer> Backend::makeCheckedMoviePlayer(std::string const& path, MediaInfo const&)
{
    return makeMoviePlayer(path);
}

std::shared_ptr<void> Backend::startCheckedMoviePlayer(std::string const& path, MediaInfo const& read,
    std::function<void(std::unique_ptr<MoviePlayer>)> ready)
{
    auto token = std::make_shared<std::function<void(std::unique_ptr<MoviePlayer>)>>(std::move(ready));
    std::weak_ptr<std::function<void(std::unique_ptr<MoviePlayer>)>> weak = token;
    Foundation::RunLoop::main().performLater([weak, backend = currentShared(), path, read] {
        auto held = weak.lock();
        if (!held || !*held)
            return;
        auto player = backend->makeCheckedMoviePlayer(path, read);
        auto told = std::exchange(*held, nullptr);
        told(std::move(player));
    });
    return token;
}

std::shared_ptr<void> Backend::startFilmProbe(std::string const& path, std::function<void(FilmProbeResult)> end)
{
    // The token the caller holds; the worker tells the end only while it is held. The installed
    // backend reads it, and is kept alive for the worker past a reinstall.
    auto token = std::make_shared<std::function<void(FilmProbeResult)>>(std::move(end));
    std::weak_ptr<std::function<void(FilmProbeResult)>> weak = token;
    std::thread([backend = currentShared(), path, weak, work = Foundation::RealWork::begin()] {
        auto result = backend->probeFilm(path);
        Foundation::RunLoop::main().performOnMain([weak, result, work] {
            if (auto held = weak.lock(); held && *held)
                std::exchange(*held, nullptr)(result);
        });
    }).detach();
    return token;
}

FilmProbeResult Backend::probeFilm(std::string const& path)
{
    auto info = this->info(path);
    if (!info)
        return { FilmProbeResult::Outcome::NothingFound, {} };
    return { FilmProbeResult::Outcome::Read, *info };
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
