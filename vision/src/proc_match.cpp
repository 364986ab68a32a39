// "match_temp": finds a template (the origin or a fiducial mark) in a top-camera picture and
// gives its offset from the picture's centre, the point the camera looks at (vision/axes.h).
// The camera was sent to the mark, so of the places that reach the score the one nearest the
// centre is the mark; a pad or a neighbour's mark that looks alike may score better. A place that
// matches more than Margin worse than the best is only like a part of the mark, and is passed over;
// how well a place matches is judged with the picture's noise there taken out, so that a grainy or
// faint mark is not passed over beside a crisp look-alike, nor found no better than a look-alike
// that has only part of its shape (correlate.h). When two places lie about as near (the second less
// than Apart times as far), which one is meant cannot be told, and nothing is matched rather than a
// guess. Score: how well the place taken matches (the score it competed by), 0 when none is taken:
// a mark printed smaller or blurred than its template matches less, and is found less sharply.
// Every place that reaches the score is listed besides (Places*, Scores: offsets as the centre's,
// and the score each is weighed by, best first): a caller that knows how far from the centre the
// mark may lie judges from them whether the picture shows it only once.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "correlate.h"
#include "drawing.h"
#include "procedures.h"
#include "vision/axes.h"
#include "vision/error.h"

namespace vision {

namespace {

const Signature kMatchSignature{{"ImageIn", "Tmp"},
                                {},
                                {"ImageOut"},
                                {"Matched", "CenterX", "CenterY", "Score", "PlacesX", "PlacesY", "Scores"}};

constexpr int kCandidates = 12; // places compared: the mark and the look-alikes around it

void setPlaces(Context& ctx, const std::vector<correlate::Match>& found, cv::Size templ, cv::Point2d centre,
               double minScore)
{
    std::vector<const correlate::Match*> seen;
    for (const correlate::Match& m : found)
        if (m.score >= minScore)
            seen.push_back(&m);
    std::stable_sort(seen.begin(), seen.end(), [](const correlate::Match* a, const correlate::Match* b) {
        return correlate::weighed(*a) > correlate::weighed(*b);
    });
    Tuple xs, ys, scores;
    for (const correlate::Match* m : seen) {
        const cv::Point2d offset = axes::ucamToGantry(correlate::centreOf(*m, templ) - centre);
        xs.append(offset.x);
        ys.append(offset.y);
        scores.append(correlate::weighed(*m));
    }
    ctx.setControl("PlacesX", xs);
    ctx.setControl("PlacesY", ys);
    ctx.setControl("Scores", scores);
}

void matchBody(Context& ctx)
{
    const cv::Mat image = ctx.byteImage("ImageIn").mat();
    const cv::Mat templ = ctx.byteImage("Tmp").mat();
    if (templ.cols > image.cols || templ.rows > image.rows)
        throw OperatorError("the template (" + std::to_string(templ.cols) + " x " +
                            std::to_string(templ.rows) + ") is larger than the picture (" +
                            std::to_string(image.cols) + " x " + std::to_string(image.rows) + ")");
    const double minScore = ctx.constantReal("MinScore", 0.7);
    const double apart = ctx.constantReal("Apart", 1.5);
    const double margin = ctx.constantReal("Margin", 0.15);
    const cv::Point2d centre = axes::pictureCentre(image.size());

    const cv::Mat grey = correlate::grey(image), greyTempl = correlate::grey(templ);
    std::vector<correlate::Match> found = correlate::candidates(grey, greyTempl, kCandidates);
    correlate::weighNoise(grey, greyTempl, found, minScore);
    const correlate::Choice choice = correlate::nearest(found, templ.size(), centre, minScore, apart, margin);
    const correlate::Match* chosen = choice.chosen();

    cv::Mat picture = drawing::colourCopy(image);
    drawing::places(picture, centre, found, templ.size(), choice);
    const cv::Point2d offset =
        chosen ? axes::ucamToGantry(correlate::centreOf(*chosen, templ.size()) - centre) : cv::Point2d();
    ctx.setIconic("ImageOut", Image(picture));
    ctx.setControl("Matched", Tuple(chosen ? 1 : 0));
    ctx.setControl("CenterX", Tuple(offset.x));
    ctx.setControl("CenterY", Tuple(offset.y));
    ctx.setControl("Score", Tuple(chosen ? correlate::weighed(*chosen) : 0.0));
    setPlaces(ctx, found, templ.size(), centre, minScore);
}

} // namespace

Builtin matchTempProcedure() { return {"match_temp", kMatchSignature, matchBody}; }

} // namespace vision
