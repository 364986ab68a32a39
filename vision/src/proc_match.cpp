// "match_temp": finds a template (the origin or a fiducial mark) in a top-camera picture and
// gives its offset from the picture's centre, the point the camera looks at (vision/axes.h).
//
// Normalised correlation on a reduced pyramid level finds a few candidates cheaply; each is
// refined at full size in a small window, and the best peak is located to a fraction of a pixel
// by fitting a parabola through its neighbours.
#include <opencv2/imgproc.hpp>

#include "drawing.h"
#include "procedures.h"
#include "vision/axes.h"
#include "vision/error.h"

namespace vision {

namespace {

const Signature kMatchSignature{{"ImageIn", "Tmp"}, {}, {"ImageOut"}, {"Matched", "CenterX", "CenterY"}};

constexpr int kMinCoarseSide = 24;  // smallest template side worth matching on a reduced level
constexpr int kMaxLevel = 3;
constexpr int kCandidates = 3;

cv::Mat grey(const cv::Mat& image)
{
    if (image.channels() == 1)
        return image;
    cv::Mat g;
    cv::cvtColor(image, g, cv::COLOR_RGB2GRAY);
    return g;
}

cv::Mat correlate(const cv::Mat& image, const cv::Mat& templ)
{
    cv::Mat score;
    cv::matchTemplate(image, templ, score, cv::TM_CCOEFF_NORMED);
    cv::patchNaNs(score, 0.0);  // a flat window has no correlation
    return score;
}

// The strongest peaks of a score map, each suppressing its neighbourhood.
std::vector<cv::Point> peaks(cv::Mat score, cv::Size suppress, int count)
{
    std::vector<cv::Point> found;
    for (int i = 0; i < count; ++i) {
        double best;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
        if (best <= 0)
            break;
        found.push_back(at);
        cv::rectangle(score, cv::Rect(at - cv::Point(suppress.width, suppress.height), suppress * 2 + cv::Size(1, 1)),
                      cv::Scalar(-1), cv::FILLED);
    }
    return found;
}

// Offset of the true peak from the sampled one, by a parabola through three scores.
double parabolaPeak(double before, double at, double after)
{
    const double curve = before - 2 * at + after;
    if (curve >= 0)
        return 0;
    const double d = 0.5 * (before - after) / curve;
    return std::max(-0.5, std::min(0.5, d));
}

struct Match
{
    double score = -1;
    cv::Point2d topLeft;
};

Match refine(const cv::Mat& image, const cv::Mat& templ, cv::Point guess, int reach)
{
    const cv::Rect all(0, 0, image.cols - templ.cols + 1, image.rows - templ.rows + 1);
    const cv::Rect starts = cv::Rect(guess - cv::Point(reach, reach), cv::Size(2 * reach + 1, 2 * reach + 1)) & all;
    if (starts.empty())
        return {};
    const cv::Mat window = image(cv::Rect(starts.tl(), starts.size() + templ.size() - cv::Size(1, 1)));
    const cv::Mat score = correlate(window, templ);
    double best;
    cv::Point at;
    cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
    cv::Point2d sub(at);
    if (at.x > 0 && at.x + 1 < score.cols)
        sub.x += parabolaPeak(score.at<float>(at.y, at.x - 1), best, score.at<float>(at.y, at.x + 1));
    if (at.y > 0 && at.y + 1 < score.rows)
        sub.y += parabolaPeak(score.at<float>(at.y - 1, at.x), best, score.at<float>(at.y + 1, at.x));
    return {best, sub + cv::Point2d(starts.tl())};
}

Match findTemplate(const cv::Mat& image, const cv::Mat& templ)
{
    int level = 0;
    while (level < kMaxLevel && std::min(templ.cols, templ.rows) >> (level + 1) >= kMinCoarseSide)
        ++level;
    if (level == 0) {
        Match m = refine(image, templ, {0, 0}, std::max(image.cols, image.rows));
        return m;
    }
    const double f = 1.0 / (1 << level);
    cv::Mat smallImage, smallTempl;
    cv::resize(image, smallImage, cv::Size(), f, f, cv::INTER_AREA);
    cv::resize(templ, smallTempl, cv::Size(), f, f, cv::INTER_AREA);
    Match best;
    if (smallImage.cols < smallTempl.cols || smallImage.rows < smallTempl.rows)
        return refine(image, templ, {0, 0}, std::max(image.cols, image.rows));
    for (cv::Point p : peaks(correlate(smallImage, smallTempl), smallTempl.size() / 2, kCandidates)) {
        const Match m = refine(image, templ, p * (1 << level), (1 << level) + 2);
        if (m.score > best.score)
            best = m;
    }
    return best;
}

void matchBody(Context& ctx)
{
    const cv::Mat image = ctx.byteImage("ImageIn").mat();
    const cv::Mat templ = ctx.byteImage("Tmp").mat();
    if (templ.cols > image.cols || templ.rows > image.rows)
        throw OperatorError("the template (" + std::to_string(templ.cols) + " x " + std::to_string(templ.rows) +
                            ") is larger than the picture (" + std::to_string(image.cols) + " x " +
                            std::to_string(image.rows) + ")");
    const double minScore = ctx.constantReal("MinScore", 0.7);

    const Match m = findTemplate(grey(image), grey(templ));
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
