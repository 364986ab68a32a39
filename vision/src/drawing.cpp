/*
 * Draws the marks that result pictures carry: a colour copy of the input to draw on, crosses,
 * turned rectangles and the boxes of a template search's candidates. places takes the chosen match
 * and the doubtful pair from correlate's Choice and compares them by address, so they must point
 * into the same vector that is passed in as found.
 */
#include "drawing.h"

#include <opencv2/imgproc.hpp>

namespace vision::drawing {

cv::Mat colourCopy(const cv::Mat& image)
{
    cv::Mat out;
    if (image.channels() == 1)
        cv::cvtColor(image, out, cv::COLOR_GRAY2RGB);
    else
        out = image.clone();
    return out;
}

void cross(cv::Mat& picture, cv::Point2d at, int half, const cv::Scalar& colour, int thickness)
{
    // Rounding to whole pixels puts the cross up to half a pixel off a subpixel centre.
    const cv::Point c(cvRound(at.x), cvRound(at.y));
    cv::line(picture, c - cv::Point(half, 0), c + cv::Point(half, 0), colour, thickness);
    cv::line(picture, c - cv::Point(0, half), c + cv::Point(0, half), colour, thickness);
}

void rotatedRect(cv::Mat& picture, const cv::RotatedRect& rect, const cv::Scalar& colour, int thickness)
{
    cv::Point2f p[4];
    rect.points(p);
    for (int i = 0; i < 4; ++i)
        cv::line(picture, p[i], p[(i + 1) % 4], colour, thickness);
}

void places(cv::Mat& picture, cv::Point2d centre, const std::vector<correlate::Match>& found, cv::Size templ,
            const correlate::Choice& choice)
{
    cross(picture, centre, 40, kInfo, 1);
    const correlate::Match* chosen = choice.chosen();
    for (const correlate::Match& m : found) {
        // Without a rival nothing is doubtful; with one, the nearest match and the rival are drawn
        // thick, in kBad unless one is the chosen match.
        const bool doubtful = choice.rival && (&m == choice.nearest || &m == choice.rival);
        const cv::Scalar colour =
            &m == chosen ? kGood : (choice.competed(m) && !doubtful ? kInfo : kBad);
        cv::rectangle(picture, cv::Rect(cv::Point(cvRound(m.topLeft.x), cvRound(m.topLeft.y)), templ), colour,
                      &m == chosen || doubtful ? 3 : 1);
    }
    if (chosen)
        cross(picture, correlate::centreOf(*chosen, templ), 20, kGood);
}

} // namespace vision::drawing
