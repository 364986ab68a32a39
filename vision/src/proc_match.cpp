// "match_temp": finds a template (the origin or a fiducial mark) in a top-camera picture and
// gives its offset from the picture's centre, the point the camera looks at (vision/axes.h).
#include <opencv2/imgproc.hpp>

#include "correlate.h"
#include "drawing.h"
#include "procedures.h"
#include "vision/axes.h"
#include "vision/error.h"

namespace vision {

namespace {

const Signature kMatchSignature{{"ImageIn", "Tmp"}, {}, {"ImageOut"}, {"Matched", "CenterX", "CenterY"}};

void matchBody(Context& ctx)
{
    const cv::Mat image = ctx.byteImage("ImageIn").mat();
    const cv::Mat templ = ctx.byteImage("Tmp").mat();
    if (templ.cols > image.cols || templ.rows > image.rows)
        throw OperatorError("the template (" + std::to_string(templ.cols) + " x " + std::to_string(templ.rows) +
                            ") is larger than the picture (" + std::to_string(image.cols) + " x " +
                            std::to_string(image.rows) + ")");
    const double minScore = ctx.constantReal("MinScore", 0.7);

    const correlate::Match m = correlate::best(correlate::grey(image), correlate::grey(templ));
    const bool matched = m.score >= minScore;
    const cv::Point2d centre = axes::pictureCentre(image.size());
    const cv::Point2d found = m.topLeft + cv::Point2d((templ.cols - 1) / 2.0, (templ.rows - 1) / 2.0);

    cv::Mat picture = drawing::colourCopy(image);
    drawing::cross(picture, centre, 40, drawing::kInfo, 1);
    if (m.score > -1) {
        const cv::Scalar colour = matched ? drawing::kGood : drawing::kBad;
        cv::rectangle(picture, cv::Rect(cv::Point(cvRound(m.topLeft.x), cvRound(m.topLeft.y)), templ.size()), colour, 2);
        drawing::cross(picture, found, 20, colour);
    }
    ctx.setIconic("ImageOut", Image(picture));
    ctx.setControl("Matched", Tuple(matched ? 1 : 0));
    ctx.setControl("CenterX", Tuple(matched ? found.x - centre.x : 0.0));
    ctx.setControl("CenterY", Tuple(matched ? found.y - centre.y : 0.0));
}

}  // namespace

Builtin matchTempProcedure()
{
    return {"match_temp", kMatchSignature, matchBody};
}

}  // namespace vision
