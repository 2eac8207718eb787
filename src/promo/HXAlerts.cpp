/*
 * Takes the answer of a message check and decides which alert, if any, the user sees. The object
 * that started the check is kept by the service's delegate set, posts the decision to the main
 * loop and then leaves the set. An alert that offers a choice gets a second object, held in a
 * static list while the alert is open. That second object acts on the pressed button and writes
 * the rated and fan flags, which later runs read before prompting again.
 */
#include "HXAlerts.h"

#include "HXAdvertService.h"
#include "HXAlertsInfo.h"
#include "PromoSupport.h"

#include <helpers/HXRunsCounter.h>

#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <net/FormEncoding.h>

#include <algorithm>
#include <vector>

namespace {

// Owns the objects behind open alerts. An alert is handed a bare pointer, so this list is what
// keeps its delegate alive.
std::vector<std::shared_ptr<HXAlerts>>& answerers()
{
    static std::vector<std::shared_ptr<HXAlerts>> live;
    return live;
}

std::string text(char const* key)
{
    return Foundation::Strings::localized(key, "HXAlertsLocalization");
}

}

std::shared_ptr<RatePrompt> RatePrompt::make()
{
    return HXAlerts::alerts();
}

std::shared_ptr<HXAlerts> HXAlerts::alerts()
{
    return std::make_shared<HXAlerts>();
}

size_t HXAlerts::liveAnswererCount()
{
    return answerers().size();
}

// The list takes its reference before this returns, so callers can pass the bare pointer on. The
// two prompt switches are not carried over, as the new object only has to handle a button press.
std::shared_ptr<HXAlerts> HXAlerts::answerer(std::shared_ptr<HXMessageObject> message) const
{
    auto object = std::make_shared<HXAlerts>();
    object->m_messageObject = std::move(message);
    answerers().push_back(object);
    return object;
}

void HXAlerts::chain()
{
    // The delegate set keeps this object until the check has answered.
    HXAdvertService::checkNewAdvertsMessagesWithDelegate(shared_from_this());
}

void HXAlerts::didFinishRequestingMessageObject(std::shared_ptr<HXMessageObject> const& message)
{
    // The strong reference is taken before the removal below, which may drop the last other hold
    // on this object. The posted task then keeps it alive until it has run.
    auto self = shared_from_this();
    Foundation::RunLoop::main().performLater([self, message] {
        if (message)
            self->showAlertWithObject(message);
        else
            self->showFanAndRateAlertsIfNeeded();
    });
    HXAdvertService::removeDelegate(this);
}

void HXAlerts::showAlertWithObject(std::shared_ptr<HXMessageObject> const& message)
{
    // Only a message with a cancel text asks for a choice. Without one the alert has a single
    // button and no delegate, so no answerer is made.
    if (!message->cancelText.empty()) {
        auto object = answerer(message);
        auto info = HXAlertsInfo::infoWithText(message->messageText);
        auto alert = std::make_shared<UI::AlertView>(message->messageHeader, info.text().value_or(""), object.get(),
            message->cancelText, std::vector<std::string> { message->okText });
        alert->setTag(MessageTag);
        alert->show();
        return;
    }
    auto alert = std::make_shared<UI::AlertView>(message->messageHeader, message->messageText, nullptr, message->okText);
    alert->show();
}

void HXAlerts::showFanAndRateAlertsIfNeeded()
{
    auto& defaults = Foundation::UserDefaults::standard();
    defaults.synchronize();
    int versionRuns = HXRunsCounter::numberOfRunsLastVersion();
    int runs = HXRunsCounter::numberOfRuns();
    int tag = 0;
    std::string message;
    std::string accept;
    // The rate prompt wins when both are due: at total run 20 and version run 5 the fan prompt is
    // passed over and can next come due at run 40.
    if (m_isNeedShowRateTheAppAlert && !isAppRated() && (versionRuns == 5 || versionRuns == 10)) {
        tag = RateTag;
        message = text("HXAlerts_RateTitle");
        // The test for zero is needed because 0 % 20 is also 0.
        accept = text("HXAlerts_RateTheApp");
    } else if (m_isNeedShowBecomeFanAlert && !defaults.boolean(HXAlertsUserIsAlreadyFanKey) && runs != 0 && runs % 20 == 0) {
        tag = FanTag;
        message = text("HXAlerts_FanTitle");
        accept = text("HXAlerts_BeFan");
    } else {
        return;
    }
    auto object = answerer();
    auto alert = std::make_shared<UI::AlertView>("", message, object.get(), text("HXAlerts_NoThanks"), std::vector<std::string> { accept });
    alert->setTag(tag);
    alert->show();
}

void HXAlerts::willDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex)
{
    auto self = shared_from_this();
    auto& defaults = Foundation::UserDefaults::standard();
    bool accepted = buttonIndex != alert.cancelButtonIndex();
    switch (alert.tag()) {
    case RateTag:
        if (accepted)
            rateTheApp();
        break;
    case FanTag:
        // Only a page that opened makes the user a fan; without a page address the prompt comes again.
        if (accepted && PromoSupport::openWebURL(fanPageAddress()))
            defaults.set(HXAlertsUserIsAlreadyFanKey, true);
        break;
    // Message alerts end up here, as MessageTag has no case of its own; without a stored message
    // nothing is opened.
    default:
        if (buttonIndex == 1 && m_messageObject)
            PromoSupport::openServiceLink(m_messageObject->okUrl, m_messageObject->okLink);
        break;
    }
    defaults.synchronize();
    // The alert still talks to its delegate after this call; the answerer ends on the next turn.
    Foundation::RunLoop::main().performLater([self] {
        // The task holds its own reference, so the object outlives the erasing of its list entry.
        auto& live = answerers();
        live.erase(std::remove(live.begin(), live.end(), self), live.end());
    });
}

bool HXAlerts::isAppRated() const
{
    return Foundation::UserDefaults::standard().boolean(HXAlertsAppIsAlreadyRatedKey);
}

std::string HXAlerts::reviewPageAddress()
{
    auto identifier = Foundation::Settings::string("StoreIdentifier");
    auto store = PromoSupport::trimmedBase(Foundation::Settings::string("StoreWebAddress"));
    // The link needs both settings. The empty result makes rateTheApp stop without marking the app
    // as rated.
    if (identifier.empty() || store.empty())
        return {};
    return store + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=" + Net::percentEscape(identifier)
        + "&pageNumber=0&sortOrdering=1&type=Purple+Software&mt=8";
}

std::string HXAlerts::fanPageAddress()
{
    auto site = PromoSupport::trimmedBase(Foundation::Settings::string("MakerMobileWebAddress"));
    return site.empty() ? std::string() : site + "/fan.html";
}

void HXAlerts::rateTheApp()
{
    auto address = reviewPageAddress();
    if (address.empty())
        return;
    // As with the fan page: only a review page that opened counts as rated.
    if (PromoSupport::openWebURL(address))
        Foundation::UserDefaults::standard().set(HXAlertsAppIsAlreadyRatedKey, true);
}
