#pragma once
// Takes one part with one nozzle from a feeding position named by its stack name: a tape stack of
// the left or right bank, a vibration feeder, a tray cell (from "database.tray_chip") or a bulk
// feeder (whose next part the bulk search of "specialEvent" finds). The gantry brings the nozzle over
// the position while the nozzle turns to its pick angle; then the settle time, the motion gate and
// the nozzle's down, suck and up motion.
//
// Outcomes: sumUp and end when the part was taken; only end when the pick ended early without
// touching a part: cancelled, no bulk part found, or refused (`out.refused`: a bad channel or stack
// name, no tray cell, a target that could not be read or had to be held at a travel limit, the gantry
// then not moved).

#include "gates.h"
#include "headmotions.h"
#include "locate.h"
#include "motionsupport.h"
#include "stackname.h"

#include <QPointF>
#include <QSqlRecord>

class Pick : public Action
{
    Q_OBJECT
public:
    Pick(QState* parent, CtrlFlow::Scene scene);

    struct In
    {
        int chl = 0;                 // 1: tool "Head1", 2: "Head2"
        QString stack;               // stack name
        QPointF pickOffset{0, 0};    // mm, added to the feeding position
        double pickVacuumTime = 0;   // s
        double pickHeight = 0;       // mm
        double holdingHeight = 0;    // mm
        int pickSpeed = 100;
        int movingSpeed = 100;
        QString accuracy;
        QString part;                // named to the operator when the target is refused
    } in;
    struct Behavior
    {
        bool cancel = false;   // for one start: end at once without motion
    } behavior;
    struct Out
    {
        bool refused = false;   // the last start ended early on a check (see above)
    } out;
    double initAgl = 0;         // degrees: the nozzle's angle for the pick

    void fillIn(int chl, const QSqlRecord& comp);

private:
    void link();
    void wireInputs();
    Motion::Verdict check();
    void refuse(const QString& fault);
    bool aim();
    void takeBulkAnswer();

    CtrlFlow::Scene scene;
    Stack::Name name;
    QPointF cell{0, 0};   // a tray's cell, mm

    Action* chkCancel;
    Action* bulk;
    Action* chk;
    SyncPoint* waitBulk;
    Action* aimStep;
    Action* targeting;
    Locate* locate;
    Action* guard;
    Delay* guardDelay;
    NzlSetAgl* turn;
    Delay* pickDelay;
    CheckPoint* block;
    HeadPick* headPick;
};
