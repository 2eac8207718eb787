#include <foundation/Plist.h>

#include <foundation/FileSystem.h>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace Foundation {

namespace {

constexpr int kMaxDepth = 512;

struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using NodePtr = std::unique_ptr<void, NodeDeleter>;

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
        return Value(std::string(s ? s : "", s ? size_t(length) : 0));
    }
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_key_val(node, &s);
        Value v(std::string(s ? s : ""));
        std::free(s);
        return v;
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
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(Date::fromReferenceSeconds(double(sec) + double(usec) / 1e6));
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
            if (!element || !key) {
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
        return plist_new_string(value.asString().c_str());
    case Value::Type::Data: {
        auto const& data = value.asData();
        return plist_new_data(reinterpret_cast<char const*>(data.data()), data.size());
    }
    case Value::Type::Date: {
        double reference = value.asDate()->referenceSeconds();
        double whole = std::floor(reference);
        double limit = double(std::numeric_limits<int32_t>::max());
        if (whole > limit)
            whole = limit;
        if (whole < -limit)
            whole = -limit;
        auto usec = int32_t(std::lround((reference - whole) * 1e6));
        if (usec >= 1000000)
            usec = 999999;
        if (usec < 0)
            usec = 0;
        return plist_new_date(int32_t(whole), usec);
    }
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
                plist_dict_set_item(dict, key.c_str(), child);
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

// The library's text getters assert (and so abort the process) on a text holding a zero character,
// which only a binary list can carry. Such a list is refused before any text is read from it.
bool binaryTextsAreClean(std::string_view bytes)
{
    if (bytes.size() < 8 + 32)
        return false;
    size_t trailer = bytes.size() - 32;
    size_t offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    uint64_t objectCount = readBigEndian(bytes, trailer + 8, 8);
    uint64_t tableOffset = readBigEndian(bytes, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || tableOffset > trailer)
        return false;
    if (objectCount > (trailer - tableOffset) / offsetSize)
        return false;
    for (uint64_t i = 0; i < objectCount; ++i) {
        uint64_t offset = readBigEndian(bytes, size_t(tableOffset + i * offsetSize), offsetSize);
        if (offset >= trailer)
            return false;
        auto marker = static_cast<unsigned char>(bytes[offset]);
        int type = marker >> 4;
        if (type != 5 && type != 6)
            continue;
        uint64_t length = marker & 0x0f;
        size_t start = size_t(offset) + 1;
        if (length == 0x0f) {
            if (start >= trailer)
                return false;
            auto intMarker = static_cast<unsigned char>(bytes[start]);
            size_t intSize = size_t(1) << (intMarker & 0x0f);
            if ((intMarker >> 4) != 1 || intSize > 8 || start + 1 + intSize > trailer)
                return false;
            length = readBigEndian(bytes, start + 1, intSize);
            start += 1 + intSize;
        }
        uint64_t byteCount = type == 6 ? length * 2 : length;
        if (length > trailer || byteCount > trailer - start)
            return false;
        auto text = bytes.substr(start, size_t(byteCount));
        if (type == 5 && text.find('\0') != std::string_view::npos)
            return false;
        for (size_t k = 0; type == 6 && k + 1 < text.size(); k += 2) {
            if (text[k] == 0 && text[k + 1] == 0)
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

std::optional<Value> Plist::parse(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    plist_t node = nullptr;
    auto length = uint32_t(bytes.size());
    if (plist_is_binary(bytes.data(), length)) {
        plist_from_bin(bytes.data(), length, &node);
        if (node && !binaryTextsAreClean(bytes)) {
            plist_free(node);
            return std::nullopt;
        }
    } else {
        // The XML reader expects the text to be followed by a terminator it may look at.
        std::string text(bytes);
        plist_from_xml(text.c_str(), length, &node);
    }
    NodePtr owner(node);
    if (!node)
        return std::nullopt;
    return fromNode(node, 0);
}

std::optional<Value> Plist::parse(Data const& bytes)
{
    return parse(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
}

std::optional<Value> Plist::readFile(std::string const& path)
{
    auto data = FileSystem::readFile(path);
    if (!data)
        return std::nullopt;
    return parse(*data);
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
    if (format == Format::Binary)
        return FileSystem::writeFileAtomically(path, toBinary(value));
    return FileSystem::writeFileAtomically(path, std::string_view(toXML(value)));
}

}
