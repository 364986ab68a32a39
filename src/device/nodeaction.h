#pragma once
// The shape shared by the device actions that are one command exchange with a node: wait for the
// command id's turn (CmdQueue), run the exchange (Executing), end once the node reports the command
// done (busy byte 0, read twice in a row). An action names its node's frame ids and command id,
// writes the rest of the payload when the exchange starts, and reads its results from the response
// that confirms the node idle.

#include "cmdqueue.h"
#include "exchange.h"
#include "nodeunits.h"

#include <functional>

class NodeAction : public Action
{
    Q_OBJECT
public:
    Executing* exec;
    CmdQueue* queue;

    // What sending the command twice would do. Absolute commands (go to a height, an angle, a
    // position; switch a valve or a light) may be sent again when their fate is unknown; a command
    // that acts by an amount is sent once, and when its reply is lost the action emits `failed` and
    // ends (the caller's failure path).
    enum class Effect { Absolute, Relative };

signals:
    void failed();

protected:
    // `name` is the class name (the object name: pass staticMetaObject.className()); the action logs
    // nothing of its own (debug(0)).
    // With `repeat` the exchange runs again after each end, until an idle handler emits exec->abort.
    NodeAction(QState* parent, const char* name, quint32 fidCmd, quint8 cmdId, bool repeat = false,
               Effect effect = Effect::Absolute);

    // The channel of a head or valve action, held to 1 or 2 (written back, logged with the name).
    int holdChannel(int& chl) const;
    // Holds an input within [lo, hi], logged under the action's name.
    template<class T> T hold(T v, T lo, T hi, const char* what) const
    {
        return NodeUnits::hold(v, lo, hi, objectName(), what);
    }
    // Talk on the head node's channel `chl` (1: Head1Cmd, 2: Head2Cmd and their responses).
    void useHeadChannel(int chl);

    quint32 fidCmd;
    quint32 fidRsp;
    quint8 cmdId;
    // Writes payload bytes 1 to 7 (byte 0 is cmdId; bytes left alone are 0).
    std::function<void(quint8* payload)> payload;
    // Reads the results of the response that confirms the node idle.
    std::function<void(const quint8* rsp)> idle;

    End* done;

private:
    bool idleRead = false; // the last read found the node idle, awaiting the read that confirms it
};
