#pragma once

#include "EntityDescription.h"
#include "StringOps.h"

#include <foundation/Value.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Store {

class ManagedObject;

// One argument of a predicate format: a value (null stands for nil) or a managed object.
struct Argument {
    Foundation::Value value;
    std::shared_ptr<ManagedObject> object;

    Argument() = default;
    Argument(std::shared_ptr<ManagedObject> o) : object(std::move(o)) { }
    Argument(Foundation::Value const& v) : value(v) { }
    template<typename T>
        requires(std::is_constructible_v<Foundation::Value, T> && !std::is_same_v<std::remove_cvref_t<T>, Foundation::Value>
            && !std::is_convertible_v<T, std::shared_ptr<ManagedObject>>)
    Argument(T&& v) : value(std::forward<T>(v))
    {
    }
};
using Arguments = std::vector<Argument>;

// A filter in the platform's predicate language, parsed from a format with its arguments
// substituted in order ("%@" a value, "%K" a key path). Values stay values: a fetch binds them as
// SQL parameters and never splices them into SQL text.
//
// Grammar: comparisons (= == != <> < <= =< > >= => CONTAINS BEGINSWITH ENDSWITH LIKE MATCHES IN,
// string operators optionally followed by [c], [d] or [cd]), AND OR NOT (&& || !), parentheses,
// the modifiers ANY SOME ALL NONE, the literals TRUE FALSE YES NO NULL NIL, numbers, quoted
// strings, {a, b} lists, SELF, TRUEPREDICATE, FALSEPREDICATE and dotted key paths.
class Predicate {
public:
    enum class Kind { True, False, And, Or, Not, Comparison };
    enum class Operator { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Contains, BeginsWith, EndsWith, Like, Matches, In };
    enum class Modifier { Direct, Any, All, None };

    struct Expression {
        enum class Kind { KeyPath, Constant, Object, List };
        Kind kind { Kind::Constant };
        std::vector<std::string> keyPath; // empty for SELF
        Foundation::Value constant;
        std::shared_ptr<ManagedObject> object;
        std::vector<Expression> items;
    };

    // Null when the format does not parse, a placeholder has no argument, or nesting goes too deep.
    static std::shared_ptr<Predicate const> parse(std::string_view format, Arguments const& arguments = {});
    static std::shared_ptr<Predicate const> conjunction(std::vector<std::shared_ptr<Predicate const>> predicates);

    // In-memory evaluation: against a value (strings for "SELF MATCHES %@", dictionaries by key) or an
    // object (attributes, relationships, and computed keys of its subclass through valueForKey).
    bool evaluate(Foundation::Value const& subject) const;
    bool evaluate(ManagedObject const& subject) const;

    Kind kind() const { return m_kind; }
    std::vector<std::shared_ptr<Predicate const>> const& subpredicates() const { return m_subpredicates; }
    Expression const& left() const { return m_left; }
    Expression const& right() const { return m_right; }
    Operator op() const { return m_operator; }
    Modifier modifier() const { return m_modifier; }
    unsigned options() const { return m_options; }

    static constexpr int kMaximumDepth = 64;

private:
    friend class PredicateParser;
    Kind m_kind { Kind::True };
    std::vector<std::shared_ptr<Predicate const>> m_subpredicates;
    Expression m_left;
    Expression m_right;
    Operator m_operator { Operator::Equal };
    Modifier m_modifier { Modifier::Direct };
    unsigned m_options { 0 };
};

// Comparison rules shared by the in-memory evaluation and sorting.
namespace ValueCompare {
// Coerces a constant toward an attribute's storage type the way the store's column affinity does.
Foundation::Value coerce(Foundation::Value const& value, AttributeType type);
bool equal(Foundation::Value const& a, Foundation::Value const& b, unsigned options);
// -1, 0, 1, or 2 when the two cannot be ordered (nil or unlike kinds).
int order(Foundation::Value const& a, Foundation::Value const& b);
// Total order for sorting: nil first, then numbers and dates, then strings.
int sortOrder(Foundation::Value const& a, Foundation::Value const& b, int stringComparison);
}

}
