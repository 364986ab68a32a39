#pragma once
// Standby: the machine is prepared (heads initialised, gantry to the far corner, nozzles scanned)
// and then waits for the work page's two requests in `cppMsg` of "workEvent": {"nozzle": "replace"}
// (gantry to the nozzle-change point, enabled nozzles lowered so that the operator can change them)
// and {"nozzle": "scan"}. A request that arrives while its branch is not waiting is dropped.
//
// `standbyBusy` of "workEvent" is set while the preparation, a nozzle change or a nozzle scan runs,
// and cleared when it is done and when standby is left. The work page posts no row-locate meanwhile
// (the preparation's and the change's moves do not go through the safety service) and offers no
// run button: the preparation on entering production and a scan asked for end in the scan's popup,
// which would take the press.
#include "action.h"

class LocateChangePoint;
class Locate;
class NzlSetHgh;
class SecuritySync;

class WorkPrepare : public Action
{
    Q_OBJECT
public:
    explicit WorkPrepare(QState* parent);

    SecuritySync* const reset;
    Locate* const standby;
    SecuritySync* const scan;
    // Set by the production run for the standby that follows a run: its scan opens no popup.
    bool afterRun = false;
};

class WorkNzlOpt : public Action
{
    Q_OBJECT
public:
    explicit WorkNzlOpt(QState* parent);

    struct Head
    {
        Action* chk;
        NzlSetHgh* setHgh;
    };

    Action* const replaceNozzle;
    Action* const replaceWait;
    SecuritySync* const headReset;
    LocateChangePoint* const placePos;
    Action* const setHeight;
    Head heads[2];
    Action* const scanNozzle;
    Action* const scanWait;
    SecuritySync* const scan;

    // The lowered nozzle height (mm) and its speed.
    static constexpr double ChangeHeight = -17.0;
    static constexpr int ChangeSpeed = 50;

private:
    // The branches run side by side: standby is busy while either moves.
    bool replacing = false;
    bool scanning = false;
    void moving(bool* branch, bool on);
};

class WorkStandby : public Action
{
    Q_OBJECT
public:
    explicit WorkStandby(QState* parent);

    WorkPrepare* const prepare;
    Action* const mainLoop;
    WorkNzlOpt* const nzlOpt;
};
