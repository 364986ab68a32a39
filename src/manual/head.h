#pragma once
// The manual machine's head control: eight branches side by side, each a loop that lives as long as
// the machine runs. The page's messages (cppMsg of "manualEvent") reach the handler at any time, also
// while the machine is closed: it stores what a message carries whether or not its branch waits, and
// ends the branch's `wait`, which only an active wait obeys.
//
//   soloValve           per head: wait, ValveOpt (channel, "Suck"/"Close"/"Blow")
//   followHeight        follow loop, a lane per head: NzlSetHgh at speed 50
//   followRotation      follow loop, a lane per head: NzlSetAgl at the action's speed
//   soloUpdate          wait, then read the vacuum every 100 ms until "stopUpdateVacuum"
//   soloIn, soloOut     wait, NeedleIn / NeedleOut to the stored height
//   followNeedleHeight  follow loop: NeedleOut at speed 50
//   replaceNozzle       wait, "InitHead" through the safety service, the nozzle-change point,
//                       enabled nozzles down to -17 mm
//
// Targets and valve operations are kept per head, so a message for one head never redirects what
// waits to be sent to the other.

#include "changepoint.h"
#include "follow.h"
#include "securitysrv.h"

#include <QVariantMap>

class MtHead : public Action
{
    Q_OBJECT
public:
    explicit MtHead(QState* parent);

    static constexpr int HeightSpeed = 50;
    static constexpr int NeedleFollowSpeed = 50;
    static constexpr double ReplaceHeight = -17.0;
    static constexpr int ReplaceSpeed = 50;
    static constexpr int VacuumPeriodMs = 100;

    // What the handler keeps (index 0: head 1), across close and open.
    QString opt[2] = {QStringLiteral("Close"), QStringLiteral("Close")};
    double height[2] = {0, 0};
    double rotation[2] = {0, 0};
    double needleHgh = 0;

    Action* soloValve;
    Follow* followHeight;
    Follow* followRotation;
    Action* soloUpdate;
    Action* soloIn;
    Action* soloOut;
    Follow* followNeedleHeight;
    Action* replaceNozzle;

    Action* valveWait[2];
    Action* updateWait;
    Action* update;
    Action* inWait;
    Action* outWait;
    Action* replaceWait;
    SecuritySync* headReset;
    LocateChangePoint* placePos;
    Action* setHeight;

    void handle(const QVariantMap& msg);

private:
    void buildValves();
    void buildFollows();
    void buildUpdate();
    void buildNeedle();
    void buildReplace();
};
