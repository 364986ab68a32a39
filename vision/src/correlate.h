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
    double clean = -1;   // the correlation without the picture's noise there (weighNoise), -1 unknown
};

// Normalised correlation of `templ` at every place within `image` (both grey).
cv::Mat scores(const cv::Mat& image, const cv::Mat& templ);
// The best place near `guess` (a top-left corner), searching `reach` pixels either way.
Match refine(const cv::Mat& image, const cv::Mat& templ, cv::Point guess, int reach);
// The strongest `count` places of the template in the picture, each refined, best first; places
// closer than half the template's size to a stronger one are not reported.
std::vector<Match> candidates(const cv::Mat& image, const cv::Mat& templ, int count);
// Each place's correlation as it would be without the picture's noise there (Match::clean). Noise
// that does not follow the template lowers a place's score by the share of the window's variance it
// takes: the score divided by sqrt(1 - noise variance / window variance). The noise is measured in
// the window itself, on the ground the template leaves plain (away from its strokes, where a mark
// shows no edge of its own), as what the picture holds finer than a slight blur: its deviation read
// from the 68th percentile of that detail's size, one deviation of a normal noise, so that a
// look-alike's few edges there do not move it. A faint or grainy mark is thus weighed by its shape,
// not by how clearly the camera saw it. The board's fine structure (a print texture, a hatched pour)
// counts no more than the variance it truly adds: the blur's remainder passes no fineness above its
// strength, and a two-level pattern reads at its own deviation, so a look-alike on it is lifted by
// little more than what the structure took. Places scoring below `minScore` compete on nothing and
// are left unweighed.
void weighNoise(const cv::Mat& image, const cv::Mat& templ, std::vector<Match>& found, double minScore);
// The place meant among `found`: of those reaching `minScore` and matching within `margin` of the
// best, the one whose template centre lies nearest `aim`, the point the camera was sent to. A
// look-alike beside the mark would otherwise win on a better score and pull the camera off the mark,
// so with `apart` above 0 no place is chosen when the next nearest of them, `rival`, lies less than
// `apart` times as far from `aim`. A place that matches much worse than the best (a ring of the
// mark's shape alone) competes on neither: it is not the mark, nor can it hide the mark. "Matches" is
// weighed by the correlation without noise where weighNoise has given it: noise lowers the score of
// a mark seen faintly or through grain far more than that of a crisp look-alike, so on the scores as
// seen a grainy mark at the aim drops out beside a crisp look-alike farther off (the look-alike is
// taken), and a faint mark comes within the margin of a bold look-alike of part of its shape (both
// compete, and about as near, neither is taken). Without noise the shape tells: a mark of any clarity
// matches in full, a look-alike that is only part of the mark matches in part. `minScore` still
// bounds what is seen at all, on the score as seen.
struct Choice
{
    const Match* nearest = nullptr;
    const Match* rival = nullptr;
    double minScore = 0;
    double least = 0; // the lowest weighed score that competed
    const Match* chosen() const { return rival ? nullptr : nearest; }
    bool competed(const Match& m) const;
};
constexpr double kAnyScore = 2; // a margin that lets every place reaching the least score compete
// The score a place competes by: without noise where known, as seen otherwise.
double weighed(const Match& m);
Choice nearest(const std::vector<Match>& found, cv::Size templ, cv::Point2d aim, double minScore,
               double apart, double margin);
// The centre of a template placed at `m`.
cv::Point2d centreOf(const Match& m, cv::Size templ);

} // namespace vision::correlate
