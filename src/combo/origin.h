#pragma once
// The machine origin: the printed mark on which every gantry point rests. GetCoorOrigin centres the
// top camera on the mark, starting from the stored origin, and stores where the gantry then stands as
// the encoder row "Origin"; CoordinateInit homes the XY drive first.
//
// The search moves in whole encoder counts (the drive takes no fractions), so every measured offset is
// relative to where the camera really stands. A search that does not centre the mark leaves the stored
// origin as it was and says so in out.failed.

#include "cameramotion.h"
#include "driveactions.h"
#include "gates.h"
#include "runhal.h"
#include "videosrv.h"

#include <QPointF>

class GetCoorOrigin : public Action
{
    Q_OBJECT
public:
    explicit GetCoorOrigin(QState* parent);

    static constexpr int MaxFrames = 10;    // frames evaluated in one run
    static constexpr int SettleMs = 400;    // after each move, before the frame

    struct Out
    {
        bool failed = false;   // the mark was not centred: the stored origin is unchanged
    } out;
    QPointF pos;     // counts: where the camera goes next
    QPointF scale;   // counts per image pixel
    HImage temp;     // the origin mark's template
    int cnt = 0;     // frames taken in this run

    // The template's file in the install directory.
    static QString templatePath();

    // What one matched offset (pixels, along gantry X and Y) does to the position.
    enum class Verdict { Accept, Nudge, Correct };
    static Verdict judge(QPointF offset);
    // The position after a frame that matched at `offset`.
    static QPointF next(QPointF pos, QPointF offset, QPointF scale);

private:
    bool prepare();
    void evaluate();
    void writeOrigin();

    Action* chk;
    DriveXyLocate* locate;
    Delay* settle;
    VideoFrame* get;
    CameraMotion::VideoHold video{QStringLiteral("Ucam")};
};

// Homes the XY drive and finds the origin again. Unlike the search alone it is run by services that
// only see whether it finished, so it also says whether the search found the mark.
class CoordinateInit : public Action
{
    Q_OBJECT
public:
    explicit CoordinateInit(QState* parent);

    struct Behavior
    {
        CtrlFlow::Scene scene = CtrlFlow::Scene::None;
    } behavior;
    struct Out
    {
        bool failed = false;   // the origin search failed; the stored origin is the old one
    } out;

signals:
    // The origin search did not find the mark (emitted before sumUp).
    void originFailed();

private:
    CheckPoint* guard;
    DriveXyReset* reset;
    GetCoorOrigin* origin;
};
