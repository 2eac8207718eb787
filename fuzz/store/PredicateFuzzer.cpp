// Predicate formats reach the parser from code, but the arguments substituted into them (and, for
// "%K", key paths) can come from files and servers. The parser and the in-memory evaluation must
// never crash or hang, whatever the text.
#include <store/Predicate.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // The first line is the format; the rest, split at newlines, are the arguments.
    std::string input(reinterpret_cast<char const*>(data), size);
    auto newline = input.find('\n');
    std::string format = input.substr(0, newline);
    Store::Arguments arguments;
    if (newline != std::string::npos) {
        size_t start = newline + 1;
        while (start <= input.size() && arguments.size() < 8) {
            auto end = input.find('\n', start);
            auto text = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!text.empty() && text[0] == '#')
                arguments.emplace_back(int64_t(text.size()));
            else
                arguments.emplace_back(text);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    auto predicate = Store::Predicate::parse(format, arguments);
    if (predicate) {
        Foundation::Dictionary subject { { "name", "Tree" }, { "duration", 30 } };
        predicate->evaluate(Foundation::Value(subject));
        predicate->evaluate(Foundation::Value(format));
    }
    return 0;
}
