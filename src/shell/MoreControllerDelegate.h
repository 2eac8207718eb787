#pragma once

// Told by the More menu when a row leads to a full screen of the main menu.
class MoreControllerDelegate {
public:
    virtual ~MoreControllerDelegate() = default;
    virtual void personalTrainigTapped() = 0;
    virtual void adsTapped() = 0;
    virtual void getBonusTapped() = 0;
};
