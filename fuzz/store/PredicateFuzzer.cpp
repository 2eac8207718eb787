// Predicate formats reach the parser from code, but the arguments substituted into them (and, for
// "%K", key paths) can come from files and servers. The parser and the in-memory evaluation must
// never crash or hang, whatever the text.
#include <store/ManagedObjectContext.h>
#include <store/Model.h>
#include <store/PersistentStoreCoordinator.h>
#include <store/Predicate.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// One in-memory store with a few objects, so a parsed predicate also goes through the SQL compiler
// and the in-memory evaluation of objects and their relationships.
Store::ManagedObjectContext& context()
{
    static auto* made = [] {
        auto model = std::make_shared<Store::Model>();
        model->addEntity("Asana")
            .addAttribute("identifier", Store::AttributeType::String)
            .addAttribute("name", Store::AttributeType::String)
            .addAttribute("duration", Store::AttributeType::Integer)
            .addAttribute("isOwn", Store::AttributeType::Boolean)
            .addAttribute("date", Store::AttributeType::Date)
            .addRelationship("levels", "AsanaLevel", "asanas", true)
            .addRelationship("program", "Program", "asanas", false);
        model->addEntity("AsanaLevel")
            .addAttribute("identifier", Store::AttributeType::Integer)
            .addRelationship("asanas", "Asana", "levels", true);
        model->addEntity("Program")
            .addAttribute("name", Store::AttributeType::String)
            .addRelationship("asanas", "Asana", "program", true);
        model->finish();
        auto coordinator = std::make_shared<Store::PersistentStoreCoordinator>(model);
        coordinator->addSQLiteStore(":memory:", {});
        auto* context = new Store::ManagedObjectContext(coordinator);
        auto level = context->insertObject("AsanaLevel");
        level->setValue("identifier", 1);
        auto program = context->insertObject("Program");
        program->setValue("name", "P");
        for (int i = 0; i < 3; ++i) {
            auto asana = context->insertObject("Asana");
            asana->setValue("identifier", "a" + std::to_string(i));
            asana->setValue("duration", i * 10);
            if (i)
                asana->addObject("levels", level);
            if (i == 2)
                asana->setObject("program", program);
        }
        context->save();
        return context;
    }();
    return *made;
}

}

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
        if (auto objects = context().execute({ "Asana", predicate, {}, 0 })) {
            for (auto const& object : *objects)
                predicate->evaluate(*object);
        }
    }
    return 0;
}
