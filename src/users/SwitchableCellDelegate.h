#pragma once

class SwitchableCell;

// Told when the user flips the switch of a row; the owner reads the cell's isOn().
class SwitchableCellDelegate {
public:
    virtual ~SwitchableCellDelegate() = default;
    virtual void valueChangedForCell(SwitchableCell& cell) = 0;
};
