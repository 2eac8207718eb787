/*
 * Gives an asana level typed access to its "asanas" relationship, reading and changing it by that
 * name in the store.
 */
#include "AsanaLevel.h"

#include "Asana.h"

std::vector<std::shared_ptr<Asana>> AsanaLevel::asanas() const
{
    return Store::objectsOfClass<Asana>(objects("asanas"));
}

void AsanaLevel::addAsanasObject(std::shared_ptr<Asana> const& object)
{
    addObject("asanas", object);
}

void AsanaLevel::removeAsanasObject(std::shared_ptr<Asana> const& object)
{
    removeObject("asanas", object);
}
