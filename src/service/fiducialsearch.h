#pragma once
// Where fiducial marks really are. FiducialSearch moves the top camera over each ideal point (a
// Locate offset from the platform origin), matches the point's template in a fresh frame, corrects
// the point by the offset found and moves again until the mark is centred: a point is accepted when
// both offsets are under AcceptPx pixels, or at the MaxMatches-th match whatever its offset (every
// match corrects the point first, so the accepted point is the corrected one). From the ideal and the
// measured points it gets the board's transformation and its rotation from the installed Python.
//
// A caller that knows the board's pose from marks found before may give aims, one for each point:
// the camera is sent there first, and a neighbouring mark as near as the point's own cannot be
// taken for it; the measured points are still set against the ideal ones. A mark found farther from
// its aim than such a fit can be wrong by (AimReachMm, or the reach the caller gives where the marks
// it knows say nothing of the board's turn) is another mark: the search stops unanswered ("ok"
// false) rather than take it, however well it matched. A caller that judges the marks found itself
// (a look again at marks found before, set against those finds) has the search answer them without
// its own verdict on their scale.
//
// Where the caller's reach is wider than AimReachMm (the marks it knows say nothing of the board's
// turn, so the mark may lie anywhere the turn can carry it), nearness to the aim no longer tells the
// mark from a look-alike: every place of the template within the reach is gathered first (ReachScan:
// the picture at the aim, and more where the reach is wider than it shows), and the mark is taken only
// when one place there matches alike the best. Two alike stop the search unanswered, "alike" naming
// both places (platform mm, as the points) and "mark" the point (from 1); none, as a mark not found.
//
// A caller without aims may ask the search to follow the marks it finds: the first point is looked
// for where it was taught, each later one where the marks found before it put it (their shift over
// one mark, their fit over two or more). That first look is only a better start, not a bound: a
// single mark says nothing of the board's turn, so the next mark is taken wherever the picture finds
// it, as at a taught point. A fit that puts a point farther from where it was taught than a board can
// lie is not followed for that point.
//
// The step is the whole run between a request taken and its answer; its hosts differ only in what
// `behavior` and the protection step express: the safety service's affine request protects the heads
// itself and drops a frame, the special affine alignment asks the safety service for the protection
// and opens the video with a delay. Whatever ends the step closes the video it opened.
//
// `result`, empty until the search ends: "ok" (false for a request that cannot be searched, a mark not
// found, a move that did not reach its target, or a transformation that could not be computed);
// for a mark not found in the picture, or found farther from its aim than it may lie, "missed" (its
// point's place in the request, from 1); after every point was measured "pts" (the measured points,
// in request order), "scores" (how well each point's accepted match scored: a mark that matches its
// template less is found less sharply; absent where the procedure gives no score) and, with two points
// or more and a transformation, "affine" (the matrix text) and "affineAngle" (degrees).

#include "cameramotion.h"
#include "reachscan.h"
#include "runhal.h"
#include "securityanswer.h"

#include <QList>
#include <QPointF>
#include <QStringList>

#include <functional>

class Locate;
class VideoFrame;

class FiducialSearch : public Action
{
    Q_OBJECT
public:
    // `protection` builds the step that protects the heads, as a child of the state it is given.
    FiducialSearch(QState* parent, const QString& name, const std::function<Action*(QState*)>& protection);

    static constexpr int MaxMatches = 4;
    static constexpr double AcceptPx = 3;
    // How far a mark may lie from its aim, mm: the fit of marks found within hundredths of a
    // millimetre, carried to a neighbouring panel, misses by a tenth or two.
    static constexpr double AimReachMm = 0.5;
    // How far a board can lie from where it was taught at a point, mm: as far as the first look at its
    // first mark sees (the picture is 21 mm square: 15 mm to its corners), and turned by up to
    // BoardTurnDeg about the marks found. The run's strategy bounds the aims it gives by the same.
    static constexpr double BoardShiftMm = 15;
    static constexpr double BoardTurnDeg = 10;

    struct Behavior
    {
        int dump = 1;          // fresh frames let pass before the one matched
        int frameDelay = -1;   // the frame grab's video delay; negative: the grab's own default
        int openDelay = -1;    // the video's open delay; negative: the video service's default
    } behavior;

    // How the marks are looked for beyond the points themselves, as a caller gives it (the map of
    // specialEvent's affineSeek): "aims", one point each, where the camera first looks for it (the
    // transformation is still the one from the points to the marks found); "reach", mm, how far from
    // its aim a mark may lie (AimReachMm when not given); "follow", without aims, each point after the
    // first looked for where the marks found put it; "judged", the caller judges the marks found.
    struct Seek
    {
        QList<QPointF> aims;
        double reach = AimReachMm;
        bool follow = false;
        bool judged = false;
        // False for a map that says something else (a key it does not know, a value of another kind).
        static bool read(const QVariantMap& map, Seek* seek);
    };

    // Takes a request's points and templates (one base64 PNG per point) and how to seek them. What
    // cannot be searched is answered "ok" false when the step runs, before anything moves.
    void load(const QVariant& points, const QVariant& templates, const QVariantMap& seek = QVariantMap());

    int listCnt = 0;      // the point being measured
    int matchCnt = 0;     // matches made at that point
    QPointF pos;          // the camera's target, mm (offset from the platform origin)
    bool matched = false; // the last match accepted the point
    QVariant score;       // the last match's score (none when the procedure gives none)
    QList<QPointF> src;   // ideal points
    QList<QPointF> dst;   // measured points
    QVariantList scores;  // how well each measured point's last match scored ("match_temp"'s Score)
    Seek seek;            // aims (none: each point first looked for at itself), reach, follow, judged
    ReachScan scan;       // the current point sought within a wide reach
    QStringList tmp;      // templates
    QVariantMap result;

    // The acceptance rule for the `count`-th match at a point, `offset` in pixels.
    static bool accepts(QPointF offset, int count);

    Action* const chkIn;
    Action* const safe;
    Action* const chkCnt;
    Locate* const loc;
    VideoFrame* const get;
    Action* const chkMatch;

private:
    bool prepare();
    QPointF firstLook(int point) const;
    QPointF fitted(QPointF taught) const;
    void finish();
    void evaluate();
    void scanReach(const QVariantMap& outputs, double scale);
    QList<ReachScan::Place> placesOf(const QVariantMap& outputs, double scale) const;
    // Stops the search unanswered; `missed`, from 1, the point whose mark was not where it should lie.
    void fail(const QString& why, int missed = 0);

    bool loaded = false;   // points and templates pair up
    bool passOver = false; // the scan's camera target lay beyond the travel: its picture shows no more
    QList<HImage> temps;
    CameraMotion::VideoHold video{QStringLiteral("Ucam")};
};

// {"srv": "Affine", "pts": [...], "tmp": [...]}: the search under the safety service's `busy`, with
// the work page's pause lifted for the run so that its moves are not held. A pause pressed during the
// run is remembered and lifted again; at the end the run is paused when it was paused at the start
// or was paused meanwhile.
class SecurityAffine : public SecurityAnswer
{
    Q_OBJECT
public:
    explicit SecurityAffine(QState* parent);

    FiducialSearch* const affine;
    bool pauseHistory = false;   // `pause` when the run began
    bool pausePressed = false;   // `pause` was set during the run

protected:
    bool accepts(const QVariantMap& msg) const override;
    void take(const QVariantMap& msg) override;

private:
    bool running = false;
};
