#pragma once

#include "FilmProbe.h"
#include "MovieCut.h"

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>
#include <ui/Button.h>
#include <ui/Label.h>
#include <ui/MoviePlayerView.h>
#include <ui/MovieTrimView.h>
#include <ui/MovieTrimming.h>
#include <ui/ProgressView.h>
#include <ui/ViewController.h>

#include <memory>
#include <string>
#include <thread>

namespace Media {

class MoviePlayer;

// The step in which the image picker's film is trimmed before it is handed over: the film's
// picture (its frame at the start handle, made on a worker as the step opens, then the player's
// frames at the handle being moved), its timeline with a start
// and an end handle, the times of the part kept, and Cancel and Choose. A tap on the picture plays
// the part kept and stops at its end.
//
// Choose hands the film over as it is when it is left whole. Otherwise the part is cut on a worker
// (Backend::cutMovie) while the window stays free, its progress shown; Cancel then stops the cut and
// the step stays. A cut that fails is refused with an alert that names the film and says why, and
// the step stays, so the film can still be chosen whole or left.
class MovieTrimController final : public UI::ViewController {
public:
    // The step the image picker shows; the application installs it.
    static void install();

    // The name of the trimmed films it writes in the temporary folder ("trimmed-<UUID>.mp4", with
    // ".partial" while the cut writes it).
    static constexpr char const* TrimmedFilmWord = "trimmed";

    // The step for a film whose check read `facts` (checkOf); it reads nothing of the film itself
    // before it plays, and its player is made away from the window's thread while the step shows.
    // Null when the film's picture has no size, or it is no longer than the shortest part kept.
    static std::shared_ptr<MovieTrimController> create(UI::MovieTrimming::Film film, UI::MovieTrimming::Facts const& facts,
        UI::MovieTrimming::Completion completion);
    // What a film's probe says to the picker.
    static UI::MovieTrimming::Check checkOf(FilmProbeResult const& result);
    ~MovieTrimController() override;
    std::string className() const override { return "MovieTrimController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    UI::TrimRange const& range() const { return m_range; }
    // As the handles would set them.
    void setTrim(double start, double end);
    bool isPreviewing() const;
    void togglePreview();
    bool isCutting() const { return m_cut != nullptr; }
    double cutProgress() const { return m_progress ? m_progress->progress() : 0; }
    void choose();
    void cancel();

    // Null until the view is loaded.
    UI::MovieTrimView* trimView() const { return m_trimView.get(); }
    UI::MoviePlayerView* pictureView() const { return m_picture.get(); }
    UI::Label* timesLabel() const { return m_times.get(); }

private:
    struct Cut;

    MovieTrimController(UI::MovieTrimming::Film film, UI::MovieTrimming::Completion completion, double duration);
    void playerReady(std::unique_ptr<MoviePlayer> player);
    void attachPlayer();
    void rangeChanged(UI::MovieTrimView::Handle handle);
    void showTimes();
    void previewTick();
    void stopPreview();
    void seekSoon(double seconds);
    void startCut();
    void cutEnded(std::shared_ptr<Cut> const& cut, MovieCutOutcome outcome);
    void showCutState();
    void showPlayMark();
    void refuse(MovieCutFailure failure);
    void complete(std::optional<std::string> const& film);

    UI::MovieTrimming::Film m_film;
    // How its probe found the film's header is to be read, for its pictures (MediaInfo::headerMend).
    std::optional<HeaderMend> m_headerMend;
    UI::MovieTrimming::Completion m_completion;
    // Made away from the window's thread (Backend::startCheckedMoviePlayer): null until it comes,
    // or for good where it could not load the film.
    std::unique_ptr<MoviePlayer> m_player;
    std::shared_ptr<void> m_playerComing;
    bool m_previewAsked { false };
    UI::TrimRange m_range;
    std::shared_ptr<UI::MoviePlayerView> m_picture;
    std::shared_ptr<UI::Button> m_play;
    std::shared_ptr<UI::Label> m_times;
    std::shared_ptr<UI::MovieTrimView> m_trimView;
    std::shared_ptr<UI::Button> m_choose;
    std::shared_ptr<UI::View> m_cutOverlay;
    std::shared_ptr<UI::ProgressView> m_progress;
    std::shared_ptr<Foundation::Timer> m_previewTimer;
    Foundation::ObserverToken m_finished;
    double m_seekTarget { 0 };
    bool m_seekPending { false };
    std::shared_ptr<Cut> m_cut;
    std::thread m_worker;
    // The start handle's picture while it is being made.
    std::shared_ptr<void> m_startFrame;
};

}
