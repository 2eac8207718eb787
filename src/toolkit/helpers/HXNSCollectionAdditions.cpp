/*
 * Sorts an array in place by the value each element holds under a dotted key path. For a pair of
 * elements, valueAt walks both down the path and compare orders the two results, first by the rank
 * of their kind and then by content. Ascending and descending order read the same result with
 * opposite tests, so ties keep their order both ways.
 */
#include <helpers/HXNSCollectionAdditions.h>

#include <algorithm>
#include <cctype>

using namespace Foundation;

namespace {

Value const& valueAt(Value const& value, std::string_view keyPath)
{
    Value const* current = &value;
    while (true) {
        auto dot = keyPath.find('.');
        // With no dot left, substr takes the whole rest: "a.b" looks up "a", then "b".
        current = &(*current)[keyPath.substr(0, dot)];
        if (dot == std::string_view::npos)
            return *current;
        keyPath.remove_prefix(dot + 1);
    }
}

int rank(Value const& v)
{
    if (v.isNull())
        return 0;
    if (v.isNumber())
        return 1;
    if (v.isString())
        return 2;
    if (v.isDate())
        return 3;
    return 4;
}

int compareText(std::string const& a, std::string const& b, bool caseInsensitive)
{
    if (!caseInsensitive)
        return a.compare(b);
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = std::tolower(static_cast<unsigned char>(a[i]));
        int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // On a shared beginning the shorter text comes first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compare(Value const& a, Value const& b, bool caseInsensitive)
{
    int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 1: {
        // Integers skip the double path, since a double holds whole numbers exactly only up to
        // 2^53.
        if (a.isInteger() && b.isInteger())
            return a.toInt() == b.toInt() ? 0 : (a.toInt() < b.toInt() ? -1 : 1);
        double x = a.toDouble(), y = b.toDouble();
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    case 2:
        return compareText(a.asString(), b.asString(), caseInsensitive);
    case 3: {
        double x = a.asDate()->seconds, y = b.asDate()->seconds;
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    default:
        return 0;
    }
}

}

void HXNSMutableArrayAdditions::sortByKeyPath(Array& array, std::string_view keyPath, bool ascending)
{
    sortByKeyPath(array, keyPath, ascending, false);
}

void HXNSMutableArrayAdditions::sortByKeyPath(Array& array, std::string_view keyPath, bool ascending, bool caseInsensitive)
{
    std::stable_sort(array.begin(), array.end(), [&](Value const& a, Value const& b) {
        int c = compare(valueAt(a, keyPath), valueAt(b, keyPath), caseInsensitive);
        // Both tests are false for a tie; negating c < 0 instead would break the strict order
        // std::stable_sort needs.
        return ascending ? c < 0 : c > 0;
    });
}
