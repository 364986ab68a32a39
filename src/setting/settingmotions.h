#pragma once
// The settings operations that only move the machine.
//
// Trace: the gantry brings the top camera over the `PlacementHead` row "TracePosition"; there each
// nozzle goes down to -32 mm (speed 100) and turns 11 times from +180 to -180 degrees (speed 150)
// before rising to 0 (speed 100), nozzle 1 first, then the needle strokes 6 times to -30 mm. Both
// nozzles are marked whatever the head enables. Nothing is reported to the page.
//
// StPeel: one feed test (`Feed_Test`, pitch 4, the other inputs at their defaults) of the stack
// named in the request, at the needle point it carries.
#include "action.h"

#include <QPointF>
#include <QVariantMap>

class SecuritySync;
class Feed_Test;

class Trace : public Action
{
    Q_OBJECT
public:
    explicit Trace(QState* parent);

    int angleCnt = 0;
    int needleCnt = 0;

    Action* const wait;
    SecuritySync* const locate;
    Action* const nzlTrace1;
    Action* const nzlTrace2;
    Action* const needleTrace;

    void take(const QVariantMap& msg);

    static constexpr double NozzleDown = -32.0;
    static constexpr double NeedleDown = -30.0;
    static constexpr int Turns = 11;
    static constexpr int Strokes = 6;

private:
    Action* nozzleTrace(int chl);
    Action* strokes();
};

class StPeel : public Action
{
    Q_OBJECT
public:
    explicit StPeel(QState* parent);

    QPointF offset;
    QString stack;

    Action* const wait;
    Feed_Test* const feed;

    void take(const QVariantMap& msg);
};
