#pragma once
// The small edit services of the materials page and its stack teaching.
//
//   EditPeel       {"feed": "start", "stack", "offset", "pitch", "footprint", "name"}: one test
//                  feed of the stack at the needle point being taught, with the request's pitch and
//                  the material's peel settings (100, 10, 0, 0 for a material not in the job).
//   EditSetHeight  {"head": "setHeight", "chl", "height"}: the slider's newest height, followed at
//                  speed 30. One target per head: a pass sends the newest of each head that has one,
//                  and one head's target never moves the other.
//   EditFixStack   {"fixstack"}: the stacks in `fixList` of "editEvent" corrected by the special
//                  stack correction through `fixStackBusy`; failures listed in the log window, then
//                  {"fixstack": "over"}.
// The height loop runs for as long as the editor does, also while a "Locate" moves the gantry.

#include "editservice.h"
#include "follow.h"

#include <QPointF>

class Feed_Test;

class EditPeel : public EditService
{
    Q_OBJECT
public:
    explicit EditPeel(QState* parent);

    QPointF offset;
    QString stack;
    int pitch = 4;
    int peelspeed = 100;
    int torque = 10;
    double needleFix = 0;
    double needleBack = 0;

    Feed_Test* const feed;

private:
    bool take(const QVariantMap& msg);
};

class EditSetHeight : public Action
{
    Q_OBJECT
public:
    explicit EditSetHeight(QState* parent);

    static constexpr int Speed = 30;

    // The last request, and the newest target of each head (index 0: head 1).
    int chl = 0;
    double height = 0;
    double targets[2] = {0, 0};
    bool heightIsUpdate() const { return setHeight->pending(0) || setHeight->pending(1); }

    Follow* const setHeight;

private:
    void take(const QVariantMap& msg);
};

class EditFixStack : public EditService
{
    Q_OBJECT
public:
    explicit EditFixStack(QState* parent);

    Action* const fix;

private:
    void finish();
};
