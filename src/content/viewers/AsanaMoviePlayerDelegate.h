#pragma once

// What the asana movie screens ask of the screen that shows them; all optional.
class AsanaMoviePlayerDelegate {
public:
    virtual ~AsanaMoviePlayerDelegate() = default;
    virtual void movieFinished() { }
    virtual void doneButtonTapped() { }
    virtual bool isBreathingAsana() { return false; }
};
