#pragma once
// The start-up module check: on {"init": "start"} in cppMsg of "bootEvent" (while it waits) it asks
// the bridge whether the head, XY drive and both peeler modules answer, names each missing one in the
// information dialog and goes on regardless, then initialises the heads, scans the nozzles,
// initialises the coordinates and sends the gantry to its far limit, each through the safety service,
// under a blocking dialog. Nothing in the program hosts it; a start-up machine that does runs it.

#include "action.h"

class CheckNodeExist;
class SecuritySync;

class BtInit : public Action
{
    Q_OBJECT
public:
    explicit BtInit(QState* parent);

    Action* const wait;
    Action* const initAct;
    Action* const chkNode;
    CheckNodeExist* nodes[4];   // "Head", "Driverxy", "PeelL", "PeelR"
    SecuritySync* const headReset;
    SecuritySync* const scanNozzle;
    SecuritySync* const initOrign;
    SecuritySync* const standby;

private:
    SecuritySync* request(const QVariantMap& msg);
};
