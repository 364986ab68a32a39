/*
 * Loads a procedure by name and runs it. The constructor finds the procedure's file through the
 * engine, reads its declaration, and accepts it only when a built-in body of the declared name
 * exists with an equal signature. createCall hands out ProcedureCall objects that share that
 * declaration. Each call collects named inputs checked against the signature, runs the body
 * through a Context over its input and output maps, and then serves the outputs by name.
 * Exceptions from the body are rethrown with the procedure's name in front; cv::Exception and
 * other std::exception types become OperatorError.
 */
#include "vision/procedure.h"

#include <algorithm>
#include <opencv2/core.hpp>

#include "procfile.h"
#include "vision/builtin.h"
#include "vision/error.h"

namespace vision {

namespace {

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : " ") + n;
    return "(" + out + ")";
}

std::string describe(const Signature& s)
{
    return "input iconic " + joined(s.inIconic) + ", input control " + joined(s.inCtrl) + ", output iconic " +
           joined(s.outIconic) + ", output control " + joined(s.outCtrl);
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Procedure::Procedure(Engine& engine, const std::string& name)
{
    if (!Engine::validName(name))
        throw EngineError("\"" + name + "\" is not a valid procedure name");
    const std::string file = engine.procedureFile(name);
    if (file.empty())
        throw EngineError("procedure '" + name + "' is not in the procedure path");
    auto d = std::make_shared<ProcedureDecl>(readProcedureFile(file, name));
    const Builtin* builtin = findBuiltin(d->body);
    if (!builtin)
        throw EngineError("procedure '" + name + "' (" + file + ") names the unknown body '" + d->body + "'");
    // A mismatch reports both signatures in full, so the message shows which list differs.
    if (!(builtin->signature == d->signature))
        throw EngineError("procedure '" + name + "' declares " + describe(d->signature) + " but its body '" +
                          d->body + "' takes " + describe(builtin->signature));
    // The declaration is stored and the load noted only after every check has passed; a failing
    // constructor leaves the engine's record untouched.
    decl = std::move(d);
    engine.noteLoaded(name);
}

ProcedureCall Procedure::createCall() const
{
    return ProcedureCall(decl);
}

ProcedureCall::ProcedureCall(std::shared_ptr<const ProcedureDecl> d) : decl(std::move(d)) {}

void ProcedureCall::setInputIconic(const std::string& name, const Object& object)
{
    if (!contains(decl->signature.inIconic, name))
        throw EngineError("procedure '" + decl->name + "' has no iconic input '" + name + "'");
    // Setting the same name again replaces the earlier value, and inputs stay in place across
    // repeated execute calls.
    iconicIn[name] = object;
}

void ProcedureCall::setInputCtrl(const std::string& name, const Tuple& value)
{
    if (!contains(decl->signature.inCtrl, name))
        throw EngineError("procedure '" + decl->name + "' has no control input '" + name + "'");
    ctrlIn[name] = value;
}

void ProcedureCall::execute() { run(false); }

void ProcedureCall::executeLast()
{
    run(true);
    // Only the iconic inputs are dropped; control inputs remain. If run throws, this clear is not
    // reached.
    iconicIn.clear();
}

void ProcedureCall::run(bool last)
{
    // Clearing first means a body that skips an output, or a failed run, leaves no value from the
    // previous run behind.
    iconicOut.clear();
    ctrlOut.clear();
    // The body is looked up again on every run rather than kept from construction; if it can no
    // longer be found, the call throws EngineError.
    const Builtin* builtin = findBuiltin(decl->body);
    if (!builtin)
        throw EngineError("the body '" + decl->body + "' of procedure '" + decl->name + "' is gone");
    Context context(*decl, iconicIn, ctrlIn, iconicOut, ctrlOut, last);
    const std::string where = "procedure '" + decl->name + "': ";
    try {
        builtin->body(context);
    } catch (const EngineError& e) {
        throw EngineError(where + e.message());
    } catch (const OperatorError& e) {
        throw OperatorError(where + e.message());
    } catch (const cv::Exception& e) {
        throw OperatorError(where + e.err + " (" + e.func + ")");
    } catch (const std::exception& e) {
        throw OperatorError(where + e.what());
    }
}

Object ProcedureCall::outputIconic(const std::string& name) const
{
    if (!contains(decl->signature.outIconic, name))
        throw EngineError("procedure '" + decl->name + "' has no iconic output '" + name + "'");
    // The signature is checked first, so an undeclared name and a declared output the body never
    // wrote give different errors.
    auto it = iconicOut.find(name);
    if (it == iconicOut.end())
        throw EngineError("procedure '" + decl->name + "' did not produce its output '" + name + "'");
    return it->second;
}

Tuple ProcedureCall::outputCtrl(const std::string& name) const
{
    if (!contains(decl->signature.outCtrl, name))
        throw EngineError("procedure '" + decl->name + "' has no control output '" + name + "'");
    auto it = ctrlOut.find(name);
    if (it == ctrlOut.end())
        throw EngineError("procedure '" + decl->name + "' did not produce its output '" + name + "'");
    return it->second;
}

}  // namespace vision
