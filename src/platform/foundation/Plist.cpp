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
    case PLIST_STRING:
    case PLIST_KEY: {
        char* s = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &s);
        else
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
