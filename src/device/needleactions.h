#pragma once
// The needle that advances the tape of a stack, on the head node's channel-2 frames (shared with
// nozzle "Head2", so their exchanges take turns). Pulling it in and homing it watch the time the node
// takes: past 3000 ms of polling the run is paused and the operator warned, while the action goes on
// waiting for the node.

#include "nodeaction.h"

class NeedleOut : public NodeAction
{
    Q_OBJECT
public:
    explicit NeedleOut(QState* parent);
    struct In {
        double height = -20.0;   // millimetres
        int spd = 100;
    } in;
};

class NeedleIn : public NodeAction
{
    Q_OBJECT
public:
    explicit NeedleIn(QState* parent);
    struct In { int spd = 100; } in;
};

class NeedleReset : public NodeAction
{
    Q_OBJECT
public:
    explicit NeedleReset(QState* parent);
};

namespace Needle {
constexpr int ActionTimeMax = 3000;
// Pauses the run and opens the warning "拉针异常!".
void warn();
}
