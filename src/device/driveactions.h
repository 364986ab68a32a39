#pragma once
// The gantry's XY drive (homing, moves to linear-encoder counts) and the peelers of the two tape
// stack banks.

#include "nodeaction.h"

#include <QPointF>

class DriveXyReset : public NodeAction
{
    Q_OBJECT
public:
    explicit DriveXyReset(QState* parent);
    struct In { int actionTimeMax = 0; } in;   // milliseconds, 0 = no limit
};

class DriveXyLocate : public NodeAction
{
    Q_OBJECT
public:
    explicit DriveXyLocate(QState* parent);
    struct In {
        int speed = 100;
        QString accuracy = QStringLiteral("High");   // "High", "Normal", else low accuracy
        QPointF position{0, 0};                      // linear-encoder counts
        int actionTimeMax = 0;
    } in;
    static quint8 mode(const QString& accuracy);
};

// One peel of a stack's cover tape. Waits only until the bridge has put the command on the bus;
// a stack name that gives no peeler port is refused (logged, `out.refused`, no frame). A peel
// advances the tape by its amount, so it is sent once: when the bridge's word on it is lost the step
// sets `out.failed` and emits `failed`, which the caller takes to its failure path.
class Peel : public Action
{
    Q_OBJECT
public:
    explicit Peel(QState* parent);
    struct In {
        QString stack;      // e.g. "LeftStack07"
        int pitch = 4;
        int torque = 10;
    } in;
    // A stack name whose port lies outside PortMin..PortMax sends nothing.
    struct Out {
        bool refused = false;
        bool failed = false;
    } out;
    static constexpr int PortMin = 1, PortMax = 29;

    // The stack number after "Stack" (0 when it is not a number), the peeler's command id, and the
    // peel amount of a tape pitch.
    static int port(const QString& stack);
    static quint32 fid(const QString& stack);
    static int rate(int pitch);

signals:
    void failed();

private:
    Action* gate;
    CmdQueue* queue;
    SentMsg* sent;
};
