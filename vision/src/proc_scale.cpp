// "ucam_pix_scale" and "dcam_pix_scale": the camera's scale from a calibration target in its
// picture, a square grid of dots at a known pitch (Pitch, millimetres). "Scale" is the number of
// pixels that 2 mm of the target span, so that 200 / Scale is the camera's scale in hundredths of a
// millimetre per pixel (ucamScale, dcamScale).
//
// The dots are the round blobs of like size on one side of the picture's threshold, dark on light or
// light on dark, whichever gives more; blobs the picture's edge cuts are left out. The grid is
// fitted to all dot centres at once (each given its row and column from the dot nearest the centre
// and its neighbour), so a turned camera and a few stray blobs do not bias the pitch.
//
// "dcam_ROI": the platform-camera picture with its search circle (RoiX, RoiY, Radius) drawn on it.
#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "drawing.h"
#include "procedures.h"
#include "vision/axes.h"
#include "vision/error.h"

namespace vision {

namespace {

const Signature kScaleSignature{{"Image"}, {}, {}, {"Scale"}};
const Signature kRoiSignature{{"ImgIn"}, {"RoiX", "RoiY", "Radius"}, {"ImgOut"}, {}};

// Centres of the round blobs of one polarity, of about the commonest size.
std::vector<cv::Point2d> dots(const cv::Mat& mask, double minArea)
{
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<std::pair<double, cv::Point2d>> round;
    for (int i = 1; i < n; ++i) {
        const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const double area = stats.at<int>(i, cv::CC_STAT_AREA);
        const bool cut = x == 0 || y == 0 || x + w == mask.cols || y + h == mask.rows;
        const double side = std::max(w, h);
        if (cut || area < minArea || std::min(w, h) < 0.7 * side || area < 0.6 * CV_PI * side * side / 4)
            continue;
        round.push_back({area, {centroids.at<double>(i, 0), centroids.at<double>(i, 1)}});
    }
    if (round.empty())
        return {};
    std::vector<double> areas;
    for (const auto& r : round)
        areas.push_back(r.first);
    std::nth_element(areas.begin(), areas.begin() + long(areas.size() / 2), areas.end());
    const double typical = areas[areas.size() / 2];
    std::vector<cv::Point2d> centres;
    for (const auto& [area, c] : round)
        if (std::abs(area - typical) <= 0.35 * typical)
            centres.push_back(c);
    return centres;
}

// Pixels per pitch of a square grid through `points`, or 0 when they make no grid.
double gridPitch(const std::vector<cv::Point2d>& points, const cv::Point2d& centre, int minDots)
{
    if (int(points.size()) < minDots)
        return 0;
    const cv::Point2d origin = *std::min_element(points.begin(), points.end(), [&](cv::Point2d a, cv::Point2d b) {
        return cv::norm(a - centre) < cv::norm(b - centre);
    });
    cv::Point2d step;
    for (const cv::Point2d& p : points)
        if (p != origin && (step == cv::Point2d() || cv::norm(p - origin) < cv::norm(step)))
            step = p - origin;
    cv::Point2d a = step, b(-step.y, step.x);
    // Twice: the first fit's steps give every dot its row and column more surely.
    double pitch = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const double det = a.x * b.y - a.y * b.x;
        cv::Mat design(0, 3, CV_64F), xs(0, 1, CV_64F), ys(0, 1, CV_64F);
        for (const cv::Point2d& p : points) {
            const cv::Point2d d = p - origin;
            const double i = (d.x * b.y - d.y * b.x) / det, j = (a.x * d.y - a.y * d.x) / det;
            const double ri = std::round(i), rj = std::round(j);
            if (std::hypot(i - ri, j - rj) > 0.25)
                continue;
            design.push_back(cv::Mat(cv::Matx13d(1, ri, rj)));
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        if (design.rows < minDots)
            return 0;
        cv::Mat fx, fy;
        if (!cv::solve(design, xs, fx, cv::DECOMP_SVD) || !cv::solve(design, ys, fy, cv::DECOMP_SVD))
            return 0;
        a = {fx.at<double>(1), fy.at<double>(1)};
        b = {fx.at<double>(2), fy.at<double>(2)};
        pitch = 0.5 * (cv::norm(a) + cv::norm(b));
    }
    return pitch;
}

void scaleBody(Context& ctx)
{
    const Image image = ctx.byteImage("Image");
    cv::Mat grey = image.mat();
    if (grey.channels() == 3)
        cv::cvtColor(grey, grey, cv::COLOR_RGB2GRAY);
    const double pitchMm = ctx.constantReal("Pitch", 1.0);
    const double minArea = ctx.constantReal("MinArea", 12);
    const int minDots = int(ctx.constantReal("MinDots", 9));
    if (!(pitchMm > 0))
        throw EngineError("constant 'Pitch' of procedure '" + ctx.procedure() + "' must be above 0");

    cv::Mat light;
    cv::threshold(grey, light, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const cv::Point2d centre = axes::pictureCentre(grey.size());
    double best = 0;
    std::size_t bestCount = 0;
    for (const cv::Mat& mask : {light, cv::Mat(~light)}) {
        const std::vector<cv::Point2d> found = dots(mask, minArea);
        if (found.size() <= bestCount)
            continue;
        if (const double pitch = gridPitch(found, centre, minDots); pitch > 0)
            best = pitch, bestCount = found.size();
    }
    if (best <= 0)
        throw OperatorError("no calibration grid of at least " + std::to_string(minDots) + " dots in the picture");
    ctx.setControl("Scale", Tuple(best * 2.0 / pitchMm));
}

void roiBody(Context& ctx)
{
    const cv::Mat image = ctx.byteImage("ImgIn").mat();
    const cv::Point2d at(ctx.real("RoiX", 0), ctx.real("RoiY", 0));
    const double radius = ctx.real("Radius", 0);
    cv::Mat picture = drawing::colourCopy(image);
    if (radius > 0)
        cv::circle(picture, cv::Point(cvRound(at.x), cvRound(at.y)), cvRound(radius), drawing::kInfo, 2, cv::LINE_AA);
    drawing::cross(picture, at, 20, drawing::kInfo);
    ctx.setIconic("ImgOut", Image(picture));
}

}  // namespace

Builtin pixScaleProcedure()
{
    return {"pix_scale", kScaleSignature, scaleBody};
}

Builtin dcamRoiProcedure()
{
    return {"dcam_ROI", kRoiSignature, roiBody};
}

}  // namespace vision
