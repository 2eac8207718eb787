// The audio player's own cost on the scripted backend: a tap (option check, rewind, replay), a
// voice setup, and a full duck-and-return cycle of file music on the virtual clock.
#include <OptionsManager.h>
#include <Playlist.h>
#include <ProgramsManager.h>
#include <Track.h>
#include <ZelvoMediaPlayer.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <media/ScriptedBackend.h>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// Times the player with each benchmark building its own Setup on the stack before the timed loop,
// so profile, home directory and backend are fresh for each call of the function and their cost
// stays out of the figures. Setup points the process-wide paths, run loop and managers at a
// temporary home; the benchmarks then reach the player through its singleton and use Setup only
// for the voice path and the backend's log and durations.
struct Setup {
    Setup()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-audio-bench-XXXXXX").string();
        // mkdtemp fills in the X's inside pattern's own buffer and returns that buffer; home takes
        // a copy that outlives it.
        home = mkdtemp(pattern.data());
        Foundation::Paths::setHome(home);
        Foundation::Paths::setBundle(ZELVO_BENCH_BUNDLE);
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        media = Media::ScriptedBackend::install();
        auto uuid = Foundation::Digest::uuidString();
        OptionsManager::manager().createProfileWithUserUUID(uuid, "Bench", "", "", 1, "30", 60, 170, 1);
        OptionsManager::manager().setTapSounds(true);
        voice = home + "/voice.mp3";
        Foundation::FileSystem::writeFileAtomically(voice, std::string_view("v"));
        // The file holds a single byte, so its playing length of 2.0 is set here.
        media->setDuration(voice, 2.0);
    }
    ~Setup()
    {
        // The player goes first, while the managers and the home directory still exist; the files
        // are removed last.
        ZelvoMediaPlayer::reset();
        ProgramsManager::update();
        OptionsManager::update();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    std::string home;
    std::string voice;
    std::shared_ptr<Media::ScriptedBackend> media;
};

void BM_PlayTap(benchmark::State& state)
{
    Setup setup;
    auto& player = ZelvoMediaPlayer::player();
    for (auto _ : state) {
        player.playTap();
        // Emptied only past 10000 entries, which bounds memory while most rounds pay just for the
        // size check.
        if (setup.media->log().size() > 10000)
            setup.media->clearLog();
    }
}
BENCHMARK(BM_PlayTap);

void BM_SetupProgramVoice(benchmark::State& state)
{
    Setup setup;
    auto& player = ZelvoMediaPlayer::player();
    for (auto _ : state) {
        player.setupProgramVoicePlayerWithFilePath(setup.voice, false);
        if (setup.media->log().size() > 10000)
            setup.media->clearLog();
    }
}
BENCHMARK(BM_SetupProgramVoice);

void BM_DuckAndReturnFileMusic(benchmark::State& state)
{
    Setup setup;
    auto& player = ZelvoMediaPlayer::player();
    auto playlist = ProgramsManager::manager().playlistWithID(1);
    auto track = playlist->tracks().front()->filePath();
    Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(*track));
    Foundation::FileSystem::writeFileAtomically(*track, std::string_view("m"));
    // Each round advances the clock by 3.8, so 1e6 lasts about 263,000 rounds before the music
    // could run out.
    setup.media->setDuration(*track, 1e6);
    player.setupMusicPlayerWithPlaylist(playlist, true);
    Foundation::RunLoop::main().advance(0.5);
    player.setupSanskritVoicePlayerWithFilePath(setup.voice);
    for (auto _ : state) {
        player.playSanskritVoice();
        // 1.9 falls short of the voice's 2.0, so the stop below comes before its scripted end.
        Foundation::RunLoop::main().advance(1.9);
        player.stopSanskritVoice();
        Foundation::RunLoop::main().advance(1.9);
        setup.media->clearLog();
    }
}
BENCHMARK(BM_DuckAndReturnFileMusic);

}
