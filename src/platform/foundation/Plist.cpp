#include <foundation/Plist.h>

#include <foundation/FileSystem.h>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace Foundation {

namespace {

constexpr int kMaxDepth = 512;

struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using NodePtr = std::unique_ptr<void, NodeDeleter>;

// Length of the well-formed UTF-8 sequence at the start of the text (shortest form, no surrogates,
// at most U+10FFFF); 0 when there is none. A zero character counts as none: the library's texts end
// at it, so it could not be written.
size_t validSequenceLength(std::string_view text)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    auto lead = byte(0);
    if (lead < 0x80)
        return lead == 0 ? 0 : 1;
    size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (length == 0 || text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
    }
    auto second = byte(1);
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f))
        return 0;
    return length;
}

bool isValidUTF8(std::string_view text)
{
    while (!text.empty()) {
        auto length = validSequenceLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

// The text with each byte that starts no well-formed sequence replaced by U+FFFD.
std::string validUTF8(std::string const& text)
{
    if (isValidUTF8(text))
        return text;
    std::string out;
    std::string_view rest(text);
    while (!rest.empty()) {
        auto length = validSequenceLength(rest);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            length = 1;
        } else {
            out.append(rest.substr(0, length));
        }
        rest.remove_prefix(length);
    }
    return out;
}

bool textsAreValid(Value const& value)
{
    switch (value.type()) {
    case Value::Type::String:
        return isValidUTF8(value.asString());
    case Value::Type::Array:
        return std::all_of(value.asArray().begin(), value.asArray().end(), textsAreValid);
    case Value::Type::Dictionary:
        for (auto const& [key, element] : value.asDictionary()) {
            if (!isValidUTF8(key) || !textsAreValid(element))
                return false;
        }
        return true;
    default:
        return true;
    }
}

// The library hands a date over as its seconds cut toward zero and the size of the fraction in
// microseconds (cut, not rounded), and gives the lowest number for a date it cannot hold. So a date
// before 2001 has its fraction taken off, and a date out of range is malformed. (A date less than a
// second before 2001 cannot be told from one after it and reads as the later one.)
std::optional<double> dateSeconds(plist_t node)
{
    int32_t sec = 0, usec = 0;
    plist_get_date_val(node, &sec, &usec);
    if (sec == std::numeric_limits<int32_t>::min() || usec < 0 || usec > 999999)
        return std::nullopt;
    return sec < 0 ? double(sec) - double(usec) / 1e6 : double(sec) + double(usec) / 1e6;
}

// A date node that reads back as the given microsecond. The library makes a date from whole seconds
// and whole microseconds by adding them up, and its reader cuts the fraction again, which can lose a
// microsecond; so the node is read from a one-date binary list that stores the middle of the wanted
// microsecond.
plist_t dateNode(double reference)
{
    double limit = double(std::numeric_limits<int32_t>::max());
    reference = std::isnan(reference) ? 0 : std::clamp(reference, -limit, limit);
    auto micro = std::llround(reference * 1e6);
    auto sec = micro / 1000000;
    auto fraction = micro % 1000000;
    double stored = fraction == 0 ? double(sec) : double(sec) + (double(fraction) + (fraction > 0 ? 0.5 : -0.5)) / 1e6;
    uint64_t bits;
    std::memcpy(&bits, &stored, sizeof bits);
    std::string bin = "bplist00\x33";
    for (int shift = 56; shift >= 0; shift -= 8)
        bin += char((bits >> shift) & 0xff);
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;
    trailer[31] = char(bin.size());
    bin += char(8) + trailer;
    plist_t node = nullptr;
    plist_from_bin(bin.data(), uint32_t(bin.size()), &node);
    if (node && plist_get_node_type(node) == PLIST_DATE)
        return node;
    if (node)
        plist_free(node);
    return plist_new_date(int32_t(sec), 0);
}

// Texts are read only when they are UTF-8: the binary form cannot carry anything else, so a text
// that is not would be written back changed.
std::optional<Value> fromNode(plist_t node, int depth)
{
    if (!node || depth > kMaxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // Negative numbers are stored as their two's complement.
        return Value(static_cast<long long>(static_cast<int64_t>(u)));
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Value(static_cast<long long>(static_cast<int64_t>(u)));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        char const* s = plist_get_string_ptr(node, &length);
        std::string text(s ? s : "", s ? size_t(length) : 0);
        if (!isValidUTF8(text))
            return std::nullopt;
        return Value(std::move(text));
    }
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_key_val(node, &s);
        std::string text(s ? s : "");
        std::free(s);
        if (!isValidUTF8(text))
            return std::nullopt;
        return Value(std::move(text));
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        Data data;
        if (bytes)
            data.assign(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + length);
        std::free(bytes);
        return Value(std::move(data));
    }
    case PLIST_DATE: {
        auto seconds = dateSeconds(node);
        if (!seconds)
            return std::nullopt;
        return Value(Date::fromReferenceSeconds(*seconds));
    }
    case PLIST_ARRAY: {
        Array array;
        uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto element = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!element)
                return std::nullopt;
            array.push_back(std::move(*element));
        }
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Dictionary dictionary;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        if (!iter)
            return Value(std::move(dictionary));
        bool ok = true;
        while (true) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            auto element = fromNode(item, depth + 1);
            if (!element || !key || !isValidUTF8(key)) {
                std::free(key);
                ok = false;
                break;
            }
            dictionary.set(key, std::move(*element));
            std::free(key);
        }
        std::free(iter);
        if (!ok)
            return std::nullopt;
        return Value(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

plist_t toNode(Value const& value)
{
    switch (value.type()) {
    case Value::Type::Null:
        return nullptr;
    case Value::Type::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case Value::Type::Integer:
        return plist_new_uint(static_cast<uint64_t>(value.toInt()));
    case Value::Type::Real:
        return plist_new_real(value.toDouble());
    case Value::Type::String:
        return plist_new_string(validUTF8(value.asString()).c_str());
    case Value::Type::Data: {
        auto const& data = value.asData();
        return plist_new_data(reinterpret_cast<char const*>(data.data()), data.size());
    }
    case Value::Type::Date:
        return dateNode(value.asDate()->referenceSeconds());
    case Value::Type::Array: {
        plist_t array = plist_new_array();
        for (auto const& element : value.asArray()) {
            if (plist_t child = toNode(element))
                plist_array_append_item(array, child);
        }
        return array;
    }
    case Value::Type::Dictionary: {
        plist_t dict = plist_new_dict();
        for (auto const& [key, element] : value.asDictionary()) {
            if (plist_t child = toNode(element))
                plist_dict_set_item(dict, validUTF8(key).c_str(), child);
        }
        return dict;
    }
    }
    return nullptr;
}

uint64_t readBigEndian(std::string_view bytes, size_t offset, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The object table of a binary list, read just far enough to check it before the library sees it.
struct BinaryLayout {
    std::string_view bytes;
    size_t trailer { 0 };
    size_t offsetSize { 0 };
    size_t refSize { 0 };
    uint64_t objectCount { 0 };
    uint64_t topObject { 0 };
    uint64_t tableOffset { 0 };

    bool read(std::string_view data)
    {
        bytes = data;
        if (bytes.size() < 8 + 32)
            return false;
        trailer = bytes.size() - 32;
        offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
        refSize = static_cast<unsigned char>(bytes[trailer + 7]);
        objectCount = readBigEndian(bytes, trailer + 8, 8);
        topObject = readBigEndian(bytes, trailer + 16, 8);
        tableOffset = readBigEndian(bytes, trailer + 24, 8);
        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || tableOffset > trailer)
            return false;
        return objectCount <= (trailer - tableOffset) / offsetSize && topObject < objectCount;
    }

    std::optional<size_t> offsetOf(uint64_t object) const
    {
        uint64_t offset = readBigEndian(bytes, size_t(tableOffset + object * offsetSize), offsetSize);
        if (offset >= trailer)
            return std::nullopt;
        return size_t(offset);
    }

    // The marker's type, its count and where its contents start.
    struct Header {
        int type;
        uint64_t count;
        size_t contents;
    };
    std::optional<Header> header(uint64_t object) const
    {
        auto offset = offsetOf(object);
        if (!offset)
            return std::nullopt;
        auto marker = static_cast<unsigned char>(bytes[*offset]);
        Header h { marker >> 4, uint64_t(marker & 0x0f), *offset + 1 };
        if (h.count == 0x0f && (h.type == 5 || h.type == 6 || h.type == 4 || h.type == 0xA || h.type == 0xC || h.type == 0xD)) {
            if (h.contents >= trailer)
                return std::nullopt;
            auto intMarker = static_cast<unsigned char>(bytes[h.contents]);
            size_t intSize = size_t(1) << (intMarker & 0x0f);
            if ((intMarker >> 4) != 1 || intSize > 8 || h.contents + 1 + intSize > trailer)
                return std::nullopt;
            h.count = readBigEndian(bytes, h.contents + 1, intSize);
            h.contents += 1 + intSize;
        }
        return h;
    }
};

// The library's text getters assert (and so abort the process) on a text holding a zero character,
// which only a binary list can carry. Such a list is refused before any text is read from it.
bool binaryTextsAreClean(BinaryLayout const& layout)
{
    for (uint64_t i = 0; i < layout.objectCount; ++i) {
        auto h = layout.header(i);
        if (!h)
            return false;
        if (h->type != 5 && h->type != 6)
            continue;
        uint64_t byteCount = h->type == 6 ? h->count * 2 : h->count;
        if (h->count > layout.trailer || byteCount > layout.trailer - h->contents)
            return false;
        auto text = layout.bytes.substr(h->contents, size_t(byteCount));
        if (h->type == 5 && text.find('\0') != std::string_view::npos)
            return false;
        for (size_t k = 0; h->type == 6 && k + 1 < text.size(); k += 2) {
            if (text[k] == 0 && text[k + 1] == 0)
                return false;
        }
    }
    return true;
}

// The size an object stands for once every reference to it is copied: its values and the bytes of
// its texts, keys and data, both held at just past the limit so that no sum can overflow.
struct Expanded {
    uint64_t values { 0 };
    uint64_t bytes { 0 };
};

// The library reads and frees nested containers recursively, so a deep enough list overflows the
// stack, and it copies an object for every reference to it. Binary lists are measured on their
// object graph, each object once (a cycle is refused): the deepest path, and the size of the tree
// the library would build.
enum class Shape { Fine, Malformed, TooLarge };

Shape binaryShape(BinaryLayout const& layout, Plist::Limits const& limits)
{
    std::vector<uint8_t> state(size_t(layout.objectCount), 0); // 0 new, 1 on the path, 2 checked
    std::vector<uint16_t> depth(size_t(layout.objectCount), 0);
    std::vector<Expanded> size(size_t(layout.objectCount));
    auto add = [&limits](Expanded& total, Expanded const& part) {
        total.values = std::min(total.values + part.values, limits.maxValues + 1);
        total.bytes = std::min(total.bytes + part.bytes, limits.maxBytes + 1);
    };
    struct Frame {
        uint64_t object;
        uint64_t next;
        uint64_t refs;
        size_t contents;
    };
    std::vector<Frame> path;
    auto enter = [&](uint64_t object) -> bool {
        if (object >= layout.objectCount)
            return false;
        if (state[object] == 1)
            return false;
        if (state[object] == 2)
            return path.size() + depth[object] <= size_t(kMaxDepth);
        auto h = layout.header(object);
        if (!h)
            return false;
        uint64_t refs = 0;
        if (h->type == 0xA || h->type == 0xC)
            refs = h->count;
        else if (h->type == 0xD)
            refs = h->count * 2;
        if (refs > layout.trailer || refs * layout.refSize > layout.trailer - h->contents)
            return false;
        if (path.size() + 1 > size_t(kMaxDepth))
            return false;
        // Texts and data count as the bytes they take once read (a UTF-16 unit as up to three
        // bytes of UTF-8); the counts were read from the file, so they are held like the sums.
        uint64_t count = std::min(h->count, limits.maxBytes + 1);
        size[object] = { 1, h->type == 4 || h->type == 5 ? count : h->type == 6 ? std::min(count * 3, limits.maxBytes + 1) : 0 };
        state[object] = 1;
        path.push_back({ object, 0, refs, h->contents });
        return true;
    };
    if (!enter(layout.topObject))
        return Shape::Malformed;
    while (!path.empty()) {
        auto& frame = path.back();
        if (frame.next == frame.refs) {
            uint16_t own = 1;
            for (uint64_t k = 0; k < frame.refs; ++k) {
                auto child = readBigEndian(layout.bytes, frame.contents + size_t(k * layout.refSize), layout.refSize);
                own = std::max<uint16_t>(own, uint16_t(depth[child] + 1));
                add(size[frame.object], size[child]);
            }
            depth[frame.object] = own;
            state[frame.object] = 2;
            // Checked as each container is done, so a refusal comes before the walk is over.
            if (size[frame.object].values > limits.maxValues || size[frame.object].bytes > limits.maxBytes)
                return Shape::TooLarge;
            path.pop_back();
            continue;
        }
        auto child = readBigEndian(layout.bytes, frame.contents + size_t(frame.next * layout.refSize), layout.refSize);
        ++frame.next;
        if (child < layout.objectCount && state[child] == 2) {
            if (path.size() + depth[child] > size_t(kMaxDepth))
                return Shape::Malformed;
            continue;
        }
        if (!enter(child))
            return Shape::Malformed;
    }
    auto const& root = size[size_t(layout.topObject)];
    return root.values > limits.maxValues || root.bytes > limits.maxBytes ? Shape::TooLarge : Shape::Fine;
}

// XML lists: open and close tags of arrays and dictionaries are counted (anywhere in the text, so a
// comment may make the count stricter, never looser).
bool xmlNestingWithinLimit(std::string_view text)
{
    int depth = 0;
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        auto rest = text.substr(i + 1);
        bool closing = !rest.empty() && rest.front() == '/';
        if (closing)
            rest.remove_prefix(1);
        size_t nameLength = rest.substr(0, 5) == "array" ? 5 : rest.substr(0, 4) == "dict" ? 4 : 0;
        if (nameLength == 0 || rest.size() <= nameLength)
            continue;
        char after = rest[nameLength];
        if (after != '>' && after != '/' && after != ' ' && after != '\t' && after != '\n' && after != '\r')
            continue;
        if (closing) {
            --depth;
        } else if (after != '/') {
            if (++depth > kMaxDepth)
                return false;
        }
    }
    return true;
}

NodePtr rootNode(Value const& value)
{
    plist_t node = toNode(value);
    if (!node)
        node = plist_new_dict();
    return NodePtr(node);
}

}

std::optional<Value> Plist::parse(std::string_view bytes, Limits const& limits, Error* error)
{
    auto fail = [error](Error reason) -> std::optional<Value> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return fail(Error::Malformed);
    plist_t node = nullptr;
    auto length = uint32_t(bytes.size());
    if (plist_is_binary(bytes.data(), length)) {
        BinaryLayout layout;
        if (!layout.read(bytes))
            return fail(Error::Malformed);
        auto shape = binaryShape(layout, limits);
        if (shape != Shape::Fine)
            return fail(shape == Shape::TooLarge ? Error::TooLarge : Error::Malformed);
        if (!binaryTextsAreClean(layout))
            return fail(Error::Malformed);
        plist_from_bin(bytes.data(), length, &node);
    } else {
        // The XML reader expects the text to be followed by a terminator it may look at.
        if (!xmlNestingWithinLimit(bytes))
            return fail(Error::Malformed);
        std::string text(bytes);
        plist_from_xml(text.c_str(), length, &node);
    }
    NodePtr owner(node);
    if (!node)
        return fail(Error::Malformed);
    auto value = fromNode(node, 0);
    if (!value)
        return fail(Error::Malformed);
    return value;
}

std::optional<Value> Plist::parse(Data const& bytes, Limits const& limits, Error* error)
{
    return parse(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()), limits, error);
}

std::optional<Value> Plist::readFile(std::string const& path, Limits const& limits, Error* error)
{
    auto data = FileSystem::readFile(path);
    if (!data) {
        if (error)
            *error = Error::Malformed;
        return std::nullopt;
    }
    return parse(*data, limits, error);
}

std::string Plist::toXML(Value const& value)
{
    auto root = rootNode(value);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(root.get()), &xml, &length);
    std::string result(xml ? xml : "", xml ? length : 0);
    if (xml)
        plist_to_xml_free(xml);
    return result;
}

Data Plist::toBinary(Value const& value)
{
    auto root = rootNode(value);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(static_cast<plist_t>(root.get()), &bin, &length);
    Data result;
    if (bin) {
        result.assign(reinterpret_cast<uint8_t*>(bin), reinterpret_cast<uint8_t*>(bin) + length);
        plist_to_bin_free(bin);
    }
    return result;
}

bool Plist::writeFile(std::string const& path, Value const& value, Format format)
{
    // Written with replaced texts it would read back different: nothing is written instead.
    if (!textsAreValid(value))
        return false;
    if (format == Format::Binary)
        return FileSystem::writeFileAtomically(path, toBinary(value));
    return FileSystem::writeFileAtomically(path, std::string_view(toXML(value)));
}

}
