#pragma once

// The opener of the own-asana form: it closes the form and refreshes after a change.
class OwnAsanaViewController_iPadDelegate {
public:
    virtual ~OwnAsanaViewController_iPadDelegate() = default;
    virtual void didDismissOwnAsanaViewController() = 0;
    virtual void ownAsanaAddedOrUpdatedOrDeleted() = 0;
};
