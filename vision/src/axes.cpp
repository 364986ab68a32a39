#include "vision/axes.h"

#include <cmath>

namespace vision::axes {

namespace {

// cos and sin of a turn in degrees, exact for multiples of 90 (as Qt's rotate is), so that a
// quarter turn never grows the picture by a pixel of rounding.
void cosSin(double degrees, double* c, double* s)
{
    const double q = degrees / 90.0;
    if (q == std::floor(q)) {
        static const double cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        const int k = ((long long)(q) % 4 + 4) % 4;
        *c = cs[k][0];
        *s = cs[k][1];
        return;
    }
    const double r = degrees * CV_PI / 180.0;
    *c = std::cos(r);
    *s = std::sin(r);
}

double snapped(double v)
{
    const double r = std::round(v);
    return std::abs(v - r) < 1e-7 ? r : v;
}

cv::Matx23d invert(const cv::Matx23d& m)
{
    const double det = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    const double a = m(1, 1) / det, b = -m(0, 1) / det, c = -m(1, 0) / det, d = m(0, 0) / det;
    return {a, b, -(a * m(0, 2) + b * m(1, 2)), c, d, -(c * m(0, 2) + d * m(1, 2))};
}

// Mirror (optional), turn by `turn` degrees into the bounding box, cut the centred square.
// Worked in continuous coordinates (pixel centres at +0.5), then moved to pixel coordinates.
PictureGeometry turnAndCut(cv::Size raw, bool mirrorRows, double turn, int square)
{
    double c, s;
    cosSin(turn, &c, &s);
    const double w = raw.width, h = raw.height;
    // Continuous raw point -> turned point (before moving the bounding box to the origin).
    const double my = mirrorRows ? -1.0 : 1.0, ty = mirrorRows ? h : 0.0;
    const cv::Matx23d turnM(c, -s * my, -s * ty, s, c * my, c * ty);

    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (cv::Point2d corner : {cv::Point2d(0, 0), cv::Point2d(w, 0), cv::Point2d(0, h), cv::Point2d(w, h)}) {
        const double x = turnM(0, 0) * corner.x + turnM(0, 1) * corner.y + turnM(0, 2);
        const double y = turnM(1, 0) * corner.x + turnM(1, 1) * corner.y + turnM(1, 2);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    const int left = int(std::floor(snapped(minX))), top = int(std::floor(snapped(minY)));
    const int turnedW = int(std::ceil(snapped(maxX))) - left, turnedH = int(std::ceil(snapped(maxY))) - top;
    const int cutX = turnedW / 2 - square / 2, cutY = turnedH / 2 - square / 2;
    const double dx = turnM(0, 2) - left - cutX, dy = turnM(1, 2) - top - cutY;

    // Pixel coordinates: p = A (q + 0.5) + d - 0.5.
    const double a = turnM(0, 0), b = turnM(0, 1), e = turnM(1, 0), f = turnM(1, 1);
    PictureGeometry g;
    g.picture = cv::Size(square, square);
    g.rawToPicture = cv::Matx23d(a, b, 0.5 * (a + b) + dx - 0.5, e, f, 0.5 * (e + f) + dy - 0.5);
    g.pictureToRaw = invert(g.rawToPicture);
    return g;
}

cv::Point2d apply(const cv::Matx23d& m, cv::Point2d p)
{
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}

}  // namespace

cv::Point2d PictureGeometry::toPicture(cv::Point2d raw) const { return apply(rawToPicture, raw); }
cv::Point2d PictureGeometry::toRaw(cv::Point2d picture) const { return apply(pictureToRaw, picture); }

PictureGeometry ucamGeometry(cv::Size raw, double ucamRotation)
{
    return turnAndCut(raw, false, -ucamRotation - 180.0, kUcamSquare);
}

PictureGeometry dcamGeometry(cv::Size raw, double dcamRotation)
{
    return turnAndCut(raw, true, -dcamRotation, kDcamSquare);
}

cv::Point2d pictureCentre(cv::Size picture)
{
    return {(picture.width - 1) / 2.0, (picture.height - 1) / 2.0};
}

}  // namespace vision::axes
