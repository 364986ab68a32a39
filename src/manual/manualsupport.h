#pragma once
// What the manual machine's loops share: the wait-act-wait loop of a branch, and the checks of the
// page messages that name a head or a peeler stack.

#include "action.h"

#include <QString>
#include <QVariantMap>

namespace ManualMsg {

// The head of a message's "chl" as a lane (0: head 1, 1: head 2). Any other channel is ignored with
// a log line naming `who`: the device actions would hold it into 1 .. 2 and drive the wrong head.
bool lane(const QVariantMap& msg, const char* who, int* lane);

// The peeler stack of a page's peel name: "L" or "R", "-", a number 01 .. 29 ("L-08" gives
// "LeftStack08", "R-14" "RightStack14"). Any other name gives an empty text.
QString stackOfPeelName(const QString& name);

// A branch that waits for its message (a handler ends `wait`), runs one A, and waits again. A message
// while the action runs finds `wait` inactive and is dropped, not queued.
template<class A> A* solo(Action* branch, Action** wait)
{
    *wait = new Action(branch, QString());
    auto* action = new A(branch);
    *branch << **wait ^ *action ^ **wait;
    return action;
}

}
