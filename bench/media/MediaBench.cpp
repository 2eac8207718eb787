// How quickly sounds can be made ready and replayed, file lengths read, the music folder listed and
// scripted players driven. Sound goes to the null sink.
#include <media/AudioPlayer.h>
#include <media/GStreamerBackend.h>
#include <media/MediaInfo.h>
#include <media/MusicLibrary.h>
#include <media/ScriptedBackend.h>
#include <media/WaveFile.h>
#include <media/AudioRecorder.h>

#include <foundation/RunLoop.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The folder goes when the static holding it is destroyed at exit (a handler registered while it is
// made would run after that and read a destroyed path).
struct Scratch {
    fs::path path = fs::temp_directory_path() / ("zelvo-media-bench-" + std::to_string(::getpid()));
    Scratch()
    {
        fs::create_directories(path);
        Media::WaveFile::writeSilence((path / "tap.wav").string(), Media::RecordingSettings {}, 0.2);
        fs::create_directories(path / "library" / "Album");
        for (int i = 0; i < 1000; ++i)
            std::ofstream(path / "library" / (i % 2 ? "Album" : "") / ("Artist - Song " + std::to_string(i) + ".mp3")) << "x";
    }
    ~Scratch()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

fs::path const& scratch()
{
    static Scratch const folder;
    return folder.path;
}

void useGStreamer()
{
    setenv("ZELVO_AUDIO_SINK", "null", 1);
    Foundation::RunLoop::resetMain();
    Media::Backend::install(std::make_shared<Media::GStreamerBackend>());
}

// Making and loading a player for a short sound, as a voice setup does.
void BM_OpenWave(benchmark::State& state)
{
    useGStreamer();
    std::string path = (scratch() / "tap.wav").string();
    for (auto _ : state) {
        auto player = Media::AudioPlayer::create(path);
        benchmark::DoNotOptimize(player);
    }
}
BENCHMARK(BM_OpenWave)->Unit(benchmark::kMillisecond);

// The tap sound: rewind, stop and play a prepared player.
void BM_ReplayTap(benchmark::State& state)
{
    useGStreamer();
    auto player = Media::AudioPlayer::create((scratch() / "tap.wav").string());
    for (auto _ : state) {
        player->setCurrentTime(0);
        player->stop();
        player->play();
        Foundation::RunLoop::main().drain();
    }
    player->stop();
}
BENCHMARK(BM_ReplayTap)->Unit(benchmark::kMicrosecond);

void BM_DurationOfWave(benchmark::State& state)
{
    useGStreamer();
    std::string path = (scratch() / "tap.wav").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(Media::MediaInfo::durationOfFile(path));
}
BENCHMARK(BM_DurationOfWave)->Unit(benchmark::kMillisecond);

// Listing a music folder of 1,000 songs.
void BM_ScanLibrary(benchmark::State& state)
{
    Media::MusicLibrary library;
    library.setRootPath((scratch() / "library").string());
    for (auto _ : state) {
        library.reload();
        benchmark::DoNotOptimize(library.items().size());
    }
}
BENCHMARK(BM_ScanLibrary)->Unit(benchmark::kMillisecond);

// One scripted play-to-the-end on the virtual clock, the unit of the logic tests.
void BM_ScriptedPlayToEnd(benchmark::State& state)
{
    Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    auto backend = Media::ScriptedBackend::install();
    backend->setDuration("/voice.mp3", 3.0);
    for (auto _ : state) {
        auto player = Media::AudioPlayer::create("/voice.mp3");
        player->play();
        Foundation::RunLoop::main().advance(3.0);
        backend->clearLog();
    }
    Media::Backend::install(nullptr);
    Foundation::RunLoop::resetMain();
}
BENCHMARK(BM_ScriptedPlayToEnd)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
