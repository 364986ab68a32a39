#pragma once
#include <functional>
#include <map>
#include <string>

#include "vision/procedure.h"

namespace vision {

// What a body sees of its call: inputs by name (empty when unset), outputs to fill, and the
// constants of its procedure file.
class Context
{
public:
    Context(const ProcedureDecl& decl, const std::map<std::string, Object>& iconicIn,
            const std::map<std::string, Tuple>& ctrlIn, std::map<std::string, Object>& iconicOut,
            std::map<std::string, Tuple>& ctrlOut, bool lastRun = false);

    const std::string& procedure() const { return decl.name; }
    // The procedure file the call was declared by; pictures the procedure needs lie beside it.
    const std::string& file() const { return decl.file; }
    bool isSet(const std::string& name) const;
    Object iconic(const std::string& name) const;
    Tuple control(const std::string& name) const;
    // The first element of a control input as a number; `fallback` when unset or empty; a text
    // throws OperatorError.
    double real(const std::string& name, double fallback) const;
    // A byte image of one or three channels; anything else throws OperatorError.
    Image byteImage(const std::string& name) const;

    // A colour picture of a byte image input to draw results on: the input's own pixels when this
    // is the call's last run and nothing else holds them (a colour image), else a colour copy.
    cv::Mat drawingOf(const std::string& name) const;

    void setIconic(const std::string& name, const Object& value);
    void setControl(const std::string& name, const Tuple& value);

    // A constant of the procedure file, or `fallback`.
    Tuple constant(const std::string& name, const Tuple& fallback) const;
    double constantReal(const std::string& name, double fallback) const;

private:
    const ProcedureDecl& decl;
    const std::map<std::string, Object>& iconicIn;
    const std::map<std::string, Tuple>& ctrlIn;
    std::map<std::string, Object>& iconicOut;
    std::map<std::string, Tuple>& ctrlOut;
    bool lastRun;
};

using Body = std::function<void(Context&)>;

struct Builtin
{
    std::string name;
    Signature signature;
    Body body;
};

// The bodies procedure files may name. The program's own procedures are always there; tools and
// tests may add more (a later registration of the same name replaces the earlier one).
void registerBuiltin(const Builtin& builtin);
const Builtin* findBuiltin(const std::string& name);

}  // namespace vision
