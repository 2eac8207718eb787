#pragma once

#include "HXFacebook.h"

#include <memory>

class Asana;
class Program;

// Timeline parameter keys.
inline constexpr char FacebookTimelinePostBundleFieldKey[] = "bundle";
inline constexpr char FacebookTimelinePostNameFieldKey[] = "name";
inline constexpr char FacebookTimelinePostObjectFieldKey[] = "object";
inline constexpr char FacebookTimelinePostIdFieldKey[] = "id";
inline constexpr char FacebookTimelinePostTitleFieldKey[] = "title";
inline constexpr char FacebookTimelinePostDescriptionFieldKey[] = "description";
inline constexpr char FacebookTimelinePostDurationFieldKey[] = "duration";

// The application's social-network client: every component sends its requests here. It asks for
// the application's permissions, uses the phone post form on every device, shows the application's
// alerts, and tells the maker's timeline endpoint when the user creates a program or an own asana,
// starts a practice or finishes one, as far as the user's sharing switches allow.
class ZelvoFacebook : public HXFacebook, public HXFacebookRequests<ZelvoFacebook> {
public:
    using HXFacebookRequests<ZelvoFacebook>::facebook;

    std::vector<std::string> appPermissions() const override;
    std::shared_ptr<HXFBPublishController> publishController() override;
    void loginDidFail() override;
    void postDidFinish() override;
    void postDidFail() override;

    // The endpoint of the timeline actions under the services server; empty while that is not set.
    static std::string FacebookTimelinePostURLString();

    // Forgets the login (the token file) of the current user.
    static void cleanup();

    static void postToTimelineProgramCreate(std::shared_ptr<Program> const& program);
    static void postToTimelineAsanaCreate(std::shared_ptr<Asana> const& asana);
    static void postToTimelineProgramStart(std::shared_ptr<Program> const& program);
    static void postToTimelineProgramFinish(std::shared_ptr<Program> const& program, int duration);

    // The parameters of each action, as they are sent (in this order).
    static Foundation::Dictionary programCreateFields(Program const& program);
    static Foundation::Dictionary asanaCreateFields(Asana const& asana);
    static Foundation::Dictionary programStartFields(Program const& program);
    static Foundation::Dictionary programFinishFields(Program const& program, int duration);

private:
    static void postToTimeline(Foundation::Dictionary fields);
};
