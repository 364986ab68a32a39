// Draws the top camera's template pictures other than the origin mark into the install directory's
// temp/ folder, as the simulated machine shows them at the camera's scale: the tape stacks'
// reference mark ("stack_mark.png", for "fix_stack") and the bulk parts ("<name>.bulk", PNG data,
// for "find_bulk") and the fiducial templates the operator chooses from ("fiducial_<diameter>mm.png").
//   davadi-ucam-templates <temp folder> [mm per pixel]
#include "board.h"
#include "camerascene.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool writePng(const std::string& path, const cv::Mat& picture)
{
    std::vector<uchar> bytes;
    if (!cv::imencode(".png", picture, bytes))
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

struct BulkTemplate
{
    const char* name;
    double length, width;
};

// Chips by their footprint's name; the simulator's default part kind is the first.
const BulkTemplate kBulk[] = {{"R0402", 1.0, 0.5}, {"C0603", 1.6, 0.8}};

// Round marks by their diameter in millimetres, cut twice as wide as the mark.
const char* const kFiducials[] = {"1.0", "1.5", "2.0"};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <temp folder> [mm per pixel]\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const double mmPerPx = argc > 2 ? std::atof(argv[2]) : 0.015;
    if (!(mmPerPx > 0)) {
        std::fprintf(stderr, "%s: bad scale\n", argv[0]);
        return 2;
    }
    bool ok = writePng(dir + "stack_mark.png", sim::stackMarkPicture(mmPerPx, 2 * int(1.6 / mmPerPx)));
    for (const BulkTemplate& t : kBulk)
        ok = writePng(dir + t.name + ".bulk", sim::loosePartPicture(mmPerPx, t.length, t.width, 0.25)) && ok;
    for (const char* d : kFiducials)
        ok = writePng(dir + "fiducial_" + d + "mm.png",
                      sim::fiducialPicture(mmPerPx, int(2 * std::atof(d) / mmPerPx), std::atof(d))) && ok;
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the templates into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
