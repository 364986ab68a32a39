#pragma once
#include <vector>

#include "vision/builtin.h"

namespace vision {

// The program's own procedures, each made visible by its file in the install directory.
std::vector<Builtin> programProcedures();

Builtin ucamRotateProcedure();
Builtin dcamRotateProcedure();
Builtin matchTempProcedure();
Builtin chipThresholdProcedure();
Builtin binaryProcedure();
Builtin findBulkProcedure();
Builtin fixStackProcedure();
Builtin pixScaleProcedure();
Builtin dcamRoiProcedure();

}  // namespace vision
