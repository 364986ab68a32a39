#pragma once
// The steps built on single frame exchanges: read a frame, read a flag word, send a frame until the
// bridge has put it on the bus, wait for a fresh frame, and the command exchange with a node.

#include "socket.h"

#include <type_traits>

// Reads the last frame the bridge holds for `fid` (and so clears its UPDATA).
class ReadMsg : public Action
{
    Q_OBJECT
public:
    ReadMsg(QState* parent, const QString& name);
    struct In { quint32 fid = 0; } in;
    struct Out { quint8 data[8] = {}; } out;

private:
    Socket* read;
};

// Reads the flag word of `fid`.
class MsgFlag : public Action
{
    Q_OBJECT
public:
    MsgFlag(QState* parent, const QString& name);
    struct In { quint32 fid = 0; } in;
    struct Out { quint16 flag = 0; } out;

private:
    Socket* readFlag;
};

// Writes a frame and reads its flag word until the bridge has sent it: written again at once on
// TX_ERR, and after 11 reads in a row (1 ms apart) that find it still pending. A write whose reply
// was lost is not written again: the bridge may have taken it, and the flag word tells.
// A command that acts by an amount (`behavior.once`) goes out at most once: where it would be
// written again the step logs, sets `out.failed`, emits `failed` (the caller's failure path) and
// ends. TX_ERR counts there too: a transmitter that saw an error cannot tell whether the node took
// the frame.
class SentMsg : public Action
{
    Q_OBJECT
public:
    SentMsg(QState* parent, const QString& name);
    struct In {
        quint32 fid = 0;
        quint8 data[8] = {};
    } in;
    struct Behavior { bool once = false; } behavior;
    struct Out {
        quint16 flag = 0;
        bool failed = false;
    } out;
    int timeoutCnt = 0;

signals:
    void txError();
    void failed();
    void writeTaken();   // a write without its reply is taken as received; the flag word follows
    void givenUp();

private:
    void fail(const QString& why);

    Socket* sent;
    Socket* chkFlag;
    Delay* delay;
};

// Reads the flag word of `fid` every `cycle` ms until UPDATA shows a fresh frame. Past `timeMax` ms
// (0 = no limit) it emits timeout with every further wait and goes on; the parent decides.
class WaitUpdFlag : public Action
{
    Q_OBJECT
public:
    WaitUpdFlag(QState* parent, const QString& name);
    struct In { quint32 fid = 0; } in;
    struct Behavior {
        int cycle = 1;
        int timeMax = 0;
    } behavior;
    int timeCnt = 0;

private:
    Socket* chkFlag;
    Delay* delay;
};

// The command exchange with a node: read the response id once (clearing a stale UPDATA), send the
// command, wait for a fresh response (sending the command again after `rspTimeMax` ms without one,
// with a timeout each time), then read the response every `cycle` ms, reporting each with checkBusy
// until the callable attached there emits abort of the reading step. Past `actionTimeMax` ms of busy
// polling (0 = no limit) every read also emits timeout. With `once` (a command that acts by an
// amount) the command is never sent again: where it would be, the step logs, sets `out.failed`,
// emits `failed` and ends.
class Executing : public Action
{
    Q_OBJECT
public:
    Executing(QState* parent, const QString& name);
    struct In {
        quint32 fidCmd = 0;
        quint32 fidRsp = 0;
        quint8 cmdData[8] = {};
    } in;
    struct Out {
        quint8 rspData[8] = {};
        bool failed = false;
    } out;
    struct Behavior {
        int cycle = 2;
        int rspTimeMax = 20;
        int actionTimeMax = 0;
        bool once = false;
    } behavior;
    int timeCnt = 0;

    // Connects a callable taking the response-reading step (Action*) to checkBusy.
    template<class F> void checkBusyWith(F f)
    {
        if constexpr (std::is_invocable_v<F, Action*>)
            connect(this, &Executing::checkBusy, this, f);
        else
            connect(this, &Executing::checkBusy, this, [f](Action*) { f(); });
    }

signals:
    void checkBusy(Action* act);
    void failed();

private:
    ReadMsg* clearUpd;
    SentMsg* sent;
    WaitUpdFlag* wait;
    ReadMsg* chkRsp;
    Delay* delay;
};

// A bench loop that writes one fixed XY-drive frame every millisecond.
class TestSocket : public Action
{
    Q_OBJECT
public:
    TestSocket(QState* parent, const QString& name);

private:
    Socket* write;
    Delay* delay;
};
