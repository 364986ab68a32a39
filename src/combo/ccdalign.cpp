#include "ccdalign.h"

#include "motionsupport.h"

#include <QDebug>
#include <QStringList>

#include <cmath>

namespace {
// The widest range the head node can sweep about angle 0 (the scan's limits stay within +-190).
bool rangeAllowed(double range)
{
    return range > 0 && HeadScanOrthogonal::scanAllowed(range, 0);
}

double number(const QSqlRecord& comp, const char* column)
{
    return comp.value(QLatin1String(column)).toDouble();
}
}

ScanParam ScanParam::read(const QString& text, double thickness)
{
    ScanParam p;
    if (text.isEmpty()) {
        p.fault = QStringLiteral("no scan parameter string");
        return p;
    }
    const QString heightOption = text.section(QLatin1Char(';'), 0, 0);
    QString mode = heightOption.section(QLatin1Char('='), 0, 0);
    mode.remove(QLatin1Char('@'));
    bool isNumber = false;
    double h = heightOption.section(QLatin1Char('='), 1, 1).toDouble(&isNumber);
    if (!isNumber)
        h = 0;
    if (mode == QLatin1String("Top"))
        p.scanHeight = h;
    else if (mode == QLatin1String("Bottom"))
        p.scanHeight = thickness - h;
    else if (mode == QLatin1String("Middle"))
        p.scanHeight = thickness / 2 - h;
    else
        p.scanHeight = h;

    const QStringList pieces = text.split(QLatin1Char(';'));
    const QStringList range = pieces.size() > 1 ? pieces.at(1).split(QLatin1Char('=')) : QStringList();
    if (range.size() < 2) {
        p.fault = QStringLiteral("\"%1\" has no range option").arg(text);
        return p;
    }
    p.scanRange = range.at(1).toDouble(&isNumber);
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
    auto* done = new End(this);
    *this << *chkCancel ^ *scan ^ *rotate ^ *done;

    chkCancel->bind([this]() {
        if (behavior.cancel) {
            emit end();
            return;
        }
        // What the scan would refuse is refused here, before a turn to a target made of nothing.
        if (!Motion::headChannel(in.chl, "CcdAlign") || !rangeAllowed(in.scanRange)) {
            if (!rangeAllowed(in.scanRange))
                qWarning().noquote() << QStringLiteral("CcdAlign: refused, scan range %1").arg(in.scanRange);
            out = Out();
            view = View();
            emit end();
            return;
        }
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
    });
    rotate->startWith([this]() {
        const double rotationTarget = in.targetRotation - scan->out.rotationDeviation - in.stackRotation;
        rotate->in.chl = in.chl;
        rotate->in.holdingHeight = in.holdingHeight;
        rotate->in.speed = speedOf(in.accuracy);
        rotate->in.rotation = rotationTarget;
        out.placeDeviation = axialRotate(scan->view.centerDeviation, 180 + rotationTarget, QPointF(0, 0));
    });
    exitWith([this]() { behavior.cancel = false; });
}

QPointF CcdAlign::axialRotate(QPointF p, double rotation, QPointF axis)
{
    return Motion::axialRotate(p, rotation, axis);
}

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
    if (std::fabs(bigger - seenBig) < deviation && std::fabs(smaller - seenSmall) < deviation)
        return QStringLiteral("CompOK");
    if (sizeH < EmptySize && sizeV < EmptySize)
        return QStringLiteral("NoComp");
    return QStringLiteral("CompErr");
}

void CcdAlign::fillIn(int chl, const QSqlRecord& comp)
{
    if (comp.isEmpty() || comp.value(QStringLiteral("AligmentMethod")).toString() != QLatin1String("3DSensor")) {
        behavior.cancel = true;
        return;
    }
    const double thickness = number(comp, "Thickness");
    const ScanParam scanParam = ScanParam::read(comp.value(QStringLiteral("3DSensor")).toString(), thickness);
    if (!scanParam.ok()) {
        qWarning().noquote() << QStringLiteral("CcdAlign: cancelled: %1").arg(scanParam.fault);
        behavior.cancel = true;
        return;
    }
    in.chl = chl;
    in.scanHeight = scanParam.scanHeight;
    in.scanRange = scanParam.scanRange;
    in.holdingHeight = number(comp, "HoldingHeight") + thickness;
    in.accuracy = comp.value(QStringLiteral("Accuracy")).toString();
    in.stackRotation = number(comp, "StackRotation");
    in.targetRotation = number(comp, "Rotation");
}

// ---------------------------------------------------------------------------------------------

CheckSafe::CheckSafe(QState* parent)
    : Action(parent, QStringLiteral("CheckSafe")),
      chkCancel(new Action(this, QString())),
      headChkSafe(new HeadChkSafe(this)),
      scan(new HeadScanOrthogonal(this)),
      resetHgh(new NzlResetHgh(this))
{
    auto* done = new End(this);
    *this << *chkCancel ^ *headChkSafe ^ *scan ^ *resetHgh ^ *done;
    headChkSafe->next(done, headChkSafe, &Action::abort);
    scan->next(done, scan, &Action::abort);

    startWith([this]() { out = Out(); });
    chkCancel->bind([this]() {
        if (behavior.cancel) {
            emit end();
            return;
        }
        // A scan the head would refuse reads as nothing seen: that must not pass for an empty nozzle.
        if (!Motion::headChannel(in.chl, "CheckSafe") || !rangeAllowed(in.scanRange)) {
            qWarning().noquote() << QStringLiteral("CheckSafe: refused, channel %1, scan range %2: nozzle not checked")
                                        .arg(in.chl)
                                        .arg(in.scanRange);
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
        const auto near = [d](double a, double b) { return std::fabs(a - b) < d; };
        out.matched = (near(in.length, h) && near(in.width, v)) || (near(in.length, v) && near(in.width, h));
        // Anything the sensor sees is still on the nozzle, whether or not its size is the component's.
        const bool seen = h >= CcdAlign::EmptySize || v >= CcdAlign::EmptySize;
        out.safe = !seen;
        if (seen) {
            if (!out.matched)
                qWarning().noquote() << QStringLiteral("CheckSafe: channel %1 holds something of %2 x %3 mm, "
                                                       "not the component's %4 x %5")
                                            .arg(in.chl)
                                            .arg(h)
                                            .arg(v)
                                            .arg(in.length)
                                            .arg(in.width);
            emit scan->abort();
        }
    });
    resetHgh->startWith([this]() { resetHgh->in.chl = in.chl; });
    exitWith([this]() { behavior.cancel = false; });
}

void CheckSafe::fillIn(int chl, const QSqlRecord& comp)
{
    if (comp.isEmpty()) {
        behavior.cancel = true;
        return;
    }
    const double thickness = number(comp, "Thickness");
    const ScanParam scanParam = ScanParam::read(comp.value(QStringLiteral("3DSensor")).toString(), thickness);
    if (!scanParam.ok()) {
        qWarning().noquote() << QStringLiteral("CheckSafe: cancelled: %1").arg(scanParam.fault);
        behavior.cancel = true;
        return;
    }
    in.chl = chl;
    in.scanHeight = scanParam.scanHeight;
    in.scanRange = scanParam.scanRange;
    in.holdingHeight = number(comp, "HoldingHeight") + thickness;
    in.length = number(comp, "Length");
    in.width = number(comp, "Width");
    in.deviation = number(comp, "Deviation");
}
