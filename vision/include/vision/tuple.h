#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

namespace vision {

// One element of a control tuple: an integer, a real number or a text.
using Element = std::variant<std::int64_t, double, std::string>;

// Control values travel as tuples: ordered lists of elements of mixed kind. A single number is a
// tuple of length one, "no value" is the empty tuple. Tuples are plain values (copied, compared).
class Tuple
{
public:
    enum class Kind { Integer, Real, Text };

    Tuple() = default;
    Tuple(int value) : items{std::int64_t(value)} {}
    Tuple(std::int64_t value) : items{value} {}
    Tuple(double value) : items{value} {}
    Tuple(const char* value) : items{std::string(value)} {}
    Tuple(std::string value) : items{std::move(value)} {}
    Tuple(std::initializer_list<Element> values) : items(values) {}

    std::size_t length() const { return items.size(); }
    bool empty() const { return items.empty(); }
    const Element& at(std::size_t i) const;  // throws EngineError when out of range
    const std::vector<Element>& elements() const { return items; }
    Tuple& append(Element value);

    Kind kind(std::size_t i = 0) const;
    static const char* kindName(Kind kind);  // "integer", "real", "string"
    bool allOf(Kind kind) const;             // every element of one kind (false when empty)

    // Element i read as a number or a text. Integers and reals convert into each other (a real
    // rounds to the nearest integer); a text is not a number and a number is written out as text.
    // Out of range or a text read as a number throws EngineError.
    std::int64_t toInt(std::size_t i = 0) const;
    double toReal(std::size_t i = 0) const;
    std::string toText(std::size_t i = 0) const;

    bool operator==(const Tuple& other) const { return items == other.items; }
    bool operator!=(const Tuple& other) const { return items != other.items; }

private:
    std::vector<Element> items;
};

}  // namespace vision
