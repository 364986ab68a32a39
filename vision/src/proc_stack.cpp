// "fix_stack": finds the reference mark of the tape stack the top camera looks at and gives its
// offset from the picture's centre along gantry X and Y (vision/axes.h), so that the stack's taught
// position plus the offset is where the stack really lies. Neighbouring stacks' marks show at the
// picture's edges; the mark nearest the centre among those that reach the score is the one meant. With
// the stack's own mark hidden that is a neighbour's: the caller bounds the offset it accepts.
#include <opencv2/imgproc.hpp>

#include "correlate.h"
#include "drawing.h"
#include "procedures.h"
#include "templatefile.h"
#include "vision/axes.h"

namespace vision {

namespace {

const Signature kStackSignature{{"ImageIn"}, {}, {"ImageOut"}, {"CenterX", "CenterY", "Matched"}};

constexpr int kCandidates = 6; // marks one picture can hold, with room for look-alikes

void stackBody(Context& ctx)
{
    const cv::Mat image = ctx.byteImage("ImageIn").mat();
    const cv::Mat templ = loadTemplate(ctx, ctx.constant("Template", Tuple("stack_mark.png")).toText());
    const double minScore = ctx.constantReal("MinScore", 0.7);
    const cv::Point2d centre = axes::pictureCentre(image.size());

    const std::vector<correlate::Match> found =
        correlate::candidates(correlate::grey(image), correlate::grey(templ), kCandidates);
    const correlate::Choice choice =
        correlate::nearest(found, templ.size(), centre, minScore, 0, correlate::kAnyScore);
    const correlate::Match* chosen = choice.chosen();

    cv::Mat picture = drawing::colourCopy(image);
    drawing::places(picture, centre, found, templ.size(), choice);
    const cv::Point2d offset =
        chosen ? axes::ucamToGantry(correlate::centreOf(*chosen, templ.size()) - centre) : cv::Point2d();
    ctx.setIconic("ImageOut", Image(picture));
    ctx.setControl("CenterX", Tuple(offset.x));
    ctx.setControl("CenterY", Tuple(offset.y));
    ctx.setControl("Matched", Tuple(chosen ? 1 : 0));
}

} // namespace

Builtin fixStackProcedure() { return {"fix_stack", kStackSignature, stackBody}; }

} // namespace vision
