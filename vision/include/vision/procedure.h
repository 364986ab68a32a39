#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vision/engine.h"

namespace vision {

// A procedure file, "<name>.proc", makes a procedure visible and declares its parameters in
// the order the procedure takes them. The format is line based; '#' starts a comment line:
//
//   procedure match_temp                      the name, equal to the file name
//   input  iconic  ImageIn Tmp                image inputs (the line may repeat or be left out)
//   input  control                            control inputs
//   output iconic  ImageOut                   image outputs
//   output control Matched CenterX CenterY    control outputs
//   body   match_temp                         the built-in that runs it (default: the name)
//   const  MinScore 0.7                       a tuning value handed to the body (optional)
//
// The declared parameters must be exactly those of the body, in the same order, so a file can
// never promise what the code does not deliver. Parameter names are unique within a procedure.
struct Signature
{
    std::vector<std::string> inIconic, inCtrl, outIconic, outCtrl;
    bool operator==(const Signature& o) const
    {
        return inIconic == o.inIconic && inCtrl == o.inCtrl && outIconic == o.outIconic && outCtrl == o.outCtrl;
    }
};

struct ProcedureDecl
{
    std::string name;
    std::string file;
    std::string body;
    Signature signature;
    std::map<std::string, Tuple> constants;
};

class ProcedureCall;

// A procedure found by name in the engine's procedure path. Construction reads and checks its
// file and throws EngineError when it is missing, malformed or has no body.
class Procedure
{
public:
    Procedure(Engine& engine, const std::string& name);

    const std::string& name() const { return decl->name; }
    const std::string& file() const { return decl->file; }
    const std::vector<std::string>& inputIconicNames() const { return decl->signature.inIconic; }
    const std::vector<std::string>& inputCtrlNames() const { return decl->signature.inCtrl; }
    const std::vector<std::string>& outputIconicNames() const { return decl->signature.outIconic; }
    const std::vector<std::string>& outputCtrlNames() const { return decl->signature.outCtrl; }

    ProcedureCall createCall() const;

private:
    std::shared_ptr<const ProcedureDecl> decl;
};

// One run of a procedure: inputs are set by name, the body runs in execute(), outputs are
// fetched by name. An input left unset reaches the body as an empty object or tuple.
class ProcedureCall
{
public:
    explicit ProcedureCall(std::shared_ptr<const ProcedureDecl> decl);

    // Throws EngineError for a name that is not an input of that kind.
    void setInputIconic(const std::string& name, const Object& object);
    void setInputCtrl(const std::string& name, const Tuple& value);
    // Runs the body; its failures come out as OperatorError (or EngineError) naming the procedure.
    void execute();
    // Runs the body for the last time: an input image no one but this call holds may become an
    // output with marks drawn on it, so the call keeps no iconic inputs afterwards. Results are
    // those of execute().
    void executeLast();
    // Throws EngineError for a name that is not an output, or one the run did not produce.
    Object outputIconic(const std::string& name) const;
    Tuple outputCtrl(const std::string& name) const;

private:
    void run(bool last);

    std::shared_ptr<const ProcedureDecl> decl;
    std::map<std::string, Object> iconicIn, iconicOut;
    std::map<std::string, Tuple> ctrlIn, ctrlOut;
};

}  // namespace vision
