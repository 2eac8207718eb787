#pragma once

class AsanaCell;

// Told when the user touched an asana cell; optional.
class AsanaCellDelegate {
public:
    virtual ~AsanaCellDelegate() = default;
    virtual void didTouchAsanaCell(AsanaCell&) { }
};
