#include "correlate.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace vision::correlate {

namespace {

constexpr int kMinCoarseSide = 24; // smallest template side worth matching on a reduced level
constexpr int kMaxLevel = 3;

// The strongest peaks of a score map, each suppressing its neighbourhood.
std::vector<cv::Point> peaks(cv::Mat score, cv::Size suppress, int count)
{
    std::vector<cv::Point> found;
    for (int i = 0; i < count; ++i) {
        double top;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &top, nullptr, &at);
        if (top <= 0)
            break;
        found.push_back(at);
        cv::rectangle(
            score, cv::Rect(at - cv::Point(suppress.width, suppress.height), suppress * 2 + cv::Size(1, 1)),
            cv::Scalar(-1), cv::FILLED);
    }
    return found;
}

// Offset of the true peak from the sampled one, by a parabola through three scores.
double parabolaPeak(double before, double at, double after)
{
    const double curve = before - 2 * at + after;
    if (curve >= 0)
        return 0;
    const double d = 0.5 * (before - after) / curve;
    return std::max(-0.5, std::min(0.5, d));
}

int pyramidLevel(const cv::Mat& templ)
{
    int level = 0;
    while (level < kMaxLevel && std::min(templ.cols, templ.rows) >> (level + 1) >= kMinCoarseSide)
        ++level;
    return level;
}

} // namespace

cv::Mat grey(const cv::Mat& image)
{
    if (image.channels() == 1)
        return image;
    cv::Mat g;
    cv::cvtColor(image, g, cv::COLOR_RGB2GRAY);
    return g;
}

cv::Mat scores(const cv::Mat& image, const cv::Mat& templ)
{
    cv::Mat score;
    cv::matchTemplate(image, templ, score, cv::TM_CCOEFF_NORMED);
    cv::patchNaNs(score, 0.0); // a flat window has no correlation
    return score;
}

Match refine(const cv::Mat& image, const cv::Mat& templ, cv::Point guess, int reach)
{
    const cv::Rect all(0, 0, image.cols - templ.cols + 1, image.rows - templ.rows + 1);
    const cv::Rect starts =
        cv::Rect(guess - cv::Point(reach, reach), cv::Size(2 * reach + 1, 2 * reach + 1)) & all;
    if (starts.empty())
        return {};
    const cv::Mat window = image(cv::Rect(starts.tl(), starts.size() + templ.size() - cv::Size(1, 1)));
    const cv::Mat score = scores(window, templ);
    double top;
    cv::Point at;
    cv::minMaxLoc(score, nullptr, &top, nullptr, &at);
    cv::Point2d sub(at);
    if (at.x > 0 && at.x + 1 < score.cols)
        sub.x += parabolaPeak(score.at<float>(at.y, at.x - 1), top, score.at<float>(at.y, at.x + 1));
    if (at.y > 0 && at.y + 1 < score.rows)
        sub.y += parabolaPeak(score.at<float>(at.y - 1, at.x), top, score.at<float>(at.y + 1, at.x));
    return {top, sub + cv::Point2d(starts.tl())};
}

std::vector<Match> candidates(const cv::Mat& image, const cv::Mat& templ, int count)
{
    if (templ.cols > image.cols || templ.rows > image.rows)
        return {};
    const int level = pyramidLevel(templ);
    const int whole = std::max(image.cols, image.rows);
    std::vector<Match> found;
    if (level == 0) {
        for (cv::Point p : peaks(scores(image, templ), templ.size() / 2, count))
            found.push_back(refine(image, templ, p, 1));
    } else {
        const double f = 1.0 / (1 << level);
        cv::Mat smallImage, smallTempl;
        cv::resize(image, smallImage, cv::Size(), f, f, cv::INTER_AREA);
        cv::resize(templ, smallTempl, cv::Size(), f, f, cv::INTER_AREA);
        if (smallImage.cols < smallTempl.cols || smallImage.rows < smallTempl.rows)
            return {refine(image, templ, {0, 0}, whole)};
        for (cv::Point p : peaks(scores(smallImage, smallTempl), smallTempl.size() / 2, count))
            found.push_back(refine(image, templ, p * (1 << level), (1 << level) + 2));
    }
    std::sort(found.begin(), found.end(), [](const Match& a, const Match& b) { return a.score > b.score; });
    return found;
}

cv::Point2d centreOf(const Match& m, cv::Size templ)
{
    return m.topLeft + cv::Point2d((templ.width - 1) / 2.0, (templ.height - 1) / 2.0);
}

namespace {

constexpr double kSmooth = 1.5;         // the blur fine detail is measured against, pixels
const int kSmoothSide = 2 * cvCeil(4 * kSmooth) + 1;
constexpr double kStrokeShare = 0.05;   // detail of the template's range that marks a stroke
constexpr double kOneDeviation = 0.6827; // share of a normal noise within one deviation of its mean

// What the picture holds finer than the blur: noise, and the edges of what is drawn.
cv::Mat fineDetail(const cv::Mat& pixels)
{
    cv::Mat smooth;
    cv::GaussianBlur(pixels, smooth, cv::Size(kSmoothSide, kSmoothSide), kSmooth, kSmooth, cv::BORDER_REFLECT);
    return pixels - smooth;
}

// The deviation fineDetail gives white noise of deviation 1. No texture of any fineness comes out
// stronger than it is (the filter passes no frequency above 1).
double whiteGain()
{
    const cv::Mat g = cv::getGaussianKernel(kSmoothSide, kSmooth, CV_64F);
    const double centre = g.at<double>(kSmoothSide / 2), squares = cv::norm(g, cv::NORM_L2SQR);
    return std::sqrt(1 - 2 * centre * centre + squares * squares);
}

// Where the template is plain (non-zero): away from its strokes by the filter's reach, so that the
// picture there shows what it adds to the mark, not the mark's own edges.
cv::Mat plainOf(const cv::Mat& templ)
{
    cv::Mat t;
    templ.convertTo(t, CV_32F);
    double low, high;
    cv::minMaxLoc(t, &low, &high);
    cv::Mat strokes = cv::abs(fineDetail(t)) > kStrokeShare * (high - low);
    const int reach = cvCeil(3 * kSmooth);
    cv::dilate(strokes, strokes, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * reach + 1, 2 * reach + 1)));
    return strokes == 0;
}

} // namespace

void weighNoise(const cv::Mat& image, const cv::Mat& templ, std::vector<Match>& found, double minScore)
{
    static const double gain = whiteGain();
    const cv::Mat plain = plainOf(templ);
    const cv::Rect all(0, 0, image.cols, image.rows);
    for (Match& m : found) {
        const cv::Point corner(cvRound(m.topLeft.x), cvRound(m.topLeft.y));
        const cv::Rect window = cv::Rect(corner, templ.size()) & all;
        if (m.score < minScore || m.score <= 0 || window.width < 3 || window.height < 3)
            continue;
        cv::Mat pixels;
        image(window).convertTo(pixels, CV_32F);
        const cv::Mat detail = cv::abs(fineDetail(pixels));
        const cv::Mat away = plain(window - corner);
        // A template that is nearly all strokes leaves too little plain ground: the whole window.
        const bool enough = cv::countNonZero(away) * 4 >= int(away.total());
        std::vector<float> response;
        response.reserve(detail.total());
        for (int y = 0; y < detail.rows; ++y)
            for (int x = 0; x < detail.cols; ++x)
                if (!enough || away.at<uchar>(y, x))
                    response.push_back(detail.at<float>(y, x));
        auto cut = response.begin() + std::ptrdiff_t(kOneDeviation * (response.size() - 1));
        std::nth_element(response.begin(), cut, response.end());
        const double noise = *cut / gain;
        cv::Scalar mean, deviation;
        cv::meanStdDev(pixels, mean, deviation);
        const double variance = deviation[0] * deviation[0];
        // What is left of the window's variance once its noise is taken away; never less than the
        // score itself allows (a correlation without noise is at most 1).
        const double kept = variance > 0 ? 1 - noise * noise / variance : 1;
        m.clean = m.score / std::sqrt(std::max(kept, m.score * m.score));
    }
}

double weighed(const Match& m) { return m.clean >= 0 ? m.clean : m.score; }

bool Choice::competed(const Match& m) const { return m.score >= minScore && weighed(m) >= least; }

Choice nearest(const std::vector<Match>& found, cv::Size templ, cv::Point2d aim, double minScore,
               double apart, double margin)
{
    Choice choice;
    choice.minScore = minScore;
    double best = minScore;
    for (const Match& m : found)
        if (m.score >= minScore)
            best = std::max(best, weighed(m));
    choice.least = std::max(minScore, best - margin);
    std::vector<const Match*> near;
    for (const Match& m : found)
        if (choice.competed(m))
            near.push_back(&m);
    const auto distance = [&](const Match* m) { return cv::norm(centreOf(*m, templ) - aim); };
    std::sort(near.begin(), near.end(),
              [&](const Match* a, const Match* b) { return distance(a) < distance(b); });
    if (near.empty())
        return choice;
    choice.nearest = near[0];
    if (apart > 0 && near.size() > 1 && distance(near[1]) < apart * distance(near[0]))
        choice.rival = near[1];
    return choice;
}

} // namespace vision::correlate
