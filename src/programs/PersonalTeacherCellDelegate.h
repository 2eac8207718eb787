#pragma once

class PersonalTeacherCell;

// Told when a question row's accessory action runs. Optional: the base does nothing.
class PersonalTeacherCellDelegate {
public:
    virtual ~PersonalTeacherCellDelegate() = default;
    virtual void accessoryButtonTappedForCell(PersonalTeacherCell&) { }
};
