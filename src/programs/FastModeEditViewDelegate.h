#pragma once

class FastModeEditView;

// What the name-and-list header tells its owner. Every method is optional.
class FastModeEditViewDelegate {
public:
    virtual ~FastModeEditViewDelegate() = default;
    virtual void addButtonTappedInFastModeEditView(FastModeEditView&) { }
    virtual void editButtonTappedInFastModeEditView(FastModeEditView&) { }
    virtual void didBeginProgramNameEditingInFastModeEditView(FastModeEditView&) { }
    virtual void didEndProgramNameEditingInFastModeEditView(FastModeEditView&) { }
    virtual void didTouchFastModeEditView(FastModeEditView&) { }
};
