#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class Asana;

// One editable step of a program; a program in editing form is an ordered list of these.
// A new item holds nothing in all three properties. A breathCount of 1 or more marks a
// breath-counted step; nothing or 0 a timed one.
class EditItem {
public:
    EditItem() = default;

    std::shared_ptr<Asana> const& asana() const { return m_asana; }
    void setAsana(std::shared_ptr<Asana> asana) { m_asana = std::move(asana); }
    std::optional<int64_t> duration() const { return m_duration; }
    void setDuration(std::optional<int64_t> duration) { m_duration = duration; }
    std::optional<int64_t> breathCount() const { return m_breathCount; }
    void setBreathCount(std::optional<int64_t> breathCount) { m_breathCount = breathCount; }

private:
    std::shared_ptr<Asana> m_asana;
    std::optional<int64_t> m_duration;
    std::optional<int64_t> m_breathCount;
};
