#pragma once
#include <opencv2/core.hpp>

// Synthetic camera pictures with known geometry (colour pictures in red, green, blue order).
namespace synth {

// A dark, slightly noisy bottom-camera picture.
cv::Mat darkPicture(cv::Size size, int seed);
// A light, slightly noisy top-camera picture of the platform.
cv::Mat lightPicture(cv::Size size, int seed);

// A bright rectangle of `length` (along its own x) by `width`, centred at `centre`, turned by
// `degrees` from image +x toward +y, drawn with sub-pixel corners and smooth edges.
void drawPart(cv::Mat& picture, cv::Point2d centre, double length, double width, double degrees);

// The origin-style mark (a ring with a cross and a notch, so it has one best place) centred at
// `centre`, dark on light.
void drawMark(cv::Mat& picture, cv::Point2d centre);
// The template of that mark: `side` x `side` pixels, the mark at its centre, on a plain background.
cv::Mat markTemplate(int side);

}  // namespace synth
