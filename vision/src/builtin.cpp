/*
 * Keeps a table from built-in names to Builtin entries, filled from programProcedures() on first
 * use; registerBuiltin adds or replaces entries, and findBuiltin looks them up. Context gives a
 * procedure body one call's inputs, outputs and file constants. Reading an unset input yields an
 * empty Object or Tuple. Each write is checked against the declared output names. drawingOf hands
 * out a colour picture to draw marks on, and reuses the input's pixels only on the last run.
 */
#include "vision/builtin.h"

#include "drawing.h"

#include <algorithm>

#include "procedures.h"
#include "vision/error.h"

namespace vision {

namespace {

std::map<std::string, Builtin>& registry()
{
    // The lambda runs once, on the first call of registry(). A later registerBuiltin with a seeded
    // name overwrites that entry, because map assignment replaces it.
    static std::map<std::string, Builtin> table = [] {
        std::map<std::string, Builtin> t;
        for (const Builtin& b : programProcedures())
            t[b.name] = b;
        return t;
    }();
    return table;
}

}  // namespace

void registerBuiltin(const Builtin& builtin)
{
    registry()[builtin.name] = builtin;
}

const Builtin* findBuiltin(const std::string& name)
{
    auto it = registry().find(name);
    // The pointer refers into the static map. std::map nodes keep their place when other names are
    // inserted, but registering the same name again changes the Builtin it points to.
    return it == registry().end() ? nullptr : &it->second;
}

Context::Context(const ProcedureDecl& decl, const std::map<std::string, Object>& iconicIn,
                 const std::map<std::string, Tuple>& ctrlIn, std::map<std::string, Object>& iconicOut,
                 std::map<std::string, Tuple>& ctrlOut, bool lastRun)
    : decl(decl),
      iconicIn(iconicIn),
      ctrlIn(ctrlIn),
      iconicOut(iconicOut),
      ctrlOut(ctrlOut),
      lastRun(lastRun)
{
}

bool Context::isSet(const std::string& name) const
{
    // A name counts as set when either input map holds it, whatever kind it was declared as.
    return iconicIn.count(name) || ctrlIn.count(name);
}

Object Context::iconic(const std::string& name) const
{
    auto it = iconicIn.find(name);
    return it == iconicIn.end() ? Object() : it->second;
}

Tuple Context::control(const std::string& name) const
{
    auto it = ctrlIn.find(name);
    return it == ctrlIn.end() ? Tuple() : it->second;
}

double Context::real(const std::string& name, double fallback) const
{
    const Tuple t = control(name);
    if (t.empty())
        return fallback;
    // Only the first element's kind is checked, and toReal() reads only that element.
    if (t.kind() == Tuple::Kind::Text)
        throw OperatorError("input '" + name + "' must be a number, not the text \"" + t.toText() + "\"");
    return t.toReal();
}

Image Context::byteImage(const std::string& name) const
{
    const Image image = iconic(name);
    if (!image.isInitialized())
        throw OperatorError("input '" + name + "' holds no image");
    if (image.type() != "byte" || (image.channels() != 1 && image.channels() != 3))
        throw OperatorError("input '" + name + "' must be a byte image of one or three channels, not " +
                            image.type() + " with " + std::to_string(image.channels()) + " channels");
    return image;
}

cv::Mat Context::drawingOf(const std::string& name) const
{
    byteImage(name); // throws for anything but a byte image of one or three channels
    const Object& input = iconicIn.at(name);
    // On the last run, a three-channel input that no other object shares is returned as it is, so
    // marks land on its pixels without a copy. In every other case the marks go on a colour copy.
    if (lastRun && input.soleHolder() && input.mat().channels() == 3)
        return input.mat();
    return drawing::colourCopy(input.mat());
}

void Context::setIconic(const std::string& name, const Object& value)
{
    const auto& names = decl.signature.outIconic;
    if (std::find(names.begin(), names.end(), name) == names.end())
        throw EngineError("the body wrote '" + name + "', which is no iconic output");
    // Writing the same output twice keeps the last value.
    iconicOut[name] = value;
}

void Context::setControl(const std::string& name, const Tuple& value)
{
    const auto& names = decl.signature.outCtrl;
    if (std::find(names.begin(), names.end(), name) == names.end())
        throw EngineError("the body wrote '" + name + "', which is no control output");
    ctrlOut[name] = value;
}

Tuple Context::constant(const std::string& name, const Tuple& fallback) const
{
    auto it = decl.constants.find(name);
    return it == decl.constants.end() ? fallback : it->second;
}

double Context::constantReal(const std::string& name, double fallback) const
{
    // A missing constant falls back to a one-element real tuple, so it always passes the check. A
    // file line "const MinScore 0.7 0.8" has length 2 and throws.
    const Tuple t = constant(name, Tuple(fallback));
    if (t.length() != 1 || t.kind() == Tuple::Kind::Text)
        throw EngineError("constant '" + name + "' of procedure '" + decl.name + "' must be a number");
    return t.toReal();
}

}  // namespace vision
