// The film's process gets its report channel on descriptor 3 and, besides the standard ones, nothing
// else of the application's, whoever opened it.
#include <media/MovieCutProcess.h>

#include <support/InheritedDescriptors.h>
#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

// A shell script takes the place of the film's program: it lists its own open descriptors into a
// file, then answers on descriptor 3. The test waits for the answer and examines the list.
TEST(FilmProcess, HoldsItsReportChannelAndNoOtherDescriptorOfTheApplication)
{
    Foundation::RunLoop::resetMain();
    auto folder = std::filesystem::temp_directory_path() / ("zelvo-film-descriptors-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // These must be open before the process starts, or there would be nothing for it to inherit.
    TestSupport::InheritableDescriptors leaked(folder);
    ASSERT_TRUE(leaked.areOpen());
    auto listing = folder / "descriptors";
    auto program = folder / "film-process";
    // The temporary stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is run.
    std::ofstream(program) << "#!/bin/sh\n" << TestSupport::listDescriptorsInto(listing) << "printf 'probe none\\n' >&3\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    Media::MovieCutProcess::setProgram(program.string());
    std::optional<bool> told;
    auto process = Media::MovieCutProcess::probe((folder / "pose.mp4").string(),
        [&](Media::FilmProbeResult result) { told = result.outcome == Media::FilmProbeResult::Outcome::Read; });
    ASSERT_TRUE(process);
    // Only a ceiling: the wait ends as soon as the process has answered.
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return told.has_value(); }, 120));
    // The program is a process-wide setting, so it is cleared before the script's folder goes
    // away.
    Media::MovieCutProcess::setProgram({});
    // The script's answer "none" arrives as an outcome other than Read.
    EXPECT_FALSE(*told);
    auto held = TestSupport::listedDescriptors(listing);
    std::string described;
    for (auto const& [number, target] : held)
        described += std::to_string(number) + " -> " + target + "\n";
    EXPECT_EQ(held.size(), 4u) << described;
    EXPECT_TRUE(held.count(0) && held.count(1) && held.count(2)) << described;
    EXPECT_EQ(held[3].rfind("pipe:", 0), 0u) << described;
    std::filesystem::remove_all(folder);
}
