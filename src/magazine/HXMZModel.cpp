/*
 * Describes the magazine store's entities in code and gives the store's registry a factory that
 * builds the description. Each entity is tied to its C++ class, and articles and links point at
 * each other through a pair of relationships that name one another, so renaming either end means
 * changing both.
 */
#include "HXMZModel.h"

#include "HXMZArticle.h"
#include "HXMZInfo.h"
#include "HXMZLink.h"

#include <store/ModelRegistry.h>

#include <mutex>

using Store::AttributeType;

std::unique_ptr<Store::Model> HXMZModel::makeModel()
{
    auto model = std::make_unique<Store::Model>();

    auto& article = model->addEntity(HXMZArticle::EntityName);
    article.addAttribute("identifier", AttributeType::Integer);
    article.addAttribute("type", AttributeType::Integer);
    article.addAttribute("title", AttributeType::String);
    article.addAttribute("date", AttributeType::Date);
    article.addAttribute("isNew", AttributeType::Boolean);
    article.addAttribute("isLoaded", AttributeType::Boolean);
    article.addAttribute("thumbURL", AttributeType::String);
    article.addAttribute("archiveURL", AttributeType::String);
    article.addAttribute("programURL", AttributeType::String);
    article.addAttribute("data", AttributeType::String);
    // An article's links go with it.
    article.addRelationship("links", HXMZLink::EntityName, "article", true, Store::DeleteRule::Cascade);
    article.setClass<HXMZArticle>();

    auto& link = model->addEntity(HXMZLink::EntityName);
    link.addAttribute("identifier", AttributeType::Integer);
    link.addAttribute("position", AttributeType::Integer);
    // The inverse of an article's links, with Nullify in place of Cascade: deleting one link must
    // not take its article along.
    link.addRelationship("article", HXMZArticle::EntityName, "links", false, Store::DeleteRule::Nullify);
    link.setClass<HXMZLink>();

    auto& info = model->addEntity(HXMZInfo::EntityName);
    info.addAttribute("version", AttributeType::Integer);
    info.setClass<HXMZInfo>();

    // Comes last, once both ends of the article and link relationship are declared. A model that
    // fails here is dropped and the caller gets null.
    if (!model->finish())
        return nullptr;
    return model;
}

void HXMZModel::registerModel()
{
    static std::once_flag once;
    std::call_once(once, [] { Store::ModelRegistry::registerModel(ModelName, [] { return makeModel(); }); });
}
