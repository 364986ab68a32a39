#pragma once
// Run-in tests of the gantry and of the peelers.
//
//   ToolsMove  while `moveOpt` of "toolsEvent" is "X", "Y" or "XY": the top camera to the platform
//              origin plus a random offset, move after move without pause; every setting of one of
//              those values starts it from waiting, "Stop" ends it after the current move.
//   ToolsPeel  while `peelAge`: peels LeftStack01 .. LeftStack29, then RightStack01 .. RightStack29,
//              and round again, one peel each 1000 ms; the flag is polled every 100 ms while off.

#include "driveactions.h"
#include "locate.h"

#include <QPointF>
#include <QRandomGenerator>
#include <optional>

class ToolsMove : public Action
{
    Q_OBJECT
public:
    explicit ToolsMove(QState* parent);

    // Offset from the platform origin (mm) of one move in mode `opt`; r1 is drawn before r2 (both
    // non-negative). A mode other than "X", "Y", "XY" gives none.
    static std::optional<QPointF> target(const QString& opt, int r1, int r2);
    // Seeded at construction from the time of day (milliseconds plus 1000 times the seconds).
    QRandomGenerator random;
    int draw() { return int(random.generate() >> 1); }

    Action* const move;
    Action* const stop;
    Action* const chk;
    Locate* const randMove;
};

class ToolsPeel : public Action
{
    Q_OBJECT
public:
    explicit ToolsPeel(QState* parent);

    static constexpr int Ports = 29;
    // The next stack to peel.
    QString type = QStringLiteral("LeftStack");
    int num = 1;
    QString stack() const;
    // One peel done: the next port, and after the last one the other bank's first.
    void advance();

    Action* const move;
    Action* const chkStop;
    Peel* const feeder;
};
