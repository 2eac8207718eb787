// Shared program files against the zip and unzip tools on the same files: the export of a program of
// 30 poses whose 10 own asanas bring 40 MB of media, and its import into a new user; the goal is a
// time ratio (ours / tool) of at most 1.5 for each. Also the peak memory of importing an asana whose
// video is a 100 MB entry, which is streamed to disk and never held whole.
//
// Media lengths are read by the scripted media backend, so the figures are the archive and store
// work; random bytes stand in for the media, which do not compress either.

#include <BenchMode.h>
#include <ProcessStatus.h>

#include <social/ShareManager.h>

#include <Asana.h>
#include <AsanasManager.h>
#include <OptionsManager.h>
#include <Program.h>
#include <ProgramsManager.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <media/ScriptedBackend.h>
#include <ui/Application.h>
#include <ui/Image.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Times the app's export and import of a shared program against the zip and unzip tools, and
// measures how much memory a large import adds. The cases draw on one fixture, built on first use:
// a temporary home folder, a sender's profile with its asanas and program, and a finished archive.
// Helpers return the seconds of one run, and the benchmarks sum them into counters and a ratio.
// The current profile and the managers are global state that each import changes, so work on the
// sender's data first loads the sender again.
extern char** environ;

namespace {

using Foundation::FileSystem;
using Foundation::Paths;
using Clock = std::chrono::steady_clock;

// Writes whole 8-byte words, so a size that is not a multiple of 8 would leave its last bytes
// unfilled; the sizes used here are all multiples. The same seed gives the same bytes on each run.
Foundation::Data randomBytes(size_t size, unsigned seed)
{
    std::mt19937_64 generator(seed);
    Foundation::Data bytes(size);
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t value = generator();
        std::memcpy(&bytes[i], &value, 8);
    }
    return bytes;
}

// The managers are updated after the profile is created, so that they follow the new user. Callers
// count on that user being the current one, as importSeconds later ends it with
// deleteCurrentProfile. The UUID returned is what loadUserProfileWithUUID needs to come back to
// it.
std::string login(std::string const& name)
{
    auto uuid = Foundation::Digest::uuidString();
    OptionsManager::manager().createProfileWithUserUUID(uuid, name, "", "", 0, "", 0, 0, 1);
    AsanasManager::update();
    ProgramsManager::update();
    return uuid;
}

// The arguments are taken by value because argv points into their own characters, which must be
// writable and stay alive until the spawn.
bool run(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // posix_spawnp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    // A result other than 0 means that no child was started, so there is nothing to wait for.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    waitpid(pid, &status, 0);
    // The raw status is 0 only for a normal exit with code 0; an error code or a signal makes it
    // non-zero, and the initial -1 stands if the wait fails.
    return status == 0;
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The import reads the file on a worker and ends on the run loop.
void importAndWait(std::string const& archive)
{
    ShareManager::addContentFromArchiveWithPath(archive, false);
    Foundation::RunLoop::main().runUntil([] { return !ShareManager::isImporting(); }, 600);
}

struct Setup {
    Setup()
    {
        // The process id keeps two runs at the same time out of each other's folder.
        home = (std::filesystem::temp_directory_path() / ("zelvo-share-bench-" + std::to_string(::getpid()))).string();
        // The home is set before the first login, so that the profiles and media made below land
        // in the temporary folder.
        Paths::setHome(home);
        // The environment variable takes precedence over the bundle path built into the program.
        char const* bundle = std::getenv("ZELVO_BUNDLE");
        Paths::setBundle(bundle ? bundle : ZELVO_BENCH_BUNDLE);
        Foundation::Strings::setPreferredLanguages({ "en" });
        Foundation::Log::setSink([](std::string_view) { });
        Media::ScriptedBackend::install();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);

        sender = login("Sender");
        std::vector<std::shared_ptr<Asana>> asanas;
        // At full size 10 asanas with 1 MB of voice and 3 MB of video each make the 40 MB; the
        // photo comes on top.
        for (unsigned i = 0; i < BenchMode::size(10u, 2u); ++i) {
            AsanaInfo info;
            info.name = "Asana " + std::to_string(i);
            info.levels = { 1 };
            info.positionTypes = { 1 };
            info.photo = UI::Image::create(640, 960);
            // Voices take the seeds 0 to 9 and videos 100 to 109, so no two of these files hold
            // the same bytes.
            info.voice = randomBytes(BenchMode::size(1u << 20, 16u << 10), i);
            info.video = randomBytes(BenchMode::size(3u << 20, 48u << 10), 100 + i);
            asanas.push_back(AsanasManager::manager().addOwnAsanaWithAsanaInfo(info));
        }
        std::vector<EditItem> items;
        for (unsigned i = 0; i < 30; ++i) {
            EditItem item;
            // The poses go round the asanas: with 10 of them, poses 0, 10 and 20 share the first.
            item.setAsana(asanas[i % asanas.size()]);
            item.setDuration(30);
            items.push_back(item);
        }
        program = ProgramsManager::manager().addMyProgramWithName("Thirty poses", items, std::nullopt);
        programUUID = program->uuid();
        // Walks the asanas and not the poses, so that the tool gets each media file once although
        // several poses use it.
        for (auto const& asana : asanas)
            for (auto const& path : { asana->photoPath(), asana->englishVoicePath(), asana->videoPath() })
                mediaFiles.push_back(*path);
        exported = ShareManager::archiveForProgram(program);
        // The imports and unzip read this copy, so they do not depend on what later exports do
        // with the outgoing file.
        archive = Paths::join(home, "Program.qjw");
        FileSystem::copyFile(exported, archive);
    }
    ~Setup()
    {
        // The home path is let go before its folder is deleted.
        Paths::setHome({});
        std::filesystem::remove_all(home);
    }

    std::string home;
    std::string sender;
    std::shared_ptr<Program> program;
    std::optional<std::string> programUUID;
    std::vector<std::string> mediaFiles;
    std::string exported;
    std::string archive;
};

Setup& setup()
{
    // Built at the first call and kept until the program exits. No caller has its own clock
    // running at that moment, so the cost stays out of the measured seconds.
    static Setup s_setup;
    return s_setup;
}

double exportSeconds(benchmark::State& state)
{
    auto& s = setup();
    OptionsManager::manager().loadUserProfileWithUUID(s.sender);
    AsanasManager::update();
    ProgramsManager::update();
    // Looked up again by UUID after the managers' update, so that the export works on the object
    // the current manager holds.
    auto program = ProgramsManager::manager().ownProgramWithUUID(s.programUUID);
    auto start = Clock::now();
    auto path = ShareManager::archiveForProgram(program);
    double elapsed = seconds(start);
    if (path.empty())
        state.SkipWithError("export failed");
    return elapsed;
}

double zipSeconds(benchmark::State& state)
{
    auto& s = setup();
    auto out = Paths::join(s.home, "tool.zip");
    // zip adds to an archive that already exists, so the last round's file has to go first.
    std::filesystem::remove(out);
    std::vector<std::string> arguments { "zip", "-q", "-j", out };
    arguments.insert(arguments.end(), s.mediaFiles.begin(), s.mediaFiles.end());
    // These two data files come from the outgoing folder, so an export must have run before;
    // BM_ExportAgainstZip calls exportSeconds first.
    arguments.push_back(Paths::join(ShareManager::outgoingFolderPath(), "program.qjwp"));
    arguments.push_back(Paths::join(ShareManager::outgoingFolderPath(), "asanas.qjwa"));
    auto start = Clock::now();
    bool ok = run(arguments);
    double elapsed = seconds(start);
    if (!ok)
        state.SkipWithError("zip failed");
    return elapsed;
}

double importSeconds(benchmark::State& state, std::string const& archive)
{
    // The pauses keep login and clean-up out of the benchmark's own timer; the ratio rests on the
    // elapsed seconds taken here.
    state.PauseTiming();
    auto user = login("Receiver");
    state.ResumeTiming();
    auto start = Clock::now();
    importAndWait(archive);
    double elapsed = seconds(start);
    state.PauseTiming();
    // The receiver is a new user, so exactly one program and no alert on screen show that the
    // import went through.
    if (ProgramsManager::manager().myPrograms().size() != 1 || !UI::Application::shared().visibleAlerts().empty())
        state.SkipWithError("import failed");
    // Dropping the receiver lets the next round import into a new user again.
    OptionsManager::manager().deleteCurrentProfile();
    AsanasManager::update();
    ProgramsManager::update();
    // A skipped benchmark's timer may not be touched again.
    if (!state.error_occurred())
        state.ResumeTiming();
    return elapsed;
}

double unzipSeconds(benchmark::State& state)
{
    auto& s = setup();
    auto folder = Paths::join(s.home, "unzipped");
    // Emptied before the clock starts, so that unzip writes new files each time, as the import
    // does for its new user.
    std::filesystem::remove_all(folder);
    auto start = Clock::now();
    bool ok = run({ "unzip", "-q", "-o", s.archive, "-d", folder });
    double elapsed = seconds(start);
    if (!ok)
        state.SkipWithError("unzip failed");
    std::filesystem::remove_all(folder);
    return elapsed;
}

// Each iteration runs ours and the tool back to back, so the ratio compares like with like on a
// machine whose load changes.
void BM_ExportAgainstZip(benchmark::State& state)
{
    double ours = 0, tool = 0;
    for (auto _ : state) {
        double a = exportSeconds(state);
        double b = zipSeconds(state);
        ours += a;
        tool += b;
        // The reported time is the sum of both sides; the counters below tell them apart.
        state.SetIterationTime(a + b);
    }
    state.counters["ours_ms"] = 1000 * ours / double(state.iterations());
    state.counters["zip_ms"] = 1000 * tool / double(state.iterations());
    // A ratio of the totals, not a mean of each round's ratio: 30 and 60 ms against 20 and 40 ms
    // give 90 / 60 = 1.5.
    state.counters["ratio"] = ours / tool;
    state.counters["archive_MB"] = double(FileSystem::fileSize(setup().archive).value_or(0)) / (1 << 20);
}
BENCHMARK(BM_ExportAgainstZip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(5));

void BM_ImportAgainstUnzip(benchmark::State& state)
{
    double ours = 0, tool = 0;
    for (auto _ : state) {
        double a = importSeconds(state, setup().archive);
        double b = unzipSeconds(state);
        ours += a;
        tool += b;
        state.SetIterationTime(a + b);
    }
    state.counters["ours_ms"] = 1000 * ours / double(state.iterations());
    state.counters["unzip_ms"] = 1000 * tool / double(state.iterations());
    state.counters["ratio"] = ours / tool;
}
BENCHMARK(BM_ImportAgainstUnzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(5));

// The peak resident memory the import of an asana with a 100 MB video adds.
void BM_ImportPeakMemoryOf100MBVideo(benchmark::State& state)
{
    size_t const videoBytes = BenchMode::size<size_t>(100u << 20, 1u << 20);
    auto& s = setup();
    OptionsManager::manager().loadUserProfileWithUUID(s.sender);
    AsanasManager::update();
    ProgramsManager::update();
    AsanaInfo info;
    info.name = "Long film";
    {
        auto video = Paths::join(s.home, "film.mp4");
        auto bytes = randomBytes(videoBytes, 7);
        // The temporary stream closes at the end of this statement, so the film is whole on disk
        // before the asana is added. The buffer itself ends with the block and is not held during
        // the import.
        std::ofstream(video, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
        info.videoFile = video;
    }
    auto asana = AsanasManager::manager().addOwnAsanaWithAsanaInfo(info);
    auto identifier = asana->identifier();
    auto archive = Paths::join(s.home, "Film.qjw");
    FileSystem::move(ShareManager::archiveForAsana(asana), archive);

    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        login("Receiver");
        // Read after the login, so that what the new profile takes does not count as the import's
        // growth.
        long before = ProcessStatus::kilobytes("VmRSS:");
        // Resets the peak so that VmHWM tells the import's own peak.
        std::ofstream("/proc/self/clear_refs") << "5";
        state.ResumeTiming();
        importAndWait(archive);
        state.PauseTiming();
        long peak = ProcessStatus::kilobytes("VmHWM:");
        // Keeps the worst round, in MB: a peak 8192 kB above the start gives 8.
        growth = std::max(growth, double(peak - before) / 1024.0);
        auto imported = AsanasManager::manager().asanaWithIdentifier(identifier);
        // Comparing the size with the original catches a video that was cut short, not just one
        // that is missing.
        if (!imported || !imported->videoPath() || FileSystem::fileSize(*imported->videoPath()).value_or(0) != videoBytes)
            state.SkipWithError("the video was not imported");
        OptionsManager::manager().deleteCurrentProfile();
        AsanasManager::update();
        ProgramsManager::update();
        // Leaves before ResumeTiming, which may not be called after an error; the profile has been
        // deleted by then.
        if (state.error_occurred())
            break;
        state.ResumeTiming();
    }
    state.counters["peak_growth_MB"] = growth;
    state.counters["entry_MB"] = double(videoBytes) / (1u << 20);
}
BENCHMARK(BM_ImportPeakMemoryOf100MBVideo)->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(3));

}

BENCHMARK_MAIN();
