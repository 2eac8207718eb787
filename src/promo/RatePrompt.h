#pragma once

#include <memory>

// What other parts of the application need of the rate prompt: whether the user has rated the
// application, and the store's review page.
class RatePrompt {
public:
    virtual ~RatePrompt() = default;
    virtual bool isAppRated() const = 0;
    virtual void rateTheApp() = 0;

    static std::shared_ptr<RatePrompt> make();
};
