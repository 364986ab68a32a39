// Draws the origin mark's template image, "temp/wc1_0.png" of the install directory, as the top
// camera sees the printed mark: upright in the processed picture, at the camera's scale.
//   davadi-origin-template <output.png> [mm per pixel] [side in pixels]
#include "camerascene.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s <output.png> [mm per pixel] [side]\n", argv[0]);
        return 2;
    }
    const double mmPerPx = argc > 2 ? std::atof(argv[2]) : 0.015;
    const int side = argc > 3 ? std::atoi(argv[3]) : 300;
    if (!(mmPerPx > 0) || side < 16 || side > 4096) {
        std::fprintf(stderr, "%s: bad scale or side\n", argv[0]);
        return 2;
    }
    if (!cv::imwrite(argv[1], sim::originMarkPicture(mmPerPx, side))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
