// "dcam_chip_Threshold": finds the part held over the bottom camera and measures its outline.
//
// The part shows brighter than its background. Inside the search circle a threshold splits the
// grey values into two classes (the split that best separates them); the largest bright blob
// that lies wholly inside the circle is the part. Its outline is fitted with a rectangle: the
// four sides of the smallest enclosing rectangle sort the outline's points, and one common
// orientation is fitted to all four sides at once, which gives the angle to a small fraction of
// a degree even for square parts; the sides' positions then give centre and extent.
// Conventions of the results: vision/axes.h.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "drawing.h"
#include "procedures.h"

namespace vision {

namespace {

const Signature kChipSignature{{"ImgIn"},
                               {"RoiX", "RoiY", "Radius", "Ref"},
                               {"ImgOut"},
                               {"Result", "MidX", "MidY", "Hsize", "Vsize", "Rotation", "RefFix"}};

struct Settings
{
    double minContrast;  // grey levels between the part's and the background's mean
    double minArea;      // square pixels
    double borderGap;    // pixels the blob must keep from the circle's edge
};

struct Region
{
    cv::Rect box;  // the circle's bounding box within the picture
    cv::Mat mask;  // 255 inside the circle, in box coordinates; empty: the whole box
    cv::Point2d centre;
    double radius = 0;  // 0: the whole picture
};

struct Part
{
    cv::Point2d centre;
    double rotation = 0;  // degrees, (-45, 45]
    double hsize = 0, vsize = 0;
};

double wrap90(double degrees)
{
    double d = degrees - 90.0 * std::round(degrees / 90.0);
    if (d <= -45.0)
        d += 90.0;
    if (d > 45.0)
        d -= 90.0;
    return d;
}

std::optional<Region> searchRegion(cv::Size size, double x, double y, double r)
{
    Region region;
    if (r <= 0) {
        region.box = cv::Rect(cv::Point(), size);
        return region;
    }
    const cv::Rect circleBox(int(std::floor(x - r)), int(std::floor(y - r)), int(std::ceil(2 * r)) + 2,
                             int(std::ceil(2 * r)) + 2);
    region.box = circleBox & cv::Rect(cv::Point(), size);
    if (region.box.empty())
        return std::nullopt;
    region.centre = {x, y};
    region.radius = r;
    region.mask = cv::Mat::zeros(region.box.size(), CV_8U);
    constexpr int shift = 4;
    const cv::Point2d c = region.centre - cv::Point2d(region.box.tl());
    cv::circle(region.mask, cv::Point(cvRound(c.x * (1 << shift)), cvRound(c.y * (1 << shift))),
               cvRound(r * (1 << shift)), cv::Scalar(255), cv::FILLED, cv::LINE_8, shift);
    return region;
}

// The grey level that best splits the masked pixels into two classes, with the classes' means.
struct Split
{
    int level = 0;
    double darkMean = 0, brightMean = 0;
};

// Pixels inside the mask (all without one) per grey level. Whole counts, four tables in turn: a run of equal
// grey values (a plain background) then waits on no table's last addition. A row whose masked pixels lie in
// one unbroken run (every row of a circle) is counted without looking at the mask again.
std::array<double, 256> maskedHistogram(const cv::Mat& grey, const cv::Mat& mask)
{
    std::array<std::array<std::uint32_t, 256>, 4> part{};
    for (int y = 0; y < grey.rows; ++y) {
        const uchar* g = grey.ptr<uchar>(y);
        const uchar* m = mask.empty() ? nullptr : mask.ptr<uchar>(y);
        int first = 0, end = grey.cols;
        while (m && first < end && !m[first])
            ++first;
        while (m && end > first && !m[end - 1])
            --end;
        if (m && std::memchr(m + first, 0, std::size_t(end - first))) {
            int x = 0;
            for (; x + 4 <= grey.cols; x += 4)
                for (int k = 0; k < 4; ++k)
                    part[k][g[x + k]] += m[x + k] != 0;
            for (; x < grey.cols; ++x)
                part[0][g[x]] += m[x] != 0;
            continue;
        }
        int x = first;
        for (; x + 4 <= end; x += 4)
            for (int k = 0; k < 4; ++k)
                ++part[k][g[x + k]];
        for (; x < end; ++x)
            ++part[0][g[x]];
    }
    std::array<double, 256> hist{};
    for (int i = 0; i < 256; ++i)
        hist[i] = double(part[0][i]) + part[1][i] + part[2][i] + part[3][i];
    return hist;
}

Split bestSplit(const cv::Mat& grey, const cv::Mat& mask)
{
    const std::array<double, 256> hist = maskedHistogram(grey, mask);
    double total = 0, sumAll = 0;
    for (int i = 0; i < 256; ++i)
        total += hist[i], sumAll += i * hist[i];
    Split best;
    double w0 = 0, sum0 = 0, bestBetween = -1;
    for (int t = 0; t < 255; ++t) {
        w0 += hist[t];
        sum0 += t * hist[t];
        const double w1 = total - w0;
        if (w0 == 0 || w1 == 0)
            continue;
        const double m0 = sum0 / w0, m1 = (sumAll - sum0) / w1;
        const double between = w0 * w1 * (m1 - m0) * (m1 - m0);
        if (between > bestBetween)
            bestBetween = between, best = {t, m0, m1};
    }
    return best;
}

bool touchesEdge(const std::vector<cv::Point>& outline, const Region& region, const Settings& s, cv::Point offset)
{
    for (const cv::Point& q : outline) {
        const cv::Point p = q + offset;
        if (region.radius <= 0) {
            if (q.x <= 0 || q.y <= 0 || q.x >= region.box.width - 1 || q.y >= region.box.height - 1)
                return true;
        } else if (cv::norm(cv::Point2d(p) - region.centre) >= region.radius - s.borderGap) {
            return true;
        }
    }
    return false;
}

// Sums of one side's edge points about their mean.
struct Side
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    void add(cv::Point2d p) { n += 1, sx += p.x, sy += p.y, sxx += p.x * p.x, sxy += p.x * p.y, syy += p.y * p.y; }
    cv::Point2d mean() const { return {sx / n, sy / n}; }
    double cxx() const { return sxx - sx * sx / n; }
    double cxy() const { return sxy - sx * sy / n; }
    double cyy() const { return syy - sy * sy / n; }
};

double sample(const cv::Mat& grey, double x, double y)
{
    x = std::min(std::max(x, 0.0), grey.cols - 1.001);
    y = std::min(std::max(y, 0.0), grey.rows - 1.001);
    const int x0 = int(x), y0 = int(y);
    const double fx = x - x0, fy = y - y0;
    const uchar* r0 = grey.ptr<uchar>(y0);
    const uchar* r1 = grey.ptr<uchar>(y0 + 1);
    return (1 - fy) * ((1 - fx) * r0[x0] + fx * r0[x0 + 1]) + fy * ((1 - fx) * r1[x0] + fx * r1[x0 + 1]);
}

// The edge near an outline pixel, along `outward`, to a fraction of a pixel: the length of the
// profile that is "part", found by integrating the profile scaled from background (0) to part (1).
// For an edge smoothed by the optics or by pixel area this lands on the true edge, where a
// crossing of a grey level or the outline pixels alone would be biased by up to a tenth of a
// pixel, which short sides turn into tenths of a degree.
std::optional<cv::Point2d> edgePoint(const cv::Mat& grey, cv::Point2d p, cv::Point2d outward, const Split& split)
{
    constexpr double step = 0.25, from = -2.5, to = 2.5;
    const double span = split.brightMean - split.darkMean;
    auto part = [&](double s) {
        const double v = (sample(grey, p.x + s * outward.x, p.y + s * outward.y) - split.darkMean) / span;
        return std::min(1.0, std::max(0.0, v));
    };
    if (part(from) < 0.5 || part(to) > 0.5)
        return std::nullopt;  // not a single edge from part to background here
    double inside = 0, before = part(from);
    for (double s = from + step; s <= to + 1e-9; s += step) {
        const double now = part(s);
        inside += 0.5 * (before + now) * step;
        before = now;
    }
    return p + outward * (from + inside);
}

std::optional<Part> fitRectangle(const std::vector<cv::Point>& outline, const cv::Mat& grey, const Split& split,
                                 cv::Point offset)
{
    const cv::RotatedRect box = cv::minAreaRect(outline);
    const double a0 = box.angle * CV_PI / 180.0;
    const cv::Point2d d(std::cos(a0), std::sin(a0)), n(-std::sin(a0), std::cos(a0));
    const cv::Point2d c(box.center);
    double hu = 0, hv = 0;
    for (const cv::Point& p : outline) {
        hu = std::max(hu, std::abs(d.dot(cv::Point2d(p) - c)));
        hv = std::max(hv, std::abs(n.dot(cv::Point2d(p) - c)));
    }
    // Points near a corner belong to two sides at once and are left out.
    const double marginU = std::max(2.0, 0.15 * 2 * hu), marginV = std::max(2.0, 0.15 * 2 * hv);
    Side plusU, minusU, plusV, minusV;  // sides across d (at u = +-hu) and across n (at v = +-hv)
    for (const cv::Point& p : outline) {
        const cv::Point2d q(p);
        const double u = d.dot(q - c), v = n.dot(q - c);
        Side* side = nullptr;
        cv::Point2d outward;
        if (hu - std::abs(u) < hv - std::abs(v)) {
            if (std::abs(v) < hv - marginV)
                side = u > 0 ? &plusU : &minusU, outward = u > 0 ? d : -d;
        } else if (std::abs(u) < hu - marginU) {
            side = v > 0 ? &plusV : &minusV, outward = v > 0 ? n : -n;
        }
        if (side)
            if (auto edge = edgePoint(grey, q, outward, split))
                side->add(*edge);
    }
    if (plusU.n < 3 || minusU.n < 3 || plusV.n < 3 || minusV.n < 3)
        return std::nullopt;

    // One orientation t for all sides: the U sides run along n(t), the V sides along d(t).
    // Sum of squared distances = A cos^2 t + B sin^2 t + 2 C sin t cos t, minimised in closed form.
    const double A = plusV.cyy() + minusV.cyy() + plusU.cxx() + minusU.cxx();
    const double B = plusV.cxx() + minusV.cxx() + plusU.cyy() + minusU.cyy();
    const double C = plusU.cxy() + minusU.cxy() - plusV.cxy() - minusV.cxy();
    double t = 0.5 * (std::atan2(C, 0.5 * (A - B)) + CV_PI);
    t += CV_PI * std::round((a0 - t) / CV_PI);  // the same direction as the box's, not its opposite

    const cv::Point2d dt(std::cos(t), std::sin(t)), nt(-std::sin(t), std::cos(t));
    const double offPlusU = dt.dot(plusU.mean()), offMinusU = dt.dot(minusU.mean());
    const double offPlusV = nt.dot(plusV.mean()), offMinusV = nt.dot(minusV.mean());
    double along = std::abs(offPlusU - offMinusU), across = std::abs(offPlusV - offMinusV);
    const cv::Point2d centre = dt * (0.5 * (offPlusU + offMinusU)) + nt * (0.5 * (offPlusV + offMinusV));

    const double degrees = t * 180.0 / CV_PI;
    const double folded = wrap90(degrees);
    if (std::lround((degrees - folded) / 90.0) % 2 != 0)
        std::swap(along, across);
    return Part{centre + cv::Point2d(offset), folded, along, across};
}

std::optional<Part> findPart(const cv::Mat& image, const Region& region, const Settings& s)
{
    cv::Mat grey;
    const cv::Mat window = image(region.box);
    if (window.channels() == 1)
        grey = window;
    else
        cv::cvtColor(window, grey, cv::COLOR_RGB2GRAY);
    const Split split = bestSplit(grey, region.mask);
    if (split.brightMean - split.darkMean < s.minContrast)
        return std::nullopt;

    cv::Mat bright;
    cv::compare(grey, split.level, bright, cv::CMP_GT);
    if (!region.mask.empty())
        bright &= region.mask;
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(bright, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    const std::vector<cv::Point>* largest = nullptr;
    double largestArea = 0;
    for (const auto& o : outlines) {
        const double area = cv::contourArea(o);
        if (area > largestArea)
            largestArea = area, largest = &o;
    }
    if (!largest || largestArea < s.minArea || touchesEdge(*largest, region, s, region.box.tl()))
        return std::nullopt;
    return fitRectangle(*largest, grey, split, region.box.tl());
}

void chipBody(Context& ctx)
{
    const cv::Mat image = ctx.byteImage("ImgIn").mat();
    const Settings settings{ctx.constantReal("MinContrast", 30), ctx.constantReal("MinArea", 64),
                            ctx.constantReal("BorderGap", 1.5)};
    const double ref = ctx.real("Ref", 0.0);
    const std::optional<Region> region =
        searchRegion(image.size(), ctx.real("RoiX", 0), ctx.real("RoiY", 0), ctx.real("Radius", 0));
    const std::optional<Part> part = region ? findPart(image, *region, settings) : std::nullopt;

    cv::Mat picture = ctx.drawingOf("ImgIn");
    if (region && region->radius > 0)
        cv::circle(picture, cv::Point(cvRound(region->centre.x), cvRound(region->centre.y)), cvRound(region->radius),
                   part ? drawing::kInfo : drawing::kBad, 2);
    if (part) {
        drawing::rotatedRect(picture, cv::RotatedRect(part->centre, cv::Size2f(part->hsize, part->vsize),
                                                      float(part->rotation)), drawing::kGood);
        drawing::cross(picture, part->centre, 15, drawing::kGood);
    }
    ctx.setIconic("ImgOut", Image(picture));
    ctx.setControl("Result", Tuple(part ? 1 : 0));
    ctx.setControl("MidX", Tuple(part ? part->centre.x : 0.0));
    ctx.setControl("MidY", Tuple(part ? part->centre.y : 0.0));
    ctx.setControl("Hsize", Tuple(part ? part->hsize : 0.0));
    ctx.setControl("Vsize", Tuple(part ? part->vsize : 0.0));
    ctx.setControl("Rotation", Tuple(part ? part->rotation : 0.0));
    ctx.setControl("RefFix", Tuple(part ? ref + wrap90(part->rotation - ref) : 0.0));
}

}  // namespace

Builtin chipThresholdProcedure()
{
    return {"dcam_chip_Threshold", kChipSignature, chipBody};
}

}  // namespace vision
