#pragma once
// The end of a part's life on a nozzle.
//
//   Place  brings the part over its board position (mm from the Platform row "Origin"), passes the
//          motion gate and puts it down; the nozzle always rises to height 0 afterwards. Right before
//          the nozzle goes down it refuses the motion when the machine stood since the marks its
//          position was carried by were found (`in.anchoredAt`, see CheckPoint::stands): the board
//          may have been touched meanwhile (`out.stood`). Once every check has passed, it asks
//          `mayLower` (when set): false refuses the motion there, with nothing put down.
//   Dump   turns the nozzle to 0 degrees, brings it over the dump point (or, for a part from a tray,
//          back over the tray cell it came from), blows the part off and tests that the nozzle is
//          free again, re-referencing its height axis when it is not. `out.free` tells the caller.
//
// Outcomes: sumUp and end when the chain completes; only end when cancelled or refused (the
// target could not be read, or had to be held at a travel limit: then the gantry stays where it
// is; or a tray had no cell): then nothing was put down.

#include "gates.h"
#include "headmotions.h"
#include "locate.h"

#include <QPointF>
#include <QSqlRecord>

#include <functional>

class Place : public Action
{
    Q_OBJECT
public:
    Place(QState* parent, CtrlFlow::Scene scene);

    static constexpr int NoMarks = -1;

    struct In
    {
        int chl = 0;
        QPointF placeOffset{0, 0};    // mm from the Platform row "Origin"
        double placeVacuumTime = 0;   // s
        double placeHeight = 0;       // mm
        double holdingHeight = 0;     // mm; filled, not used: the nozzle rises to 0
        int placeSpeed = 150;
        int movingSpeed = 100;
        QString accuracy;
        QString part;   // named to the operator when the target is refused
        // The stand count when the marks that carry placeOffset were found; NoMarks: carried by none.
        int anchoredAt = NoMarks;
    } in;
    struct Behavior
    {
        bool cancel = false;
    } behavior;
    struct Out
    {
        bool refused = false;   // the last start put nothing down on a check
        bool stood = false;     // refused as the machine stood since the marks were found
    } out;

    void fillIn(int chl, const QSqlRecord& comp);

    std::function<bool()> mayLower;

private:
    bool stoodSinceAnchored();

    CtrlFlow::Scene scene;
    Action* chkCancel;
    Locate* locate;
    CheckPoint* block;
    Action* lowering;
    HeadPlace* headPlace;
};

class Dump : public Action
{
    Q_OBJECT
public:
    Dump(QState* parent, CtrlFlow::Scene scene);

    struct In
    {
        int chl = 0;
        QString stack;                        // where the part came from
        int movingSpeed = 100;
        QString dump = QStringLiteral("Dump");   // Platform row over which parts are dropped
        double dumpHeight = 0;                // mm: the material's pick height
    } in;
    struct Behavior
    {
        bool cancel = false;
    } behavior;
    struct Out
    {
        bool free = false;      // the nozzle was found free after the dump
        bool refused = false;   // nothing was dropped (see above)
    } out;

    void fillIn(int chl, const QSqlRecord& comp);

private:
    bool tray() const { return in.stack.contains(QLatin1String("Tray")); }
    bool aim();

    CtrlFlow::Scene scene;
    QPointF cell{0, 0};

    Action* chkCancel;
    NzlSetAgl* angle0;
    Locate* locate;
    HeadPlace* place;
    HeadChkSafe* chkSafe;
    NzlResetHgh* resetHgh;
};
