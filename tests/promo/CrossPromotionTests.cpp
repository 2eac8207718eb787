/*
 * Runs HXAdvertService against a scripted loopback server and compares what delegates hear, what
 * the record file holds and which requests arrive. A check asks in two steps: a request with
 * "onlyid" gets the short item holding the display rules, and only a due item leads to the request
 * for the full message. The fixture's handler reads its answer fields at request time, so a test
 * sets them before it starts a check. The record file carries the run count, the first date and
 * the last shown identifier from one check to the next, so loops that need a fresh start delete it
 * first.
 */
#include "PromoTestSupport.h"

#include <HXAdvertServiceUtils.h>
#include <HXDisplayMessageController.h>

#include <foundation/Formatter.h>
#include <foundation/Plist.h>
#include <net/Reachability.h>
#include <ui/AlertView.h>
#include <ui/TestDriver.h>

using namespace PromoTest;
using Foundation::Array;
using Foundation::Dictionary;

namespace {

// The service as the tests script it: the identifier answer, the full answer and its status.
class CrossPromotionTest : public PromoTestBase {
protected:
    // The handler captures the fixture itself, not copies of the answers, so a changed field takes
    // effect with the next request and no handler has to be registered again.
    void SetUp() override
    {
        PromoTestBase::SetUp();
        server.handle("/json/", [this](TestSupport::RecordedRequest const& request, std::string& body, std::string& type) {
            type = "application/json";
            // The presence of the field decides, not its value.
            if (request.param("onlyid")) {
                body = identifierAnswer;
                // The identifier request succeeds whatever fullStatus holds, so a scripted 500
                // hits only the second step, after the display rules were judged.
                return 200;
            }
            body = fullAnswer;
            return fullStatus;
        });
    }

    // Scripts an answer of exactly one item. The run limit goes out as a number and the day limit
    // as text, so the service has to read both forms. Fields in extra are set last and would
    // replace a default of the same name.
    void setItem(std::string const& identifier, int minRuns, int minDays, Dictionary extra = {})
    {
        Dictionary item { { "id_ad", identifier }, { "min_runs", minRuns }, { "min_days_of_use", std::to_string(minDays) } };
        for (auto const& [key, value] : extra)
            item.set(key, value);
        identifierAnswer = json(Array { item });
    }

    // Runs one whole check with a delegate of its own and returns the message, or null when none
    // was due. The results are read right after the call without running the loop, so
    // checkNewMessages has to call back before it returns. Exactly one callback is expected even
    // when there is nothing to show; that case is a null entry in the list.
    std::shared_ptr<HXMessageObject> checkMessage()
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        HXAdvertService::addDelegate(delegate);
        HXAdvertService().checkNewMessages();
        HXAdvertService::removeDelegate(delegate.get());
        EXPECT_EQ(delegate->messages.size(), 1u);
        return delegate->messages.empty() ? nullptr : delegate->messages.front();
    }

    // Reads the file anew on each call, so it has to follow the check it judges. A missing file or
    // one that holds no dictionary gives an empty dictionary, which lets callers compare fields
    // without testing for the file first.
    Dictionary messageRecord() const
    {
        auto stored = Foundation::Plist::readFile(HXAdvertService().getLastMessagePath());
        return stored && stored->isDictionary() ? stored->asDictionary() : Dictionary {};
    }

    // A valid answer without an item: a test that scripts nothing gets no message.
    std::string identifierAnswer { "[]" };
    // The button link is relative, so the address expected in a message depends on the service
    // address in force.
    std::string fullAnswer { json(Array { Dictionary { { "title", "News" }, { "text", "Hello" }, { "yesbuttontext", "Open" },
        { "yesbuttonlink", "/go?item=1" }, { "nobuttontext", "Later" } } }) };
    int fullStatus { 200 };
};

}

TEST_F(CrossPromotionTest, DisplayRulesOnTheVirtualDate)
{
    // One check and its expected outcome. The steps of a scenario share one record, so their order
    // matters.
    struct Step {
        double days;          // moved on before the check
        char const* id;
        int minRuns;
        int minDays;
        int fullStatus;
        bool delivered;
        // "-1" stands in the record as long as no message has been delivered.
        char const* recordId;  // the record after the check
        // The count rises with each check here, also when the item was shown before or the full
        // request failed.
        char const* recordRuns;
    };
    struct Scenario {
        char const* name;
        std::vector<Step> steps;
    };
    // Both limits are inclusive. With minRuns 3 the counts 1 and 2 hold the message back and 3
    // delivers it. With minDays 2 the checks fall on days 0, 1.5 and 2.0, and only the last one
    // delivers. After a 500 for "8" the record still names "7", so the next check counts as the
    // third run and can deliver "8".
    std::vector<Scenario> scenarios {
        { "due at once", { { 0, "7", 1, 0, 200, true, "7", "1" } } },
        { "third valid answer", { { 0, "7", 3, 0, 200, false, "-1", "1" }, { 0, "7", 3, 0, 200, false, "-1", "2" }, { 0, "7", 3, 0, 200, true, "7", "3" } } },
        { "days since the first check", { { 0, "7", 0, 2, 200, false, "-1", "1" }, { 1.5, "7", 0, 2, 200, false, "-1", "2" }, { 0.5, "7", 0, 2, 200, true, "7", "3" } } },
        { "same identifier still counts", { { 0, "7", 0, 0, 200, true, "7", "1" }, { 0, "7", 0, 0, 200, false, "7", "2" }, { 0, "8", 0, 0, 200, true, "8", "3" } } },
        { "failed full request keeps the old item", { { 0, "7", 0, 0, 200, true, "7", "1" }, { 0, "8", 0, 0, 500, false, "7", "2" }, { 0, "8", 0, 0, 200, true, "8", "3" } } },
    };
    for (auto const& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Without this the count and the shown identifier of the previous scenario would go on.
        std::filesystem::remove(HXAdvertService().getLastMessagePath());
        // An earlier scenario may have moved the date on, by two days in the one about days, and
        // the record is compared with the start date below.
        Foundation::DateSource::setFixed(Foundation::Date { kStartDate });
        for (auto const& step : scenario.steps) {
            advanceDays(step.days);
            setItem(step.id, step.minRuns, step.minDays);
            fullStatus = step.fullStatus;
            auto message = checkMessage();
            EXPECT_EQ(message != nullptr, step.delivered) << step.id;
            auto record = messageRecord();
            EXPECT_EQ(record.get("id_ad").toString(), step.recordId);
            EXPECT_EQ(record.get("min_runs").toString(), step.recordRuns);
            // Under this key the record holds the date of the first check, not a number of days.
            // It stays put while the date moves on, since the days of use are measured from it.
            EXPECT_EQ(record.get("min_days_of_use").asDate(), Foundation::Date { kStartDate });
        }
    }
}

// A service whose address holds a path: the message's button goes under that path, as the service
// address followed by the link.
TEST_F(CrossPromotionTest, AMessageButtonStaysUnderTheServicePath)
{
    // Added beside the fixture's "/json/" handler, which stays in place: a request that lost the
    // path would still be answered, and the last line of the test would notice it.
    server.handle("/promo/json/", [this](TestSupport::RecordedRequest const& request, std::string& body, std::string& type) {
        type = "application/json";
        body = request.param("onlyid") ? identifierAnswer : fullAnswer;
        return 200;
    });
    struct Case {
        char const* address;
        char const* link;
        std::optional<std::string> opened;
    };
    // The join yields one slash whether the address ends in one, the link starts with one, or
    // both. A full https link ignores the service address. A file link leaves the message without
    // an address to open, yet the message itself still arrives.
    for (auto const& c : std::vector<Case> {
             { "/promo", "/go/7", server.url("/promo/go/7") },
             { "/promo/", "/go/7", server.url("/promo/go/7") },
             { "/promo", "go/7?from=zelvo", server.url("/promo/go/7?from=zelvo") },
             { "/promo", "https://store.example/app/7", "https://store.example/app/7" },
             { "/promo", "file:///etc/passwd", std::nullopt },
         }) {
        SCOPED_TRACE(std::string(c.address) + " " + c.link);
        Foundation::Settings::setOverride("CrossPromotionBaseURL", server.url(c.address));
        // Each case uses identifier "7" again, which would count as already shown if the record
        // stayed.
        std::filesystem::remove(HXAdvertService().getLastMessagePath());
        setItem("7", 0, 0);
        fullAnswer = json(Array { Dictionary { { "title", "News" }, { "text", "Hello" }, { "yesbuttontext", "Open" },
            { "yesbuttonlink", c.link }, { "nobuttontext", "Later" } } });
        auto message = checkMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->okUrl, c.opened);
    }
    // No request went to the root of the server, so the path was kept in both steps of each check.
    EXPECT_TRUE(server.requests("/json/").empty());
}

// A message whose link cannot be handed on (a space, another scheme than http or https) says so when
// its button is tapped, and shows the link as the service gave it; a link that opens tells nothing.
TEST_F(CrossPromotionTest, AMessageButtonWhoseLinkCannotBeOpenedSaysSo)
{
    // An empty shown value means that the link opens; otherwise it is the text the alert has to
    // repeat.
    struct Case {
        std::string link;
        std::optional<std::string> shown;
    };
    for (auto const& c : std::vector<Case> {
             { "https://store.example/app 7", "https://store.example/app 7" },
             { "go/7 now", "go/7 now" },
             { "javascript:alert(1)", "javascript:alert(1)" },
             { "https://store.example/app/7", std::nullopt },
         }) {
        SCOPED_TRACE(c.link);
        // Identifier "7" is due only once per record, so each case starts without one.
        std::filesystem::remove(HXAdvertService().getLastMessagePath());
        setItem("7", 0, 0);
        fullAnswer = json(Array { Dictionary { { "title", "News" }, { "text", "Hello" }, { "yesbuttontext", "Open" },
            { "yesbuttonlink", c.link }, { "nobuttontext", "Later" } } });
        auto message = checkMessage();
        ASSERT_TRUE(message);
        // okLink keeps the text exactly as received, even where no address can be made of it. The
        // alert below needs that text.
        EXPECT_EQ(message->okLink, c.link);
        // The opener is shared and collects addresses, so the list has to be emptied for each
        // case.
        Net::URLOpener::shared().clearOpenedURLs();
        // The message is handed straight to the display controller, which puts up an alert whose
        // button carries the scripted "Open" text.
        auto display = std::make_shared<HXDisplayMessageController>();
        display->didFinishRequestingMessageObject(message);
        UI::TestDriver driver;
        ASSERT_TRUE(driver.answerAlert("Open"));
        // Runs what the tap left on the main loop before the results are read.
        Foundation::RunLoop::main().drain();
        auto const& alerts = UI::Application::shared().visibleAlerts();
        if (!c.shown) {
            EXPECT_EQ(opened(), std::vector<std::string> { c.link });
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        EXPECT_TRUE(opened().empty());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), Foundation::Strings::localized("LinkNotOpenedAlert"));
        EXPECT_EQ(alerts[0]->message(), Foundation::Formatter::format(Foundation::Strings::localized("LinkNotAnAddressAlertMessage"), *c.shown));
        // Answers the second alert, so that the next case counts only its own.
        ASSERT_TRUE(driver.answerAlert(Foundation::Strings::localized("OkButtonTitle")));
    }
}

TEST_F(CrossPromotionTest, MessageFieldsAndRequestParameters)
{
    // Sent unescaped, this value would arrive as id_user "a" and a second field b with "c". The
    // absence of "b" below shows that the separators were encoded.
    Foundation::UserDefaults::standard().set(HXAdvertServiceUserIdKey, "a&b=c");
    setItem("7", 0, 0);
    auto message = checkMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->messageHeader, "News");
    EXPECT_EQ(message->messageText, "Hello");
    EXPECT_EQ(message->okText, "Open");
    EXPECT_EQ(message->cancelText, "Later");
    EXPECT_EQ(message->okUrl, server.url("/go?item=1"));

    auto requests = server.requests("/json/");
    // First the identifier request, then the full one; the indexes below rely on this order.
    ASSERT_EQ(requests.size(), 2u);
    auto const& identifier = requests[0];
    // Every field arrives whole: the user identifier adds no field of its own.
    EXPECT_EQ(identifier.param("id_user"), "a&b=c");
    EXPECT_FALSE(identifier.param("b"));
    EXPECT_EQ(identifier.param("lang"), "en");
    EXPECT_EQ(identifier.param("device"), HXAdvertServiceUtils::platformString());
    EXPECT_EQ(identifier.param("onlyid"), "1");
    // A per-install value stands where a hardware address was asked for.
    EXPECT_EQ(identifier.param("universal_id"), PromoSupport::installIdentifierDigits());
    EXPECT_EQ(identifier.param("universal_id")->size(), 12u);
    EXPECT_FALSE(requests[1].param("onlyid"));
    // A message check names no ad type, while a popup check sends "5" with its requests.
    EXPECT_FALSE(requests[1].param("ad_type"));
}

TEST_F(CrossPromotionTest, ServerUserIdentifierIsKeptUntilANewOneComes)
{
    // The three answers build on each other: "u-1" is stored, an empty value leaves it standing,
    // and "u-2" replaces it.
    for (auto [given, stored] : { std::pair { "u-1", "u-1" }, std::pair { "", "u-1" }, std::pair { "u-2", "u-2" } }) {
        // The limit of 99 runs keeps the message from coming due in these three checks, so the
        // identifier has to be taken from the first answer alone.
        setItem("7", 99, 0, Dictionary { { "id_user", given } });
        EXPECT_FALSE(checkMessage());
        EXPECT_EQ(HXAdvertService::getUserId(), std::optional<std::string>(stored)) << given;
    }
}

TEST_F(CrossPromotionTest, AnswersOfTheWrongShapeGiveNothingAndChangeNothing)
{
    // In turn: an object where an array is expected, an array without items, an item that is no
    // dictionary, text that is no JSON, and an empty body. None of them may count as a run, hence
    // no record file.
    for (auto const* answer : { R"({"id_ad":"7","min_runs":0})", "[]", "[1]", "not json", "" }) {
        identifierAnswer = answer;
        EXPECT_FALSE(checkMessage()) << answer;
        EXPECT_FALSE(Foundation::FileSystem::exists(HXAdvertService().getLastMessagePath())) << answer;
    }
    // A full answer of the wrong shape after a due identifier: nothing shown, the count kept.
    setItem("7", 0, 0);
    fullAnswer = R"({"title":"News"})";
    EXPECT_FALSE(checkMessage());
    // The identifier answer was valid, so the run counts as 1, but "-1" stays because nothing was
    // shown. The same item can therefore still come with a later check.
    EXPECT_EQ(messageRecord().get("id_ad").toString(), "-1");
    EXPECT_EQ(messageRecord().get("min_runs").toString(), "1");
}

TEST_F(CrossPromotionTest, ARunCountStoredPastTheLargestNumberStopsThere)
{
    // The record is a file of the caches folder and may hold any count: one more run is no wrap.
    HXAdvertService().saveLastMessage(Dictionary { { "id_ad", "-1" }, { "min_runs", "99999999999999999999" },
        { "min_days_of_use", Foundation::Date { kStartDate } } });
    setItem("7", 0, 0);
    // The limit is 0 runs, so a count that wrapped to a negative number would fall below it and
    // hold the message back.
    EXPECT_TRUE(checkMessage());
    // The twenty-digit text is read as the largest signed 64-bit number, and the added run leaves
    // it there.
    EXPECT_EQ(messageRecord().get("min_runs").toString(), "9223372036854775807");
}

TEST_F(CrossPromotionTest, PopupsHaveTheirOwnRecordAndAdType)
{
    setItem("p1", 0, 0);
    fullAnswer = json(Array { Dictionary { { "title", "Sale" }, { "text", "<p>Half price</p>" } } });
    auto delegate = std::make_shared<RecordingDelegate>();
    HXAdvertService::addDelegate(delegate);
    // Like the message check, this one calls back before it returns, so the list is read without
    // running the loop.
    HXAdvertService().checkNewPopups();
    ASSERT_EQ(delegate->popups.size(), 1u);
    ASSERT_TRUE(delegate->popups[0]);
    EXPECT_EQ(delegate->popups[0]->htmlCode, "<p>Half price</p>");
    for (auto const& request : server.requests("/json/"))
        EXPECT_EQ(request.param("ad_type"), "5");
    EXPECT_TRUE(Foundation::FileSystem::exists(HXAdvertService().getLastPopupPath()));
    // Were the record shared, a popup would use up runs and the shown identifier of the messages.
    EXPECT_FALSE(Foundation::FileSystem::exists(HXAdvertService().getLastMessagePath()));
}

TEST_F(CrossPromotionTest, NoServiceAddressSendsNothing)
{
    Foundation::Settings::setOverride("CrossPromotionBaseURL", "");
    // The item would be due at once, so only the empty address can hold it back.
    setItem("7", 0, 0);
    EXPECT_FALSE(checkMessage());
    // Asked without a path, the server lists the requests of all paths.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CrossPromotionTest, OfflineChecksAskNothingAndEndAtOnce)
{
    setItem("7", 0, 0);
    Net::Reachability::shared().setStatus(Net::Reachability::NotReachable);
    EXPECT_FALSE(checkMessage());
    auto delegate = std::make_shared<RecordingDelegate>();
    HXAdvertService::addDelegate(delegate);
    HXAdvertService().checkNewPopups();
    HXAdvertService().checkNewAdverts();
    HXAdvertService::removeDelegate(delegate.get());
    ASSERT_EQ(delegate->popups.size(), 1u);
    EXPECT_FALSE(delegate->popups[0]);
    // The popup result is read directly, while the advert error is given time on the main loop.
    ASSERT_TRUE(pump([&] { return delegate->errors.size() == 1; }));
    // Offline reports the same code as a failed connection, so a delegate needs no case of its own
    // for it.
    EXPECT_EQ(delegate->errors[0].code, int(Net::Error::CannotConnect));
    EXPECT_TRUE(server.requests().empty());
    // Nothing was counted against the display rules either.
    EXPECT_FALSE(Foundation::FileSystem::exists(HXAdvertService().getLastMessagePath()));

    // A mobile connection counts as reachable, and the item held back before is delivered now.
    Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWWAN);
    EXPECT_TRUE(checkMessage());
    // The reachability object is shared and the fixture does not reset it, so the test puts it
    // back itself.
    Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
}

TEST_F(CrossPromotionTest, EveryDelegateHearsTheCheckOnTheMainThreadAndMayLeaveInItsCallback)
{
    setItem("7", 0, 0);
    auto leaving = std::make_shared<RecordingDelegate>();
    auto staying = std::make_shared<RecordingDelegate>();
    // Captures a raw pointer: a shared one would make the delegate own itself through its callback
    // and never be freed.
    leaving->onMessage = [raw = leaving.get()] { HXAdvertService::removeDelegate(raw); };
    HXAdvertService::addDelegate(staying);
    // The second add has to be without effect. The count of 2 below is this delegate and the one
    // that the check adds by itself.
    HXAdvertService::addDelegate(staying);
    HXAdvertService::checkNewAdvertsMessagesWithDelegate(leaving);
    // The leaving delegate is still counted here, so its callback has not run yet; it comes only
    // once the loop runs.
    EXPECT_EQ(HXAdvertService::delegateCount(), 2u);
    // One message despite the double add, and it arrives although another delegate leaves the set
    // during the same round.
    ASSERT_TRUE(pump([&] { return staying->messages.size() == 1; }));
    EXPECT_EQ(leaving->messages.size(), 1u);
    EXPECT_TRUE(leaving->messages[0]);
    EXPECT_FALSE(HXAdvertService::containsDelegate(leaving.get()));
    EXPECT_TRUE(HXAdvertService::containsDelegate(staying.get()));
}

TEST(AdvertServiceUtils, PlatformNames)
{
    // Known machine names are translated and the two simulator names count as "iPad 2". An unknown
    // name such as "Pixel9,1" comes back unchanged.
    for (auto [machine, name] : { std::pair { "iPhone3,3", "iPhone 4" }, std::pair { "iPad2,2", "iPad 2" }, std::pair { "x86_64", "iPad 2" },
             std::pair { "i386", "iPad 2" }, std::pair { "iPod4,1", "iPod 4G" }, std::pair { "Pixel9,1", "Pixel9,1" } })
        EXPECT_EQ(HXAdvertServiceUtils::platformString(machine), name);
}

TEST_F(CrossPromotionTest, OversizedAnswersAreRefused)
{
    // A valid item padded past the answer cap.
    identifierAnswer = R"([{"id_ad":"7","min_runs":0,"pad":")" + std::string(PromoSupport::kMaxAnswerBytes, 'x') + R"("}])";
    EXPECT_FALSE(checkMessage());
    EXPECT_FALSE(Foundation::FileSystem::exists(HXAdvertService().getLastMessagePath()));
    // Loads the same answer directly, since the check reports only that there is no message and
    // not why.
    auto load = PromoSupport::load(server.url("/json/?onlyid=1"));
    EXPECT_FALSE(load.body);
    ASSERT_TRUE(load.error);
    EXPECT_EQ(load.error->code, Net::Error::BadServerResponse);
}
