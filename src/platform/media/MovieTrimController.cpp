#include "MovieTrimController.h"

#include "Backend.h"
#include "FilmProbe.h"
#include "MovieCutProcess.h"
#include "MovieFrameMaker.h"
#include "MoviePlayer.h"
#include "VideoFrameImage.h"

#include <foundation/DeviceInfo.h>
#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Formatter.h>
#include <foundation/NumberFormatter.h>
#include <foundation/RealWork.h>
#include <foundation/Strings.h>
#include <foundation/TemporaryFiles.h>
#include <ui/AlertView.h>
#include <ui/NavigationController.h>
#include <ui/Painter.h>
#include <ui/SystemWords.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace Media {

namespace {

constexpr double HintHeight = 44;
constexpr double TimesHeight = 24;
constexpr double TimelineHeight = 52;
constexpr double BarHeight = 64;
// The preview looks where it is this often while it plays.
constexpr double PreviewTick = 0.05;

// The step's words, from the bundle's strings table of the picker.
std::string stepText(char const* key)
{
    return Foundation::Strings::localized(key, "ImagePicker");
}

// "1:05.3", the tenths with the language's decimal separator.
std::string timeText(double seconds)
{
    long long tenths = std::llround(std::max(0.0, seconds) * 10);
    long long minutes = tenths / 600;
    double rest = double(tenths % 600) / 10;
    return std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + Foundation::NumberFormatter::decimal(rest, 1, 1);
}

class Step final : public UI::MovieTrimming {
public:
    std::shared_ptr<void> checkFilm(Film const& film, CheckEnd end) override
    {
        return FilmProbe::start(film.path, [end = std::move(end)](FilmProbeResult const& result) {
            end(MovieTrimController::checkOf(result));
        });
    }
    std::shared_ptr<UI::ViewController> makeTrimScreen(Film const& film, Facts const& facts, Completion completion) override
    {
        return MovieTrimController::create(film, facts, std::move(completion));
    }
};

}

// One cut under way: what the worker reads and the window side sets, or the process that cuts.
struct MovieTrimController::Cut {
    std::atomic<bool> cancelled { false };
    std::string destination;
    std::shared_ptr<MovieCutProcess> process;
};

void MovieTrimController::install()
{
    UI::MovieTrimming::install(std::make_shared<Step>());
}

UI::MovieTrimming::Check MovieTrimController::checkOf(FilmProbeResult const& result)
{
    using Verdict = UI::MovieTrimming::Verdict;
    switch (result.outcome) {
    case FilmProbeResult::Outcome::Read: {
        if (!result.info.hasVideo)
            return { Verdict::NoFilm, {} };
        UI::MovieTrimming::Facts facts { result.info.duration, result.info.width, result.info.height, result.info.hasAudio, std::nullopt };
        if (auto const& mend = result.info.headerMend)
            facts.headerMend = std::pair { mend->offset, mend->bytes };
        return { Verdict::Readable, facts };
    }
    case FilmProbeResult::Outcome::NothingFound:
        return { Verdict::NoFilm, {} };
    case FilmProbeResult::Outcome::TimedOut:
        return { Verdict::NotCheckedInTime, {} };
    case FilmProbeResult::Outcome::NotRead:
        break;
    }
    return { Verdict::NotReadHere, {} };
}

std::shared_ptr<MovieTrimController> MovieTrimController::create(UI::MovieTrimming::Film film, UI::MovieTrimming::Facts const& facts,
    UI::MovieTrimming::Completion completion)
{
    // A film no longer than the shortest part a trim keeps has nothing to trim, and one whose
    // picture has no size no picture to show.
    if (!(facts.duration > UI::TrimRange::MinimumLength) || !std::isfinite(facts.duration) || facts.width <= 0 || facts.height <= 0)
        return nullptr;
    MediaInfo read;
    read.duration = facts.duration;
    read.hasVideo = true;
    read.hasAudio = facts.hasAudio;
    read.width = facts.width;
    read.height = facts.height;
    if (facts.headerMend)
        read.headerMend = HeaderMend { facts.headerMend->first, facts.headerMend->second };
    std::shared_ptr<MovieTrimController> step(new MovieTrimController(std::move(film), std::move(completion), facts.duration));
    step->m_headerMend = read.headerMend;
    // Loading the film takes GStreamer's plugins, the file and the sound device: away from the
    // window's thread, which shows the step meanwhile.
    std::weak_ptr<UI::ViewController> weak = step;
    step->m_playerComing = Backend::current().startCheckedMoviePlayer(step->m_film.path, read, [weak](std::unique_ptr<MoviePlayer> player) {
        if (auto self = std::static_pointer_cast<MovieTrimController>(weak.lock()))
            self->playerReady(std::move(player));
    });
    return step;
}

MovieTrimController::MovieTrimController(UI::MovieTrimming::Film film, UI::MovieTrimming::Completion completion, double duration)
    : m_film(std::move(film))
    , m_completion(std::move(completion))
    , m_range(duration)
{
    setTitle(stepText("Trim Film"));
    setContentSizeForViewInPopover({ 320, 480 });
}

MovieTrimController::~MovieTrimController()
{
    Foundation::RunLoop::main().cancelPerforms(this);
    if (m_previewTimer)
        m_previewTimer->invalidate();
    if (m_player)
        m_player->setFrameCallback(nullptr);
    if (m_cut) {
        m_cut->cancelled = true;
        // Killed; it is reaped and its partial file removed when it has gone, without the step.
        m_cut->process.reset();
        if (m_worker.joinable())
            m_worker.join();
        // A cut that ended as the step went away is of no use to anyone.
        Foundation::FileSystem::remove(m_cut->destination);
    } else if (m_worker.joinable()) {
        m_worker.join();
    }
}

void MovieTrimController::loadView()
{
    ViewController::loadView();
    auto& root = *view();
    root.setBackgroundColor(UI::Color::black());
    UI::Rect bounds = root.bounds();
    double width = bounds.width(), height = bounds.height();

    auto hint = std::make_shared<UI::Label>(UI::Rect { 10, 0, width - 20, HintHeight });
    hint->setAutoresizingMask(UI::View::FlexibleWidth);
    hint->setTextAlignment(UI::TextAlignment::Center);
    hint->setTextColor(UI::Color::white());
    hint->setBackgroundColor(UI::Color::clear());
    hint->setFont(UI::Font::boldSystemFont(17));
    hint->setAdjustsFontSizeToFitWidth(true);
    hint->setMinimumFontSize(12);
    hint->setText(stepText("Trim Film"));
    root.addSubview(hint);

    double below = TimesHeight + TimelineHeight + BarHeight;
    UI::Rect pictureFrame { 0, HintHeight, width, std::max(0.0, height - HintHeight - below) };
    m_picture = std::make_shared<UI::MoviePlayerView>(pictureFrame);
    m_picture->setAutoresizingMask(UI::View::FlexibleSize);
    root.addSubview(m_picture);
    // A tap on the picture plays the part kept, or stops it.
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    auto play = std::make_shared<UI::Button>(UI::Button::Type::Custom, pictureFrame);
    m_play = play;
    play->setAutoresizingMask(UI::View::FlexibleSize);
    play->setAccessibilityLabel(m_film.name);
    play->addTarget(UI::Control::TouchUpInside, [weak](UI::Control&) {
        if (auto self = std::static_pointer_cast<MovieTrimController>(weak.lock()))
            self->togglePreview();
    });
    root.addSubview(play);

    m_cutOverlay = std::make_shared<UI::View>(pictureFrame);
    m_cutOverlay->setAutoresizingMask(UI::View::FlexibleSize);
    m_cutOverlay->setBackgroundColor(UI::Color::black().withAlpha(0.6));
    auto cutting = std::make_shared<UI::Label>(UI::Rect { 20, pictureFrame.height() / 2 - 34, pictureFrame.width() - 40, 24 });
    cutting->setAutoresizingMask(UI::View::FlexibleWidth | UI::View::FlexibleTopMargin | UI::View::FlexibleBottomMargin);
    cutting->setTextAlignment(UI::TextAlignment::Center);
    cutting->setTextColor(UI::Color::white());
    cutting->setBackgroundColor(UI::Color::clear());
    cutting->setFont(UI::Font::boldSystemFont(16));
    cutting->setAdjustsFontSizeToFitWidth(true);
    cutting->setMinimumFontSize(11);
    cutting->setText(stepText("Trimming..."));
    m_cutOverlay->addSubview(cutting);
    m_progress = std::make_shared<UI::ProgressView>(UI::ProgressView::Style::Bar);
    m_progress->setFrame({ 30, pictureFrame.height() / 2 + 2, pictureFrame.width() - 60, 8 });
    m_progress->setAutoresizingMask(UI::View::FlexibleWidth | UI::View::FlexibleTopMargin | UI::View::FlexibleBottomMargin);
    m_cutOverlay->addSubview(m_progress);
    root.addSubview(m_cutOverlay);

    double timesY = height - below;
    m_times = std::make_shared<UI::Label>(UI::Rect { 10, timesY, width - 20, TimesHeight });
    m_times->setAutoresizingMask(UI::View::FlexibleWidth | UI::View::FlexibleTopMargin);
    m_times->setTextAlignment(UI::TextAlignment::Center);
    m_times->setTextColor(UI::Color::white(0.85));
    m_times->setBackgroundColor(UI::Color::clear());
    m_times->setFont(UI::Font::systemFont(14));
    m_times->setAdjustsFontSizeToFitWidth(true);
    m_times->setMinimumFontSize(10);
    root.addSubview(m_times);

    m_trimView = std::make_shared<UI::MovieTrimView>(UI::Rect { 10, timesY + TimesHeight, width - 20, TimelineHeight });
    m_trimView->setAutoresizingMask(UI::View::FlexibleWidth | UI::View::FlexibleTopMargin);
    m_trimView->setRange(m_range);
    m_trimView->onChange = [weak](UI::MovieTrimView::Handle handle) {
        if (auto self = std::static_pointer_cast<MovieTrimController>(weak.lock()))
            self->rangeChanged(handle);
    };
    root.addSubview(m_trimView);

    auto button = [&](std::string title, UI::Rect frame, unsigned margins, void (MovieTrimController::*action)()) {
        auto b = std::make_shared<UI::Button>(UI::Button::Type::RoundedRect, frame);
        b->setAutoresizingMask(UI::View::FlexibleTopMargin | margins);
        b->titleLabel().setAdjustsFontSizeToFitWidth(true);
        b->titleLabel().setMinimumFontSize(11);
        b->setTitle(std::move(title));
        b->addTarget(UI::Control::TouchUpInside, [weak, action](UI::Control&) {
            if (auto self = std::static_pointer_cast<MovieTrimController>(weak.lock()))
                ((*self).*action)();
        });
        root.addSubview(b);
        return b;
    };
    double y = height - BarHeight + 10, buttonWidth = std::min(120.0, std::floor((width - 50) / 2));
    button(stepText("Cancel"), { 20, y, buttonWidth, BarHeight - 20 }, UI::View::FlexibleRightMargin, &MovieTrimController::cancel);
    m_choose = button(stepText("Choose"), { width - 20 - buttonWidth, y, buttonWidth, BarHeight - 20 }, UI::View::FlexibleLeftMargin,
        &MovieTrimController::choose);

    // The player comes once its film has loaded, and one that decodes no picture before it plays
    // (the scripted one) shows none: the picture at the start handle is made on a worker meanwhile,
    // so the step opens on its film, never on black. The player's own pictures take its place.
    attachPlayer();
    if (!m_picture->currentFrame()) {
        int side = int(std::ceil(1024 * std::max(1.0, Foundation::DeviceInfo::scale())));
        m_startFrame = MovieFrameMaker::make(m_film.path, m_range.start(), side, [weak](UI::ImageRef const& frame) {
            auto self = std::static_pointer_cast<MovieTrimController>(weak.lock());
            if (!self || !self->m_picture)
                return;
            self->m_startFrame.reset();
            if (frame && !self->m_picture->currentFrame())
                self->m_picture->setFrameImage(frame);
        }, m_headerMend);
    }
    showTimes();
    showCutState();
    showPlayMark();
}

void MovieTrimController::playerReady(std::unique_ptr<MoviePlayer> player)
{
    m_playerComing.reset();
    if (!player) {
        // The step goes on without its preview: the part is still cut by its own process.
        Foundation::Log::message("the trim step's player could not load the film: %@", m_film.path);
        m_previewAsked = false;
        return;
    }
    m_player = std::move(player);
    attachPlayer();
    // What was asked of it meanwhile: the picture at a handle moved, or the preview.
    if (std::exchange(m_previewAsked, false))
        togglePreview();
    else if (m_seekTarget > 0)
        m_player->setCurrentPlaybackTime(m_seekTarget);
}

// Once both the view and the player are there.
void MovieTrimController::attachPlayer()
{
    if (!m_player || !m_picture || m_finished.isActive())
        return;
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    if (auto first = m_player->currentFrame()) {
        m_startFrame.reset();
        m_picture->setFrameImage(imageOfFrame(*first));
    }
    m_player->setFrameCallback([weak](VideoFrame const& frame) {
        auto self = std::static_pointer_cast<MovieTrimController>(weak.lock());
        if (!self || !self->m_picture)
            return;
        self->m_startFrame.reset();
        self->m_picture->setFrameImage(imageOfFrame(frame));
    });
    m_finished = Foundation::NotificationCenter::defaultCenter().addObserver(MoviePlayerPlaybackDidFinishNotification,
        [weak](Foundation::Notification const&) {
            if (auto self = std::static_pointer_cast<MovieTrimController>(weak.lock()))
                self->stopPreview();
        },
        m_player.get());
}

// The mark on the picture while the preview does not play and no cut runs: a tap plays it. Under
// the cut's words and progress it would show through their dimmed band.
void MovieTrimController::showPlayMark()
{
    if (!m_play)
        return;
    static UI::ImageRef const mark = UI::Painter::renderImage({ 60, 60 }, 2, [](UI::Painter& painter) {
        painter.fillEllipse({ 0, 0, 60, 60 }, UI::Color::white(0, 0.5));
        painter.fillPolygon({ { 20, 14 }, { 48, 30 }, { 20, 46 } }, UI::Color::white(1, 0.9));
    });
    m_play->setImage(isPreviewing() || m_cut ? nullptr : mark);
}

void MovieTrimController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
}

void MovieTrimController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    stopPreview();
}

void MovieTrimController::setTrim(double start, double end)
{
    view();
    if (m_cut)
        return;
    // The end first when it grows, the start first when it shrinks, so neither stops at the other.
    if (end >= m_range.end()) {
        m_range.setEnd(end);
        m_range.setStart(start);
    } else {
        m_range.setStart(start);
        m_range.setEnd(end);
    }
    m_trimView->setRange(m_range);
    rangeChanged(UI::MovieTrimView::Handle::None);
}

void MovieTrimController::rangeChanged(UI::MovieTrimView::Handle handle)
{
    m_range = m_trimView->range();
    stopPreview();
    // The picture follows the handle that moves: the part's first frame, or its last.
    double shown = handle == UI::MovieTrimView::Handle::End ? m_range.end() : m_range.start();
    m_trimView->setPosition(shown);
    seekSoon(shown);
    showTimes();
}

void MovieTrimController::showTimes()
{
    if (!m_times)
        return;
    m_times->setText(timeText(m_range.start()) + " \u2013 " + timeText(m_range.end()) + "  (" + timeText(m_range.length()) + ")");
}

// A drag asks for many pictures; the player is asked for the last one, once a turn.
void MovieTrimController::seekSoon(double seconds)
{
    m_seekTarget = seconds;
    if (m_seekPending)
        return;
    m_seekPending = true;
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    Foundation::RunLoop::main().performLater([weak] {
        auto self = std::static_pointer_cast<MovieTrimController>(weak.lock());
        if (!self)
            return;
        self->m_seekPending = false;
        // A player still being made goes there when it comes.
        if (self->m_player)
            self->m_player->setCurrentPlaybackTime(self->m_seekTarget);
    }, this);
}

bool MovieTrimController::isPreviewing() const
{
    return m_player && m_player->playbackState() == MoviePlaybackState::Playing;
}

void MovieTrimController::togglePreview()
{
    if (m_cut)
        return;
    if (isPreviewing()) {
        stopPreview();
        return;
    }
    // Played once the player has loaded the film; a second tap meanwhile takes it back.
    if (!m_player) {
        m_previewAsked = !m_previewAsked && m_playerComing;
        return;
    }
    // A picture still asked for by a drag would move the preview back: the preview starts there.
    bool pending = std::exchange(m_seekPending, false);
    double at = pending ? m_seekTarget : m_player->currentPlaybackTime();
    Foundation::RunLoop::main().cancelPerforms(this);
    bool outside = at < m_range.start() || at >= m_range.end() - PreviewTick;
    if (pending || outside)
        m_player->setCurrentPlaybackTime(outside ? m_range.start() : at);
    m_player->play();
    m_picture->setPlaying(isPreviewing());
    showPlayMark();
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    if (m_previewTimer)
        m_previewTimer->invalidate();
    m_previewTimer = Foundation::RunLoop::main().scheduleTimer(PreviewTick, true, [weak](Foundation::Timer&) {
        if (auto self = std::static_pointer_cast<MovieTrimController>(weak.lock()))
            self->previewTick();
    });
}

void MovieTrimController::previewTick()
{
    if (!m_player)
        return;
    double at = m_player->currentPlaybackTime();
    m_trimView->setPosition(at);
    if (at >= m_range.end() || !isPreviewing()) {
        stopPreview();
        // Ready to play the part again.
        m_player->setCurrentPlaybackTime(m_range.start());
        m_trimView->setPosition(m_range.start());
    }
}

void MovieTrimController::stopPreview()
{
    m_previewAsked = false;
    if (m_previewTimer)
        m_previewTimer->invalidate();
    m_previewTimer.reset();
    if (isPreviewing())
        m_player->pause();
    if (m_picture)
        m_picture->setPlaying(false);
    showPlayMark();
}

void MovieTrimController::choose()
{
    if (m_cut)
        return;
    stopPreview();
    if (m_range.isWhole()) {
        complete(m_film.path);
        return;
    }
    startCut();
}

void MovieTrimController::cancel()
{
    if (m_cut) {
        // The step stays; the cut's end, whatever it is, brings nothing.
        m_cut->cancelled = true;
        if (m_cut->process)
            m_cut->process->cancel();
        return;
    }
    stopPreview();
    complete(std::nullopt);
}

void MovieTrimController::startCut()
{
    auto cut = std::make_shared<Cut>();
    cut->destination = Foundation::TemporaryFiles::newPath(TrimmedFilmWord, ".mp4");
    if (m_worker.joinable())
        m_worker.join();
    m_cut = cut;
    showCutState();
    MovieCutRequest request { m_film.path, cut->destination, m_range.start(), m_range.end() };
    std::weak_ptr<UI::ViewController> weak = weak_from_this();
    Backend* backend = &Backend::current();
    // A process of its own where the backend has one: the window reads its reports on the run loop.
    std::weak_ptr<Cut> weakCut = cut;
    cut->process = backend->startMovieCut(request,
        [weak, weakCut](double done) {
            auto self = std::static_pointer_cast<MovieTrimController>(weak.lock());
            if (self && self->m_cut && self->m_cut == weakCut.lock())
                self->m_progress->setProgress(done);
        },
        [weak, weakCut](MovieCutOutcome outcome) {
            auto self = std::static_pointer_cast<MovieTrimController>(weak.lock());
            if (auto cut = weakCut.lock(); self && cut)
                self->cutEnded(cut, outcome);
        });
    if (cut->process)
        return;
    m_worker = std::thread([weak, cut, request, backend, work = Foundation::RealWork::begin()] {
        auto progress = [weak, cut](double done) {
            Foundation::RunLoop::main().performOnMain([weak, cut, done] {
                auto self = std::static_pointer_cast<MovieTrimController>(weak.lock());
                if (self && self->m_cut == cut)
                    self->m_progress->setProgress(done);
            });
        };
        MovieCutOutcome outcome = backend->cutMovie(request, progress, cut->cancelled);
        Foundation::RunLoop::main().performOnMain([weak, cut, outcome, work] {
            auto self = std::static_pointer_cast<MovieTrimController>(weak.lock());
            if (self)
                self->cutEnded(cut, outcome);
            else if (!outcome.failure)
                Foundation::FileSystem::remove(cut->destination);
        });
    });
}

void MovieTrimController::cutEnded(std::shared_ptr<Cut> const& cut, MovieCutOutcome outcome)
{
    if (cut != m_cut)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_cut.reset();
    showCutState();
    if (cut->cancelled) {
        // Cancelled, even when the cut got to its end first.
        Foundation::FileSystem::remove(cut->destination);
        return;
    }
    if (outcome.failure) {
        refuse(*outcome.failure);
        return;
    }
    complete(cut->destination);
}

void MovieTrimController::showCutState()
{
    if (!m_cutOverlay)
        return;
    bool cutting = m_cut != nullptr;
    m_cutOverlay->setHidden(!cutting);
    if (cutting)
        m_progress->setProgress(0);
    m_choose->setEnabled(!cutting);
    m_trimView->setUserInteractionEnabled(!cutting);
    showPlayMark();
}

void MovieTrimController::refuse(MovieCutFailure failure)
{
    using UI::SystemWords::text;
    std::string film = m_film.name.empty() ? text("The recorded film cannot be trimmed.")
                                           : Foundation::Formatter::format(text("\u201C%@\u201D cannot be trimmed."), m_film.name);
    std::string why = failure == MovieCutFailure::NoEncoder ? text("The encoders it needs are not installed.")
        : failure == MovieCutFailure::NotWritten            ? text("The trimmed film could not be written. The disk may be full.")
        : failure == MovieCutFailure::DiskFull              ? text("The disk has no room for the trimmed film.")
                                                            : text("Its picture or sound cannot be read here.");
    auto alert = std::make_shared<UI::AlertView>(text("Cannot Trim This Film"), film + " " + why, nullptr, text("OK"));
    alert->show();
}

void MovieTrimController::complete(std::optional<std::string> const& film)
{
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    // The picker usually lets the step go from inside the call.
    auto self = weak_from_this().lock();
    if (completion)
        completion(film);
}

}
