#pragma once
// Exchanges that share a command id must take turns: the node answers every command on the same
// response id, so a response to one command would end the other's wait, and a command written
// before the previous one went out on the bus would replace it. A device action therefore enters a
// CmdQueue before its exchange: the step ends at once when no other action holds the id, and
// otherwise waits its turn (first come, first served). The id is held by the step's parent, the
// device action, until that action is left, however it is left. A waiter is woken when an id is given
// up, and looks again every LookAgainMs besides, for holders whose machine was stopped (they leave
// without a word): a waiter behind a holder that never finishes (a bridge that is not there) costs
// next to nothing. A wait longer than WaitWarnMs is logged once (naming the holder) and shown as a
// tips dialog, unless the bridge is failing (the operator is told that the machine is not connected)
// or the action does not tell the operator (behavior.tips); the action goes on waiting, and a stop of
// its machine still takes it out of the queue.

#include "action.h"

#include <QElapsedTimer>
#include <QtGlobal>

class CmdQueue : public Action
{
    Q_OBJECT
public:
    // `owner` is the device action that holds the id; the step is its child.
    explicit CmdQueue(Action* owner);

    struct In { quint32 fid = 0; } in;
    // Off for an output the program keeps in step by itself (the signal lamp, the buzzer): its wait
    // behind a neighbour is nothing the operator can act on, and the tips would lie over what the
    // operator has to read (the warning of a refused run).
    struct Behavior
    {
        bool tips = true;
    } behavior;

    static constexpr int WaitWarnMs = 3000;
    static constexpr int LookAgainMs = 100;

    // The action that holds `fid` now (nullptr when free), and how many wait for it.
    static const QObject* holder(quint32 fid);
    static int waiting(quint32 fid);

signals:
    void freed();   // an id was given up: look again now

private:
    bool take();
    void warnStuck();
    static void release(const QObject* owner);

    Action* owner;
    Action* turn;
    Delay* delay;
    QElapsedTimer waited;
    bool warned = false;
};
