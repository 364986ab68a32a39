/*
 * Runs a chain of nozzle steps that lowers the held part to the scan height, sweeps it and reads
 * the narrowest shadow. It then turns the part a quarter turn from that reading, snaps a second
 * reading and computes `out` and `view`. When the narrowest reading sits on a sweep end, the min
 * step aborts into a half-turn sweep whose reading replaces it before the turn. keepMin stores the
 * narrowest reading in the H fields for base 0 and the V fields for base 90, and the snap fills
 * the other set. These shared angle, middle and span members are what output() reads.
 */
#include "scan.h"

#include "headinit.h"
#include "logcategories.h"
#include "motionsupport.h"

#include <algorithm>
#include <cmath>

HeadScanOrthogonal::HeadScanOrthogonal(QState* parent)
    : Action(parent, QStringLiteral("HeadScanOrthogonal")),
      chk(new Action(this, QString())),
      lower(new NzlSetHgh(this)),
      scan(new NzlScanAgl(this)),
      min(new NzlChkMin(this)),
      wideScan(new NzlScanAgl(this)),
      wideMin(new NzlChkMin(this)),
      turn(new NzlSetAgl(this)),
      snap(new NzlSnap(this)),
      calc(new Action(this, QString()))
{
    auto* done = new End(this);
    *this << *chk ^ *lower ^ *scan ^ *min ^ *turn ^ *snap ^ *calc ^ *done;
    // A refused check aborts straight to done, with out and view reset so that `valid` stays false
    // and nothing moves.
    chk->next(done, chk, &Action::abort);
    // An aborted min goes to the half-turn sweep; a normal end continues to the turn.
    min->next(wideScan, min, &Action::abort);
    *wideScan ^ *wideMin ^ *turn;
    chk->bind([this]() {
        if (check()) {
            emit chk->end();
        } else {
            out = Out();
            view = View();
            emit chk->abort();
        }
    });

    lower->startWith([this]() { lower->in = {in.chl, in.speed, in.scanHeight}; });
    scan->startWith([this]() {
        const int base = behavior.scanBase;
        // The sweep speed is raised to at least 40. A range of 90 about base 0 sweeps from 45 to
        // -45 degrees.
        scan->in = {in.chl, std::max(in.speed, 40), scanStart(in.scanRange, base), scanEnd(in.scanRange, base)};
    });
    min->startWith([this]() { min->in.chl = in.chl; });
    min->summary([this]() {
        keepMin(min->out);
        // An empty sensor has no side to look for.
        if (min->out.spn > 0 && sweptPastSide(min->out.aglMin, in.scanRange, behavior.scanBase))
            emit min->abort();
    });
    wideScan->startWith([this]() {
        const int base = behavior.scanBase;
        qCInfo(lcCombo).noquote() << QStringLiteral(
                                         "HeadScanOrthogonal: narrowest reading at the sweep's end (%1 degrees); "
                                         "sweeping a half turn")
                                         .arg(min->out.aglMin);
        // A half turn about base 0 sweeps 90 to -90, and about base 90 it sweeps 180 to 0. wideMin
        // has no abort route, so this runs at most once per start.
        wideScan->in = {in.chl, std::max(in.speed, 40), scanStart(HalfTurn, base), scanEnd(HalfTurn, base)};
    });
    wideMin->startWith([this]() { wideMin->in.chl = in.chl; });
    wideMin->summary([this]() { keepMin(wideMin->out); });
    turn->startWith([this]() {
        // A quarter turn from the narrowest reading: aglH 3 at base 0 turns to 93, and aglV 95 at
        // base 90 turns to 5.
        const double angle = behavior.scanBase == 90 ? aglV - 90 : aglH + 90;
        turn->in = {in.chl, in.speed, angle};
    });
    snap->startWith([this]() { snap->in.chl = in.chl; });
    snap->summary([this]() {
        const bool base90 = behavior.scanBase == 90;
        (base90 ? aglH : aglV) = snap->out.agl;
        (base90 ? mdlH : mdlV) = snap->out.mdl;
        (base90 ? spnH : spnV) = snap->out.spn;
    });
    calc->bind([this]() {
        output();
        outputView();
        emit calc->end();
    });
}

bool HeadScanOrthogonal::scanAllowed(double range, int base)
{
    if (base != 0 && base != 90)
        return false;
    const double start = scanStart(range, base), end = scanEnd(range, base);
    // isfinite rejects a NaN or infinite range. Example: range 200 about base 90 starts at 190,
    // which is not below 190, so it is refused.
    return std::isfinite(start) && std::isfinite(end) && -190 < start && start < 190 && -190 < end && end < 190;
}

bool HeadScanOrthogonal::sweptPastSide(double angle, double range, int base)
{
    // The node reports hundredths of a degree; the sweep's ends were cut to them on the way out.
    constexpr double Tolerance = 0.005;
    // Example: an end of 45.678 truncates to 45.67, and a reading of 45.67 lies within the
    // tolerance. Ranges of a half turn or more are never taken as past a side.
    const auto at = [angle](double end) { return std::fabs(angle - std::trunc(end * 100) / 100) < Tolerance; };
    return range < HalfTurn && (at(scanStart(range, base)) || at(scanEnd(range, base)));
}

void HeadScanOrthogonal::keepMin(const NzlChkMin::Out& reading)
{
    const bool base90 = behavior.scanBase == 90;
    (base90 ? aglV : aglH) = reading.aglMin;
    (base90 ? mdlV : mdlH) = reading.mdl;
    (base90 ? spnV : spnH) = reading.spn;
}

// What the head node cannot take is never sent: a wrong channel, base or scan range ends the
// motion at once with `out.valid` false.
bool HeadScanOrthogonal::check()
{
    if (!Motion::headChannel(in.chl, "HeadScanOrthogonal"))
        return false;
    if (!scanAllowed(in.scanRange, behavior.scanBase)) {
        qCWarning(lcCombo).noquote() << QStringLiteral(
                                            "HeadScanOrthogonal: refused, scan range %1 about %2 degrees "
                                            "leaves -190 .. 190")
                                            .arg(in.scanRange)
                                            .arg(behavior.scanBase);
        return false;
    }
    return true;
}

void HeadScanOrthogonal::output()
{
    constexpr double Pi = 3.141592653589793;
    // Readings are in hundredths of a millimetre. Example: axis 1000, mdlH 900 and mdlV 1000 give
    // x 100, y 0, radius 100 and angle 0; with aglH 0 the deviation is (1.0, 0) mm.
    const int a = headAxis[in.chl];
    const int x = a - mdlH;
    const int y = mdlV - a;
    const double radius = std::sqrt(double(x) * x + double(y) * y);
    const double radianOrthogonalH = std::atan2(double(y), double(x));
    // The offset found in the sensor frame at angle aglH is turned by -aglH degrees back into the
    // nozzle's 0-degree frame.
    const double radianDeviation = Pi * (-aglH) / 180;
    const double radian = radianOrthogonalH + radianDeviation;
    out.rotationDeviation = -aglH;
    out.sizeH = spnH / 100.0;
    out.sizeV = spnV / 100.0;
    out.centerDeviation = QPointF(std::cos(radian) * radius / 100.0, std::sin(radian) * radius / 100.0);
    // The deviation is still computed when the axis is unknown; only `valid` marks it as unusable.
    out.valid = HeadAxis::known(in.chl);
    if (!out.valid)
        qCWarning(lcCombo).noquote() << QStringLiteral(
                                            "HeadScanOrthogonal: head axis of channel %1 not measured yet; "
                                            "centre deviation not valid")
                                            .arg(in.chl);
}

void HeadScanOrthogonal::outputView()
{
    view.sizeH = out.sizeH;
    view.sizeV = out.sizeV;
    // viewDirection is added to the rotation and turns the centre about the origin, so 180 negates
    // both coordinates.
    view.rotationDeviation = behavior.viewDirection + out.rotationDeviation;
    view.centerDeviation = axialRotate(out.centerDeviation, behavior.viewDirection, QPointF(0, 0));
}

QPointF HeadScanOrthogonal::axialRotate(QPointF p, double rotation, QPointF axis)
{
    return Motion::axialRotate(p, rotation, axis);
}
