#pragma once
// The manual machine's root and its four small loops. `Manual` runs, side by side: the head control
// (head.h), the peeler, the two camera lights and the coordinate reset. Each loop waits for its
// message in cppMsg of "manualEvent", runs one step and waits again; a message while the step runs
// is dropped. The messages: {"peel": "start", "name": "L-08"}; any map holding "ucamlight",
// "dcamlight" or "InitCoordinate" (values not read).

#include "driveactions.h"
#include "extactions.h"
#include "head.h"
#include "securitysrv.h"
#include "valveactions.h"

class MtPeel : public Action
{
    Q_OBJECT
public:
    explicit MtPeel(QState* parent);
    QString name;   // the stack, e.g. "LeftStack08"
    Action* wait;
    Peel* feeder;
};

class MtUcamLight : public Action
{
    Q_OBJECT
public:
    explicit MtUcamLight(QState* parent);
    Action* wait;
    UcamLight* light;
};

class MtDcamLight : public Action
{
    Q_OBJECT
public:
    explicit MtDcamLight(QState* parent);
    Action* wait;
    ExtDcamLight* light;
};

// Has the safety service find the coordinate origin again, behind the block dialog "坐标系统复位...",
// shown from the step's entry (also while another safety request still runs) until it sums up.
class MtInitCoordinate : public Action
{
    Q_OBJECT
public:
    explicit MtInitCoordinate(QState* parent);
    Action* wait;
    SecuritySync* initOrign;
};

class Manual : public Action
{
    Q_OBJECT
public:
    explicit Manual(QState* parent);
    MtHead* const head;
    MtPeel* const peel;
    MtUcamLight* const ucamLight;
    MtDcamLight* const dcamLight;
    MtInitCoordinate* const initCoordinate;
};
