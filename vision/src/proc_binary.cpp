// "binary": a fiducial template reduced to two grey levels, so a mark matches by its shape alone
// and not by the lighting under which it was taught. The split is Otsu's: the threshold that best
// separates the template's grey values into two classes. Marks lighter than their ground stay
// white (255) on black (0), darker marks stay black on white.
#include <opencv2/imgproc.hpp>

#include "procedures.h"

namespace vision {

namespace {

const Signature kBinarySignature{{"In"}, {}, {"Out"}, {}};

cv::Mat grey(const Image& image)
{
    if (image.channels() == 1)
        return image.mat();
    cv::Mat out;
    cv::cvtColor(image.mat(), out, cv::COLOR_RGB2GRAY);
    return out;
}

void binaryBody(Context& ctx)
{
    cv::Mat twoLevels;
    cv::threshold(grey(ctx.byteImage("In")), twoLevels, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    ctx.setIconic("Out", Image(twoLevels));
}

}  // namespace

Builtin binaryProcedure()
{
    return {"binary", kBinarySignature, binaryBody};
}

}  // namespace vision
