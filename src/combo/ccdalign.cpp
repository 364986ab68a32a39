/*
 * Reads a component's scan parameter string and runs two scanning motions on a head channel.
 * CcdAlign checks its inputs, scans the held part, then turns it to the target angle less the
 * measured twist and the stack rotation. The rotated centre deviation is kept as the placement
 * correction. CheckSafe asks HeadChkSafe first and scans only when that finds no safety; it then
 * resets the nozzle height after a scan that passes. A fillIn must come before each start; a
 * failing fillIn sets behavior.cancel, which ends the motion at once and is cleared on exit.
 */
#include "ccdalign.h"

#include "component.h"
#include "eventobjects.h"
#include "logcategories.h"
#include "motionsupport.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {
// The widest range the head node can sweep about angle 0 (the scan's limits stay within +-190).
bool rangeAllowed(double range)
{
    // Zero and negative ranges are refused before the head's own limit for a sweep about angle 0
    // is asked.
    return range > 0 && HeadScanOrthogonal::scanAllowed(range, 0);
}

// A shadow no wider than the fitted nozzle's measured tip (one sensor count of play) is the tip.
// Before the tip has been measured nothing counts as the tip.
bool tipShadow(int chl, double sizeH, double sizeV)
{
    const DatabaseEvent* db = DatabaseEvent::dbEventSolo.get();
    // Channel 1 reads its own radii; any other channel reads channel 2's.
    const double tipH = chl == 1 ? db->nozzleRadiusH1Get() : db->nozzleRadiusH2Get();
    const double tipV = chl == 1 ? db->nozzleRadiusV1Get() : db->nozzleRadiusV2Get();
    const double tip = std::max(tipH, tipV);
    constexpr double OneCount = 0.01;
    // An unmeasured tip, below EmptySize, makes this false for every shadow. With a tip of 0.30, a
    // 0.30 by 0.20 shadow is the tip, but a 0.32 one is not.
    return tip >= CcdAlign::EmptySize && std::max(sizeH, sizeV) <= tip + OneCount;
}

// What both motions take from the record's scan parameter string: channel, scan height and range,
// and the holding height over the part. False, `in` untouched, when the string gives no scan.
template<class In>
bool fillScan(In& in, int chl, const QSqlRecord& comp, const char* who)
{
    const double thickness = Component::number(comp, "Thickness");
    const ScanParam scanParam = ScanParam::read(Component::text(comp, "3DSensor"), thickness);
    // On failure, in is left as it was and the caller must cancel.
    if (!scanParam.ok()) {
        qCWarning(lcCombo).noquote()
            << QStringLiteral("%1: cancelled: %2").arg(QLatin1String(who), scanParam.fault);
        return false;
    }
    in.chl = chl;
    in.scanHeight = scanParam.scanHeight;
    in.scanRange = scanParam.scanRange;
    // HoldingHeight plus thickness; for example, 0.5 and 0.6 give 1.1.
    in.holdingHeight = Component::number(comp, "HoldingHeight") + thickness;
    return true;
}

void unmeasuredAxis(const char* who, int chl)
{
    qCWarning(lcCombo).noquote() << QStringLiteral(
                                        "%1: channel %2 has had no HeadReset since start: its head axis is "
                                        "not measured, the scan is no measurement")
                                        .arg(QLatin1String(who))
                                        .arg(chl);
}
}

ScanParam ScanParam::read(const QString& text, double thickness)
{
    ScanParam p;
    if (text.isEmpty()) {
        p.fault = QStringLiteral("no scan parameter string");
        return p;
    }
    // The first ';' section is the height option, "mode=value", and any '@' is removed from the
    // mode.
    const QString heightOption = text.section(QLatin1Char(';'), 0, 0);
    QString mode = heightOption.section(QLatin1Char('='), 0, 0);
    mode.remove(QLatin1Char('@'));
    bool isNumber = false;
    double h = heightOption.section(QLatin1Char('='), 1, 1).toDouble(&isNumber);
    // A missing or non-numeric value counts as 0.
    if (!isNumber)
        h = 0;
    // With thickness 0.6: "Bottom=0.2" gives 0.4, "Middle=0.1" gives 0.2 and "Top=0.3" gives 0.3.
    // An unknown mode is read like Top.
    if (mode == QLatin1String("Top"))
        p.scanHeight = h;
    else if (mode == QLatin1String("Bottom"))
        p.scanHeight = thickness - h;
    else if (mode == QLatin1String("Middle"))
        p.scanHeight = thickness / 2 - h;
    else
        p.scanHeight = h;

    const QStringList pieces = text.split(QLatin1Char(';'));
    // The second section must read "name=value", and its name is not checked. A text with no ';'
    // stops here with a fault, but the scan height it has already set stays.
    const QStringList range = pieces.size() > 1 ? pieces.at(1).split(QLatin1Char('=')) : QStringList();
    if (range.size() < 2) {
        p.fault = QStringLiteral("\"%1\" has no range option").arg(text);
        return p;
    }
    p.scanRange = range.at(1).toDouble(&isNumber);
    // A bad range leaves the number read (0 when unreadable) in scanRange, next to the fault.
    if (!isNumber || !rangeAllowed(p.scanRange))
        p.fault = QStringLiteral("\"%1\": range \"%2\" is no scan range (0 .. 380 degrees)").arg(text, range.at(1));
    return p;
}

// ---------------------------------------------------------------------------------------------

CcdAlign::CcdAlign(QState* parent)
    : Action(parent, QStringLiteral("CcdAlign")),
      chkCancel(new Action(this, QString())),
      scan(new HeadScanOrthogonal(this)),
      rotate(new HeadRotate(this))
{
    // Runs chkCancel, scan, rotate and done in turn. An aborted scan goes straight to done and
    // skips the rotation.
    auto* done = new End(this);
    *this << *chkCancel ^ *scan ^ *rotate ^ *done;
    scan->next(done, scan, &Action::abort);

    chkCancel->bind([this]() {
        // A cancelled fillIn ends the whole motion before anything moves.
        if (behavior.cancel) {
            emit end();
            return;
        }
        // What the scan would refuse is refused here, before a turn to a target made of nothing.
        if (!Motion::headChannel(in.chl, "CcdAlign") || !rangeAllowed(in.scanRange)) {
            if (!rangeAllowed(in.scanRange))
                qCWarning(lcCombo).noquote()
                    << QStringLiteral("CcdAlign: refused, scan range %1").arg(in.scanRange);
            // Results are reset, so no earlier run's deviation or sizes outlive a refusal.
            out = Out();
            out.failed = true;
            view = View();
            emit end();
            return;
        }
        // Only failed is reset on this path; placeDeviation is written later, by rotate's start or
        // by the invalid-scan branch.
        out.failed = false;
        emit chkCancel->end();
    });
    scan->startWith([this]() {
        scan->in.chl = in.chl;
        scan->in.scanHeight = in.scanHeight;
        scan->in.scanRange = in.scanRange;
        scan->in.speed = speedOf(in.accuracy);
    });
    scan->summary([this]() {
        view.centerDeviation = scan->view.centerDeviation;
        view.sizeH = scan->view.sizeH;
        view.sizeV = scan->view.sizeV;
        view.rotationDeviation = scan->view.rotationDeviation;
        // A centre measured against an axis of 0 would move the placement by the axis's whole position.
        if (!scan->out.valid) {
            unmeasuredAxis("CcdAlign", in.chl);
            out.placeDeviation = QPointF(0, 0);
            out.failed = true;
            emit scan->abort();
        }
    });
    rotate->startWith([this]() {
        // For example, target 90, measured twist 2 and stack rotation 0 turn the part to 88.
        const double rotationTarget = in.targetRotation - scan->out.rotationDeviation - in.stackRotation;
        rotate->in.chl = in.chl;
        rotate->in.holdingHeight = in.holdingHeight;
        rotate->in.speed = speedOf(in.accuracy);
        rotate->in.rotation = rotationTarget;
        // The deviation is turned by the target plus 180 about the origin. out is set before the
        // rotation itself runs.
        out.placeDeviation = axialRotate(scan->view.centerDeviation, 180 + rotationTarget, QPointF(0, 0));
    });
    exitWith([this]() { behavior.cancel = false; });
}

QPointF CcdAlign::axialRotate(QPointF p, double rotation, QPointF axis)
{
    return Motion::axialRotate(p, rotation, axis);
}

QString CcdAlign::state(double length, double width, double deviation) const
{
    // A failed run reports CompErr whatever sizes the view holds.
    return out.failed ? QStringLiteral("CompErr") : verdict(length, width, deviation, view.sizeH, view.sizeV);
}

// Higher accuracy is slower. An empty or unknown accuracy counts as normal, 80.
int CcdAlign::speedOf(const QString& accuracy)
{
    if (accuracy == QLatin1String("Low"))
        return 100;
    if (accuracy == QLatin1String("High"))
        return 40;
    return 80;
}

QString CcdAlign::verdict(double length, double width, double deviation, double sizeH, double sizeV)
{
    const double bigger = std::max(length, width), smaller = std::min(length, width);
    const double seenBig = std::max(sizeH, sizeV), seenSmall = std::min(sizeH, sizeV);
    // Emptiness first: with a deviation larger than the part, an empty nozzle would fit the sizes and
    // a part never held would be reported placed.
    if (sizeH < EmptySize && sizeV < EmptySize)
        return QStringLiteral("NoComp");
    // Sides are compared larger to larger and smaller to smaller, so orientation does not matter.
    // For example, a 1.0 x 0.5 part with deviation 0.1 passes when seen as 0.52 x 0.95.
    if (std::fabs(bigger - seenBig) < deviation && std::fabs(smaller - seenSmall) < deviation)
        return QStringLiteral("CompOK");
    return QStringLiteral("CompErr");
}

void CcdAlign::fillIn(int chl, const QSqlRecord& comp)
{
    // Only 3DSensor alignment is run. Any other method, an empty record or an unreadable scan
    // string cancels.
    if (comp.isEmpty() || Component::text(comp, "AligmentMethod") != QLatin1String("3DSensor")
        || !fillScan(in, chl, comp, "CcdAlign")) {
        behavior.cancel = true;
        return;
    }
    in.accuracy = Component::text(comp, "Accuracy");
    in.stackRotation = Component::number(comp, "StackRotation");
    in.targetRotation = Component::number(comp, "Rotation");
}

// ---------------------------------------------------------------------------------------------

CheckSafe::CheckSafe(QState* parent)
    : Action(parent, QStringLiteral("CheckSafe")),
      chkCancel(new Action(this, QString())),
      headChkSafe(new HeadChkSafe(this)),
      scan(new HeadScanOrthogonal(this)),
      resetHgh(new NzlResetHgh(this))
{
    // A nozzle that HeadChkSafe finds safe aborts straight to done, as does a failing scan, so
    // resetHgh runs only after a scan that passes.
    auto* done = new End(this);
    *this << *chkCancel ^ *headChkSafe ^ *scan ^ *resetHgh ^ *done;
    headChkSafe->next(done, headChkSafe, &Action::abort);
    scan->next(done, scan, &Action::abort);

    // out is cleared at every start, so nothing from an earlier run is left in it.
    startWith([this]() { out = Out(); });
    chkCancel->bind([this]() {
        if (behavior.cancel) {
            emit end();
            return;
        }
        // A scan the head would refuse reads as nothing seen: that must not pass for an empty nozzle.
        if (!Motion::headChannel(in.chl, "CheckSafe") || !rangeAllowed(in.scanRange)) {
            qCWarning(lcCombo).noquote()
                << QStringLiteral("CheckSafe: refused, channel %1, scan range %2: nozzle not checked")
                       .arg(in.chl)
                       .arg(in.scanRange);
            out.failed = true;
            emit end();
            return;
        }
        emit chkCancel->end();
    });
    headChkSafe->startWith([this]() {
        headChkSafe->in.chl = in.chl;
        headChkSafe->in.holdingHeight = 0;
    });
    headChkSafe->summary([this]() {
        if (headChkSafe->out.safe) {
            out.safe = true;
            // Aborting here skips the scan, and safe stays true.
            emit headChkSafe->abort();
        }
    });
    scan->startWith([this]() {
        scan->in.chl = in.chl;
        scan->in.speed = 100;
        scan->in.scanHeight = in.scanHeight;
        scan->in.scanRange = in.scanRange;
    });
    scan->summary([this]() {
        const double h = scan->out.sizeH, v = scan->out.sizeV, d = in.deviation;
        if (!scan->out.valid) {
            unmeasuredAxis("CheckSafe", in.chl);
            out.failed = true;
            emit scan->abort();
            return;
        }
        const auto near = [d](double a, double b) { return std::fabs(a - b) < d; };
        // The sizes may be seen either way round, so both pairings are tried.
        out.matched = (near(in.length, h) && near(in.width, v)) || (near(in.length, v) && near(in.width, h));
        // Anything larger than the bare tip is still on the nozzle, whether or not its size is the
        // component's. A scan at or above the tip's end sees the tip itself: that is no part.
        const bool seen = h >= CcdAlign::EmptySize || v >= CcdAlign::EmptySize;
        // A match with the component's own size rules out the tip, even when both sizes coincide.
        const bool tipOnly = seen && !out.matched && tipShadow(in.chl, h, v);
        // No shadow over EmptySize is safe, and a shadow only as wide as the tip is safe. A
        // matched part, or any larger shadow, is not.
        out.safe = !seen || tipOnly;
        if (tipOnly)
            qCInfo(lcCombo).noquote()
                << QStringLiteral("CheckSafe: channel %1 sees only its nozzle tip (%2 x %3 mm)")
                       .arg(in.chl)
                       .arg(h)
                       .arg(v);
        if (!out.safe) {
            if (!out.matched)
                qCWarning(lcCombo).noquote()
                    << QStringLiteral("CheckSafe: channel %1 holds something of %2 x %3 mm, "
                                      "not the component's %4 x %5")
                           .arg(in.chl)
                           .arg(h)
                           .arg(v)
                           .arg(in.length)
                           .arg(in.width);
            // An unsafe nozzle aborts to done, so its height is not reset.
            emit scan->abort();
        }
    });
    resetHgh->startWith([this]() { resetHgh->in.chl = in.chl; });
    exitWith([this]() { behavior.cancel = false; });
}

void CheckSafe::fillIn(int chl, const QSqlRecord& comp)
{
    // Unlike CcdAlign, no alignment method is required here.
    if (comp.isEmpty() || !fillScan(in, chl, comp, "CheckSafe")) {
        behavior.cancel = true;
        return;
    }
    in.length = Component::number(comp, "Length");
    in.width = Component::number(comp, "Width");
    in.deviation = Component::number(comp, "Deviation");
}
