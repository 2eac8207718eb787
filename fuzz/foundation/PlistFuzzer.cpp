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

// Any bytes: parsing gives a value or a refusal with its reason, never an exception (the entry point
// lets exceptions through in fuzzing builds, so one shows as a crash); a parsed value writes, in both
// forms, a list that reads back equal. The lists are read under the bounds of a shared file, which
// keep each run small while every count, offset and reference is checked as for any list.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Foundation::Plist::Limits const limits { 1 << 17, 8 << 20 };
    auto error = static_cast<Foundation::Plist::Error>(-1);
    auto parsed = Foundation::Plist::parse(std::string_view(reinterpret_cast<char const*>(data), size), limits, &error);
    if (!parsed) {
        if (error != Foundation::Plist::Error::Malformed && error != Foundation::Plist::Error::TooLarge) {
            std::fprintf(stderr, "a refusal without its reason\n");
            std::abort();
        }
        return 0;
    }
    auto binary = Foundation::Plist::parse(Foundation::Plist::toBinary(*parsed), limits);
    check(binary && sameValue(*parsed, *binary, Precision::Microseconds), "binary");
    auto xml = Foundation::Plist::parse(Foundation::Plist::toXML(*parsed), limits);
    check(xml && sameValue(*parsed, *xml, Precision::Seconds), "XML");
    return 0;
}
