#include "UsersServices.h"

namespace {

std::shared_ptr<UsersServices>& slot()
{
    static std::shared_ptr<UsersServices> services;
    return services;
}

}

UsersServices& UsersServices::shared()
{
    auto& services = slot();
    if (!services)
        services = std::make_shared<UsersServices>();
    return *services;
}

void UsersServices::install(std::shared_ptr<UsersServices> services)
{
    slot() = std::move(services);
}

void UsersServices::facebookCleanup() { record("facebookCleanup"); }
void UsersServices::socialSignout() { record("socialSignout"); }

void UsersServices::loadAboutMe(std::function<void(Foundation::Value const&)> done)
{
    record("loadAboutMe");
    pendingAboutMe = std::move(done);
}

void UsersServices::facebookSignUp(std::string const& userId) { record("facebookSignUp " + userId); }
void UsersServices::streamPublishWithMessage(std::string const& message) { record("streamPublish " + message); }

std::shared_ptr<UI::ViewController> UsersServices::makeSharingOptions()
{
    record("makeSharingOptions");
    return nullptr;
}
