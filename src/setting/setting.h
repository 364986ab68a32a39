#pragma once
// The settings machine's root: four operations waiting side by side for their requests on `cppMsg`
// of "settingEvent", each recognised by the presence of its key:
//   {"trace": any}                                   Trace        nozzle and needle marking
//   {"peel": any, "stack": name, "offset": point}    StPeel       one feed test of a stack
//   {"affine": "left" | "right"}                     AffineBank   calibration of a stack bank
//   {"fixstack": any, "name": table}                 StFixStack   correction of `fixList`
//
// Contract:
// - one operation runs at a time: a marking run holds both nozzles down while the others move the
//   gantry. A request that arrives while any operation is under way is dropped with a log line and
//   the tips "设备忙", and its parameters are not stored, so a running calibration or correction
//   keeps its own side and table to the end;
// - a map holding several request keys starts the first of them in the order above and drops the
//   others with a log line;
// - a request while the machine is stopped starts nothing and stores nothing.
#include "action.h"

#include <QVariantMap>

#include <functional>

class Trace;
class StPeel;
class AffineBank;
class StFixStack;

class Setting : public Action
{
    Q_OBJECT
public:
    explicit Setting(QState* parent);

    Trace* const trace;
    StPeel* const peel;
    AffineBank* const affine;
    StFixStack* const fixStack;

    // Whether one of the operations is under way (out of its waiting step).
    bool underWay() const;
    void request(const QVariantMap& msg);

private:
    struct Operation
    {
        QString key;
        Action* op;
        Action* wait;
        std::function<void(const QVariantMap&)> take;
    };
    QList<Operation> operations;
    // The operation started last, until its waiting step is entered again. Set when the request is
    // taken, so a second request in the same turn of the event loop already finds it under way.
    const Operation* running = nullptr;
};
