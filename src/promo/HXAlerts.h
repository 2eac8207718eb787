#pragma once

#include "HXAdvertServiceDelegate.h"
#include "RatePrompt.h"

#include <ui/AlertView.h>

#include <memory>

inline constexpr char const* HXAlertsAppIsAlreadyRatedKey = "HXAlertsAppIsAlreadyRatedKey";
inline constexpr char const* HXAlertsUserIsAlreadyFanKey = "HXAlertsUserIsAlreadyFanKey";

// The prompts of a counted run: the service's message when one is due, else the rate prompt on runs
// 5 and 10 of a version, else the fan prompt on every 20th run. Every alert that needs an answer
// gets a fresh HXAlerts of its own that lives until the alert is dismissed.
class HXAlerts : public HXAdvertServiceDelegate, public RatePrompt, public UI::AlertViewDelegate,
                 public std::enable_shared_from_this<HXAlerts> {
public:
    enum Tag { MessageTag = 0, RateTag = 1, FanTag = 2 };

    static std::shared_ptr<HXAlerts> alerts();

    void chain();
    bool isAppRated() const override;
    void rateTheApp() override;

    void didFinishRequestingMessageObject(std::shared_ptr<HXMessageObject> const& message) override;
    void showAlertWithObject(std::shared_ptr<HXMessageObject> const& message);
    void showFanAndRateAlertsIfNeeded();
    void willDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex) override;

    std::shared_ptr<HXMessageObject> const& messageObject() const { return m_messageObject; }
    void setMessageObject(std::shared_ptr<HXMessageObject> message) { m_messageObject = std::move(message); }
    bool isNeedShowBecomeFanAlert() const { return m_isNeedShowBecomeFanAlert; }
    void setIsNeedShowBecomeFanAlert(bool value) { m_isNeedShowBecomeFanAlert = value; }
    bool isNeedShowRateTheAppAlert() const { return m_isNeedShowRateTheAppAlert; }
    void setIsNeedShowRateTheAppAlert(bool value) { m_isNeedShowRateTheAppAlert = value; }

    static std::string reviewPageAddress();
    static std::string fanPageAddress();
    // Answerers waiting for their alert to close.
    static size_t liveAnswererCount();

private:
    std::shared_ptr<HXAlerts> answerer(std::shared_ptr<HXMessageObject> message = nullptr) const;

    bool m_isNeedShowBecomeFanAlert { true };
    bool m_isNeedShowRateTheAppAlert { true };
    std::shared_ptr<HXMessageObject> m_messageObject;
};
