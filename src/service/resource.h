#pragma once
// The machine watchers of the safety service, for the program's whole life: the cover switch and the
// start key read into "securityEvent"; every setting of the lamp, buzzer and air-pump properties sent
// to the machine (a setting made while the previous command is still going out follows right after
// it, with the property's value then, so the machine never keeps a state the property denies); the
// vacuum pressures read every `refresh` ms. Takes no requests and never touches `busy`.
// The outputs are the program's own signals, kept in step by these branches: a setting never waits
// for its command (sent from the event loop), and a command waiting behind another on the extension
// node is logged, never put before the operator.

#include "action.h"

class SecurityResource : public Action
{
    Q_OBJECT
public:
    explicit SecurityResource(QState* parent);

private:
    QState* coverBranch();
    QState* keyBranch();
    QState* pressureBranch();
    // wait -> the property's value taken -> a pass of the event loop -> one command with that value
    // -> wait, again at once after a setting made meanwhile. `Send` is the device action, `fill`
    // copies the value into its input.
    template<class Send, class Signal, class Fill> QState* outputBranch(Signal changed, Fill fill);
};
