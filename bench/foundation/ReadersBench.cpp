// The readers of outside JSON and property lists against a yardstick that reads the same bytes and
// builds nothing of ours: nlohmann's own parse for JSON, pugixml's for XML, one pass over the object
// table for binary lists. Inputs of about 1, 4 and 16 MB, in the shapes that once cost the square of
// their size (one object or dictionary of unique keys, a long array) and in the shape of the records
// the application reads (feed entries, shared asanas).
//
// Of a dictionary of unique keys, the reader files every key in a hashed index, which the XML and
// binary yardsticks do not: from 1 to 16 MB that index outgrows the processor's caches, and the
// ratio of those two shapes rises by about half (a std::unordered_set of the same keys slows down
// more over the same sizes), where a cost growing with the square of the size would multiply it by
// 256.
//
// Each iteration times the reader and then the yardstick; "ratio" is the reader's time over the
// yardstick's. A reader whose time grows with its input as a plain parse does keeps that ratio flat
// from 1 to 16 MB. The program keeps the memory it frees (BenchMode::keepFreedMemory): the trees of
// the largest inputs would otherwise be mapped afresh by the kernel in every round.

#include <BenchMode.h>

#include <foundation/Json.h>
#include <foundation/Plist.h>
#include <foundation/ServerText.h>

#include <support/BinaryList.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <chrono>
#include <map>
#include <string>

using namespace Foundation;

namespace {

enum class Shape { JsonKeys, JsonFeed, XMLKeys, XMLRecords, BinaryKeys, BinaryTexts };

size_t targetBytes(benchmark::State const& state)
{
    return BenchMode::isShort() ? size_t(64) << 10 : size_t(state.range(0)) << 20;
}

std::string number(size_t i)
{
    auto text = std::to_string(i);
    return std::string(text.size() < 7 ? 7 - text.size() : 0, '0') + text;
}

// About `bytes` of the shape; built once per size.
std::string const& input(Shape shape, size_t bytes)
{
    static std::map<std::pair<Shape, size_t>, std::string> s_inputs;
    auto& text = s_inputs[{ shape, bytes }];
    if (!text.empty())
        return text;
    switch (shape) {
    case Shape::JsonKeys: {
        // A page's variables, or a feed with one object of unique keys.
        text = "{\"title\":\"Breath\"";
        for (size_t i = 0; text.size() < bytes; ++i)
            text += ",\"variable-" + number(i) + "\":\"value " + std::to_string(i) + "\"";
        text += "}";
        break;
    }
    case Shape::JsonFeed: {
        text = "{\"status\":200,\"articles\":[";
        for (size_t i = 0; text.size() < bytes; ++i) {
            text += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + ",\"type\":\"article\",\"title\":\"Caf\u00e9 practice " + std::to_string(i)
                + "\",\"timestamp\":" + std::to_string(1700000000 + i) + ",\"thumb-url\":\"https://example.com/articles/" + std::to_string(i)
                + "/thumb.jpg\",\"links\":[1,2,3]}";
        }
        text += "]}";
        break;
    }
    case Shape::XMLKeys:
    case Shape::BinaryKeys: {
        Dictionary keys;
        size_t approximate = 0;
        for (size_t i = 0; approximate < bytes; ++i) {
            keys.set("key-" + number(i), "value " + std::to_string(i));
            // What one entry takes in each form.
            approximate += shape == Shape::XMLKeys ? 52 : 33;
        }
        text = shape == Shape::XMLKeys ? Plist::toXML(Value(std::move(keys))) : TestSupport::binaryList(Value(std::move(keys)));
        break;
    }
    case Shape::XMLRecords: {
        Array records;
        size_t approximate = 0;
        for (size_t i = 0; approximate < bytes; ++i) {
            records.push_back(Dictionary { { "ShareManagerAsanaIdentifierKey", "2C409ED5-A10B-4B89-9518-" + number(i) + "00000" },
                { "ShareManagerAsanaNameKey", "Tree pose " + std::to_string(i) }, { "ShareManagerAsanaDurationKey", int64_t(i % 90) } });
            approximate += 260;
        }
        text = Plist::toXML(Value(std::move(records)));
        break;
    }
    case Shape::BinaryTexts: {
        // An import journal's list of identifiers.
        Array texts;
        for (size_t i = 0; texts.size() * 41 < bytes; ++i)
            texts.push_back("2C409ED5-A10B-4B89-9518-" + number(i) + "00000");
        text = TestSupport::binaryList(Value(std::move(texts)));
        break;
    }
    }
    return text;
}

double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template<typename Reader, typename Yardstick>
void measure(benchmark::State& state, std::string const& bytes, Reader reader, Yardstick yardstick)
{
    double readerTime = 0;
    double yardstickTime = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        double start = seconds();
        // The result is dropped inside the timed part: freeing a tree is part of reading it.
        if (!reader(bytes))
            state.SkipWithError("the reader refused its input");
        double middle = seconds();
        benchmark::DoNotOptimize(yardstick(bytes));
        double end = seconds();
        readerTime += middle - start;
        yardstickTime += end - middle;
        ++rounds;
        state.SetIterationTime(middle - start);
    }
    state.SetBytesProcessed(int64_t(bytes.size()) * rounds);
    state.counters["MB"] = double(bytes.size()) / 1e6;
    state.counters["reader_ms"] = readerTime / double(rounds) * 1e3;
    state.counters["yardstick_ms"] = yardstickTime / double(rounds) * 1e3;
    state.counters["ratio"] = readerTime / yardstickTime;
}

bool nlohmannParse(std::string const& text)
{
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    return !parsed.is_discarded();
}

bool pugixmlParse(std::string const& text)
{
    pugi::xml_document document;
    return bool(document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
}

// Every object of a binary list visited once: its marker read and the bytes of a text or the
// references of a container summed.
uint64_t scanObjectTable(std::string const& bytes)
{
    auto byte = [&](size_t i) { return uint64_t(static_cast<unsigned char>(bytes[i])); };
    auto big = [&](size_t at, size_t size) {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value = (value << 8) | byte(at + i);
        return value;
    };
    size_t trailer = bytes.size() - 32;
    size_t offsetSize = size_t(byte(trailer + 6));
    size_t refSize = size_t(byte(trailer + 7));
    uint64_t count = big(trailer + 8, 8);
    uint64_t table = big(trailer + 24, 8);
    uint64_t sum = 0;
    for (uint64_t object = 0; object < count; ++object) {
        size_t at = size_t(big(size_t(table + object * offsetSize), offsetSize));
        uint64_t marker = byte(at);
        uint64_t length = marker & 0xf;
        size_t contents = at + 1;
        if (length == 0xf && (marker >> 4) >= 4) {
            size_t size = size_t(1) << (byte(contents) & 0xf);
            length = big(contents + 1, size);
            contents += 1 + size;
        }
        switch (marker >> 4) {
        case 0x5:
            for (size_t i = 0; i < length; ++i)
                sum += byte(contents + i);
            break;
        case 0xA:
        case 0xD:
            for (size_t i = 0; i < length * ((marker >> 4) == 0xD ? 2 : 1); ++i)
                sum += big(contents + i * refSize, refSize);
            break;
        default:
            sum += marker;
        }
    }
    return sum;
}

void JsonReader(benchmark::State& state, Shape shape)
{
    measure(state, input(shape, targetBytes(state)), [](std::string const& text) { return Json::parse(text).has_value(); }, nlohmannParse);
}

// Feed replies and page files are read with their texts cleaned.
void ServerTextReader(benchmark::State& state, Shape shape)
{
    measure(state, input(shape, targetBytes(state)), [](std::string const& text) { return ServerText::parseJson(text).has_value(); },
        nlohmannParse);
}

void XMLListReader(benchmark::State& state, Shape shape)
{
    measure(state, input(shape, targetBytes(state)), [](std::string const& text) { return Plist::parse(text).has_value(); }, pugixmlParse);
}

void BinaryListReader(benchmark::State& state, Shape shape)
{
    Plist::Limits unbounded { uint64_t(1) << 40, uint64_t(1) << 40 };
    measure(state, input(shape, targetBytes(state)), [&](std::string const& bytes) { return Plist::parse(bytes, unbounded).has_value(); },
        scanObjectTable);
}

void sizes(benchmark::internal::Benchmark* bench)
{
    bench->ArgName("MB")->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);
    if (BenchMode::isShort())
        bench->Iterations(1);
}

BENCHMARK_CAPTURE(JsonReader, UniqueKeys, Shape::JsonKeys)->Apply(sizes);
BENCHMARK_CAPTURE(JsonReader, FeedEntries, Shape::JsonFeed)->Apply(sizes);
BENCHMARK_CAPTURE(ServerTextReader, UniqueKeys, Shape::JsonKeys)->Apply(sizes);
BENCHMARK_CAPTURE(ServerTextReader, FeedEntries, Shape::JsonFeed)->Apply(sizes);
BENCHMARK_CAPTURE(XMLListReader, UniqueKeys, Shape::XMLKeys)->Apply(sizes);
BENCHMARK_CAPTURE(XMLListReader, Records, Shape::XMLRecords)->Apply(sizes);
BENCHMARK_CAPTURE(BinaryListReader, UniqueKeys, Shape::BinaryKeys)->Apply(sizes);
BENCHMARK_CAPTURE(BinaryListReader, Texts, Shape::BinaryTexts)->Apply(sizes);

}
