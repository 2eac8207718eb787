// A link that does not open says why, in words true to what happened: an address that cannot be
// handed on, no opener that could be started, or an opener that started and found no program.
#include "HelpersFixture.h"

#include <helpers/ExternalLink.h>

#include <foundation/Formatter.h>
#include <foundation/RunLoop.h>
#include <net/URLOpener.h>
#include <ui/AlertView.h>
#include <ui/Application.h>

#include <support/EnglishText.h>
#include <support/OpenerThatCannotStart.h>
#include <support/OpenerThatFails.h>

#include <functional>
#include <memory>

namespace {

class ExternalLinkTest : public HelpersFixture {
protected:
    void SetUp() override
    {
        HelpersFixture::SetUp();
        defaults().set(Foundation::UserDefaults::AppleLanguagesKey, Foundation::Array { "en" });
        Foundation::RunLoop::resetMain();
        UI::Application::reset();
        Net::URLOpener::shared().clearOpenedURLs();
    }
    void TearDown() override
    {
        UI::Application::reset();
        Net::URLOpener::shared().clearOpenedURLs();
        HelpersFixture::TearDown();
    }
};

TEST_F(ExternalLinkTest, ALinkThatDoesNotOpenSaysWhy)
{
    struct Case {
        char const* what;
        std::function<std::shared_ptr<void>()> opener;
        std::string url;
        bool handed;
        // The message's key, or none when nothing is told.
        char const* told;
        std::string shown;
    };
    auto recording = [] { return std::shared_ptr<void>(); };
    Case const cases[] = {
        { "no scheme", recording, "www.example.com/page", false, "LinkNotAnAddressAlertMessage", "www.example.com/page" },
        { "a line break", recording, "https://example.com/a\nb", false, "LinkNotAnAddressAlertMessage", "https://example.com/a\xEF\xBF\xBD" "b" },
        { "no address at all", recording, "", false, nullptr, "" },
        { "no opener could be started", [] { return std::make_shared<TestSupport::OpenerThatCannotStart>(); }, "https://example.com/page", false,
            "LinkNotOpenedAlertMessage", "https://example.com/page" },
        { "the opener found no program", [] { return std::make_shared<TestSupport::OpenerThatFails>(); }, "mailto:guru@example.com", true,
            "LinkNotTakenAlertMessage", "mailto:guru@example.com" },
    };
    auto const& alerts = UI::Application::shared().visibleAlerts();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto opener = c.opener();
        EXPECT_EQ(ExternalLink::open(c.url), c.handed);
        // The opener's end comes on the run loop; only a ceiling, the wait ends once it is told.
        if (c.handed) {
            ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !alerts.empty(); }, 120));
        }
        Foundation::RunLoop::main().drain();
        if (!c.told) {
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), englishText("LinkNotOpenedAlert"));
        EXPECT_EQ(alerts[0]->message(), Foundation::Formatter::format(englishText(c.told), c.shown));
        alerts[0]->cancel();
        Foundation::RunLoop::main().drain();
        EXPECT_TRUE(alerts.empty());
    }
}

}
