// The practice engine on the scripted media backend and the virtual clock: slot timing, timer
// signals, the relax pose, the program voice choice, breathing loops, the pose-name voice, Next and
// Previous, the end of a practice and its log, save and restore.
#include "PracticeFixture.h"

#include <PendingPracticeLogs.h>
#include <ProgramLog.h>
#include <AsanaInfo.h>
#include <RelaxTrack.h>
#include <foundation/DateSource.h>
#include <foundation/Formatter.h>
#include <foundation/NotificationCenter.h>
#include <loading/ContentFailureAlert.h>
#include <media/AudioPlayer.h>
#include <support/EnglishText.h>
#include <support/SmallDisk.h>

#include <sys/statvfs.h>

using namespace PracticeTest;

namespace {

// Adds nothing to PracticeTestBase; it gives the plain tests their suite name and is the base from
// which the parameterised suites below take the same set-up.
class PracticeEngineTest : public PracticeTestBase { };

// A slot lasts one tick longer than its duration, because 00:00 is shown for a full second. The 30
// s pose reads 00:29 after tick 1 and 00:00 after tick 30, and tick 31 moves on to the 40 s pose.
// That changeover tick is not practised time, so duration() stays at 30 across it.
TEST_F(PracticeEngineTest, ThirtySecondPoseCountsDownAndAdvancesOnTheThirtyFirstTick)
{
    auto c = practice(userProgram({ { "1", 30 }, { "2", 40 } }));
    EXPECT_EQ(time(*c), "00:30");
    EXPECT_EQ(c->currentPoseIndexLabel().text(), "1");
    EXPECT_EQ(c->poseCountLabel().text(), "2");
    c->startButtonTapped();
    EXPECT_EQ(c->state(), ProgramController::Running);
    ASSERT_TRUE(c->timer());
    advance(1.0);
    EXPECT_EQ(time(*c), "00:29");
    advance(29.0);
    EXPECT_EQ(time(*c), "00:00");
    EXPECT_EQ(c->currentPoseIndex(), 0);
    EXPECT_EQ(c->duration(), 30);
    advance(1.0);
    EXPECT_EQ(c->currentPoseIndex(), 1);
    EXPECT_EQ(c->duration(), 30);
    EXPECT_EQ(time(*c), "00:40");
    EXPECT_EQ(c->state(), ProgramController::Running);
}

// Signals follow the practised seconds, not the ticks or the time within a pose. The first pose
// takes 26 ticks for its 25 s, so from tick 26 on duration() is one less than the tick count: the
// signal at 30 comes on tick 31, five seconds into the second pose. The 56 ticks reach 55
// practised seconds, which makes 50 the last signal.
TEST_F(PracticeEngineTest, TimerSignalsCountPractisedSecondsAcrossPoses)
{
    OptionsManager::manager().setTimerPeriod(1);
    auto c = practice(userProgram({ { "1", 25 }, { "2", 30 } }));
    c->startButtonTapped();
    auto signal = ZelvoMediaPlayer::player().timerSygnalPlayer();
    ASSERT_TRUE(signal);
    std::vector<int> heard;
    for (int tick = 0; tick < 56; ++tick) {
        // The player is asked before it is stopped, so a sound left from the previous tick is
        // known and is not counted twice. Stopping it then means that a player found playing after
        // the advance was started by this very tick.
        bool wasPlaying = signal->isPlaying();
        signal->stop();
        advance(1.0);
        if (signal->isPlaying() && !wasPlaying)
            heard.push_back(c->duration());
    }
    EXPECT_EQ(heard, (std::vector<int> { 10, 20, 30, 40, 50 }));
}

TEST_F(PracticeEngineTest, LateWakeUpsDoNotAddUpFromPoseToPose)
{
    // Every wake-up of the run loop comes 3 ms after its deadline. Slot k is planned to end at the
    // sum of (duration + 1) over the slots up to k; each boundary must be those 3 ms late, never
    // 3 ms for every pose before it.
    constexpr double late = 0.003;
    // Durations repeat as 30, 60 and 90 s, so the planned boundaries fall at 31, 92, 183 and so
    // on. An error that grew with each pose would show long before the fortieth.
    std::vector<Step> steps;
    for (int i = 0; i < 40; ++i)
        steps.push_back({ std::to_string(1 + i % 3), 30 + (i % 3) * 30 });
    auto c = practice(userProgram(steps));
    auto& loop = Foundation::RunLoop::main();
    double start = loop.now();
    c->startButtonTapped();
    double planned = 0;
    for (int pose = 0; pose < 40; ++pose) {
        planned += double(steps[size_t(pose)].duration + 1);
        // The step stops 0.2 ms before the late boundary, and the next one passes it by 0.2 ms.
        // Each target is worked out from the common start, so the test's own steps add no drift.
        // With 3 ms gained per pose, the second boundary would already fall outside this window.
        loop.advance(start + planned + late - 0.0002 - loop.now(), late);
        ASSERT_EQ(c->currentPoseIndex(), pose) << "boundary " << pose << " came early";
        loop.advance(0.0004, late);
        if (pose < 39) {
            ASSERT_EQ(c->currentPoseIndex(), pose + 1) << "boundary " << pose << " came late";
        }
    }
    EXPECT_EQ(c->state(), ProgramController::Paused);
    ASSERT_TRUE(alert());
    // One changeover tick per slot is taken off the planned time: the 40 slots are planned at 2410
    // s, of which 2370 s are practised.
    EXPECT_EQ(c->duration(), int(planned) - 40);
}

TEST_F(PracticeEngineTest, SlowSetUpAtStartDoesNotDelayTheProgram)
{
    // Posting the start on the timeline takes 40 ms here (the clock moves while it runs): the first
    // slot still counts from the moment Start was pressed, so every boundary keeps the program's time.
    struct SlowTimeline : RecordingPracticeServices {
        void postToTimelineProgramStart(std::shared_ptr<Program> const& program) override
        {
            RecordingPracticeServices::postToTimelineProgramStart(program);
            // The run loop hands out its clock as const, so the cast is needed to move time from
            // inside the call. Setting the clock directly lets 40 ms pass in the middle of the
            // start, as slow work would, without running the loop.
            auto& clock = const_cast<Foundation::VirtualClock&>(dynamic_cast<Foundation::VirtualClock const&>(Foundation::RunLoop::main().clock()));
            clock.set(clock.now() + 0.04);
        }
    };
    PracticeServices::install(std::make_shared<SlowTimeline>());
    auto c = practice(userProgram({ { "1", 30 }, { "2", 40 } }));
    auto& loop = Foundation::RunLoop::main();
    double start = loop.now();
    c->startButtonTapped();
    // Makes sure that the hook really ran and moved the clock; without the delay the rest of the
    // test would prove nothing.
    ASSERT_GT(loop.now(), start + 0.03);
    // The boundaries are at 31 s and 72 s after the tap. Each is checked 1 ms before and 1 ms
    // after, so a start counted 40 ms late would miss both windows.
    for (double boundary : { 31.0, 31.0 + 41.0 }) {
        loop.advance(start + boundary - 0.001 - loop.now());
        EXPECT_EQ(c->state(), ProgramController::Running) << boundary;
        loop.advance(0.002);
        // After the first boundary the second slot is current. After the second the practice is
        // over, and a practice that ends by itself goes back to index 0.
        EXPECT_EQ(c->currentPoseIndex(), boundary < 40 ? 1 : 0) << boundary;
    }
    EXPECT_EQ(c->state(), ProgramController::Paused) << "the practice ends on the program's time";
}

TEST_F(PracticeEngineTest, StalledRunLoopLosesNoSecondsOfTheProgram)
{
    // Every wake-up comes 2.5 s late, so the loop skips ticks: the skipped seconds still count, and
    // the practice ends on the program's time instead of a few seconds later for every pose.
    auto c = practice(userProgram({ { "1", 30 }, { "2", 40 }, { "3", 50 } }));
    auto& loop = Foundation::RunLoop::main();
    double start = loop.now();
    c->startButtonTapped();
    // Three slots of 30, 40 and 50 s with a changeover tick each make 123 s.
    double planned = 31 + 41 + 51;
    // Just before 123 s the practice must still be running in its last slot, so ticks that are
    // made up for after a stall may not carry it past the plan either.
    loop.advance(start + planned - 0.01 - loop.now(), 2.5);
    EXPECT_EQ(c->state(), ProgramController::Running);
    EXPECT_EQ(c->currentPoseIndex(), 2);
    // The wake-up for the end is due at 123 s but may come 2.5 s late, at about 125.5 s. Going on
    // to about 126.6 s leaves room for that, but not for several seconds lost in each pose.
    loop.advance(3.6, 2.5);
    EXPECT_EQ(c->state(), ProgramController::Paused);
    ASSERT_TRUE(alert());
    EXPECT_EQ(c->duration(), 120);
}

// One setting of the relax pose and the number of slots it should give a program of one pose: 2
// when a relax slot is added after it, 1 when it is not. A duration of 0 adds no slot even though
// the relax pose is enabled.
struct RelaxCase {
    char const* name;
    int64_t duration;
    bool track;
    int slots;
};

class RelaxTest : public PracticeEngineTest, public ::testing::WithParamInterface<RelaxCase> { };

TEST_P(RelaxTest, RelaxSlot)
{
    auto const& param = GetParam();
    auto& options = OptionsManager::manager();
    options.profile()->setRelaxPoseEnabled(true);
    options.profile()->setRelaxPoseDuration(param.duration);
    options.profile()->setRelaxTrackIdentifier(param.track ? std::optional<std::string>("1") : std::nullopt);
    // With the teacher's voice off the mute button starts out selected, and the relax track has to
    // play all the same.
    options.setTeacherVoice(false);
    options.saveProfile();
    std::string trackPath;
    if (param.track)
        trackPath = writeFile(*options.relaxTrackWithIdentifier("1")->filePath(), 30);
    auto c = practice(userProgram({ { "1", 3 } }));
    EXPECT_EQ(c->posesCount(), param.slots);
    EXPECT_EQ(c->poseCountLabel().text(), std::to_string(param.slots));
    EXPECT_TRUE(c->muteButton().isSelected());
    c->startButtonTapped();
    // The 3 s pose needs its three seconds and the changeover tick, so after 4 s the relax slot
    // has just begun and still shows its full 05:00.
    advance(4.0);
    auto& player = ZelvoMediaPlayer::player();
    // Without a relax slot those same 4 s end the whole practice, so the completion dialog is
    // already up and the checks of the second slot do not apply.
    if (param.slots == 1) {
        EXPECT_TRUE(alert());
        return;
    }
    EXPECT_EQ(c->currentPoseIndex(), 1);
    ASSERT_TRUE(c->currentAsana());
    EXPECT_EQ(c->currentAsana()->identifier(), "110");
    EXPECT_EQ(time(*c), "05:00");
    if (param.track) {
        ASSERT_TRUE(player.programVoicePlayer());
        EXPECT_EQ(player.programVoicePlayer()->path(), trackPath);
        EXPECT_TRUE(player.programVoicePlayer()->isPlaying()) << "plays even when muted";
        EXPECT_EQ(player.programVoicePlayer()->numberOfLoops(), -1);
        EXPECT_FALSE(player.isMusicPlaying());
        // The fade starts when five seconds are left. After 294 s the label reads 00:06 and there
        // is no fade timer; one second later, at 00:05, there is one.
        advance(294.0);
        EXPECT_EQ(time(*c), "00:06");
        EXPECT_FALSE(player.programVoiceFadeTimer());
        advance(1.0);
        EXPECT_TRUE(player.programVoiceFadeTimer());
    } else {
        EXPECT_FALSE(player.programVoicePlayer());
    }
    advance(400.0);
    auto* finished = alert();
    ASSERT_TRUE(finished);
    // A practice that ran to its end leaves nothing to cancel, unlike the two-button question that
    // follows a tap on Finish.
    EXPECT_EQ(finished->numberOfButtons(), 1) << "OK only";
    EXPECT_EQ(finished->tag(), ProgramController::FinishTag);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelaxTest,
    ::testing::Values(RelaxCase { "WithTrack", 300, true, 2 }, RelaxCase { "WithoutTrack", 300, false, 2 },
        RelaxCase { "ZeroDuration", 0, true, 1 }),
    [](auto const& info) { return std::string(info.param.name); });

// A voice length held against a pose of 30 s. 30.4 s still counts as fitting and 31.0 s does not,
// so the limit lies a little above the pose's duration.
struct VoiceCase {
    char const* name;
    double voiceSeconds;
    bool plays;
};

class ProgramVoiceTest : public PracticeEngineTest, public ::testing::WithParamInterface<VoiceCase> { };

TEST_P(ProgramVoiceTest, UserProgramPlaysTheAsanaVoiceOnlyWhenItFits)
{
    auto program = userProgram({ { "1", 30 } });
    auto voice = AsanasManager::manager().asanaWithIdentifier("1")->voicePath();
    ASSERT_TRUE(voice);
    // Has to come after userProgram, since provideContent gives the files it writes the default
    // length of 2 s and would replace the length under test.
    writeFile(*voice, GetParam().voiceSeconds);
    auto c = practice(program);
    c->startButtonTapped();
    auto* player = ZelvoMediaPlayer::player().programVoicePlayer();
    // A voice that is too long may leave no player at all or one that is not playing; both count
    // as not played.
    EXPECT_EQ(player != nullptr && player->isPlaying(), GetParam().plays);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramVoiceTest,
    ::testing::Values(VoiceCase { "Fits", 30.4, true }, VoiceCase { "TooLong", 31.0, false }),
    [](auto const& info) { return std::string(info.param.name); });

// For a read-only program the voice comes from the pose itself, not from its asana as in a user's
// program. The library entry is the practised program, while the catalogue program is passed as
// the data program that supplies the poses.
TEST_F(PracticeEngineTest, ReadOnlyProgramPlaysEachPosesOwnVoice)
{
    auto& programs = ProgramsManager::manager();
    auto catalogue = programs.qrProgramWithProgramID(1);
    ASSERT_TRUE(catalogue);
    ASSERT_TRUE(programs.addMyProgramWithQuickReceiptProgram(catalogue));
    // The entry just added is taken from the end of the library list; it is a different object
    // from the catalogue program.
    auto entry = programs.myPrograms().back();
    provideContent(catalogue);
    auto first = programs.sortedPosesForProgram(catalogue).front();
    ASSERT_TRUE(first->voicePath());
    writeFile(*first->voicePath(), 500);
    auto c = practice(entry, catalogue);
    EXPECT_TRUE(c->poseVoiceEnabled());
    c->startButtonTapped();
    auto* player = ZelvoMediaPlayer::player().programVoicePlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->path(), *first->voicePath());
    EXPECT_TRUE(player->isPlaying());
}

// The media log shows how often a file is opened. Preparing the first slot twice before the start
// must open its name voice and its pose voice once each, and the name must finish before the pose
// voice is played.
TEST_F(PracticeEngineTest, OpeningThePracticeOpensEachVoiceOfItsFirstSlotOnce)
{
    OptionsManager::manager().setAsanaNameLanguage(0);
    auto& programs = ProgramsManager::manager();
    auto catalogue = programs.qrProgramWithProgramID(1);
    ASSERT_TRUE(catalogue && programs.addMyProgramWithQuickReceiptProgram(catalogue));
    provideContent(catalogue);
    auto first = programs.sortedPosesForProgram(catalogue).front();
    auto voice = first->voicePath().value_or("");
    auto name = AsanasManager::manager().asanaWithIdentifier(first->asanaIdentifier())->englishVoicePath().value_or("");
    writeFile(name, 1.0);
    // Cleared after the content is in place and before the screen is made, so the counts below
    // cover just this practice.
    media->clearLog();
    // Prepared as the screen is made and again as it appears.
    auto c = shownPractice(programs.myPrograms().back(), catalogue);
    EXPECT_EQ(media->count("open " + voice), 1u);
    EXPECT_EQ(media->count("open " + name), 1u);

    c->startButtonTapped();
    EXPECT_EQ(media->count("play " + name), 1u);
    EXPECT_EQ(media->count("play " + voice), 0u);
    // The name lasts 1 s, so 1.5 s after the tap it is over and the pose voice has followed. It
    // uses the player opened earlier, so the count of opens stays at 1.
    advance(1.5);
    EXPECT_EQ(media->count("play " + voice), 1u);
    EXPECT_EQ(media->count("open " + voice), 1u);
    // Back on the slot after it played, its voices are opened anew.
    c->debugNextButtonTouched();
    c->debugPreviousButtonTouched();
    EXPECT_EQ(media->count("open " + voice), 2u);
    EXPECT_EQ(media->count("open " + name), 2u);
}

// The name lasts 2 s and the countdown waits for it. After 1 s there is still 00:30, and at 2.5 s
// the slot's timer exists, having started at about 2 s. The first tick is therefore due at about 3
// s, and the label reads 00:29 at 3.5 s.
TEST_F(PracticeEngineTest, PoseNameVoicePlaysFirstAndTheSlotStartsAtItsEnd)
{
    OptionsManager::manager().setAsanaNameLanguage(0);
    auto program = userProgram({ { "1", 30 } });
    writeFile(*AsanasManager::manager().asanaWithIdentifier("1")->englishVoicePath(), 2.0);
    auto c = practice(program);
    c->startButtonTapped();
    EXPECT_FALSE(c->timer()) << "waits for the name";
    advance(1.0);
    EXPECT_EQ(time(*c), "00:30");
    advance(1.5);
    EXPECT_TRUE(c->timer());
    advance(1.0);
    EXPECT_EQ(time(*c), "00:29");
}

// With a name language chosen but no name to play, no end of playback would ever start the slot,
// so Start has to create the timer itself.
TEST_F(PracticeEngineTest, SlotWithoutAnyPoseNameVoiceStartsAtOnce)
{
    // The pose's asana is gone, so there is no name to voice.
    OptionsManager::manager().setAsanaNameLanguage(1);
    auto program = userProgram({ { "1", 30 } });
    auto pose = ProgramsManager::manager().sortedPosesForProgram(program).front();
    pose->setAsanaIdentifier(std::string("no-such-asana"));
    auto c = practice(program);
    EXPECT_FALSE(c->currentAsana());
    c->startButtonTapped();
    EXPECT_TRUE(c->timer());
    advance(1.0);
    EXPECT_EQ(time(*c), "00:29");
}

// Resuming does not go back to the name. It is cut off after 1 of its 5 s, and the tap that
// resumes starts the countdown directly, so ten seconds later 00:20 is shown. Waiting for the rest
// of the name would give a higher figure.
TEST_F(PracticeEngineTest, PausingDuringTheNameAndResumingStartsTheSlotAtOnce)
{
    OptionsManager::manager().setAsanaNameLanguage(0);
    auto program = userProgram({ { "1", 30 } });
    writeFile(*AsanasManager::manager().asanaWithIdentifier("1")->englishVoicePath(), 5.0);
    auto c = practice(program);
    c->startButtonTapped();
    advance(1.0);
    c->startButtonTapped();
    EXPECT_EQ(c->state(), ProgramController::Paused);
    EXPECT_EQ(c->startButton().currentTitle(), Foundation::Strings::localized("ResumeButtonTitle"));
    c->startButtonTapped();
    EXPECT_TRUE(c->timer());
    advance(10.0);
    EXPECT_EQ(time(*c), "00:20");
}

// The pose lasts 60 s and asks for 3 breaths, each being one 2 s loop of the video. The loop count
// must survive a pause, stop at the breath count and leave the length of the slot alone.
TEST_F(PracticeEngineTest, BreathingVideoLoopsAreCountedAcrossPauseAndResume)
{
    auto program = userProgram({ { "47", 60, 3 } });
    auto asana = AsanasManager::manager().asanaWithIdentifier("47");
    ASSERT_TRUE(asana->breathingVideoPath());
    media->setMovie(*asana->breathingVideoPath(), 2.0, 64, 48);
    OptionsManager::manager().profile();
    // Switched off so that no precaution dialog comes up over a practice with a breathing pose.
    Foundation::UserDefaults::standard().set(ProgramController::ShowPrecautionKey, Foundation::Value(false));
    auto c = practice(program);
    ASSERT_TRUE(c->breathingPoseMoviePlayer());
    EXPECT_TRUE(c->poseImageView().isHidden());
    EXPECT_TRUE(c->breathingExists());
    c->startButtonTapped();
    // At 2.6 s the first loop has ended and the second is under way, so the pause falls in the
    // middle of a loop and not on its edge.
    advance(2.6);
    EXPECT_EQ(c->breathingPoseCurrentPlaybackCount(), 1);
    c->startButtonTapped();
    advance(5.0);
    EXPECT_EQ(c->breathingPoseCurrentPlaybackCount(), 1) << "no loops while paused";
    c->startButtonTapped();
    // Eight seconds would be enough for four more loops, giving 5 in all, so a count of 3 shows
    // that the breath count ended the playback and not the lack of time.
    advance(8.0);
    EXPECT_EQ(c->breathingPoseCurrentPlaybackCount(), 3);
    auto* movie = c->breathingPoseMoviePlayer()->moviePlayer().player();
    EXPECT_NE(movie->playbackState(), Media::MoviePlaybackState::Playing) << "stops after the last breath";
    EXPECT_EQ(c->currentPoseIndex(), 0) << "the slot runs on by its time";
}

// With the start video on, the tap presents the video and leaves the slot without a timer; the end
// of the video dismisses it and starts the slot. The practice is shown in a window here because
// the video is presented from its screen.
TEST_F(PracticeEngineTest, VideoBeforeThePoseStartsTheSlotWhenItEnds)
{
    OptionsManager::manager().setPlayVideoAtStart(true);
    auto program = userProgram({ { "1", 30 } });
    auto asana = AsanasManager::manager().asanaWithIdentifier("1");
    if (!asana->video())
        GTEST_SKIP() << "the catalogue gives this asana no video";
    writeFile(*asana->videoPath());
    media->setMovie(*asana->videoPath(), 3.0, 64, 48);
    auto c = shownPractice(program);
    c->startButtonTapped();
    EXPECT_TRUE(c->isVideoPresented());
    EXPECT_FALSE(c->timer());
    // One second more than the 3 s movie, so its end has been handled by the time of the checks.
    advance(4.0);
    EXPECT_FALSE(c->isVideoPresented());
    EXPECT_TRUE(c->timer());
}

// The state in which a button is pressed and what should follow. Each case begins on the middle
// one of three slots, so index 2 is one step on and index 0 one step back.
struct StepCase {
    char const* name;
    int startState; // 0 not started, 1 running, 2 paused
    bool next;
    int index;
    int state;
};

class NextPreviousTest : public PracticeEngineTest, public ::testing::WithParamInterface<StepCase> { };

// Stepping keeps a running practice running, with a timer for the new slot. A paused one ends up
// in state 0, the same as a practice that was not started, and has no timer.
TEST_P(NextPreviousTest, MovesOneSlot)
{
    auto const& param = GetParam();
    auto c = practice(userProgram({ { "1", 30 }, { "2", 40 }, { "8", 20 } }));
    // Moves to the middle slot before the practice starts, so that both directions have somewhere
    // to go.
    c->debugNextButtonTouched();
    EXPECT_EQ(c->currentPoseIndex(), 1);
    // The start button is a toggle: the first tap starts the practice and a second one pauses it,
    // so state 2 needs both taps.
    if (param.startState >= 1)
        c->startButtonTapped();
    if (param.startState == 2)
        c->startButtonTapped();
    if (param.next)
        c->debugNextButtonTouched();
    else
        c->debugPreviousButtonTouched();
    EXPECT_EQ(c->currentPoseIndex(), param.index);
    EXPECT_EQ(c->state(), param.state);
    EXPECT_EQ(c->timer() != nullptr, param.state == ProgramController::Running);
    // Next is disabled on the last slot, index 2, and Previous on the first, index 0.
    EXPECT_EQ(c->debugNextButton().isEnabled(), param.index < 2);
    EXPECT_EQ(c->debugPreviousButton().isEnabled(), param.index > 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NextPreviousTest,
    ::testing::Values(StepCase { "NextNotStarted", 0, true, 2, 0 }, StepCase { "PreviousNotStarted", 0, false, 0, 0 },
        StepCase { "NextRunning", 1, true, 2, 1 }, StepCase { "PreviousRunning", 1, false, 0, 1 },
        StepCase { "NextPaused", 2, true, 2, 0 }, StepCase { "PreviousPaused", 2, false, 0, 0 }),
    [](auto const& info) { return std::string(info.param.name); });

// The day has three parts: 0 from 4:00, 1 from 12:00 and 2 from 18:00 through midnight until 3:59.
// The cases stand on both sides of each change, because a wrong comparison would show just there.
TEST_F(PracticeEngineTest, SentimentByTimeOfDay)
{
    auto c = practice(userProgram({ { "1", 30 } }));
    struct Case {
        int hour, minute, state;
    };
    for (auto [hour, minute, state] : { Case { 3, 59, 2 }, Case { 4, 0, 0 }, Case { 11, 59, 0 }, Case { 12, 0, 1 },
             Case { 17, 59, 1 }, Case { 18, 0, 2 } }) {
        Foundation::DateSource::setFixed(localDate(hour, minute));
        EXPECT_EQ(c->getCurrentDayState(), state) << hour << ":" << minute;
    }
    Foundation::DateSource::setFixed(localDate(9, 0));
    EXPECT_EQ(c->getFinalText(), Foundation::Strings::localized("ProgramMorningSentiment"));

    // The greeting of a practice that ends by itself is chosen on its last tick; a pause there makes
    // it be chosen again when the practice ends later.
    c->startButtonTapped();
    // Half a second past tick 30 the label is at 00:00 and the ending tick 31 is still to come, so
    // the greeting has been chosen for 9:00. The pause, the new time of 18:30 and the resume all
    // fit in before the practice ends, and the evening text must replace the morning one.
    advance(30.5);
    EXPECT_EQ(time(*c), "00:00");
    c->startButtonTapped();
    Foundation::DateSource::setFixed(localDate(18, 30));
    c->startButtonTapped();
    advance(1.0);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), englishText("ProgramEveningSentiment"));
}

// Finish pauses the practice and asks. Button 1 cancels, leaving the practice paused at 00:18 with
// nothing logged; button 0 confirms, which ends it and writes one log. Its 12 s are the practised
// seconds, without the time spent in the dialog.
TEST_F(PracticeEngineTest, FinishThenCancelKeepsThePracticeThenOkLogsOnce)
{
    auto program = userProgram({ { "1", 30 }, { "2", 40 } });
    auto c = shownPractice(program);
    c->startButtonTapped();
    advance(12.0);
    c->finishButtonTapped();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->numberOfButtons(), 2);
    alert()->tapButtonAtIndex(1);
    advance(0.5);
    EXPECT_EQ(c->state(), ProgramController::Paused);
    EXPECT_EQ(time(*c), "00:18");
    EXPECT_TRUE(ProgramsManager::manager().programLogsForDate(Foundation::DateSource::now()).empty());

    c->finishButtonTapped();
    alert()->tapButtonAtIndex(0);
    advance(0.5);
    EXPECT_EQ(c->state(), ProgramController::Finished);
    auto logs = ProgramsManager::manager().programLogsForDate(Foundation::DateSource::now());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs.front()->duration(), 12);
    auto const& calls = services->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "passCheckpoint: Program did end. [Duration: 12]"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "postToTimelineProgramStart: Mine"), calls.end());
}

// A program without slots has no pose to count down, so Start is refused and no timer is made. The
// last three calls have no check after them: it is enough that stepping and passing time do no
// harm without a current slot.
TEST_F(PracticeEngineTest, ProgramWithoutSlotsCannotStart)
{
    auto c = practice(userProgram({}));
    EXPECT_EQ(c->posesCount(), 0);
    EXPECT_EQ(time(*c), "00:00");
    c->startButtonTapped();
    EXPECT_EQ(c->state(), ProgramController::NotStarted);
    EXPECT_FALSE(c->timer());
    c->debugNextButtonTouched();
    c->debugPreviousButtonTouched();
    advance(5.0);
}

// What is saved is the slot, not the second within it. Four steps lead to index 4, a pose of 35 s;
// after 3 s there the record is written, and the restored practice shows position 5 with its full
// 00:35, not started.
TEST_F(PracticeEngineTest, SavedOnBackgroundAndRestoredAtTheNextStart)
{
    auto program = userProgram({ { "1", 30 }, { "2", 40 }, { "8", 20 }, { "9", 25 }, { "15", 35 }, { "22", 45 } });
    auto c = practice(program);
    c->startButtonTapped();
    for (int i = 0; i < 4; ++i)
        c->debugNextButtonTouched();
    advance(3.0);
    c->startButtonTapped();
    Foundation::NotificationCenter::defaultCenter().post(std::string("ApplicationSaveStateNotification"));
    auto& defaults = Foundation::UserDefaults::standard();
    EXPECT_EQ(defaults.integer(ProgramController::PosePositionKey), 4);
    EXPECT_TRUE(defaults.boolean(ProgramController::ApplicationHasDataForRestoreKey));

    // Made directly and not through practice(), because restoreState() has to find the program
    // from the record by itself. It joins the screens list so that TearDown releases it with the
    // others.
    auto restored = ProgramController::create();
    screens.push_back(restored);
    EXPECT_TRUE(restored->restoreState());
    EXPECT_EQ(restored->program(), program);
    EXPECT_EQ(restored->currentPoseIndex(), 4);
    EXPECT_EQ(restored->currentPoseIndexLabel().text(), "5");
    EXPECT_EQ(restored->state(), ProgramController::NotStarted);
    EXPECT_EQ(time(*restored), "00:35");
    // The main menu pushes it next; showing it refreshes the buttons for a practice not started.
    restored->viewWillAppear(false);
    EXPECT_TRUE(restored->finishButton().isHidden());
    EXPECT_EQ(restored->startButton().currentTitle(), Foundation::Strings::localized("StartButtonTitle"));
}

TEST_F(PracticeEngineTest, NotStartedPracticeSavesNothingAndBadRecordsRestoreNothing)
{
    auto program = userProgram({ { "1", 30 } });
    auto c = practice(program);
    Foundation::NotificationCenter::defaultCenter().post(std::string("ApplicationSaveStateNotification"));
    auto& defaults = Foundation::UserDefaults::standard();
    EXPECT_FALSE(defaults.contains(ProgramController::PosePositionKey));

    // A record past the library or the program is stale: it restores nothing and is cleared.
    for (auto [index, position] : { std::pair { 7, 0 }, std::pair { 0, 9 }, std::pair { -1, 0 } }) {
        defaults.set(ProgramController::MyProgramIndexKey, Foundation::Value(int64_t(index)));
        defaults.set(ProgramController::PosePositionKey, Foundation::Value(int64_t(position)));
        defaults.set(ProgramController::ApplicationHasDataForRestoreKey, Foundation::Value(true));
        auto restored = ProgramController::create();
        EXPECT_FALSE(restored->restoreState()) << index << " " << position;
        EXPECT_FALSE(restored->program()) << index << " " << position;
        EXPECT_FALSE(defaults.contains(ProgramController::MyProgramIndexKey)) << index << " " << position;
        EXPECT_FALSE(defaults.contains(ProgramController::PosePositionKey)) << index << " " << position;
        EXPECT_FALSE(defaults.boolean(ProgramController::ApplicationHasDataForRestoreKey)) << index << " " << position;
    }
}

// The 30 s pose ends on tick 31, so after 40 s the completion dialog is waiting. Saving at that
// point writes the log instead of a record to restore, and the OK tapped later must see that the
// log exists.
TEST_F(PracticeEngineTest, PracticeOverWhenTheWindowClosesIsLoggedOnceAndNotReopened)
{
    auto program = userProgram({ { "1", 30 } });
    auto c = shownPractice(program);
    c->startButtonTapped();
    advance(40.0);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->numberOfButtons(), 1);
    // Closed on the completion dialog: the whole practice is done, not something to resume.
    Foundation::NotificationCenter::defaultCenter().post(std::string("ApplicationSaveStateNotification"));
    auto logs = ProgramsManager::manager().programLogsForDate(Foundation::DateSource::now());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs.front()->duration(), 30);
    EXPECT_FALSE(Foundation::UserDefaults::standard().contains(ProgramController::PosePositionKey));
    EXPECT_FALSE(Foundation::UserDefaults::standard().boolean(ProgramController::ApplicationHasDataForRestoreKey));
    // Back in the window, the dialog's OK leaves without a second log.
    alert()->tapButtonAtIndex(0);
    advance(0.5);
    EXPECT_EQ(ProgramsManager::manager().programLogsForDate(Foundation::DateSource::now()).size(), 1u);
}

// The disk full when a practice ends: the completion dialog's OK says that the practice could not be
// recorded, why, and that it is kept; after the next start with room on the disk it is recorded with
// its real start and length, and only once.
TEST_F(PracticeEngineTest, APracticeTheFullDiskRefusedIsToldAndRecordedOnceThereIsRoom)
{
    auto disk = Foundation::Paths::join(home.path(), "small-disk");
    // The managers, the home folder and the defaults are all moved to a small disk of their own,
    // so filling it affects no other data. The checks go through found.expect, and what they
    // collect comes back as the result of run().
    ASSERT_TRUE(FileSystem::createDirectories(disk));
    auto findings = TestSupport::SmallDisk::run(disk, [&](TestSupport::SmallDisk::Findings& found) {
        using TestSupport::SmallDisk;
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
        DownloadManager::update();
        Foundation::Paths::setHome(disk);
        Foundation::UserDefaults::resetStandard();
        login();
        auto program = userProgram({ { "1", 30 }, { "2", 40 } });
        auto c = shownPractice(program);
        // The times on either side of the tap enclose the real start of the practice. The log
        // written much later is held against them, so a date taken at the time of recording would
        // be noticed.
        auto before = Foundation::DateSource::now();
        c->startButtonTapped();
        auto after = Foundation::DateSource::now();
        // The two slots take 31 and 41 s, so after 75 s the practice has ended by itself and its
        // dialog is open.
        advance(75.0);
        found.expect(alert() && alert()->tag() == ProgramController::FinishTag, "the completion dialog");
        if (!alert())
            return;
        // Filled once the dialog is open and before OK is tapped, so it is the write of the log
        // that fails, not anything the practice needed earlier.
        found.expect(SmallDisk::fill(disk), "the disk is filled");
        alert()->tapButtonAtIndex(0);
        advance(0.5);
        // The alert quotes the free space, so the expected text is built from the disk's present
        // figure: the blocks available to ordinary users times the fragment size.
        struct statvfs space { };
        statvfs(disk.c_str(), &space);
        auto expected = englishText("PracticeNotRecordedAlert") + " | "
            + Foundation::Formatter::format(englishText("ContentDiskFullAlertMessage"), disk,
                ContentFailureAlert::byteCountText(uint64_t(space.f_bavail) * space.f_frsize))
            + "\n" + englishText("PracticeKeptAlertMessage");
        auto const& alerts = UI::Application::shared().visibleAlerts();
        // One alert is turned into its title and message for comparison. With any other number the
        // count takes their place, so that a failure says what was on the screen.
        auto shown = alerts.size() == 1 ? alerts[0]->title() + " | " + alerts[0]->message() : std::to_string(alerts.size()) + " alerts";
        found.expect(shown == expected, "told: " + shown);
        found.expect(ProgramsManager::manager().programLogsForDate(before).empty(), "nothing recorded on the full disk");
        // The list is read afresh on each round, because tapping a button closes an alert and may
        // bring up another.
        while (!UI::Application::shared().visibleAlerts().empty())
            UI::Application::shared().visibleAlerts().front()->tapButtonAtIndex(0);

        // The application ends while the disk is full, and starts again once it has room.
        screens.clear();
        navigation.reset();
        UI::Application::reset();
        // What the running process remembers of the refused log is dropped and the programs
        // manager renewed, so the practice can be recorded below only if it was kept outside them.
        PendingPracticeLogs::forgetThisRun();
        ProgramsManager::update();
        SmallDisk::empty(disk);
        // The return value is the number of practices recorded: 1 for the one kept, then 0,
        // because a recorded practice must leave the pending list.
        found.expect(ProgramsManager::manager().recordPendingPracticeLogs() == 1, "recorded once there is room");
        found.expect(ProgramsManager::manager().recordPendingPracticeLogs() == 0, "and only once");
        auto logs = ProgramsManager::manager().programLogsForDate(before);
        found.expect(logs.size() == 1, "one log");
        if (logs.size() == 1) {
            auto date = logs[0]->date().value_or(Foundation::Date {});
            found.expect(date.seconds >= before.seconds - 0.001 && date.seconds <= after.seconds + 0.001, "the practice's start");
            // 30 and 40 s practised; the two changeover ticks that bring the run to 72 s are left
            // out.
            found.expect(logs[0]->duration() == 70, "the practised seconds: " + std::to_string(logs[0]->duration().value_or(-1)));
            found.expect(logs[0]->program() && logs[0]->program()->name() == "Mine", "the program's log");
        }
        screens.clear();
        navigation.reset();
        UI::Application::reset();
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
        DownloadManager::update();
    }, "size=4m");
    // A result without a value means that the small disk could not be set up, which is no failure
    // of the engine, so the test is skipped.
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

// A record written while the practice runs must not outlive it, or the next start would offer a
// finished practice again. The key is checked straight after the tap on OK with no time passing,
// so it has to be removed within that tap.
TEST_F(PracticeEngineTest, RecordIsClearedWhenThePracticeFinishes)
{
    auto program = userProgram({ { "1", 30 } });
    auto c = shownPractice(program);
    c->startButtonTapped();
    Foundation::NotificationCenter::defaultCenter().post(std::string("ApplicationSaveStateNotification"));
    EXPECT_TRUE(Foundation::UserDefaults::standard().contains(ProgramController::PosePositionKey));
    c->finishButtonTapped();
    alert()->tapButtonAtIndex(0);
    EXPECT_FALSE(Foundation::UserDefaults::standard().contains(ProgramController::PosePositionKey));
}

}

namespace {

// An own asana has a single recording, the one given in info.voice. With name language 1 the
// Sanskrit player is used, yet it must open that recording, which is found under
// englishVoicePath(). There is no program voice, so nothing needs muting.
TEST_F(PracticeEngineTest, OwnAsanaHasNoProgramVoiceNoMuteAndVoicesItsRecordedName)
{
    OptionsManager::manager().setAsanaNameLanguage(1);
    AsanaInfo info;
    info.name = "My stretch";
    info.sanskritName = "Mine-asana";
    info.levels = { 1 };
    info.positionTypes = { 1 };
    info.voice = Foundation::Data { 'v' };
    auto own = AsanasManager::manager().addOwnAsanaWithAsanaInfo(info);
    ASSERT_TRUE(own && own->isOwnAsana());
    std::vector<EditItem> items(1);
    items[0].setAsana(own);
    items[0].setDuration(30);
    auto program = ProgramsManager::manager().addMyProgramWithName("Own", items, std::nullopt);
    auto c = practice(program);
    // practice() does not make the screen appear, so this is called by hand to bring the mute
    // button up to date for the current asana.
    c->viewWillAppear(false);
    EXPECT_TRUE(c->muteButton().isHidden() || !c->currentAsana()) << "no mute button for an own asana";
    auto* name = ZelvoMediaPlayer::player().sanskritVoicePlayer();
    ASSERT_TRUE(name);
    EXPECT_EQ(name->path(), *own->englishVoicePath());
    c->startButtonTapped();
    EXPECT_FALSE(ZelvoMediaPlayer::player().programVoicePlayer());
}

// A read-only entry cannot be edited in place. Confirming the question puts an editable copy in
// the library instead of the entry, with as many poses as the catalogue program and no playlist,
// and opens the editor on it; the practice screen now holds the copy.
TEST_F(PracticeEngineTest, EditingAReadOnlyProgramReplacesItByAnEditableCopy)
{
    auto& programs = ProgramsManager::manager();
    auto catalogue = programs.qrProgramWithProgramID(1);
    ASSERT_TRUE(programs.addMyProgramWithQuickReceiptProgram(catalogue));
    auto entry = programs.myPrograms().back();
    provideContent(catalogue);
    auto c = shownPractice(entry, catalogue);
    c->rightNavigationButtonTapped();
    // The breathing precaution shown with the practice is answered first; the question comes after it.
    ASSERT_TRUE(alert());
    ASSERT_EQ(alert()->tag(), ProgramController::PrecautionTag);
    alert()->tapButtonAtIndex(0);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->tag(), ProgramController::EditReadonlyTag);
    alert()->tapButtonAtIndex(0);
    advance(0.5);
    auto copy = c->program();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, entry);
    EXPECT_FALSE(copy->isReadonly().value_or(false));
    EXPECT_FALSE(copy->playlist());
    EXPECT_EQ(programs.sortedPosesForProgram(copy).size(), programs.sortedPosesForProgram(catalogue).size());
    auto mine = programs.myPrograms();
    EXPECT_EQ(std::find(mine.begin(), mine.end(), entry), mine.end());
    EXPECT_EQ(navigation->topViewController()->title(), "EditProgramController");
    // Leaving the editor is played by hand in the order of the application: the screen is popped,
    // then the practice is told that editing is done. The poses may have changed, so it is back at
    // the first slot, not started.
    navigation->popViewControllerAnimated(false);
    c->doneButtonTouchedInEditProgramController();
    EXPECT_EQ(c->currentPoseIndex(), 0);
    EXPECT_EQ(c->state(), ProgramController::NotStarted);
}

}
