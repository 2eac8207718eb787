#include <foundation/Plist.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

enum class Precision { Microseconds, Seconds };

// Dates count as equal at what the form keeps of them (the binary form the microsecond, the XML form
// the second); reals compare as numbers (the XML form writes -0 as 0), and one that is not a number
// equals itself; everything else must be the same.
bool sameValue(Foundation::Value const& read, Foundation::Value const& again, Precision precision)
{
    using Type = Foundation::Value::Type;
    if (read.type() != again.type())
        return false;
    switch (read.type()) {
    case Type::Real: {
        double a = read.toDouble(), b = again.toDouble();
        return (std::isnan(a) && std::isnan(b)) || a == b;
    }
    case Type::Date: {
        double a = read.asDate()->referenceSeconds(), b = again.asDate()->referenceSeconds();
        // The XML form writes the whole second (cut toward 2001).
        if (precision == Precision::Seconds)
            return b == std::trunc(b) && std::fabs(a - b) < 1.0;
        return std::llround(a * 1e6) == std::llround(b * 1e6);
    }
    case Type::Array: {
        auto const& x = read.asArray();
        auto const& y = again.asArray();
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i) {
            if (!sameValue(x[i], y[i], precision))
                return false;
        }
        return true;
    }
    case Type::Dictionary: {
        auto const& x = read.asDictionary();
        auto const& y = again.asDictionary();
        if (x.size() != y.size())
            return false;
        auto i = x.begin();
        for (auto j = y.begin(); j != y.end(); ++i, ++j) {
            if (i->first != j->first || !sameValue(i->second, j->second, precision))
                return false;
        }
        return true;
    }
    default:
        return read == again;
    }
}

void check(bool same, char const* form)
{
    if (same)
        return;
    std::fprintf(stderr, "a parsed value written as %s does not read back equal\n", form);
    std::abort();
}

}

// Any bytes: parsing gives a value or nothing; a parsed value writes, in both forms, a list that reads
// back equal.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto parsed = Foundation::Plist::parse(std::string_view(reinterpret_cast<char const*>(data), size));
    if (!parsed)
        return 0;
    auto binary = Foundation::Plist::parse(Foundation::Plist::toBinary(*parsed));
    check(binary && sameValue(*parsed, *binary, Precision::Microseconds), "binary");
    auto xml = Foundation::Plist::parse(Foundation::Plist::toXML(*parsed));
    check(xml && sameValue(*parsed, *xml, Precision::Seconds), "XML");
    return 0;
}
