/*
 * Gives typed access to a stored ticket, whose values live in the managed object under string keys
 * rather than in members. Its comments are reached as related objects, and their order has to be
 * taken from each comment's position.
 */
#pragma once

#include <store/ManagedObject.h>

#include <foundation/Value.h>

#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

// A forward declaration is enough for the shared pointers below and keeps the two entity headers
// from including each other.
class TicketComment;

// A support ticket as the user's ticket store keeps it.
class Ticket : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "Ticket";

    // A getter and its setter must use the same key, since nothing checks the strings at compile
    // time.
    std::optional<std::string> uuid() const { return string("uuid"); }
    void setUuid(std::optional<std::string> const& value) { setValue("uuid", Foundation::Value(value)); }
    std::optional<std::string> identifier() const { return string("identifier"); }
    void setIdentifier(std::optional<std::string> const& value) { setValue("identifier", Foundation::Value(value)); }
    std::optional<std::string> subject() const { return string("subject"); }
    void setSubject(std::optional<std::string> const& value) { setValue("subject", Foundation::Value(value)); }
    std::optional<int64_t> status() const { return integer("status"); }
    void setStatus(std::optional<int64_t> const& value) { setValue("status", Foundation::Value(value)); }
    void setModificationDate(Foundation::Date const& value) { setValue("modificationDate", Foundation::Value(value)); }
    // Unordered; each comment knows its position.
    std::vector<std::shared_ptr<TicketComment>> comments() const;
    void addComment(std::shared_ptr<TicketComment> const& comment);
};
