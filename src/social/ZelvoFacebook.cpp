/*
 * Gives the social client the application's permissions, post form and alerts, and reports the
 * user's practice to a timeline endpoint. Each public timeline method checks its object and two
 * sharing switches, has a builder turn the object into a dictionary of fields, and hands that to
 * postToTimeline, which sends it or drops it when no endpoint is set. The builders send nothing
 * and do not look at the switches, so they can be called on their own.
 */
#include "ZelvoFacebook.h"

#include "HXFBPublishController_iPhone.h"

#include <Asana.h>
#include <OptionsManager.h>
#include <Program.h>

#include <foundation/Bundle.h>
#include <foundation/Formatter.h>
#include <foundation/Log.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>

namespace {

std::string localized(std::string const& key) { return Foundation::Strings::localized(key); }

std::string bundleIdentifier()
{
    auto info = Foundation::Bundle::infoDictionary();
    return info["CFBundleIdentifier"].toString();
}

// Fields are sent in the order they are added, so these three lead every action and a builder's
// own fields follow them.
Foundation::Dictionary baseFields(char const* name, char const* object)
{
    Foundation::Dictionary fields;
    fields[FacebookTimelinePostBundleFieldKey] = bundleIdentifier();
    fields[FacebookTimelinePostNameFieldKey] = name;
    fields[FacebookTimelinePostObjectFieldKey] = object;
    return fields;
}

// "id" goes with a program whose ready-made mark is set at all, whatever its value.
void setProgramIdentifier(Foundation::Dictionary& fields, Program const& program)
{
    // Both conditions are needed: a marked program that has no identifier is sent without an "id"
    // field.
    if (program.isQuickReceipt().has_value() && program.identifier())
        fields[FacebookTimelinePostIdFieldKey] = *program.identifier();
}

}

std::vector<std::string> ZelvoFacebook::appPermissions() const
{
    return { "read_stream", "publish_stream", "offline_access", "user_about_me", "user_birthday", "email", "user_likes", "publish_actions" };
}

// Makes a new form on each call, so nothing typed into an earlier one carries over.
std::shared_ptr<HXFBPublishController> ZelvoFacebook::publishController()
{
    auto form = std::make_shared<HXFBPublishController_iPhone>();
    form->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    return form;
}

namespace {

// A copy without the social network's addresses cannot reach it whatever the network does; saying the
// connection is missing would send the user looking for a fault that is not there.
std::string failureTitle(bool setUp)
{
    return localized(setUp ? "InternetShortErrorAlert" : "ServiceNotSetUpAlert");
}

}

// The whole text is in the title and the message stays empty; postDidFinish does the reverse.
void ZelvoFacebook::loginDidFail() { Social::showAlert(failureTitle(isConfigured()), {}, localized("OkButtonTitle")); }

void ZelvoFacebook::postDidFinish() { Social::showAlert({}, localized("CalendarQuotePostedSuccessfully"), localized("OkButtonTitle")); }

void ZelvoFacebook::postDidFail()
{
    // Invitations go through a dialog of their own address, which a copy may lack while the rest of
    // the network is set up.
    bool setUp = isConfigured() && (requestType() != RequestInvitations || isDialogConfigured());
    // With the network set up but no dialog address, a failed invitation shows
    // "ServiceNotSetUpAlert", while another failed request in the same copy shows
    // "InternetShortErrorAlert".
    Social::showAlert(failureTitle(setUp), {}, localized("OkButtonTitle"));
}

// joinURL returns an empty string for an empty base, and postToTimeline relies on that to know
// that the actions are off.
std::string ZelvoFacebook::FacebookTimelinePostURLString()
{
    return Social::joinURL(Foundation::Settings::string("ServicesServerBaseURL"), "/facebook/zelvo/action.php");
}

void ZelvoFacebook::cleanup()
{
    // The cookies go along with the stored credentials, because a web session kept in them could
    // outlast the login being forgotten.
    removeCredentials();
    removeFacebookCookies();
}

Foundation::Dictionary ZelvoFacebook::programCreateFields(Program const& program)
{
    auto fields = baseFields("create", "program");
    auto name = program.localizedName();
    fields[FacebookTimelinePostTitleFieldKey] = name;
    // The arguments fill the translated text in order: the name first, then the duration. A
    // translation of this key has to take both, while the start message takes the duration alone.
    fields[FacebookTimelinePostDescriptionFieldKey] = Foundation::Formatter::format(localized("FacebookMessageProgramCreate"), name,
        Foundation::Value(program.durationString()));
    // A program without a duration is sent without the field, not with a zero.
    if (auto duration = program.duration())
        fields[FacebookTimelinePostDurationFieldKey] = *duration;
    return fields;
}

Foundation::Dictionary ZelvoFacebook::asanaCreateFields(Asana const& asana)
{
    auto fields = baseFields("create", "asana");
    // The title carries the Sanskrit name, whereas the description is built from the name in the
    // user's language.
    fields[FacebookTimelinePostTitleFieldKey] = asana.localizedSanskritName();
    fields[FacebookTimelinePostDescriptionFieldKey] = Foundation::Formatter::format(localized("FacebookMessageAsanaCreate"), asana.localizedName());
    return fields;
}

Foundation::Dictionary ZelvoFacebook::programStartFields(Program const& program)
{
    auto fields = baseFields("start", "program");
    // Start and finish may name the program by its identifier; programCreateFields never adds one.
    setProgramIdentifier(fields, program);
    fields[FacebookTimelinePostTitleFieldKey] = program.localizedName();
    fields[FacebookTimelinePostDescriptionFieldKey] = Foundation::Formatter::format(localized("FacebookMessageProgramStart"),
        Foundation::Value(program.durationString()));
    if (auto duration = program.duration())
        fields[FacebookTimelinePostDurationFieldKey] = *duration;
    return fields;
}

Foundation::Dictionary ZelvoFacebook::programFinishFields(Program const& program, int duration)
{
    auto fields = baseFields("finish", "program");
    setProgramIdentifier(fields, program);
    fields[FacebookTimelinePostTitleFieldKey] = program.localizedName();
    // 125 seconds become "02:05". Minutes are not carried into hours, so 3725 seconds become
    // "62:05".
    auto practised = Foundation::Formatter::format("%.2d:%.2d", int64_t(duration / 60), int64_t(duration % 60));
    fields[FacebookTimelinePostDescriptionFieldKey] = Foundation::Formatter::format(localized("FacebookMessageProgramFinish"), practised);
    // This is the time passed in by the caller, in seconds, and not the program's own duration
    // that the create and start actions send.
    fields[FacebookTimelinePostDurationFieldKey] = int64_t(duration);
    return fields;
}

// The last step of all four actions. It does not look at the sharing switches, so a new caller has
// to check them first, as the methods below do.
void ZelvoFacebook::postToTimeline(Foundation::Dictionary fields)
{
    auto url = FacebookTimelinePostURLString();
    // With no services server nothing leaves the machine, and no login is asked for.
    if (url.empty()) {
        Foundation::Log::message("facebook - timeline actions are off: no services server");
        return;
    }
    postToTimelineWithRequestURLString(url, fields, nullptr);
}

void ZelvoFacebook::postToTimelineProgramCreate(std::shared_ptr<Program> const& program)
{
    // The general switch and the switch for this action must both be on; otherwise the call ends
    // without a log line or an alert. The null test stands first because the builder dereferences
    // the program.
    auto& options = OptionsManager::manager();
    if (!program || !options.facebookSharing() || !options.facebookSharingProgramCreate())
        return;
    postToTimeline(programCreateFields(*program));
}

void ZelvoFacebook::postToTimelineAsanaCreate(std::shared_ptr<Asana> const& asana)
{
    auto& options = OptionsManager::manager();
    // Asanas have a switch of their own, so a user can share new programs and keep new asanas
    // private.
    if (!asana || !options.facebookSharing() || !options.facebookSharingAsanaCreate())
        return;
    postToTimeline(asanaCreateFields(*asana));
}

void ZelvoFacebook::postToTimelineProgramStart(std::shared_ptr<Program> const& program)
{
    auto& options = OptionsManager::manager();
    if (!program || !options.facebookSharing() || !options.facebookSharingProgramStart())
        return;
    postToTimeline(programStartFields(*program));
}

// The duration is passed on unchecked, even when it is zero or shorter than the program; whether a
// practice counts as finished is for the caller to decide.
void ZelvoFacebook::postToTimelineProgramFinish(std::shared_ptr<Program> const& program, int duration)
{
    auto& options = OptionsManager::manager();
    if (!program || !options.facebookSharing() || !options.facebookSharingProgramFinish())
        return;
    postToTimeline(programFinishFields(*program, duration));
}
