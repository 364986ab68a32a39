#pragma once
#include <stdexcept>
#include <string>

namespace vision {

// Every failure of the engine reaches the caller as one of these, with a message a person can read.
class Error : public std::runtime_error
{
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// The engine itself refused: an unknown procedure or parameter, a bad procedure file, an output
// that was never produced, an unknown attribute.
class EngineError : public Error
{
public:
    using Error::Error;
};

// An image operation inside a procedure failed (empty or unsuitable image, bad value).
class OperatorError : public Error
{
public:
    using Error::Error;
};

}  // namespace vision
