#include <foundation/Json.h>

#include <foundation/Digest.h>

#include <nlohmann/json.hpp>

namespace Foundation {

namespace {

using json = nlohmann::ordered_json;
constexpr int kMaxDepth = 512;

// The reader would build the whole tree before we could refuse it, so overly deep texts are
// turned away by a quick scan first.
bool nestingWithinLimit(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                return false;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

Value fromJson(json const& j)
{
    switch (j.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
        return Value();
    case json::value_t::boolean:
        return Value(j.get<bool>());
    case json::value_t::number_integer:
        return Value(static_cast<long long>(j.get<int64_t>()));
    case json::value_t::number_unsigned: {
        auto u = j.get<uint64_t>();
        if (u <= uint64_t(std::numeric_limits<int64_t>::max()))
            return Value(static_cast<long long>(u));
        return Value(double(u));
    }
    case json::value_t::number_float:
        return Value(j.get<double>());
    case json::value_t::string:
        return Value(j.get<std::string>());
    case json::value_t::binary:
        return Value(Data(j.get_binary().begin(), j.get_binary().end()));
    case json::value_t::array: {
        Array array;
        array.reserve(j.size());
        for (auto const& element : j)
            array.push_back(fromJson(element));
        return Value(std::move(array));
    }
    case json::value_t::object: {
        Dictionary dictionary;
        for (auto it = j.begin(); it != j.end(); ++it)
            dictionary.set(it.key(), fromJson(it.value()));
        return Value(std::move(dictionary));
    }
    }
    return Value();
}

json toJson(Value const& value)
{
    switch (value.type()) {
    case Value::Type::Null:
        return nullptr;
    case Value::Type::Bool:
        return value.toBool();
    case Value::Type::Integer:
        return value.toInt();
    case Value::Type::Real:
        return value.toDouble();
    case Value::Type::String:
        return value.asString();
    case Value::Type::Data:
        return Digest::base64Encode(value.asData());
    case Value::Type::Date:
        return value.asDate()->seconds;
    case Value::Type::Array: {
        json array = json::array();
        for (auto const& element : value.asArray())
            array.push_back(toJson(element));
        return array;
    }
    case Value::Type::Dictionary: {
        json object = json::object();
        for (auto const& [key, element] : value.asDictionary())
            object[key] = toJson(element);
        return object;
    }
    }
    return nullptr;
}

}

std::optional<Value> Json::parse(std::string_view text)
{
    if (!nestingWithinLimit(text))
        return std::nullopt;
    json parsed = json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array()))
        return std::nullopt;
    return fromJson(parsed);
}

std::string Json::write(Value const& value)
{
    try {
        return toJson(value).dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (std::exception const&) {
        return {};
    }
}

}
