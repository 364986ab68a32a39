#pragma once
// Template search by normalised correlation, shared by the procedures that look for printed marks
// and parts in top-camera pictures.
//
// A reduced pyramid level finds a few candidates cheaply; each is refined at full size in a small
// window, and the peak is located to a fraction of a pixel by a parabola through its neighbours.
#include <vector>

#include <opencv2/core.hpp>

namespace vision::correlate {

// The picture as one grey channel (shared when it already is one).
cv::Mat grey(const cv::Mat& image);

struct Match
{
    double score = -1;   // normalised correlation, -1 when nothing was compared
    cv::Point2d topLeft; // where the template's top-left pixel lies, with fractions
};

// Normalised correlation of `templ` at every place within `image` (both grey).
cv::Mat scores(const cv::Mat& image, const cv::Mat& templ);
// The best place near `guess` (a top-left corner), searching `reach` pixels either way.
Match refine(const cv::Mat& image, const cv::Mat& templ, cv::Point guess, int reach);
// The strongest `count` places of the template in the picture, each refined, best first; places
// closer than half the template's size to a stronger one are not reported.
std::vector<Match> candidates(const cv::Mat& image, const cv::Mat& templ, int count);
// The place meant among `found`: of those reaching `minScore` and scoring within `margin` of the
// best, the one whose template centre lies nearest `aim`, the point the camera was sent to. A
// look-alike beside the mark would otherwise win on a better score and pull the camera off the mark,
// so with `apart` above 0 no place is chosen when the next nearest of them, `rival`, lies less than
// `apart` times as far from `aim`. A place that matches much worse than the best (a ring of the
// mark's shape alone) competes on neither: it is not the mark, nor can it hide the mark.
struct Choice
{
    const Match* nearest = nullptr;
    const Match* rival = nullptr;
    double least = 0; // the lowest score that competed
    const Match* chosen() const { return rival ? nullptr : nearest; }
};
constexpr double kAnyScore = 2; // a margin that lets every place reaching the least score compete
Choice nearest(const std::vector<Match>& found, cv::Size templ, cv::Point2d aim, double minScore,
               double apart, double margin);
// The centre of a template placed at `m`.
cv::Point2d centreOf(const Match& m, cv::Size templ);

} // namespace vision::correlate
