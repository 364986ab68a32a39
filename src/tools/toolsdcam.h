#pragma once
// The platform-camera head test, five branches side by side, each wait -> its steps -> wait:
//
//   valveSuck   {"dcamTest": "valve", "chl": n, "valve": op}    the nozzle's valve
//   move        {"dcamTest": "move2Dcam", "chl": n}             pick at pickPos of "toolsEvent" (the
//               nozzle over it through the safety service, down to -32 mm, 1 s of vacuum, up to
//               -5 mm at speed 50), then the nozzle over the Platform row "Dcam"; without that
//               row nothing moves (tips)
//   headHeight  {"dcamTest": "setHeight", "chl": n, "height": h} the nozzle to h at speed 30
//   angleCal    {"dcamTest": "calAngle", "chl": n}              the part photographed with the nozzle
//               5 mm either side of "Dcam" along X: the angle of that move in the picture, negated,
//               is the platform camera's turn (tips)
//   saveImg     {"dcamTest": "saveImg"}                         a frame kept in the work directory
//
// Every request stores its values in the shared members; a branch copies them when it leaves its
// wait, so a request for another branch never redirects a running one. The angle is shown only when
// both positions were measured in this run and "base.vector_angle" answered a number; otherwise the
// tips say which step failed (the position without a part, or the computation).

#include "headmotions.h"
#include "locate.h"
#include "securitysrv.h"
#include "videosrv.h"

#include <QPointF>
#include <optional>

class ToolsDcam : public Action
{
    Q_OBJECT
public:
    explicit ToolsDcam(QState* parent);

    static constexpr double PickHeight = -32.0;
    static constexpr double HoldingHeight = -5.0;
    static constexpr double VacuumTime = 1.0;
    static constexpr int PickSpeed = 50;
    static constexpr int HeightSpeed = 30;
    static constexpr double AngleStep = 5.0;   // mm either side of "Dcam"

    int chl = 1;
    QString opt;
    double height = 0;
    std::optional<QPointF> pt1;
    std::optional<QPointF> pt2;

    struct Run
    {
        int chl = 1;
        QString opt;
        double height = 0;
    };

    struct Branch
    {
        Action* root;
        Action* wait;
        Run run;   // the request's values, taken when the branch left its wait
    };
    Branch valveSuck;
    Branch move;
    Branch headHeight;
    Branch angleCal;
    Branch saveImg;

    ValveOpt* const valve;
    SecuritySync* const move2pick;
    HeadPick* const headPick;
    Locate* const move2Dcam;
    NzlSetHgh* const setHeight;
    Locate* const angleMove;
    VideoFrame* const get1;
    Locate* const moveRight;
    VideoFrame* const get2;
    Action* const doCalculate;
    VideoFrame* const get;

    // The angle the tool shows for the centres found at the two positions; none when a point is
    // missing or Python gave no number (`why` is then the operator's text naming which).
    static std::optional<double> shownAngle(const std::optional<QPointF>& p1, const std::optional<QPointF>& p2, QString* why);

private:
    Branch branch();
    bool dcamReachable(int chl);
    void wire();
    std::optional<QPointF> locatePart(const QImage& frame);
};
