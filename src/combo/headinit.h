#pragma once
// Bringing the placement head into a known state and measuring its nozzles on the line sensor.
//
// `headAxis` holds, per channel (index 1 and 2; 0 unused), where the nozzle's rotation axis lies on
// the line sensor, in sensor counts (0.01 mm). It is 0 until the first HeadReset of that channel
// since the program started; measurements against an axis of 0 are marked not valid.

#include "action.h"
#include "needleactions.h"
#include "nozzleactions.h"
#include "valveactions.h"

#include <QPointF>

extern int headAxis[3];

namespace HeadAxis {
// The axis of channel `chl` is known (measured by a reset since start).
bool known(int chl);
}

// Valve closed, angle and height zeroed, height homed; on the way the axis is found as the midpoint
// of the line-sensor positions at -90 and +90 degrees, which cancels the tip's runout.
class HeadReset : public Action
{
    Q_OBJECT
public:
    explicit HeadReset(QState* parent);
    struct In { int chl = 0; } in;   // 1 or 2; 0 (unset) is refused
    struct Out
    {
        bool refused = false;
        bool axisFound = false;   // false: no nozzle was seen, the previous axis stays
    } out;

private:
    void storeAxis();

    Action* chk;
    ValveOpt* close;
    NzlSetAgl* agl0;
    NzlSetHgh* hgh0;
    NzlResetHgh* home;
    NzlSetHgh* lower;
    NzlSetAgl* aglA;
    NzlSnap* snapA;
    NzlSetAgl* aglB;
    NzlSnap* snapB;
    NzlSetAgl* aglBack;
    NzlResetHgh* homeAgain;
};

// Measures the mounted nozzle tip: its width at 90 degrees (V) and at 0 degrees (H), and how far
// its centre lies off the rotation axis.
class HeadGetCoaxiality : public Action
{
    Q_OBJECT
public:
    explicit HeadGetCoaxiality(QState* parent);
    struct In { int chl = 0; } in;
    struct Out
    {
        double nozzleRadiusV = 0;   // mm
        double nozzleRadiusH = 0;   // mm
        QPointF deviation{0, 0};    // mm
        bool valid = false;         // measured against a known axis on a valid channel
    } out;
    struct View
    {
        double nozzleRadiusH = 0;
        double nozzleRadiusV = 0;
        QPointF deviation{0, 0};
    } view;
    struct Behavior { double viewDirection = 180.0; } behavior;

    double aglV = 0;
    int mdlV = 0;
    int spnV = 0;
    double aglH = 0;
    int mdlH = 0;
    int spnH = 0;

    void output();
    static QPointF axialRotate(QPointF p, double rotation, QPointF axis);

private:
    Action* chk;
    NzlSetHgh* lower;
    NzlSetAgl* aglToV;
    NzlSnap* snapV;
    NzlSetAgl* aglToH;
    NzlSnap* snapH;
    Action* calc;
};

// Resets every enabled head at the same time, then pulls the needle in and homes it.
class HeadFullInit : public Action
{
    Q_OBJECT
public:
    explicit HeadFullInit(QState* parent);

private:
    Action* heads;
    HeadReset* reset[2];
    NeedleIn* needleIn;
    NeedleReset* needleReset;
};
