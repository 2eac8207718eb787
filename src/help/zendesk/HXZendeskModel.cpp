/*
 * Builds the two-entity store model in code and gives the records typed access to their
 * relationship. registerModel() hands the registry a maker, and the model itself is built when
 * that maker runs. The relationship names are plain strings, so "comments" and "ticket" must read
 * the same in the accessors and in makeModel().
 */
#include "HXZendeskModel.h"

#include "Ticket.h"
#include "TicketComment.h"

#include <store/ModelRegistry.h>

#include <mutex>

using Store::AttributeType;
using Store::DeleteRule;

std::vector<std::shared_ptr<TicketComment>> Ticket::comments() const
{
    return Store::objectsOfClass<TicketComment>(objects("comments"));
}

void Ticket::addComment(std::shared_ptr<TicketComment> const& comment)
{
    addObject("comments", comment);
}

std::shared_ptr<Ticket> TicketComment::ticket() const
{
    return objectAs<Ticket>("ticket");
}

std::unique_ptr<Store::Model> HXZendeskModel::makeModel()
{
    auto model = std::make_unique<Store::Model>();

    auto& ticket = model->addEntity(Ticket::EntityName);
    for (auto const* name : { "uuid", "identifier", "subject" })
        ticket.addAttribute(name, AttributeType::String);
    ticket.addAttribute("status", AttributeType::Integer);
    ticket.addAttribute("modificationDate", AttributeType::Date);
    ticket.addAttribute("isRemoved", AttributeType::Integer);
    // Deleting a ticket deletes its comments with it, while deleting a comment only takes it out
    // of its ticket, by the Nullify rule below.
    ticket.addRelationship("comments", TicketComment::EntityName, "ticket", true, DeleteRule::Cascade);
    ticket.setClass<Ticket>();

    auto& comment = model->addEntity(TicketComment::EntityName);
    for (auto const* name : { "uuid", "text" })
        comment.addAttribute(name, AttributeType::String);
    comment.addAttribute("isMy", AttributeType::Boolean);
    comment.addAttribute("isNew", AttributeType::Boolean);
    comment.addAttribute("position", AttributeType::Integer);
    comment.addAttribute("modificationDate", AttributeType::Date);
    comment.addAttribute("isRemoved", AttributeType::Integer);
    comment.addRelationship("ticket", Ticket::EntityName, "comments", false, DeleteRule::Nullify);
    comment.setClass<TicketComment>();

    // The ticket's relationship names the comment entity before that is added, so finishing has to
    // wait for both.
    if (!model->finish())
        return nullptr;
    return model;
}

void HXZendeskModel::registerModel()
{
    static std::once_flag once;
    // Later calls do nothing; a registration that throws leaves the flag unset, so the next call
    // tries again.
    std::call_once(once, [] { Store::ModelRegistry::registerModel(Name, [] { return makeModel(); }); });
}
