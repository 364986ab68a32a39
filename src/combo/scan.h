#pragma once
// Measures a part held by a nozzle on that nozzle's line sensor: turns it through a range of angles,
// takes the narrowest reading (one size, and the part's turn) and a second reading a quarter turn
// from it (the other size), and from the two middle positions and the nozzle's axis computes how far
// the part's centre lies off the axis in the nozzle's 0-degree frame.
//
// The narrowest reading is only a side of the part where the shadow turns from narrowing to widening.
// A narrowest reading at either end of the sweep is where the sweep stopped, not a side: then the
// part is swept once more over a half turn about the base, which always holds one (the shadow
// repeats every half turn).
//
// Signs: `out.rotationDeviation` is the negated angle of the narrowest reading, `out.centerDeviation`
// is in the nozzle's frame at angle 0 (mm); `view` is `out` turned by `viewDirection` (180: both
// coordinates negated, the rotation plus 180).

#include "action.h"
#include "nozzleactions.h"

#include <QPointF>

class HeadScanOrthogonal : public Action
{
    Q_OBJECT
public:
    explicit HeadScanOrthogonal(QState* parent);

    struct In
    {
        int chl = 0;               // 1 or 2; 0 (unset) is refused
        int speed = 100;
        double scanHeight = 0.1;   // mm
        double scanRange = 90.0;   // degrees
    } in;
    struct Out
    {
        QPointF centerDeviation{0, 0};   // mm
        double sizeH = 0;                // mm
        double sizeV = 0;                // mm
        double rotationDeviation = 0;    // degrees
        // Measured on a valid channel and scan range against a known head axis.
        bool valid = false;
    } out;
    struct View
    {
        QPointF centerDeviation{0, 0};
        double sizeH = 0;
        double sizeV = 0;
        double rotationDeviation = 0;
    } view;
    struct Behavior
    {
        int scanBase = 0;             // degrees: 0 or 90
        double viewDirection = 180.0; // degrees
    } behavior;

    double aglV = 0;
    int mdlV = 0;
    int spnV = 0;
    double aglH = 0;
    int mdlH = 0;
    int spnH = 0;

    void output();
    void outputView();
    static QPointF axialRotate(QPointF p, double rotation, QPointF axis);

    // The angle scan's limits for a range and base, and whether the head node can take them
    // (both strictly within +-190 degrees, base 0 or 90).
    static double scanStart(double range, int base) { return range / 2 + base; }
    static double scanEnd(double range, int base) { return base - range / 2; }
    static bool scanAllowed(double range, int base);
    // Whether the narrowest reading at `angle` lies at an end of a sweep too short to hold a side.
    static bool sweptPastSide(double angle, double range, int base);
    static constexpr double HalfTurn = 180.0;

private:
    bool check();
    void keepMin(const NzlChkMin::Out& reading);

    Action* chk;
    NzlSetHgh* lower;
    NzlScanAgl* scan;
    NzlChkMin* min;
    NzlScanAgl* wideScan;
    NzlChkMin* wideMin;
    NzlSetAgl* turn;
    NzlSnap* snap;
    Action* calc;
};
