#pragma once
// Small pieces shared by the head motions: the channel and reachability checks every motion makes
// before it drives a nozzle or the gantry, the turn of a measured point into the viewer's frame, and the vacuum wait in milliseconds.

#include "action.h"
#include "locatetarget.h"

#include <QPointF>

#include <QString>

#include <functional>
#include <initializer_list>

namespace Motion {

// True for the head channels 1 and 2; otherwise logs that `who` refuses to drive channel `chl`.
bool headChannel(int chl, const char* who);

// A plain step (the first of `owner`'s chain) that ends for channel 1 or 2 and otherwise logs the
// refusal, calls `refused` and emits abort; the owner leads that abort to its End.
Action* channelGate(Action* owner, std::function<int()> chl, std::function<void()> refused, const char* who);

// What the first step of a motion finds before anything moves: go on, end quietly (cancelled, or
// nothing of this motion's to do), or refuse for a reason.
struct Verdict
{
    enum Kind { Go, Skip, Refuse } kind = Go;
    QString fault;
    static Verdict go() { return {}; }
    static Verdict skip() { return {Skip, QString()}; }
    static Verdict refuse(const QString& fault) { return {Refuse, fault}; }
};

// The check-refuse-end step, first of `owner`'s chain: on entry it asks `check`. Go ends the step
// (the chain goes on); Skip ends `owner` at once; Refuse logs "<who>: refused: <fault>" once, shows
// it in the tips dialog, calls `refused` and ends `owner`. An ended owner emits end alone, no sumUp.
Action* checkGate(Action* owner, const char* who, std::function<Verdict()> check, std::function<void()> refused);

// Refuse for the first of `moves` that cannot be made as asked (see reachable), else go.
Verdict reachableAll(std::initializer_list<LocateIn> moves);
// Refuse a channel other than 1 and 2.
Verdict channelVerdict(int chl);

// True when `in` names a target within the travel limits; otherwise `fault` says why not.
bool reachable(const LocateIn& in, QString* fault);

// `p` turned about `axis` by `rotation` degrees, counter-clockwise for a positive angle.
QPointF axialRotate(QPointF p, double rotation, QPointF axis);

// Whole milliseconds of a time in seconds, truncated toward zero; no number or below 0 is 0.
int milliseconds(double seconds);

}
