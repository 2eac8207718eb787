#include <foundation/Json.h>

#include <foundation/Digest.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <vector>

namespace Foundation {

namespace {

using json = nlohmann::ordered_json;
constexpr size_t kMaxDepth = 512;

// Builds the value tree straight from the reader's events: keys go into the dictionary's index as
// they come, and the depth is counted on the reader's own tokens, so nothing inside a text can make it
// look shallower than it is. An event past the deepest level allowed stops the reader there.
class ValueBuilder final : public nlohmann::json_sax<json> {
public:
    std::optional<Value> result() { return m_failed || !m_open.empty() ? std::nullopt : std::move(m_root); }

    bool null() override { return add(Value()); }
    bool boolean(bool value) override { return add(Value(value)); }
    bool number_integer(number_integer_t value) override { return add(Value(static_cast<long long>(value))); }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (value <= uint64_t(std::numeric_limits<int64_t>::max()))
            return add(Value(static_cast<long long>(value)));
        return add(Value(double(value)));
    }
    bool number_float(number_float_t value, string_t const&) override { return add(Value(value)); }
    bool string(string_t& value) override { return add(Value(std::move(value))); }
    bool binary(binary_t& value) override { return add(Value(Data(value.begin(), value.end()))); }

    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& value) override
    {
        m_keys.back() = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override
    {
        m_failed = true;
        return false;
    }

private:
    bool open(bool object)
    {
        if (m_open.size() >= kMaxDepth) {
            m_failed = true;
            return false;
        }
        auto& container = m_open.emplace_back();
        if (object)
            container.dictionary();
        else
            container.array();
        m_keys.emplace_back();
        return true;
    }
    bool close()
    {
        if (m_open.empty())
            return false;
        Value done = std::move(m_open.back());
        m_open.pop_back();
        m_keys.pop_back();
        return add(std::move(done));
    }
    bool add(Value value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return true;
        }
        auto& container = m_open.back();
        if (container.isArray())
            container.array().push_back(std::move(value));
        else
            container.dictionary().set(std::move(m_keys.back()), std::move(value));
        return true;
    }

    std::vector<Value> m_open;
    // The last key read at each open level (unused for arrays).
    std::vector<std::string> m_keys;
    std::optional<Value> m_root;
    bool m_failed { false };
};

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
        // A dictionary's keys are unique already: they are appended without the ordered map's search,
        // which would make a large dictionary cost the square of its size.
        json object = json::object();
        auto& entries = object.get_ref<json::object_t&>();
        entries.reserve(value.asDictionary().size());
        for (auto const& [key, element] : value.asDictionary())
            entries.emplace_back(key, toJson(element));
        return object;
    }
    }
    return nullptr;
}

}

std::optional<Value> Json::parse(std::string_view text)
{
    ValueBuilder builder;
    try {
        if (!json::sax_parse(text.begin(), text.end(), &builder))
            return std::nullopt;
    } catch (std::exception const&) {
        return std::nullopt;
    }
    auto parsed = builder.result();
    if (!parsed || !(parsed->isDictionary() || parsed->isArray()))
        return std::nullopt;
    return parsed;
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
