/*
 * Implements Tuple's checked access to its elements, each an integer, real or text. An index past
 * the end, or text read as a number, throws EngineError.
 */
#include "vision/tuple.h"

#include <cmath>
#include <sstream>

#include "vision/error.h"

namespace vision {

const Element& Tuple::at(std::size_t i) const
{
    if (i >= items.size())
        throw EngineError("tuple index " + std::to_string(i) + " out of range (length " +
                          std::to_string(items.size()) + ")");
    return items[i];
}

Tuple& Tuple::append(Element value)
{
    items.push_back(std::move(value));
    return *this;
}

Tuple::Kind Tuple::kind(std::size_t i) const
{
    // The kind is cast from the variant's alternative index, so the Kind enumerators must stay in
    // the order of Element's alternatives.
    return Kind(at(i).index());
}

const char* Tuple::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Integer: return "integer";
    case Kind::Real: return "real";
    case Kind::Text: return "string";
    }
    return "";
}

bool Tuple::allOf(Kind k) const
{
    // An empty tuple gives false rather than holding vacuously.
    if (items.empty())
        return false;
    for (const Element& e : items)
        if (Kind(e.index()) != k)
            return false;
    return true;
}

std::int64_t Tuple::toInt(std::size_t i) const
{
    const Element& e = at(i);
    if (auto v = std::get_if<std::int64_t>(&e))
        return *v;
    // Reals round to the nearest integer, with halves rounded away from zero: 2.5 gives 3 and -2.5
    // gives -3.
    if (auto v = std::get_if<double>(&e))
        return std::llround(*v);
    throw EngineError("tuple element " + std::to_string(i) + " is a string, not a number");
}

double Tuple::toReal(std::size_t i) const
{
    const Element& e = at(i);
    if (auto v = std::get_if<double>(&e))
        return *v;
    if (auto v = std::get_if<std::int64_t>(&e))
        return double(*v);
    throw EngineError("tuple element " + std::to_string(i) + " is a string, not a number");
}

std::string Tuple::toText(std::size_t i) const
{
    const Element& e = at(i);
    if (auto v = std::get_if<std::string>(&e))
        return *v;
    if (auto v = std::get_if<std::int64_t>(&e))
        return std::to_string(*v);
    std::ostringstream out;
    // Ten significant digits: 0.1+0.2 prints "0.3", and 1e12 prints "1e+12".
    out.precision(10);
    out << std::get<double>(e);
    return out.str();
}

}  // namespace vision
