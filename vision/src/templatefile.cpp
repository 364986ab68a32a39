/*
 * Resolves a template name against the directory of the calling procedure's file. It rejects names
 * that could reach outside the temp folder, then decodes the file by its content into an RGB
 * matrix.
 */
#include "templatefile.h"

#include <fstream>
#include <iterator>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "vision/builtin.h"
#include "vision/error.h"

namespace vision {

bool plainFileName(const std::string& name)
{
    // ".." is refused anywhere in the name, even inside "a..b".
    if (name.empty() || name == "." || name.find("..") != std::string::npos)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return false;
    return true;
}

cv::Mat loadTemplate(const Context& ctx, const std::string& fileName)
{
    if (!plainFileName(fileName))
        throw OperatorError("\"" + fileName + "\" is not a template file name");
    const std::string& procFile = ctx.file();
    const std::size_t slash = procFile.find_last_of('/');
    // For a procedure file "/opt/p/x.proc" and the name "m.png", this gives "/opt/p/temp/m.png". A
    // path without a slash gives the relative "temp/m.png".
    const std::string path = (slash == std::string::npos ? std::string() : procFile.substr(0, slash + 1)) + "temp/" +
                             fileName;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw OperatorError("the template " + path + " cannot be read");
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const cv::Mat decoded = bytes.empty() ? cv::Mat() : cv::imdecode(bytes, cv::IMREAD_COLOR);
    if (decoded.empty())
        throw OperatorError("the template " + path + " is no picture");
    cv::Mat rgb;
    // imdecode yields blue, green, red order; swapping gives the engine's red, green, blue.
    cv::cvtColor(decoded, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

}  // namespace vision
