// "find_bulk": finds loose parts lying on a bulk feeder in a processed top-camera picture, each with
// its offset from the picture's centre along gantry X and Y and its turn (vision/axes.h).
//
// The feeder's surface is the commonest grey of the search window; whatever differs from it by more
// than MinContrast is something lying there. Each such blob of about the template part's area is a
// candidate: its moments give the centre and the turn, the picture is turned back about that centre,
// and normalised correlation with the template confirms the part and places it to a fraction of a
// pixel. A blob of twice the area is two parts touching; both are left, as is a part that a
// neighbour comes nearer to than the clearance (the nozzle would disturb it) or that the window cuts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "correlate.h"
#include "drawing.h"
#include "procedures.h"
#include "templatefile.h"
#include "vision/axes.h"
#include "vision/error.h"

namespace vision {

namespace {

const Signature kBulkSignature{{"ImgIn"}, {"RoiX", "RoiY", "Bulk", "Max", "Args"}, {"ImgOut"}, {"MidX", "MidY", "Rotation"}};

struct Settings
{
    double minScore;       // V1: least normalised correlation with the template, 0 .. 1
    double clearance;      // V2: pixels a part must keep from anything else lying there
    double sizeTolerance;  // V3: percent a blob's area may differ from the template part's
    double minContrast;    // grey levels from the surface that count as something lying there
};

double argument(const std::string& text, int index)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < 0)
        throw OperatorError("value V" + std::to_string(index) + " \"" + text + "\" of \"Args\" is not a number of 0 or more");
    return v;
}

// "Args" is "V1", "V1_V2" or "V1_V2_V3"; an empty text keeps every default.
Settings readSettings(const Context& ctx)
{
    Settings s{ctx.constantReal("MinScore", 0.7), ctx.constantReal("Clearance", 8),
               ctx.constantReal("SizeTolerance", 30), ctx.constantReal("MinContrast", 20)};
    const Tuple args = ctx.control("Args");
    const std::string text = args.empty() ? std::string() : args.toText();
    if (text.empty())
        return s;
    double* fields[3] = {&s.minScore, &s.clearance, &s.sizeTolerance};
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t to = text.find('_', from);
        *fields[i] = argument(text.substr(from, to == std::string::npos ? std::string::npos : to - from), i + 1);
        if (to == std::string::npos)
            break;
        if (i == 2)
            throw OperatorError("\"Args\" \"" + text + "\" holds more than three values");
        from = to + 1;
    }
    if (s.minScore > 1)
        throw OperatorError("V1 of \"Args\" is a score between 0 and 1, not " + std::to_string(s.minScore));
    return s;
}

// The grey most of the masked pixels share: the surface the parts lie on. Every other pixel of
// every other row is plenty for that.
int commonestGrey(const cv::Mat& grey, const cv::Mat& mask = cv::Mat())
{
    std::array<int, 256> hist{};
    const int stride = std::min(grey.rows, grey.cols) >= 64 ? 2 : 1;
    for (int y = 0; y < grey.rows; y += stride) {
        const uchar* g = grey.ptr<uchar>(y);
        const uchar* m = mask.empty() ? nullptr : mask.ptr<uchar>(y);
        for (int x = 0; x < grey.cols; x += stride)
            if (!m || m[x])
                ++hist[g[x]];
    }
    // Smoothed over five levels, so noise does not split the surface's peak.
    int best = 0, bestCount = -1;
    for (int v = 0; v < 256; ++v) {
        int count = 0;
        for (int d = -2; d <= 2; ++d)
            count += (v + d >= 0 && v + d < 256) ? hist[size_t(v + d)] : 0;
        if (count > bestCount)
            bestCount = count, best = v;
    }
    return best;
}

// Where a part's dark body meets its bright ends the grey passes through the surface's; closing
// the mask bridges that seam so a part stays one blob.
cv::Mat differs(const cv::Mat& grey, int surface, double minContrast)
{
    cv::Mat lut(1, 256, CV_8U), mask;
    for (int v = 0; v < 256; ++v)
        lut.at<uchar>(v) = std::abs(v - surface) > minContrast ? 255 : 0;
    cv::LUT(grey, lut, mask);
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    return mask;
}

// Centre and direction of the long axis (degrees, (-90, 90]) of a blob, with how elongated it is.
struct Shape
{
    cv::Point2d centre;
    double angle = 0;
    double elongation = 0;  // 0 for a disc or a square, towards 1 for a line
};

Shape shapeOf(const cv::Mat& blob, cv::Point offset)
{
    const cv::Moments m = cv::moments(blob, true);
    Shape s;
    s.centre = cv::Point2d(m.m10 / m.m00, m.m01 / m.m00) + cv::Point2d(offset);
    s.angle = 0.5 * std::atan2(2 * m.mu11, m.mu20 - m.mu02) * 180.0 / CV_PI;
    s.elongation = std::hypot(m.mu20 - m.mu02, 2 * m.mu11) / std::max(m.mu20 + m.mu02, 1e-9);
    return s;
}

double fold90(double degrees)
{
    double d = std::fmod(degrees, 180.0);
    if (d <= -90)
        d += 180;
    if (d > 90)
        d -= 180;
    return d;
}

// The template part: its blob's area and shape, and its extent along and across its turn.
struct Model
{
    cv::Mat grey;
    cv::Mat centred;  // grey less its mean, as reals
    double norm = 0;
    double area = 0;
    Shape shape;
    cv::Size2d extent;
};

Model modelOf(const cv::Mat& templ, double minContrast)
{
    Model model;
    model.grey = correlate::grey(templ);
    model.grey.convertTo(model.centred, CV_32F);
    model.centred -= cv::mean(model.centred);
    model.norm = cv::norm(model.centred);
    cv::Mat border(model.grey.size(), CV_8U, cv::Scalar(255));
    border(cv::Rect(2, 2, std::max(0, border.cols - 4), std::max(0, border.rows - 4))) = 0;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(differs(model.grey, commonestGrey(model.grey, border), minContrast),
                                                   labels, stats, centroids, 8, CV_32S);
    int largest = 0;
    for (int i = 1; i < n; ++i)
        if (!largest || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA))
            largest = i;
    if (!largest)
        throw OperatorError("the template shows no part on its surface");
    const cv::Mat blob = labels == largest;
    model.area = stats.at<int>(largest, cv::CC_STAT_AREA);
    model.shape = shapeOf(blob, {0, 0});
    std::vector<cv::Point> points;
    cv::findNonZero(blob, points);
    const double a = model.shape.angle * CV_PI / 180.0;
    const cv::Point2d along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
    double l = 0, w = 0;
    for (const cv::Point& p : points) {
        l = std::max(l, std::abs(along.dot(cv::Point2d(p) - model.shape.centre)));
        w = std::max(w, std::abs(across.dot(cv::Point2d(p) - model.shape.centre)));
    }
    model.extent = {2 * l + 1, 2 * w + 1};
    return model;
}

// Pixels either way the template is slid to place a confirmed part.
constexpr int kConfirmReach = 3;

struct Found
{
    cv::Point2d centre;
    double rotation = 0;  // of the part against the template, degrees
    double score = -1;
};

// The picture about `near` turned back by `rotation`, `reach` pixels larger than the template on
// every side: the template laid at (reach, reach) puts its part centre on `near`.
cv::Mat turnedBack(const cv::Mat& grey, const Model& model, cv::Point2d near, double rotation, int reach)
{
    const double a = rotation * CV_PI / 180.0, c = std::cos(a), s = std::sin(a);
    // Patch pixel u shows picture point near + R (u - anchor).
    const cv::Point2d anchor = model.shape.centre + cv::Point2d(reach, reach);
    const cv::Matx23d toPicture(c, -s, near.x - (c * anchor.x - s * anchor.y), s, c, near.y - (s * anchor.x + c * anchor.y));
    cv::Mat patch;
    cv::warpAffine(grey, patch, toPicture, model.grey.size() + cv::Size(2 * reach, 2 * reach),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return patch;
}

// The normalised correlation of the template with the part taken as lying at `near` turned by
// `rotation`.
double scoreAt(const cv::Mat& grey, const Model& model, cv::Point2d near, double rotation)
{
    cv::Mat patch;
    turnedBack(grey, model, near, rotation, 0).convertTo(patch, CV_32F);
    patch -= cv::mean(patch);
    const double norm = cv::norm(patch) * model.norm;
    return norm > 0 ? patch.dot(model.centred) / norm : 0;
}

// The part turned by `rotation` near `near`, placed by the template to a fraction of a pixel.
Found confirm(const cv::Mat& grey, const Model& model, cv::Point2d near, double rotation)
{
    constexpr int reach = kConfirmReach;
    const correlate::Match m =
        correlate::refine(turnedBack(grey, model, near, rotation, reach), model.grey, {reach, reach}, reach);
    const double a = rotation * CV_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const cv::Point2d shift = m.topLeft - cv::Point2d(reach, reach);
    return {near + cv::Point2d(c * shift.x - s * shift.y, s * shift.x + c * shift.y), rotation, m.score};
}

// One connected blob of the mask, labelled within the patch of the window its neighbourhood covers.
struct Blob
{
    cv::Rect box;       // in the window
    int area = 0;
    cv::Mat labels;     // of the patch, shared by the blobs found in it
    cv::Point origin;   // of the patch in the window
    int label = 0;
    bool counts = false;  // big enough to hinder a nozzle

    bool holds(int x, int y) const { return labels.at<int>(y - origin.y, x - origin.x) == label; }
};

// The blobs of the mask. Labelling the whole window costs a label per pixel of a mostly empty
// picture; instead cells of kCell x kCell pixels holding anything are grouped, and only each group's
// own pixels are labelled. Connected pixels lie in the same or touching cells, so every blob lies
// wholly within one group and comes out exactly as from labelling the whole window.
std::vector<Blob> blobsOf(const cv::Mat& mask)
{
    constexpr int kCell = 8;
    static_assert(kCell == sizeof(std::uint64_t), "a cell's row is read as one word");
    cv::Mat cells((mask.rows + kCell - 1) / kCell, (mask.cols + kCell - 1) / kCell, CV_8U, cv::Scalar(0));
    const int whole = mask.cols / kCell;
    for (int y = 0; y < mask.rows; ++y) {
        const uchar* m = mask.ptr<uchar>(y);
        uchar* c = cells.ptr<uchar>(y / kCell);
        for (int b = 0; b < whole; ++b) {
            std::uint64_t eight;
            std::memcpy(&eight, m + b * kCell, sizeof eight);
            if (eight)
                c[b] = 255;
        }
        for (int x = whole * kCell; x < mask.cols; ++x)
            if (m[x])
                c[whole] = 255;
    }

    std::vector<Blob> blobs;
    cv::Mat groups, groupStats, centroids;
    const int n = cv::connectedComponentsWithStats(cells, groups, groupStats, centroids, 8, CV_32S);
    for (int g = 1; g < n; ++g) {
        const cv::Rect inCells(groupStats.at<int>(g, cv::CC_STAT_LEFT), groupStats.at<int>(g, cv::CC_STAT_TOP),
                               groupStats.at<int>(g, cv::CC_STAT_WIDTH), groupStats.at<int>(g, cv::CC_STAT_HEIGHT));
        const cv::Rect patch = cv::Rect(inCells.tl() * kCell, inCells.size() * kCell) & cv::Rect(cv::Point(), mask.size());
        cv::Mat own, local = mask(patch).clone();
        cv::resize(groups(inCells) == g, own, inCells.size() * kCell, 0, 0, cv::INTER_NEAREST);
        local.setTo(0, own(cv::Rect(cv::Point(), patch.size())) == 0);
        cv::Mat labels, stats;
        const int found = cv::connectedComponentsWithStats(local, labels, stats, centroids, 8, CV_32S);
        for (int i = 1; i < found; ++i) {
            Blob b;
            b.box = cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                             stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)) +
                    patch.tl();
            b.area = stats.at<int>(i, cv::CC_STAT_AREA);
            b.labels = labels;
            b.origin = patch.tl();
            b.label = i;
            blobs.push_back(b);
        }
    }
    return blobs;
}

// Nothing else that lies there comes within the clearance of the part (all in window pixels).
bool clear(const std::vector<Blob>& blobs, std::size_t self, cv::Size window, const Found& part, const Model& model,
           double clearance)
{
    const double a = (part.rotation + model.shape.angle) * CV_PI / 180.0;
    const cv::Point2d along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
    const double hl = model.extent.width / 2 + clearance, hw = model.extent.height / 2 + clearance;
    const double reach = std::hypot(hl, hw);
    const cv::Rect box = cv::Rect(cvFloor(part.centre.x - reach), cvFloor(part.centre.y - reach), cvCeil(2 * reach) + 1,
                                  cvCeil(2 * reach) + 1) & cv::Rect(cv::Point(), window);
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        const Blob& b = blobs[i];
        const cv::Rect near = b.box & box;
        if (i == self || !b.counts || near.empty())
            continue;
        for (int y = near.y; y < near.br().y; ++y)
            for (int x = near.x; x < near.br().x; ++x) {
                if (!b.holds(x, y))
                    continue;
                const cv::Point2d d = cv::Point2d(x, y) - part.centre;
                if (std::abs(along.dot(d)) <= hl && std::abs(across.dot(d)) <= hw)
                    return false;
            }
    }
    return true;
}

cv::Rect searchWindow(cv::Size picture, const Context& ctx)
{
    const double w = ctx.real("RoiX", 0), h = ctx.real("RoiY", 0);
    const cv::Point2d c = axes::pictureCentre(picture);
    const cv::Rect all(cv::Point(), picture);
    if (w <= 0 || h <= 0)
        return all;
    return cv::Rect(cvRound(c.x - (w - 1) / 2), cvRound(c.y - (h - 1) / 2), cvRound(w), cvRound(h)) & all;
}

// The picture's grey, converted only within the window and as far beyond it as a turned template
// laid on a part inside it can reach; the rest is left unset and never read. Keeping the full frame's
// size (and its edges) leaves the turned patches exactly as over a whole conversion. The buffer is
// kept between calls so a frame does not cost a fresh allocation.
cv::Mat greyAround(const cv::Mat& image, const cv::Rect& window, const Model& model)
{
    if (image.channels() == 1)
        return image;
    thread_local cv::Mat buffer;
    buffer.create(image.size(), CV_8U);
    const int reach = cvCeil(std::hypot(model.grey.cols + 2 * kConfirmReach, model.grey.rows + 2 * kConfirmReach)) + 2;
    const cv::Rect region =
        cv::Rect(window.x - reach, window.y - reach, window.width + 2 * reach, window.height + 2 * reach) &
        cv::Rect(cv::Point(), image.size());
    if (!window.empty())
        cv::cvtColor(image(region), buffer(region), cv::COLOR_RGB2GRAY);
    return buffer;
}

// The colour picture the marks are drawn on. The last call's is written over when nobody holds it
// any more, which spares a frame's allocation and its first touch on every call.
cv::Mat canvasFor(const cv::Mat& image)
{
    thread_local cv::Mat kept;
    if (kept.u && kept.u->refcount != 1)
        kept.release();
    if (image.channels() == 1)
        cv::cvtColor(image, kept, cv::COLOR_GRAY2RGB);
    else
        image.copyTo(kept);
    return kept;
}

// The blob's outline gives the turn to about a degree and the centre to a fraction of a pixel, but
// not which end is which; the template's correlation chooses the end and then, a degree either side
// and a third of one, sets the turn to a tenth, before it places the part.
std::optional<Found> examine(const cv::Mat& grey, const Model& model, const Shape& blob, const Settings& s)
{
    const bool elongated = model.shape.elongation > 0.15;
    double rotation = blob.angle - model.shape.angle, best = -1;
    for (int k = 0; k < (elongated ? 2 : 4); ++k) {
        const double turn = blob.angle - model.shape.angle + k * (elongated ? 180 : 90);
        if (const double score = scoreAt(grey, model, blob.centre, turn); score > best)
            best = score, rotation = turn;
    }
    for (double step : {1.0, 0.3}) {
        const double before = scoreAt(grey, model, blob.centre, rotation - step);
        const double after = scoreAt(grey, model, blob.centre, rotation + step);
        const double curve = before - 2 * best + after;
        if (curve >= 0)
            break;
        const double turn = rotation + std::clamp(0.5 * (before - after) / curve, -1.0, 1.0) * step;
        const double score = scoreAt(grey, model, blob.centre, turn);
        if (score < best)
            break;
        best = score, rotation = turn;
    }
    const Found found = confirm(grey, model, blob.centre, rotation);
    if (found.score < s.minScore)
        return std::nullopt;
    return found;
}

void bulkBody(Context& ctx)
{
    const cv::Mat image = ctx.byteImage("ImgIn").mat();
    const Tuple name = ctx.control("Bulk");
    const Settings s = readSettings(ctx);
    const Model model = modelOf(loadTemplate(ctx, (name.empty() ? std::string() : name.toText()) + ".bulk"), s.minContrast);
    const double maxValue = ctx.real("Max", -1);
    const std::size_t most = maxValue < 0 ? std::size_t(-1) : std::size_t(std::lround(maxValue));

    const cv::Rect window = searchWindow(image.size(), ctx);
    const cv::Mat grey = greyAround(image, window, model);
    const cv::Mat lying = window.empty() ? cv::Mat() : differs(grey(window), commonestGrey(grey(window)), s.minContrast);
    std::vector<Blob> blobs = lying.empty() ? std::vector<Blob>() : blobsOf(lying);
    for (Blob& b : blobs)
        b.counts = b.area >= std::max(4.0, 0.05 * model.area);

    cv::Mat picture = canvasFor(image);
    cv::rectangle(picture, window, drawing::kInfo, 2);
    std::vector<Found> parts;
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        const Blob& b = blobs[i];
        const cv::Rect& box = b.box;
        const double area = b.area;
        if (area < 0.5 * model.area)
            continue;
        const cv::Rect inPicture = box + window.tl();
        const bool cut = box.x == 0 || box.y == 0 || box.br().x == window.width || box.br().y == window.height;
        const bool sized = std::abs(area - model.area) <= s.sizeTolerance / 100.0 * model.area;
        std::optional<Found> part;
        if (!cut && sized)
            part = examine(grey, model, shapeOf(b.labels(box - b.origin) == b.label, inPicture.tl()), s);
        if (part && clear(blobs, i, window.size(), Found{part->centre - cv::Point2d(window.tl()), part->rotation},
                          model, s.clearance))
            parts.push_back(*part);
        else
            cv::rectangle(picture, inPicture, drawing::kBad, 2);
    }
    const cv::Point2d centre = axes::pictureCentre(image.size());
    std::sort(parts.begin(), parts.end(),
              [&](const Found& a, const Found& b) { return cv::norm(a.centre - centre) < cv::norm(b.centre - centre); });
    if (parts.size() > most)
        parts.resize(most);

    Tuple midX, midY, rotation;
    for (const Found& p : parts) {
        const cv::Point2d offset = axes::ucamToGantry(p.centre - centre);
        midX.append(offset.x);
        midY.append(offset.y);
        rotation.append(fold90(axes::ucamAngleToGantry(p.rotation)));
        drawing::rotatedRect(picture,
                             cv::RotatedRect(p.centre, cv::Size2f(model.extent), float(p.rotation + model.shape.angle)),
                             drawing::kGood);
        drawing::cross(picture, p.centre, 10, drawing::kGood);
    }
    drawing::cross(picture, centre, 40, drawing::kInfo, 1);
    ctx.setIconic("ImgOut", Image(picture));
    ctx.setControl("MidX", midX);
    ctx.setControl("MidY", midY);
    ctx.setControl("Rotation", rotation);
}

}  // namespace

Builtin findBulkProcedure()
{
    return {"find_bulk", kBulkSignature, bulkBody};
}

}  // namespace vision
