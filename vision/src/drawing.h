#pragma once
#include <opencv2/core.hpp>

#include "correlate.h"

namespace vision::drawing {

// Result pictures are colour copies of the input with marks drawn on them (colours are in the
// engine's red, green, blue order).
const cv::Scalar kGood(0, 220, 0);
const cv::Scalar kBad(255, 40, 40);
const cv::Scalar kInfo(40, 120, 255);

cv::Mat colourCopy(const cv::Mat& image);
void cross(cv::Mat& picture, cv::Point2d at, int half, const cv::Scalar& colour, int thickness = 2);
// The picture's centre and the places a template search compared: the chosen one boxed and crossed
// in kGood, the two it could not tell apart in kBad, the others that competed in kInfo and the rest
// in kBad.
void places(cv::Mat& picture, cv::Point2d centre, const std::vector<correlate::Match>& found, cv::Size templ,
            const correlate::Choice& choice);
void rotatedRect(cv::Mat& picture, const cv::RotatedRect& rect, const cv::Scalar& colour, int thickness = 2);

} // namespace vision::drawing
