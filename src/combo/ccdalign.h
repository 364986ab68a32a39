#pragma once
// The part on a nozzle, measured on that nozzle's line sensor.
//
//   CcdAlign   scans the held part, turns it to the rotation it is placed with (correcting the
//              rotation the scan found) and says where its centre then lies: `out.placeDeviation`,
//              the correction the place move adds to its target.
//   CheckSafe  after a placement: is the nozzle empty? First the nozzle's own zero test, then, if
//              that does not clear it, a scan: only a sensor that sees nothing, or no more than the
//              fitted nozzle's own tip (its radii as last measured), means empty.
//
// Both measure against the head axis that HeadReset finds: before the first reset of the channel
// they report `out.failed` (no alignment, no verdict on the nozzle) instead of a result.
//
// Both fill themselves from a component record with fillIn (the caller may still change `in`
// afterwards: the children take their inputs when they start). A component's scan parameter string
// ("3DSensor" column) says where and over which range the sensor scans: "@Top=0.1;Range=45;".

#include "headmotions.h"
#include "scan.h"

#include <QPointF>
#include <QSqlRecord>
#include <QString>

// Where on the part (mm below its top face) and over which angular range (degrees) the sensor scans.
struct ScanParam
{
    double scanHeight = 0;
    double scanRange = 0;
    QString fault;   // why the string gives no scan; empty when it does
    bool ok() const { return fault.isEmpty(); }

    // Reads "@" height option ";" range option ";" with the part's thickness (mm).
    static ScanParam read(const QString& text, double thickness);
};

class CcdAlign : public Action
{
    Q_OBJECT
public:
    explicit CcdAlign(QState* parent);

    struct In
    {
        int chl = 0;                 // 1 or 2
        double scanHeight = 0;       // mm
        double scanRange = 0;        // degrees
        double holdingHeight = 0;    // mm, for the final turn
        QString accuracy;            // "Low", "Normal", "High"
        double stackRotation = 0;    // degrees: how the part lies in its feeder
        double targetRotation = 0;   // degrees: how it is placed
    } in;
    struct Out
    {
        QPointF placeDeviation{0, 0};   // mm
        // No usable measurement (refused, or the head axis was never measured): the part must not be
        // placed. Kept, like the rest of `out`, through a cancelled entry.
        bool failed = false;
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
        bool cancel = false;   // for one entry: end at once, no scan, no turn, no sumUp
    } behavior;

    static QPointF axialRotate(QPointF p, double rotation, QPointF axis);
    // Scan and turn speed of an accuracy: "Low" 100, "Normal" 80, "High" 40, anything else 80.
    static int speedOf(const QString& accuracy);
    // The size check of a measured part against its component (mm): "NoComp" when both sizes are
    // below EmptySize, else "CompOK" when both sizes fit within `deviation` (either orientation,
    // strictly), else "CompErr".
    static QString verdict(double length, double width, double deviation, double sizeH, double sizeV);
    static constexpr double EmptySize = 0.01;
    // The verdict of the last run: "CompErr" when it measured nothing usable (`out.failed`).
    QString state(double length, double width, double deviation) const;

    void fillIn(int chl, const QSqlRecord& comp);

private:
    Action* chkCancel;
    HeadScanOrthogonal* scan;
    HeadRotate* rotate;
};

class CheckSafe : public Action
{
    Q_OBJECT
public:
    explicit CheckSafe(QState* parent);

    struct In
    {
        int chl = 0;
        double scanHeight = 0;
        double scanRange = 0;
        double holdingHeight = 0;   // filled, not used by the check
        double length = 0;
        double width = 0;
        double deviation = 0;
    } in;
    struct Out
    {
        // True only when the nozzle was looked at and found empty; false at every entry, so a run
        // that did not look (cancelled, refused) never reads as empty.
        bool safe = false;
        // A part of the component's size was seen (false with `safe` false: something else is held).
        bool matched = false;
        // The nozzle could not be judged (refused, or the head axis was never measured).
        bool failed = false;
    } out;
    struct Behavior
    {
        bool cancel = false;
    } behavior;

    void fillIn(int chl, const QSqlRecord& comp);

private:
    Action* chkCancel;
    HeadChkSafe* headChkSafe;
    HeadScanOrthogonal* scan;
    NzlResetHgh* resetHgh;
};
