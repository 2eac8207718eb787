#include <foundation/Plist.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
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

// A date as property lists store it: seconds since 2001, which the stored form of a date must hold
// in 32 bits (1933 to 2069); nothing otherwise. The fraction is cut to the microsecond toward zero,
// and a date less than a second before 2001 reads as the same time after it, as lists read so far
// have always read them.
std::optional<Date> dateFromReference(double reference)
{
    if (!(reference > double(std::numeric_limits<int32_t>::min()) && reference < -double(std::numeric_limits<int32_t>::min())))
        return std::nullopt;
    auto sec = int32_t(reference);
    auto usec = int32_t(std::fabs((reference - double(int64_t(reference))) * 1000000));
    if (usec < 0 || usec > 999999)
        return std::nullopt;
    return Date::fromReferenceSeconds(sec < 0 ? double(sec) - double(usec) / 1e6 : double(sec) + double(usec) / 1e6);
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

// Products of counts read from a list, without wrapping: nothing when the product passes 64 bits.
std::optional<uint64_t> product(uint64_t count, uint64_t size)
{
    uint64_t result;
    if (__builtin_mul_overflow(count, size, &result))
        return std::nullopt;
    return result;
}

// A sum held at the cap; both parts are at most the cap.
uint64_t cappedSum(uint64_t a, uint64_t b, uint64_t cap) { return a > cap - b ? cap : a + b; }

// The object table of a binary list, read just far enough to check it before anything is built.
// Every count, offset and reference comes from the file, so each is compared with the bytes there
// are before it takes part in any sum or product.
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
        // The table holds objectCount offsets between its start and the trailer.
        if (tableOffset < 8 || objectCount > (trailer - tableOffset) / offsetSize || topObject >= objectCount)
            return false;
        // Every object lies between the header and the offset table.
        for (uint64_t object = 0; object < objectCount; ++object) {
            auto offset = readBigEndian(bytes, size_t(tableOffset + object * offsetSize), offsetSize);
            if (offset < 8 || offset >= tableOffset)
                return false;
        }
        return true;
    }

    // Where the object starts; read only for an object of the table, whose offsets read() checked.
    size_t offsetOf(uint64_t object) const { return size_t(readBigEndian(bytes, size_t(tableOffset + object * offsetSize), offsetSize)); }

    // The marker's type, its count, where its contents start and the bytes they take, which all lie
    // before the offset table.
    struct Header {
        int type;
        uint64_t count;
        size_t contents;
        size_t size;
    };
    std::optional<Header> header(uint64_t object) const
    {
        if (object >= objectCount)
            return std::nullopt;
        auto offset = offsetOf(object);
        auto marker = static_cast<unsigned char>(bytes[offset]);
        Header h { marker >> 4, uint64_t(marker & 0x0f), offset + 1, 0 };
        if (h.count == 0x0f && (h.type == 5 || h.type == 6 || h.type == 4 || h.type == 0xA || h.type == 0xC || h.type == 0xD)) {
            // A count too large for the marker follows it as a whole number of 1, 2, 4 or 8 bytes.
            if (h.contents >= tableOffset)
                return std::nullopt;
            auto intMarker = static_cast<unsigned char>(bytes[h.contents]);
            if ((intMarker >> 4) != 1 || (intMarker & 0x0f) > 3)
                return std::nullopt;
            size_t intSize = size_t(1) << (intMarker & 0x0f);
            if (intSize > tableOffset - h.contents - 1)
                return std::nullopt;
            h.count = readBigEndian(bytes, h.contents + 1, intSize);
            h.contents += 1 + intSize;
        }
        auto size = contentSize(h.type, h.count);
        if (!size || *size > tableOffset - h.contents)
            return std::nullopt;
        h.size = size_t(*size);
        return h;
    }

    // The bytes an object's contents take after its marker; nothing for a marker that no list holds,
    // or whose size would pass 64 bits.
    std::optional<uint64_t> contentSize(int type, uint64_t count) const
    {
        switch (type) {
        case 0x0:
            return 0;
        case 0x1:
            // Whole numbers of 1 to 16 bytes.
            return count <= 4 ? std::optional<uint64_t>(uint64_t(1) << count) : std::nullopt;
        case 0x2:
            return count == 2 || count == 3 ? std::optional<uint64_t>(uint64_t(1) << count) : std::nullopt;
        case 0x3:
            return count == 3 ? std::optional<uint64_t>(8) : std::nullopt;
        case 0x4:
        case 0x5:
            return count;
        case 0x6:
            return product(count, 2);
        case 0x8:
            return count <= 7 ? std::optional<uint64_t>(count + 1) : std::nullopt;
        case 0xA:
        case 0xC:
            return product(count, refSize);
        case 0xD: {
            auto references = product(count, 2);
            return references ? product(*references, refSize) : std::nullopt;
        }
        default:
            return std::nullopt;
        }
    }

    // The index'th reference of a container whose header was read.
    uint64_t reference(Header const& h, uint64_t index) const { return readBigEndian(bytes, h.contents + size_t(index * refSize), refSize); }
};

// The size an object stands for once every reference to it is copied: its values and the bytes of
// its texts, keys and data, both held at just past the limit so that no sum can overflow.
struct Expanded {
    uint64_t values { 0 };
    uint64_t bytes { 0 };
};

// A tree built from a binary list holds an object once for every reference to it, and a deep enough
// list would take a reader's stack. Binary lists are measured on their object graph, each object once
// (a cycle is refused): the deepest path, and the size of the tree the reader would build.
enum class Shape { Fine, Malformed, TooLarge };

Shape binaryShape(BinaryLayout const& layout, Plist::Limits const& limits)
{
    // Every object of the table is a value of the tree or unused: a table of more objects than the
    // tree may hold values is refused before anything is kept for each of them.
    if (layout.objectCount > limits.maxValues)
        return Shape::TooLarge;
    uint64_t maxValues = cappedSum(limits.maxValues, 1, std::numeric_limits<uint64_t>::max());
    uint64_t maxBytes = cappedSum(limits.maxBytes, 1, std::numeric_limits<uint64_t>::max());
    std::vector<uint8_t> state(size_t(layout.objectCount), 0); // 0 new, 1 on the path, 2 checked
    std::vector<uint16_t> depth(size_t(layout.objectCount), 0);
    std::vector<Expanded> size(size_t(layout.objectCount));
    auto add = [&](Expanded& total, Expanded const& part) {
        total.values = cappedSum(total.values, part.values, maxValues);
        total.bytes = cappedSum(total.bytes, part.bytes, maxBytes);
    };
    struct Frame {
        uint64_t object;
        uint64_t next;
        uint64_t refs;
        BinaryLayout::Header header;
    };
    std::vector<Frame> path;
    auto enter = [&](uint64_t object) -> bool {
        if (object >= layout.objectCount)
            return false;
        if (state[object] == 1)
            return false;
        if (state[object] == 2)
            return path.size() + depth[object] <= size_t(kMaxDepth);
        // The header holds the references of a container within the object table, so twice a
        // dictionary's count cannot wrap.
        auto h = layout.header(object);
        if (!h)
            return false;
        uint64_t refs = 0;
        if (h->type == 0xA || h->type == 0xC)
            refs = h->count;
        else if (h->type == 0xD)
            refs = h->count * 2;
        if (path.size() + 1 > size_t(kMaxDepth))
            return false;
        // Texts and data count as the bytes they take once read (a UTF-16 unit as up to three
        // bytes of UTF-8).
        uint64_t bytes = h->type == 4 || h->type == 5 ? h->size : h->type == 6 ? h->size / 2 * 3 : 0;
        size[object] = { 1, std::min(bytes, maxBytes) };
        state[object] = 1;
        path.push_back({ object, 0, refs, *h });
        return true;
    };
    if (!enter(layout.topObject))
        return Shape::Malformed;
    while (!path.empty()) {
        auto& frame = path.back();
        if (frame.next == frame.refs) {
            uint16_t own = 1;
            for (uint64_t k = 0; k < frame.refs; ++k) {
                auto child = layout.reference(frame.header, k);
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
        auto child = layout.reference(frame.header, frame.next);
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

// A text of a list, kept only when it is well-formed UTF-8 without a zero character: the binary form
// cannot carry anything else, so any other text would be written back changed.
std::optional<Value> textValue(std::string text)
{
    if (!isValidUTF8(text))
        return std::nullopt;
    return Value(std::move(text));
}

void appendUTF8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

// Binary lists are read straight from their object table once binaryShape has passed it (every
// reference in range, no cycle, the depth and the expanded size within bounds). A shared object is
// read again for each reference to it, as the tree it stands for holds it that often; arrays and
// dictionaries are read in one pass over their references.
class BinaryReader {
public:
    explicit BinaryReader(BinaryLayout const& layout)
        : m_layout(layout)
    {
    }

    std::optional<Value> read(uint64_t object, int depth)
    {
        if (depth > kMaxDepth)
            return std::nullopt;
        // The header's contents lie within the object table, at the size its marker gives them.
        auto h = m_layout.header(object);
        if (!h)
            return std::nullopt;
        auto number = [&](size_t size) { return readBigEndian(m_layout.bytes, h->contents, size); };
        switch (h->type) {
        case 0x0:
            // The null and fill markers stand for nothing a list can hold.
            if (h->count == 0x8 || h->count == 0x9)
                return Value(h->count == 0x9);
            return std::nullopt;
        case 0x1: {
            // Whole numbers of 1 to 8 bytes, or 16 of which the low 8 count: negative numbers were
            // stored as their two's complement.
            size_t size = h->size;
            uint64_t low = size == 16 ? readBigEndian(m_layout.bytes, h->contents + 8, 8) : number(size);
            return Value(static_cast<long long>(static_cast<int64_t>(low)));
        }
        case 0x2: {
            if (h->count == 2) {
                auto bits = uint32_t(number(4));
                float f;
                std::memcpy(&f, &bits, sizeof f);
                return Value(double(f));
            }
            return Value(realFromBits(number(8)));
        }
        case 0x3: {
            auto date = dateFromReference(realFromBits(number(8)));
            return date ? std::optional<Value>(Value(*date)) : std::nullopt;
        }
        case 0x4: {
            auto const* start = reinterpret_cast<uint8_t const*>(m_layout.bytes.data()) + h->contents;
            return Value(Data(start, start + h->size));
        }
        case 0x5:
        case 0x6: {
            auto text = readText(*h);
            return text ? textValue(std::move(*text)) : std::nullopt;
        }
        case 0x8: {
            // Identifiers of keyed archives, read as whole numbers.
            return Value(static_cast<long long>(static_cast<int64_t>(number(h->size))));
        }
        case 0xA:
        case 0xC: {
            // The count is bounded by the bytes of the object table and by the values the shape
            // allowed.
            Array array;
            array.reserve(size_t(h->count));
            for (uint64_t k = 0; k < h->count; ++k) {
                auto element = read(m_layout.reference(*h, k), depth + 1);
                if (!element)
                    return std::nullopt;
                array.push_back(std::move(*element));
            }
            return Value(std::move(array));
        }
        case 0xD: {
            Dictionary dictionary;
            dictionary.reserve(size_t(h->count));
            for (uint64_t k = 0; k < h->count; ++k) {
                auto keyHeader = m_layout.header(m_layout.reference(*h, k));
                if (!keyHeader || (keyHeader->type != 0x5 && keyHeader->type != 0x6))
                    return std::nullopt;
                auto key = readText(*keyHeader);
                if (!key || !isValidUTF8(*key))
                    return std::nullopt;
                auto element = read(m_layout.reference(*h, h->count + k), depth + 1);
                if (!element)
                    return std::nullopt;
                dictionary.set(std::move(*key), std::move(*element));
            }
            return Value(std::move(dictionary));
        }
        default:
            return std::nullopt;
        }
    }

private:
    static double realFromBits(uint64_t bits)
    {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    // An ASCII text as it stands, a UTF-16 one (big-endian) as UTF-8; nothing when it holds half of a
    // surrogate pair.
    std::optional<std::string> readText(BinaryLayout::Header const& h) const
    {
        auto bytes = m_layout.bytes.substr(h.contents, h.size);
        if (h.type == 0x5)
            return std::string(bytes);
        std::string text;
        text.reserve(bytes.size());
        auto unit = [&](size_t k) { return uint32_t((static_cast<unsigned char>(bytes[2 * k]) << 8) | static_cast<unsigned char>(bytes[2 * k + 1])); };
        for (size_t k = 0; k < h.count; ++k) {
            uint32_t c = unit(k);
            if (c >= 0xd800 && c <= 0xdbff && k + 1 < h.count && unit(k + 1) >= 0xdc00 && unit(k + 1) <= 0xdfff) {
                c = 0x10000 + ((c - 0xd800) << 10) + (unit(k + 1) - 0xdc00);
                ++k;
            } else if (c >= 0xd800 && c <= 0xdfff) {
                return std::nullopt;
            }
            appendUTF8(text, c);
        }
        return text;
    }

    BinaryLayout const& m_layout;
};

// XML lists are read by a tokenizer of XML's own syntax: comments, processing instructions and
// CDATA sections end where XML says they end and are never taken for tags, so the nesting is
// counted on the very tags that build the tree, and one more level than allowed ends the reading.
// The tree is built as the tags arrive, without recursion. A document type with an internal subset
// (which could declare entities) is refused; a list never has one. Texts keep their bytes as they
// stand (a carriage return stays one), entities are the five of XML and character references.
class XMLReader {
public:
    explicit XMLReader(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<Value> read()
    {
        if (m_text.find('\0') != std::string_view::npos)
            return std::nullopt;
        if (m_text.starts_with("\xEF\xBB\xBF"))
            m_pos = 3;
        while (m_pos < m_text.size()) {
            bool ok = m_text[m_pos] == '<' ? markup() : characters();
            if (!ok)
                return std::nullopt;
        }
        if (!m_done || !m_stack.empty())
            return std::nullopt;
        return std::move(m_root);
    }

private:
    enum class Kind { Plist, Array, Dict, String, Key, Integer, Real, Date, Data, True, False };

    struct Frame {
        Kind kind;
        std::string_view name;
        // An array or dictionary being filled, or the value of the plist element.
        Value value;
        // The text of a scalar.
        std::string text;
        // A dictionary's key still waiting for its value.
        std::optional<std::string> key;
        bool hasValue { false };
    };

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isContainer(Kind kind) { return kind == Kind::Array || kind == Kind::Dict; }
    static bool isScalar(Kind kind) { return kind != Kind::Plist && !isContainer(kind); }

    bool startsWith(std::string_view prefix) const { return m_text.substr(m_pos).starts_with(prefix); }

    // Skips to just past the terminator; false when there is none.
    bool skipPast(std::string_view terminator, size_t from)
    {
        auto end = m_text.find(terminator, from);
        if (end == std::string_view::npos)
            return false;
        m_pos = end + terminator.size();
        return true;
    }

    bool markup()
    {
        if (startsWith("<?"))
            return skipPast("?>", m_pos + 2);
        if (startsWith("<!--"))
            return skipPast("-->", m_pos + 4);
        if (startsWith("<![CDATA[")) {
            auto start = m_pos + 9;
            if (!skipPast("]]>", start))
                return false;
            return text(m_text.substr(start, m_pos - 3 - start), false);
        }
        if (startsWith("<!DOCTYPE"))
            return doctype();
        if (startsWith("<!"))
            return false;
        if (startsWith("</"))
            return endTag();
        return startTag();
    }

    bool characters()
    {
        auto end = m_text.find('<', m_pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        auto span = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        return text(span, true);
    }

    // Text between tags: only blanks outside a scalar, the scalar's text inside one.
    bool text(std::string_view span, bool withReferences)
    {
        if (m_stack.empty() || !isScalar(m_stack.back().kind))
            return std::all_of(span.begin(), span.end(), isSpace);
        auto& frame = m_stack.back();
        // The content of true and false is not read.
        if (frame.kind == Kind::True || frame.kind == Kind::False)
            return true;
        if (!withReferences) {
            frame.text.append(span);
            return true;
        }
        return appendDecoded(frame.text, span);
    }

    static bool appendDecoded(std::string& out, std::string_view span)
    {
        while (true) {
            auto amp = span.find('&');
            out.append(span.substr(0, amp));
            if (amp == std::string_view::npos)
                return true;
            // Names are short: a reference without its ';' close by is malformed, so no text is
            // scanned twice.
            auto semi = span.substr(amp + 1, 12).find(';');
            if (semi == std::string_view::npos)
                return false;
            auto name = span.substr(amp + 1, semi);
            span.remove_prefix(amp + 1 + semi + 1);
            if (name == "lt")
                out += '<';
            else if (name == "gt")
                out += '>';
            else if (name == "amp")
                out += '&';
            else if (name == "apos")
                out += '\'';
            else if (name == "quot")
                out += '"';
            else if (name.size() > 1 && name[0] == '#') {
                bool hex = name[1] == 'x';
                auto digits = name.substr(hex ? 2 : 1);
                if (digits.empty())
                    return false;
                uint32_t c = 0;
                for (char d : digits) {
                    int v = d >= '0' && d <= '9' ? d - '0' : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10 : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
                    if (v < 0)
                        return false;
                    c = c * (hex ? 16 : 10) + uint32_t(v);
                    if (c > 0x10ffff)
                        return false;
                }
                if (c == 0 || (c >= 0xd800 && c <= 0xdfff))
                    return false;
                appendUTF8(out, c);
            } else {
                return false;
            }
        }
    }

    // The document type is skipped with its quoted identifiers; one with an internal subset is refused.
    bool doctype()
    {
        if (m_done || m_sawDoctype || !m_stack.empty())
            return false;
        m_sawDoctype = true;
        for (m_pos += 9; m_pos < m_text.size(); ++m_pos) {
            char c = m_text[m_pos];
            if (c == '"' || c == '\'') {
                auto close = m_text.find(c, m_pos + 1);
                if (close == std::string_view::npos)
                    return false;
                m_pos = close;
            } else if (c == '[' || c == '<') {
                return false;
            } else if (c == '>') {
                ++m_pos;
                return true;
            }
        }
        return false;
    }

    static bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80; }
    static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    std::string_view name()
    {
        size_t start = m_pos;
        if (m_pos < m_text.size() && isNameStart(m_text[m_pos])) {
            while (m_pos < m_text.size() && isNameChar(m_text[m_pos]))
                ++m_pos;
        }
        return m_text.substr(start, m_pos - start);
    }

    void skipSpace()
    {
        while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
            ++m_pos;
    }

    bool startTag()
    {
        ++m_pos;
        auto tag = name();
        if (tag.empty())
            return false;
        while (true) {
            size_t before = m_pos;
            skipSpace();
            if (m_pos >= m_text.size())
                return false;
            if (m_text[m_pos] == '>') {
                ++m_pos;
                return startElement(tag, false);
            }
            if (startsWith("/>")) {
                m_pos += 2;
                return startElement(tag, true);
            }
            // An attribute, its value in either kind of quotes, without '<'. Its value is not used.
            if (m_pos == before || name().empty())
                return false;
            skipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != '=')
                return false;
            ++m_pos;
            skipSpace();
            if (m_pos >= m_text.size() || (m_text[m_pos] != '"' && m_text[m_pos] != '\''))
                return false;
            auto close = m_text.find(m_text[m_pos], m_pos + 1);
            if (close == std::string_view::npos || m_text.substr(m_pos, close - m_pos).find('<') != std::string_view::npos)
                return false;
            m_pos = close + 1;
        }
    }

    bool endTag()
    {
        m_pos += 2;
        auto tag = name();
        skipSpace();
        if (m_pos >= m_text.size() || m_text[m_pos] != '>' || m_stack.empty() || tag != m_stack.back().name)
            return false;
        ++m_pos;
        return endElement();
    }

    static std::optional<Kind> valueKind(std::string_view tag)
    {
        static constexpr std::pair<std::string_view, Kind> kinds[] = { { "dict", Kind::Dict }, { "array", Kind::Array },
            { "string", Kind::String }, { "key", Kind::String }, { "integer", Kind::Integer }, { "real", Kind::Real },
            { "date", Kind::Date }, { "data", Kind::Data }, { "true", Kind::True }, { "false", Kind::False } };
        for (auto const& [name, kind] : kinds) {
            if (name == tag)
                return kind;
        }
        return std::nullopt;
    }

    bool startElement(std::string_view tag, bool empty)
    {
        if (m_done)
            return false;
        if (m_stack.empty() && tag == "plist") {
            if (empty)
                return false;
            m_stack.push_back(Frame { Kind::Plist, tag, {}, {}, {}, false });
            return true;
        }
        Kind kind;
        if (!m_stack.empty() && isScalar(m_stack.back().kind))
            return false;
        if (!m_stack.empty() && m_stack.back().kind == Kind::Plist && m_stack.back().hasValue)
            return false;
        if (!m_stack.empty() && m_stack.back().kind == Kind::Dict && !m_stack.back().key) {
            // A dictionary takes a key first; a key in the place of a value is a text.
            if (tag != "key")
                return false;
            kind = Kind::Key;
        } else {
            auto found = valueKind(tag);
            if (!found)
                return false;
            kind = *found;
        }
        if (isContainer(kind)) {
            if (m_containers >= size_t(kMaxDepth))
                return false;
            ++m_containers;
        }
        Frame frame { kind, tag, {}, {}, {}, false };
        if (kind == Kind::Array)
            frame.value = Array();
        else if (kind == Kind::Dict)
            frame.value = Dictionary();
        m_stack.push_back(std::move(frame));
        return empty ? endElement() : true;
    }

    bool endElement()
    {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        if (isContainer(frame.kind))
            --m_containers;
        if (frame.kind == Kind::Dict && frame.key)
            return false;
        if (frame.kind == Kind::Plist) {
            if (!frame.hasValue)
                return false;
            m_root = std::move(frame.value);
            m_done = true;
            return true;
        }
        if (frame.kind == Kind::Key) {
            if (!isValidUTF8(frame.text))
                return false;
            m_stack.back().key = std::move(frame.text);
            return true;
        }
        auto value = scalar(frame);
        if (!value)
            return false;
        if (m_stack.empty()) {
            m_root = std::move(*value);
            m_done = true;
            return true;
        }
        auto& parent = m_stack.back();
        if (parent.kind == Kind::Plist) {
            parent.value = std::move(*value);
            parent.hasValue = true;
        } else if (parent.kind == Kind::Array) {
            parent.value.array().push_back(std::move(*value));
        } else {
            parent.value.dictionary().set(std::move(*parent.key), std::move(*value));
            parent.key.reset();
        }
        return true;
    }

    // Numbers are read as they always were: a whole number with its sign, in decimal, hexadecimal
    // ("0x") or octal (a leading 0); a real as the C library reads it.
    static std::optional<Value> scalar(Frame& frame)
    {
        auto const& text = frame.text;
        size_t start = 0;
        while (start < text.size() && isSpace(text[start]))
            ++start;
        switch (frame.kind) {
        case Kind::Array:
        case Kind::Dict:
            return std::move(frame.value);
        case Kind::String:
            return textValue(std::move(frame.text));
        case Kind::True:
        case Kind::False:
            return Value(frame.kind == Kind::True);
        case Kind::Integer: {
            bool negative = start < text.size() && text[start] == '-';
            if (start < text.size() && (text[start] == '-' || text[start] == '+'))
                ++start;
            uint64_t magnitude = start < text.size() ? std::strtoull(text.c_str() + start, nullptr, 0) : 0;
            return Value(static_cast<long long>(static_cast<int64_t>(negative ? 0 - magnitude : magnitude)));
        }
        case Kind::Real:
            return Value(std::strtod(text.c_str() + start, nullptr));
        case Kind::Data: {
            auto data = Digest::base64Decode(std::string_view(text).substr(start));
            return data ? std::optional<Value>(Value(std::move(*data))) : std::nullopt;
        }
        case Kind::Date: {
            auto reference = referenceSeconds(std::string_view(text).substr(start));
            auto date = reference ? dateFromReference(*reference) : std::nullopt;
            return date ? std::optional<Value>(Value(*date)) : std::nullopt;
        }
        default:
            return std::nullopt;
        }
    }

    // "YYYY-MM-DDTHH:MM:SSZ" (UTC), as seconds since 2001.
    static std::optional<double> referenceSeconds(std::string_view text)
    {
        while (!text.empty() && isSpace(text.back()))
            text.remove_suffix(1);
        if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z')
            return std::nullopt;
        auto field = [&](size_t at, size_t length) -> int64_t {
            int64_t v = 0;
            for (size_t i = at; i < at + length; ++i) {
                if (text[i] < '0' || text[i] > '9')
                    return -1;
                v = v * 10 + (text[i] - '0');
            }
            return v;
        };
        int64_t year = field(0, 4), month = field(5, 2), day = field(8, 2);
        int64_t hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
        if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
            return std::nullopt;
        // Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
        int64_t y = year - (month <= 2 ? 1 : 0);
        int64_t era = (y >= 0 ? y : y - 399) / 400;
        int64_t yearOfEra = y - era * 400;
        int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        int64_t days = era * 146097 + dayOfEra - 719468;
        return double(days * 86400 + hour * 3600 + minute * 60 + second) - Date::kReferenceOffset;
    }

    std::string_view m_text;
    size_t m_pos { 0 };
    std::vector<Frame> m_stack;
    size_t m_containers { 0 };
    Value m_root;
    bool m_done { false };
    bool m_sawDoctype { false };
};

// The XML form, written by us in one pass: the library's writer looks each key up among those already
// written, which costs the square of a dictionary's size. The bytes are the ones the library writes
// (tab indentation, "<array/>" for an empty array, reals with 17 digits, data in lines indented at
// most eight tabs and as wide as that leaves of 76 columns, dates to the second cut toward 2001).
class XMLWriter {
public:
    std::string write(Value const& value)
    {
        m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                "<plist version=\"1.0\">\n";
        if (value.isNull())
            m_out += "<dict/>";
        else
            node(value, 0);
        m_out += "\n</plist>\n";
        return std::move(m_out);
    }

private:
    void indent(size_t depth) { m_out.append(depth, '\t'); }

    void escaped(std::string const& text)
    {
        auto valid = validUTF8(text);
        size_t start = 0;
        for (size_t i = 0; i < valid.size(); ++i) {
            char const* entity = valid[i] == '&' ? "&amp;" : valid[i] == '<' ? "&lt;" : valid[i] == '>' ? "&gt;" : nullptr;
            if (!entity)
                continue;
            m_out.append(valid, start, i - start);
            m_out += entity;
            start = i + 1;
        }
        m_out.append(valid, start, std::string::npos);
    }

    void real(double d)
    {
        if (std::isnan(d)) {
            m_out += "nan";
        } else if (std::isinf(d)) {
            m_out += d < 0 ? "-infinity" : "+infinity";
        } else if (d == 0) {
            m_out += "0.0";
        } else {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.17g", d);
            m_out += buffer;
        }
    }

    void date(double reference)
    {
        double limit = double(std::numeric_limits<int32_t>::max());
        reference = std::isnan(reference) ? 0 : std::clamp(reference, -limit, limit);
        auto seconds = int64_t(reference) + int64_t(Date::kReferenceOffset);
        // The civil date of a day count since 1970 (proleptic Gregorian calendar).
        int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
        int64_t inDay = seconds - days * 86400;
        int64_t z = days + 719468;
        int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        int64_t dayOfEra = z - era * 146097;
        int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        int64_t mp = (5 * dayOfYear + 2) / 153;
        int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
        int64_t month = mp < 10 ? mp + 3 : mp - 9;
        int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", (long long)year, (long long)month, (long long)day,
            (long long)(inDay / 3600), (long long)(inDay / 60 % 60), (long long)(inDay % 60));
        m_out += buffer;
    }

    void data(Data const& bytes, size_t depth)
    {
        m_out += "<data>\n";
        size_t lineIndent = std::min<size_t>(depth, 8);
        size_t width = (76 - 8 * lineIndent) / 4 * 4;
        auto text = Digest::base64Encode(bytes);
        for (size_t at = 0; at < text.size(); at += width) {
            indent(lineIndent);
            m_out.append(text, at, width);
            m_out += '\n';
        }
        indent(depth);
        m_out += "</data>";
    }

    void node(Value const& value, size_t depth)
    {
        indent(depth);
        switch (value.type()) {
        case Value::Type::Null:
            break;
        case Value::Type::Bool:
            m_out += value.toBool() ? "<true/>" : "<false/>";
            break;
        case Value::Type::Integer:
            m_out += "<integer>" + std::to_string(value.toInt()) + "</integer>";
            break;
        case Value::Type::Real:
            m_out += "<real>";
            real(value.toDouble());
            m_out += "</real>";
            break;
        case Value::Type::String:
            m_out += "<string>";
            escaped(value.asString());
            m_out += "</string>";
            break;
        case Value::Type::Data:
            data(value.asData(), depth);
            break;
        case Value::Type::Date:
            m_out += "<date>";
            date(value.asDate()->referenceSeconds());
            m_out += "</date>";
            break;
        case Value::Type::Array: {
            bool any = std::any_of(value.asArray().begin(), value.asArray().end(), [](Value const& v) { return !v.isNull(); });
            if (!any) {
                m_out += "<array/>";
                break;
            }
            m_out += "<array>\n";
            for (auto const& element : value.asArray()) {
                if (element.isNull())
                    continue;
                node(element, depth + 1);
                m_out += '\n';
            }
            indent(depth);
            m_out += "</array>";
            break;
        }
        case Value::Type::Dictionary: {
            auto const& dictionary = value.asDictionary();
            bool any = std::any_of(dictionary.begin(), dictionary.end(), [](auto const& entry) { return !entry.second.isNull(); });
            if (!any) {
                m_out += "<dict/>";
                break;
            }
            m_out += "<dict>\n";
            for (auto const& [key, element] : dictionary) {
                if (element.isNull())
                    continue;
                indent(depth + 1);
                m_out += "<key>";
                escaped(key);
                m_out += "</key>\n";
                node(element, depth + 1);
                m_out += '\n';
            }
            indent(depth);
            m_out += "</dict>";
            break;
        }
        }
    }

    std::string m_out;
};

NodePtr rootNode(Value const& value)
{
    plist_t node = toNode(value);
    if (!node)
        node = plist_new_dict();
    return NodePtr(node);
}

}

namespace {

std::optional<Value> parseList(std::string_view bytes, Plist::Limits const& limits, Plist::Error& error)
{
    error = Plist::Error::Malformed;
    if (bytes.empty() || bytes.size() > Plist::MaxListBytes)
        return std::nullopt;
    if (bytes.starts_with("bplist00")) {
        BinaryLayout layout;
        if (!layout.read(bytes))
            return std::nullopt;
        auto shape = binaryShape(layout, limits);
        if (shape != Shape::Fine) {
            if (shape == Shape::TooLarge)
                error = Plist::Error::TooLarge;
            return std::nullopt;
        }
        return BinaryReader(layout).read(layout.topObject, 0);
    }
    return XMLReader(bytes).read();
}

}

std::optional<Value> Plist::parse(std::string_view bytes, Limits const& limits, Error* error)
{
    Error reason = Error::Malformed;
    std::optional<Value> value;
    // Whatever a list holds, reading it ends in a value or a refusal: a list that needs more memory
    // than there is is too large, anything else that goes wrong on the way is the list's damage.
    try {
        value = parseList(bytes, limits, reason);
    } catch (std::bad_alloc const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Under the fuzzer an exception is a finding: a count got past the checks.
        throw;
#endif
        value.reset();
        reason = Error::TooLarge;
    } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        throw;
#endif
        value.reset();
        reason = Error::Malformed;
    }
    if (!value && error)
        *error = reason;
    return value;
}

std::optional<Value> Plist::parse(Data const& bytes, Limits const& limits, Error* error)
{
    return parse(std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()), limits, error);
}

std::optional<Value> Plist::readFile(std::string const& path, Limits const& limits, Error* error)
{
    // A file larger than any list is refused before it is read into memory.
    auto data = FileSystem::readFile(path, MaxListBytes);
    if (!data) {
        if (error)
            *error = Error::Malformed;
        return std::nullopt;
    }
    return parse(*data, limits, error);
}

std::string Plist::toXML(Value const& value)
{
    return XMLWriter().write(value);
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
