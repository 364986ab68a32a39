#pragma once
#include <opencv2/core.hpp>

namespace vision::drawing {

// Result pictures are colour copies of the input with marks drawn on them (colours are in the
// engine's red, green, blue order).
const cv::Scalar kGood(0, 220, 0);
const cv::Scalar kBad(255, 40, 40);
const cv::Scalar kInfo(40, 120, 255);

cv::Mat colourCopy(const cv::Mat& image);
void cross(cv::Mat& picture, cv::Point2d at, int half, const cv::Scalar& colour, int thickness = 2);
void rotatedRect(cv::Mat& picture, const cv::RotatedRect& rect, const cv::Scalar& colour, int thickness = 2);

}  // namespace vision::drawing
