#pragma once

#include "StandInUserListController.h"

#include <OptionsManager.h>
#include <ShellServices.h>

namespace TestSupport {

// The shell's services as its tests use them: the recording defaults, with the plain user list in
// place of the users' screens.
class StandInShellServices : public ShellServices {
public:
    std::shared_ptr<UI::ViewController> makeUserList(UserListDelegate* delegate) override
    {
        record("UserListController_iPad");
        auto list = std::make_shared<StandInUserListController>(delegate);
        list->setUserList(OptionsManager::manager().users());
        return list;
    }
};

}
