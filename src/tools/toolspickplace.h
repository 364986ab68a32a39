#pragma once
// The vision pick-and-place test: the machine as a camera-guided arm, four branches side by side.
//
//   pick           {"pickTest": "start", ...}   the nozzle over `pos` (safety service), pick, align on
//                  the line sensor ("3DSensor") or the platform camera ("Camera"), the top camera back
//                  over `pos`; a completed alignment's deviation becomes `outOffset`
//   place          {"placeTest": "start", ...}  holding height, the nozzle over `pos` + `outOffset`,
//                  place, the nozzle-empty check, the top camera over the part (safety service), then
//                  {"clearHeight": "start"} to the page
//   followHeight   {"head": "setHeight", "chl", "height"}: the follow loop, one lane per head
//   replaceNozzle  {"pickplace": "replace"}     InitHead, the nozzle-change point, both nozzles to
//                  -17.0 mm at speed 150 whatever the heads' enables (not when the point was refused:
//                  the gantry then stands elsewhere)
//
// The handlers store every value in the shared members whether or not their branch waits; pick and
// place copy them when they leave their wait, so a place request or a slider move during a pick
// never changes the head or the position the pick goes on with. `outOffset` outlives the machine's
// close and open: a place after reopening still uses the last completed alignment.

#include "ccdalign.h"
#include "changepoint.h"
#include "dcamalign.h"
#include "follow.h"
#include "headmotions.h"
#include "securitysrv.h"

#include <QPointF>

class ToolsPickPlace : public Action
{
    Q_OBJECT
public:
    explicit ToolsPickPlace(QState* parent);

    static constexpr double VacuumTime = 0.1;
    static constexpr double AlignHoldingHeight = -5.0;
    static constexpr double ReplaceHeight = -17.0;
    static constexpr int FollowSpeed = 50;

    // What one pick or place works with, taken when its branch leaves its wait.
    struct Run
    {
        int chl = 1;
        QString align;
        QString ccdAl;
        QString dcamAl;
        double thickness = 0;
        double pickHeight = 0;
        double placeHeight = 0;
        double holdingHeight = 0;
        double targetRotation = 0;
        QPointF pos{0, 0};
        int pickSpeed = 100;
        int placeSpeed = 100;
        int movingSpeed = 100;
    };
    Run shared;                // the handlers' members
    double height[2] = {0, 0}; // slider targets per head
    QPointF outOffset{0, 0};
    Run pickRun;
    Run placeRun;

    bool heightIsUpdate(int chl) const { return followHeight->pending(chl - 1); }

    Action* const pick;
    Action* const pickWait;
    SecuritySync* const pickLoc;
    HeadPick* const pk;
    CcdAlign* const ccd;
    DcamAlign* const dcam;
    Locate* const pickBack;

    Action* const place;
    Action* const placeWait;
    NzlSetHgh* const setHold;
    Locate* const placeLoc;
    HeadPlace* const pl;
    CheckSafe* const safe;
    SecuritySync* const placeBack;

    Follow* const followHeight;

    Action* const replaceNozzle;
    Action* const replaceWait;
    SecuritySync* const headReset;
    LocateChangePoint* const placePos;
    Action* const setHeight;

private:
    void wirePick();
    void wirePlace();
    void buildReplace();
    void handle(const QVariantMap& msg);
};
