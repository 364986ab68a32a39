// "ucam_rotate" and "dcam_rotate": a raw camera frame into the camera's processed picture
// (vision/axes.h), the same picture the live view shows on the camera's preview channel.
#include <opencv2/imgproc.hpp>

#include "procedures.h"
#include "vision/axes.h"

namespace vision {

namespace {

const Signature kRotateSignature{{"ImgIn"}, {"Rotation"}, {"ImgOut"}, {}};

cv::Mat turned(const cv::Mat& raw, const axes::PictureGeometry& g)
{
    cv::Mat out;
    // Nearest pixel, like the live view's fast transformation; corners outside the frame stay black.
    cv::warpAffine(raw, out, cv::Mat(g.rawToPicture), g.picture, cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    return out;
}

void rotateBody(Context& ctx, axes::PictureGeometry (*geometry)(cv::Size, double))
{
    const Image in = ctx.iconic("ImgIn");
    const cv::Mat& raw = in.mat();
    const double rotation = ctx.real("Rotation", 0.0);
    ctx.setIconic("ImgOut", Image(turned(raw, geometry(raw.size(), rotation))));
}

}  // namespace

Builtin ucamRotateProcedure()
{
    return {"ucam_rotate", kRotateSignature, [](Context& ctx) { rotateBody(ctx, axes::ucamGeometry); }};
}

Builtin dcamRotateProcedure()
{
    return {"dcam_rotate", kRotateSignature, [](Context& ctx) { rotateBody(ctx, axes::dcamGeometry); }};
}

std::vector<Builtin> programProcedures()
{
    return {ucamRotateProcedure(), dcamRotateProcedure(), matchTempProcedure(), chipThresholdProcedure(),
            findBulkProcedure(),   fixStackProcedure(),   pixScaleProcedure(),  dcamRoiProcedure(),
            binaryProcedure()};
}

}  // namespace vision
