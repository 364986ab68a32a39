#pragma once
// Short motions of one nozzle: take a part up, put it down, turn it, and test that the nozzle is in
// its safe state. They move only the nozzle's height and angle and its valve; callers position the
// gantry. A channel other than 1 or 2 is refused: nothing moves and `out.refused` says so.

#include "gates.h"
#include "nozzleactions.h"
#include "valveactions.h"

// Nozzle down to the pick height, vacuum on, wait, gate, up to the holding height.
class HeadPick : public Action
{
    Q_OBJECT
public:
    HeadPick(QState* parent, CtrlFlow::Scene scene);
    struct In
    {
        int chl = 0;                // 1 or 2; 0 (unset) is refused
        double pickHeight = 0;      // mm
        double holdingHeight = 0;   // mm
        double vacuumTime = 0;      // seconds
        int speed = 100;
    } in;
    struct Out { bool refused = false; } out;

private:
    CtrlFlow::Scene scene;
    Action* chk;
    NzlSetHgh* down;
    ValveOpt* suck;
    Delay* wait;
    CheckPoint* guard;
    NzlSetHgh* up;
};

// Nozzle down to the place height, blow, wait, close, gate, up to the holding height.
class HeadPlace : public Action
{
    Q_OBJECT
public:
    HeadPlace(QState* parent, CtrlFlow::Scene scene);
    struct In
    {
        int chl = 0;
        double placeHeight = 0;
        double holdingHeight = 0;
        double vacuumTime = 0;
        int speed = 150;
    } in;
    struct Out { bool refused = false; } out;

private:
    CtrlFlow::Scene scene;
    Action* chk;
    NzlSetHgh* down;
    ValveOpt* blow;
    Delay* wait;
    ValveOpt* close;
    CheckPoint* guard;
    NzlSetHgh* up;
};

// Turns the held part to an angle and brings the nozzle to the holding height.
class HeadRotate : public Action
{
    Q_OBJECT
public:
    explicit HeadRotate(QState* parent);
    struct In
    {
        int chl = 0;
        int speed = 150;
        double holdingHeight = 0;
        double rotation = 0;   // degrees
    } in;
    struct Out { bool refused = false; } out;

private:
    Action* chk;
    NzlSetAgl* turn;
    NzlSetHgh* lift;
};

// Valve closed, angle 0 (commanded three times), a height scan about zero: safe when the zero lies
// strictly within +-0.15 mm, and then the nozzle goes to the holding height. Not safe ends the
// motion where the scan left the nozzle. `out.safe` is read in a handler of sumUp.
class HeadChkSafe : public Action
{
    Q_OBJECT
public:
    explicit HeadChkSafe(QState* parent);
    static constexpr double ZeroWindow = 0.15;   // mm, bounds excluded
    struct In
    {
        int chl = 0;
        double holdingHeight = 0;
    } in;
    struct Out
    {
        bool safe = false;
        bool refused = false;
    } out;

private:
    Action* chk;
    ValveOpt* close;
    NzlSetAgl* zero[3];
    NzlScanHgh* scan;
    NzlChkZero* chkZero;
    NzlSetHgh* lift;
};
