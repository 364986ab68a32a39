#pragma once
// Template pictures that procedures load by name from the "temp" folder beside their procedure file
// (the install directory's temp/, where the program keeps its templates).
#include <string>

#include <opencv2/core.hpp>

namespace vision {

class Context;

// A plain file name: not empty, no path separator, no "..", no control character.
bool plainFileName(const std::string& name);

// The picture "temp/<fileName>" beside the call's procedure file, decoded whatever its suffix
// (".bulk" templates are PNG data), in the engine's red, green, blue order. A name that is not a plain
// file name, a missing file or one that does not decode throws OperatorError.
cv::Mat loadTemplate(const Context& ctx, const std::string& fileName);

}  // namespace vision
