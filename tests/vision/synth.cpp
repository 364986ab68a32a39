/*
 * Draws synthetic camera pictures with known geometry for vision tests: noisy dark or light
 * backgrounds, smooth-edged rectangles and chips, dot grids, an origin mark with its partial
 * look-alikes, and board textures. Sub-pixel positions go through fixed(), which turns doubles
 * into OpenCV fixed-point points with kShift fractional bits. That shift is also passed to each
 * drawing call. drawPart and drawTexture write through Vec3b, so pictures must be 8-bit
 * three-channel.
 */
#include "synth.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace synth {

namespace {

constexpr int kShift = 8;
// kOne is 256, one pixel in those fixed-point units.
constexpr double kOne = 1 << kShift;

// Example: (10.5, 3.25) becomes (2688, 832), which OpenCV reads back as 10.5 and 3.25 with shift
// 8.
cv::Point fixed(cv::Point2d p)
{
    return {cvRound(p.x * kOne), cvRound(p.y * kOne)};
}

cv::Mat noisy(cv::Size size, int level, int seed)
{
    cv::Mat grey(size, CV_8U);
    cv::RNG rng(seed);
    // Gaussian values with mean level and standard deviation 4, saturated to 0..255; a fixed seed
    // repeats the same picture.
    rng.fill(grey, cv::RNG::NORMAL, level, 4);
    cv::Mat rgb;
    // The grey is copied to all three channels, so the background stays neutral.
    cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
    return rgb;
}

}  // namespace

cv::Mat darkPicture(cv::Size size, int seed) { return noisy(size, 25, seed); }
cv::Mat lightPicture(cv::Size size, int seed) { return noisy(size, 180, seed); }

void drawPart(cv::Mat& picture, cv::Point2d centre, double length, double width, double degrees, int grey)
{
    // Drawn eight times finer and averaged down, so every pixel holds the share of it the part
    // covers: the edges lie where the geometry says, to an eighth of a pixel.
    constexpr int fine = 8;
    const double a = degrees * CV_PI / 180.0;
    const cv::Point2d d(std::cos(a), std::sin(a)), n(-std::sin(a), std::cos(a));
    // d is the part's own x axis and n its y axis; hl and hw are half its length and width along
    // them.
    const cv::Point2d hl = d * (length / 2), hw = n * (width / 2);
    const cv::Point2d corners[4] = {centre - hl - hw, centre + hl - hw, centre + hl + hw, centre - hl + hw};
    cv::Rect2d bounds = cv::boundingRect(std::vector<cv::Point2f>(corners, corners + 4));
    // The truncated bounds are padded so the smoothed edge fits, then clipped to the picture;
    // parts reaching outside are cut by fillConvexPoly.
    const cv::Rect window = cv::Rect(int(bounds.x) - 3, int(bounds.y) - 3, int(bounds.width) + 7,
                                     int(bounds.height) + 7) & cv::Rect(cv::Point(), picture.size());
    cv::Mat coverFine(window.size() * fine, CV_8U, cv::Scalar(0));
    cv::Point fineCorners[4];
    for (int i = 0; i < 4; ++i) {
        // Pixel (i, j) spans [i - 0.5, i + 0.5): its fine pixels' centres sit at fine * (i + 0.5) - 0.5.
        const cv::Point2d p = (corners[i] - cv::Point2d(window.tl()) + cv::Point2d(0.5, 0.5)) * fine - cv::Point2d(0.5, 0.5);
        fineCorners[i] = fixed(p);
    }
    // Fine pixels inside become 255; the shift lets the fine corners keep eight fractional bits.
    cv::fillConvexPoly(coverFine, fineCorners, 4, cv::Scalar(255), cv::LINE_8, kShift);
    cv::Mat cover;
    // With an exact factor of 8, INTER_AREA averages each 8x8 block, so a half-covered pixel gets
    // about 128.
    cv::resize(coverFine, cover, window.size(), 0, 0, cv::INTER_AREA);
    cv::Mat area = picture(window);
    for (int y = 0; y < area.rows; ++y)
        for (int x = 0; x < area.cols; ++x) {
            // Blends toward grey by coverage: px 180, grey 40 and share 0.5 give 110.
            const double share = cover.at<uchar>(y, x) / 255.0;
            cv::Vec3b& px = area.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c)
                px[c] = cv::saturate_cast<uchar>(px[c] + share * (grey - px[c]));
        }
}

void drawChip(cv::Mat& picture, cv::Point2d centre, double length, double width, double degrees)
{
    drawPart(picture, centre, length, width, degrees, 40);
    // Each terminal is 20% of the length, and offset (length - end) / 2 sets it flush with a body
    // end. For length 50, end is 10 and offsets are ±20, so terminals span 15..25 from the centre.
    const double a = degrees * CV_PI / 180.0, end = 0.2 * length;
    const cv::Point2d along(std::cos(a), std::sin(a));
    for (double side : {-1.0, 1.0})
        drawPart(picture, centre + along * (side * (length - end) / 2), end, width, degrees, 230);
}

cv::Mat chipTemplate(double length, double width, int margin)
{
    // Length lies along x because the chip is drawn at 0 degrees.
    const cv::Size size(int(std::ceil(length)) + 2 * margin, int(std::ceil(width)) + 2 * margin);
    cv::Mat t(size, CV_8UC3, cv::Scalar(180, 180, 180));
    // (size - 1) / 2 is the middle in the pixel-centre coordinates drawPart uses.
    drawChip(t, cv::Point2d((size.width - 1) / 2.0, (size.height - 1) / 2.0), length, width, 0);
    return t;
}

void drawDotGrid(cv::Mat& picture, cv::Point2d centre, double pitch, double diameter, int perSide, double degrees,
                 int ink)
{
    const double a = degrees * CV_PI / 180.0;
    const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
    // half centres the grid: perSide 3 gives offsets of -1, 0 and 1 pitch.
    const double half = (perSide - 1) / 2.0;
    for (int i = 0; i < perSide; ++i)
        for (int j = 0; j < perSide; ++j) {
            const cv::Point2d c = centre + (u * (i - half) + v * (j - half)) * pitch;
            cv::circle(picture, fixed(c), cvRound(diameter / 2 * kOne), cv::Scalar::all(ink), cv::FILLED, cv::LINE_AA,
                       kShift);
        }
}

void drawMarkRing(cv::Mat& picture, cv::Point2d c, int ink, double scale)
{
    // Radius 60 times scale; thickness 10 times scale is rounded to whole pixels.
    cv::circle(picture, fixed(c), cvRound(60 * scale * kOne), cv::Scalar::all(ink), cvRound(10 * scale), cv::LINE_AA,
               kShift);
}

void drawMark(cv::Mat& picture, cv::Point2d c, int grey, double scale)
{
    const cv::Scalar ink = cv::Scalar::all(grey);
    const int stroke = cvRound(8 * scale);
    drawMarkRing(picture, c, grey, scale);
    cv::line(picture, fixed(c + cv::Point2d(-85, 0) * scale), fixed(c + cv::Point2d(85, 0) * scale), ink, stroke,
             cv::LINE_AA, kShift);
    cv::line(picture, fixed(c + cv::Point2d(0, -85) * scale), fixed(c + cv::Point2d(0, 85) * scale), ink, stroke,
             cv::LINE_AA, kShift);
    // The notch square spans (20, -45) to (45, -20), one quadrant only, which breaks the symmetry
    // of the ring and cross.
    const cv::Point notch[4] = {fixed(c + cv::Point2d(20, -45) * scale), fixed(c + cv::Point2d(45, -45) * scale),
                                fixed(c + cv::Point2d(45, -20) * scale), fixed(c + cv::Point2d(20, -20) * scale)};
    cv::fillConvexPoly(picture, notch, 4, ink, cv::LINE_AA, kShift);
}

void drawTexture(cv::Mat& picture, cv::Rect area, int amplitude, int cell, bool hatch)
{
    area &= cv::Rect(cv::Point(), picture.size());
    for (int y = area.y; y < area.br().y; ++y)
        for (int x = area.x; x < area.br().x; ++x) {
            // Hatch gives diagonal stripes along x + y; otherwise a checkerboard of cell squares.
            const bool raised = hatch ? (x + y) / cell % 2 == 0 : (x / cell + y / cell) % 2 == 0;
            cv::Vec3b& px = picture.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c)
                px[c] = cv::saturate_cast<uchar>(px[c] + (raised ? amplitude : -amplitude));
        }
}

void drawRingAndDisc(cv::Mat& picture, cv::Point2d c)
{
    drawMarkRing(picture, c);
    // The disc sits at the centre of the mark's notch square at scale 1.
    cv::circle(picture, fixed(c + cv::Point2d(32.5, -32.5)), cvRound(16 * kOne), cv::Scalar::all(30), cv::FILLED,
               cv::LINE_AA, kShift);
}

cv::Mat markTemplate(int side)
{
    cv::Mat t(side, side, CV_8UC3, cv::Scalar(180, 180, 180));
    drawMark(t, cv::Point2d((side - 1) / 2.0, (side - 1) / 2.0));
    return t;
}

}  // namespace synth
