#pragma once
// The edit services that try a job's data on the machine.
//
//   EditFeed         {"testFeed", "chl", "rowid"}: the component in that row of the shared
//                    "UnionComponent" model placed by the assembly cycle with that head (identity
//                    board matrix, angle 0, the board's thickness), then the head camera brought over
//                    it and {"compVisible": "true"} answered. Taken only while the cycle is idle; a
//                    row the model does not hold is refused (no cycle with an empty record), and so
//                    is one placed at no number (Component::targetFault), with a tips naming it.
//   EditPickingTest  {"pickingTest", "chl", "name", "footprint", "stack", "historyPos"}: the
//                    material fed, picked, measured on the line sensor or the platform camera as it
//                    prescribes, reported to the page ("ccdN": "clear", then "update" with the
//                    measurement), dumped, the nozzle checked empty, the camera back at "historyPos".
//
// Contracts of the picking test:
// - heights: the pick height adds the machine's pick height base; the holding heights of the pick
//   and of both alignments add the part's thickness, the check's does not; the dump is made at the
//   pick height;
// - the scan string is ScanParam's: one it refuses is logged and left to the sensor steps to refuse
//   (no scan range), so no "update" is sent for a measurement that was not made;
// - a part that may still be held (pick refused, dump not free, check not empty) is logged.
// The air pump runs while the test or the placement does; a placement cut short switches it off
// only once its cycle has cleared `busy` (the cycle still needs the vacuum).

#include "editservice.h"

#include <QPointF>
#include <QSqlRecord>
#include <QStringList>

class SecuritySync;
class Feed_1;
class Feed_2;
class Pick;
class CcdAlign;
class DcamAlign;
class Dump;
class CheckSafe;

class EditFeed : public EditService
{
    Q_OBJECT
public:
    explicit EditFeed(QState* parent);

    static const QString Identity;

    int chl = 1;
    QSqlRecord comp;

    Action* const feed;
    SecuritySync* const moveBack;

protected:
    void leftRunning() override;

private:
    bool take(const QVariantMap& msg);
    void start();
};

class EditPickingTest : public EditService
{
    Q_OBJECT
public:
    explicit EditPickingTest(QState* parent);

    // The material's columns the test moves by (heights and offsets): a request whose material holds
    // text that is no number in one ("abc", "nan", "inf"; a blank is 0) is refused, naming the
    // material and the columns; nothing moves.
    static const QStringList MovedBy;

    int chl = 1;
    QString name, footprint, stack;
    int pitch = 4;
    int movingSpeed = 100, pickSpeed = 100;
    QPointF pickOffset, histroyPos;
    QString accuracy, aligmentMethod, algorithm;
    double length = 0, width = 0, thickness = 0, deviation = 0, shootingHeight = 0, pickHeight = 0, holdingHeight = 0,
           stackRotation = 0, scanHeight = 0, scanRange = 0, pickVacuumTime = 0;
    int peelspeed = 100;
    int torque = 10;
    double needleFix = 0, needleBack = 0;

    SecuritySync* const headReset;
    Action* const test;
    SecuritySync* const moveBack;

    Action* feed;
    Feed_1* feed1;
    Feed_2* feed2;
    Pick* pick;
    CcdAlign* ccd;
    DcamAlign* dcam;
    Dump* dump;
    CheckSafe* check;

private:
    bool take(const QVariantMap& msg);
    void fill(const QVariantMap& row);
    void buildTest();
    void wireMotions();
    void wireAlignments();
    QString key() const;
    void update(const QString& state, double sizeH, double sizeV, double rotation, QPointF center);
};
