#include "camerascene.h"

#include <vision/axes.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace sim {

namespace {

constexpr int kShift = 4;  // sub-pixel bits for drawing
constexpr double kOne = 1 << kShift;

// Millimetres of the platform frame to raw-frame pixels of one camera.
struct View
{
    cv::Matx23d mmToRaw;
    double pxPerMm;
    double gain;  // brightness: light and exposure

    cv::Point2d raw(double x, double y) const
    {
        return {mmToRaw(0, 0) * x + mmToRaw(0, 1) * y + mmToRaw(0, 2), mmToRaw(1, 0) * x + mmToRaw(1, 1) * y + mmToRaw(1, 2)};
    }
    cv::Point fixed(double x, double y) const
    {
        const cv::Point2d p = raw(x, y);
        return {int(std::lround(p.x * kOne)), int(std::lround(p.y * kOne))};
    }
    cv::Scalar colour(double b, double g, double r) const { return cv::Scalar(b * gain, g * gain, r * gain); }
};

View makeView(Cam cam, const vision::axes::PictureGeometry& geometry, double centreX, double centreY,
              double mmPerPx, double gain)
{
    // Processed picture: its centre the point looked at, +x along platform +X; +y along platform -Y
    // for the top camera (the machine as from above) and along +Y for the bottom one (vision/axes.h).
    const cv::Point2d c = vision::axes::pictureCentre(geometry.picture);
    const double k = 1.0 / mmPerPx, ky = cam == Cam::Ucam ? -k : k;
    const cv::Matx33d toPicture(k, 0, c.x - k * centreX, 0, ky, c.y - ky * centreY, 0, 0, 1);
    const cv::Matx23d& p2r = geometry.pictureToRaw;
    const cv::Matx33d toRaw(p2r(0, 0), p2r(0, 1), p2r(0, 2), p2r(1, 0), p2r(1, 1), p2r(1, 2), 0, 0, 1);
    const cv::Matx33d m = toRaw * toPicture;
    return {cv::Matx23d(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2)), k, gain};
}

double exposureGain(const CameraControls& controls, int nominal)
{
    return std::clamp(double(controls.exposureAbsolute) / std::max(nominal, 1), 0.02, 4.0);
}

void disc(cv::Mat& frame, const View& v, double x, double y, double radiusMm, const cv::Scalar& colour)
{
    cv::circle(frame, v.fixed(x, y), int(std::lround(radiusMm * v.pxPerMm * kOne)), colour, cv::FILLED, cv::LINE_AA, kShift);
}

// A rectangle of `length` x `width` mm centred at (x, y), its length side turned by `angle`.
void box(cv::Mat& frame, const View& v, double x, double y, double length, double width, double angle,
         const cv::Scalar& colour)
{
    const double a = angle * CV_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double hl = length / 2, hw = width / 2;
    const cv::Point corners[4] = {
        v.fixed(x + c * hl - s * hw, y + s * hl + c * hw), v.fixed(x - c * hl - s * hw, y - s * hl + c * hw),
        v.fixed(x - c * hl + s * hw, y - s * hl - c * hw), v.fixed(x + c * hl + s * hw, y + s * hl - c * hw)};
    cv::fillConvexPoly(frame, corners, 4, colour, cv::LINE_AA, kShift);
}

// A chip: its body and a metal terminal at each end of its length.
void chip(cv::Mat& frame, const View& v, const CameraWorld::Part& p, const cv::Scalar& body, const cv::Scalar& metal)
{
    box(frame, v, p.x, p.y, p.length, p.width, p.angle, body);
    const double a = p.angle * CV_PI / 180.0, end = p.length * 0.2;
    const double off = p.length / 2 - end / 2;
    for (double sgn : {-1.0, 1.0})
        box(frame, v, p.x + sgn * off * std::cos(a), p.y + sgn * off * std::sin(a), end, p.width, p.angle, metal);
}

// The printed origin mark: a white disc with a black cross, in a thin white ring.
void originMark(cv::Mat& frame, const View& v, double x, double y)
{
    const double ringR = 1.6, ringW = 0.15;
    disc(frame, v, x, y, ringR + ringW / 2, v.colour(235, 235, 235));
    disc(frame, v, x, y, ringR - ringW / 2, v.colour(70, 80, 75));
    disc(frame, v, x, y, 1.2, v.colour(235, 235, 235));
    box(frame, v, x, y, 1.8, 0.25, 0, v.colour(25, 25, 25));
    box(frame, v, x, y, 1.8, 0.25, 90, v.colour(25, 25, 25));
}

// A tape stack's reference mark: a light square frame with a light dot in its middle.
void stackMark(cv::Mat& frame, const View& v, double x, double y)
{
    const cv::Scalar light = v.colour(235, 235, 235);
    box(frame, v, x, y, 2.4, 2.4, 0, light);
    box(frame, v, x, y, 2.0, 2.0, 0, v.colour(70, 80, 75));
    disc(frame, v, x, y, 0.3, light);
}

// The calibration plate and its grid of dots.
void scaleTarget(cv::Mat& frame, const View& v)
{
    const double half = (ScaleTarget::perSide - 1) * ScaleTarget::pitch / 2;
    box(frame, v, ScaleTarget::x, ScaleTarget::y, 2 * half + 2, 2 * half + 2, 0, v.colour(225, 228, 230));
    for (int i = 0; i < ScaleTarget::perSide; ++i)
        for (int j = 0; j < ScaleTarget::perSide; ++j)
            disc(frame, v, ScaleTarget::x - half + i * ScaleTarget::pitch, ScaleTarget::y - half + j * ScaleTarget::pitch,
                 ScaleTarget::dot / 2, v.colour(25, 25, 25));
}

const cv::Scalar kChipBody(40, 40, 45), kChipMetal(200, 205, 210);

void looseChip(cv::Mat& frame, const View& v, const CameraWorld::Part& p)
{
    chip(frame, v, p, kChipBody * v.gain, kChipMetal * v.gain);
}

// Sensor noise: a field drawn once per size and strength, of twice the frame's height, split into
// what it adds and what it takes away; each frame takes a window at another row, so frames differ
// while a frame costs two saturating passes.
struct NoiseField
{
    cv::Size size;
    double sigma = 0;
    cv::Mat up, down;
    uint32_t next = 1;
};

void addNoise(cv::Mat& frame, double sigma)
{
    if (sigma <= 0)
        return;
    static std::mutex lock;
    static NoiseField field;
    cv::Mat up, down;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (field.size != frame.size() || field.sigma != sigma) {
            cv::Mat n(frame.rows * 2, frame.cols, CV_16SC3);
            cv::randn(n, 0, sigma);
            n.convertTo(field.up, CV_8UC3);
            cv::Mat negative = -n;
            negative.convertTo(field.down, CV_8UC3);
            field.size = frame.size();
            field.sigma = sigma;
        }
        field.next = field.next * 1103515245u + 12345u;
        const int row = int((field.next >> 8) % uint32_t(frame.rows));
        up = field.up.rowRange(row, row + frame.rows);
        down = field.down.rowRange(row, row + frame.rows);
    }
    cv::add(frame, up, frame);
    cv::subtract(frame, down, frame);
}

cv::Mat renderUcam(const CameraWorld& w, const CameraRig& rig, const CameraControls& ctl)
{
    const double light = w.ucamLight ? 1.0 : 0.2;
    const View v =
        makeView(Cam::Ucam, vision::axes::ucamGeometry({rig.width, rig.height}, rig.ucamMount), w.cameraX,
                 w.cameraY, rig.ucamMmPerPx, light * exposureGain(ctl, rig.nominalExposure[0]));
    cv::Mat frame(rig.height, rig.width, CV_8UC3, v.colour(70, 80, 75));
    // Only what can fall in the frame is drawn: the view's half diagonal plus the largest feature.
    const double reach = std::hypot(rig.width, rig.height) * rig.ucamMmPerPx / 2 + 5;
    auto near = [&](double x, double y, double size = 0) {
        return std::abs(x - w.cameraX) < reach + size && std::abs(y - w.cameraY) < reach + size;
    };
    for (const CameraWorld::Part& b : w.boards)
        box(frame, v, b.x, b.y, b.length, b.width, b.angle, v.colour(45, 95, 40));
    if (near(0, 0))
        originMark(frame, v, 0, 0);
    if (near(ScaleTarget::x, ScaleTarget::y, ScaleTarget::perSide * ScaleTarget::pitch / 2))
        scaleTarget(frame, v);
    for (const CameraWorld::Spot& m : w.stackMarks)
        if (near(m.x, m.y))
            stackMark(frame, v, m.x, m.y);
    for (const CameraWorld::Spot& m : w.bankMarks)
        if (near(m.x, m.y))
            originMark(frame, v, m.x, m.y);
    for (const CameraWorld::Mark& m : w.marks)
        if (near(m.x, m.y))
            disc(frame, v, m.x, m.y, m.diameter / 2, v.colour(90, 170, 215));
    for (const auto* parts : {&w.loose, &w.placed})
        for (const CameraWorld::Part& p : *parts)
            if (near(p.x, p.y))
                looseChip(frame, v, p);
    return frame;
}

cv::Mat renderDcam(const CameraWorld& w, const CameraRig& rig, const CameraControls& ctl)
{
    const double light = std::clamp(double(w.dcamLight) / std::max(rig.nominalDcamLight, 1), 0.0, 2.5) + 0.03;
    const View v =
        makeView(Cam::Dcam, vision::axes::dcamGeometry({rig.width, rig.height}, rig.dcamMount), rig.dcamX,
                 rig.dcamY, rig.dcamMmPerPx, light * exposureGain(ctl, rig.nominalExposure[1]));
    cv::Mat frame(rig.height, rig.width, CV_8UC3, v.colour(12, 12, 12));
    const double reach = std::hypot(rig.width, rig.height) * rig.dcamMmPerPx / 2 + 10;
    for (const CameraWorld::Nozzle& n : w.nozzles) {
        if (std::abs(n.x - rig.dcamX) > reach || std::abs(n.y - rig.dcamY) > reach)
            continue;
        // A bare tip is a dull metal tube against the dark sky: far below the contrast of a lit part.
        disc(frame, v, n.x, n.y, n.tipRadius * 1.6, v.colour(20, 20, 20));
        disc(frame, v, n.x, n.y, n.tipRadius, v.colour(28, 28, 28));
        if (n.holding)
            chip(frame, v, n.part, v.colour(170, 170, 170), v.colour(240, 240, 240));
    }
    return frame;
}

} // namespace

cv::Mat renderFrame(Cam cam, const CameraWorld& world, const CameraRig& rig, const CameraControls& controls)
{
    cv::Mat frame = cam == Cam::Ucam ? renderUcam(world, rig, controls) : renderDcam(world, rig, controls);
    addNoise(frame, rig.noise);
    return frame;
}

namespace {

// What the top camera sees of the platform around its point (0, 0), upright as in the processed
// picture: a raw frame turned by 180 degrees keeps its centre, so it is drawn raw and turned back.
template<class Draw> cv::Mat uprightPicture(double mmPerPx, cv::Size size, Draw draw)
{
    const View v = makeView(Cam::Ucam, vision::axes::ucamGeometry(size, 0), 0, 0, mmPerPx, 1.0);
    cv::Mat raw(size, CV_8UC3, v.colour(70, 80, 75));
    draw(raw, v);
    cv::Mat picture;
    cv::rotate(raw, picture, cv::ROTATE_180);
    return picture;
}

int evenPixels(double mm, double mmPerPx)
{
    return 2 * int(std::lround(mm / mmPerPx / 2));
}

} // namespace

cv::Mat originMarkPicture(double mmPerPx, int side)
{
    return uprightPicture(mmPerPx, {side, side}, [](cv::Mat& raw, const View& v) { originMark(raw, v, 0, 0); });
}

cv::Mat stackMarkPicture(double mmPerPx, int side)
{
    return uprightPicture(mmPerPx, {side, side}, [](cv::Mat& raw, const View& v) { stackMark(raw, v, 0, 0); });
}

cv::Mat loosePartPicture(double mmPerPx, double length, double width, double marginMm)
{
    const cv::Size size(evenPixels(length + 2 * marginMm, mmPerPx), evenPixels(width + 2 * marginMm, mmPerPx));
    return uprightPicture(mmPerPx, size, [&](cv::Mat& raw, const View& v) {
        CameraWorld::Part p;
        p.length = length;
        p.width = width;
        looseChip(raw, v, p);
    });
}

} // namespace sim
