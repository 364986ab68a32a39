#pragma once
#include <string>

#include "vision/procedure.h"

namespace vision {

// Reads a procedure file (format in procedure.h); throws EngineError naming file and line.
ProcedureDecl readProcedureFile(const std::string& file, const std::string& expectedName);

}  // namespace vision
