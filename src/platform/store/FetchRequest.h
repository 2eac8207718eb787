#pragma once

#include "Predicate.h"
#include "SortDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Store {

// What to fetch: every object of the entity that matches the predicate (all when there is none),
// in the order of the sort descriptors (the store's insertion order when there are none, and as the
// last tie-break), at most fetchLimit objects when it is above 0.
struct FetchRequest {
    std::string entityName;
    std::shared_ptr<Predicate const> predicate;
    std::vector<SortDescriptor> sortDescriptors;
    int32_t fetchLimit { 0 };
};

}
