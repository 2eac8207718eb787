/*
 * Gives a position type typed access to its "asanas" relationship; the name must match the one in
 * the Asanas model.
 */
#include "AsanaPositionType.h"

#include "Asana.h"

std::vector<std::shared_ptr<Asana>> AsanaPositionType::asanas() const
{
    return Store::objectsOfClass<Asana>(objects("asanas"));
}

void AsanaPositionType::addAsanasObject(std::shared_ptr<Asana> const& object)
{
    addObject("asanas", object);
}

void AsanaPositionType::removeAsanasObject(std::shared_ptr<Asana> const& object)
{
    removeObject("asanas", object);
}
