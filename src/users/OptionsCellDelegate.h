#pragma once

class OptionsCell;

// Told when the accessory button of an option row is tapped.
class OptionsCellDelegate {
public:
    virtual ~OptionsCellDelegate() = default;
    virtual void accessoryButtonTappedForCell(OptionsCell& cell) = 0;
};
