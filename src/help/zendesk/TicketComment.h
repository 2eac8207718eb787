/*
 * Gives typed access to one stored comment, with its values kept in the managed object under
 * string keys, and leads back to the ticket it belongs to.
 */
#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class Ticket;

// One comment of a stored ticket, with its index in the conversation.
class TicketComment : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "TicketComment";

    std::optional<std::string> uuid() const { return string("uuid"); }
    void setUuid(std::optional<std::string> const& value) { setValue("uuid", Foundation::Value(value)); }
    std::optional<std::string> text() const { return string("text"); }
    void setText(std::optional<std::string> const& value) { setValue("text", Foundation::Value(value)); }
    // The flags have three states: no value is distinct from false, so a caller must choose what a
    // missing flag means.
    std::optional<bool> isMy() const { return boolean("isMy"); }
    void setIsMy(std::optional<bool> const& value) { setValue("isMy", Foundation::Value(value)); }
    std::optional<bool> isNew() const { return boolean("isNew"); }
    void setIsNew(std::optional<bool> const& value) { setValue("isNew", Foundation::Value(value)); }
    // Ticket::comments() returns no particular order, so a conversation must be sorted by this
    // value, which may be missing.
    std::optional<int64_t> position() const { return integer("position"); }
    void setPosition(std::optional<int64_t> const& value) { setValue("position", Foundation::Value(value)); }
    void setModificationDate(Foundation::Date const& value) { setValue("modificationDate", Foundation::Value(value)); }
    std::shared_ptr<Ticket> ticket() const;
};
