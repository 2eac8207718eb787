#pragma once

#include <foundation/Value.h>

#include <string_view>

// In-place sorting of an array by a key path ("a.b" looks into nested dictionaries). Values compare
// by their own kind: numbers numerically, texts by their bytes, dates by time; a missing value sorts
// first, and values of different kinds by kind. The sort is stable.
class HXNSMutableArrayAdditions {
public:
    static void sortByKeyPath(Foundation::Array& array, std::string_view keyPath, bool ascending);
    // With caseInsensitive, texts compare ignoring the case of ASCII letters.
    static void sortByKeyPath(Foundation::Array& array, std::string_view keyPath, bool ascending, bool caseInsensitive);
};

// Deep copies of property-list structures. Values are copied by value here, so the copy shares
// nothing with the original and every container in it can be changed.
class HXNSArrayAdditions {
public:
    static Foundation::Array deepMutableCopy(Foundation::Array const& array) { return array; }
};

class HXNSDictionaryAdditions {
public:
    static Foundation::Dictionary deepMutableCopy(Foundation::Dictionary const& dictionary) { return dictionary; }
};
