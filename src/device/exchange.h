#pragma once
// The steps built on single frame exchanges: read a frame, read a flag word, send a frame until the
// bridge has put it on the bus, wait for a fresh frame, and the command exchange with a node. Each is
// one state: its requests and poll periods run in plain code within it, not as steps of their own.

#include "socket.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <type_traits>

// A poll period or pause of an exchange step, timed as a Delay is. began and ended bracket it as a
// Delay's entry and exit do (ended also when the step is left before it runs out).
class Poll : public QObject
{
    Q_OBJECT
public:
    explicit Poll(QObject* parent);
    void start(int msec, std::function<void()> then);
    void stop();

signals:
    void began();
    void ended();

private:
    QTimer timer;
    std::function<void()> next;
};

// The requests of a step, its poll periods, and its end. Entering the step begins its work once every
// start and callBindng handler has run; leaving it (or its machine stopping) drops the request under
// way and the poll period.
class ExchangeStep : public Action
{
    Q_OBJECT
protected:
    ExchangeStep(QState* parent, const QString& name);
    virtual void begin() = 0;

    // Whether the run that read `run` before emitting a signal of the step still stands: a handler
    // may have left the step (or stopped its machine) meanwhile.
    bool current(quint64 run) const;
    // Ends the step (sumUp, end) after what the handlers of its last signals posted to the machine,
    // unless that left the step first.
    void finish();

    quint64 runs = 0;
    BusCall* call;
    Poll* poll;

private:
    void halt();

    StepTransition* finisher;
    quint64 finishing = 0;
    bool stopWatched = false;
};

// Reads the last frame the bridge holds for `fid` (and so clears its UPDATA).
class ReadMsg : public ExchangeStep
{
    Q_OBJECT
public:
    ReadMsg(QState* parent, const QString& name);
    struct In
    {
        quint32 fid = 0;
    } in;
    struct Out
    {
        quint8 data[8] = {};
    } out;

private:
    void begin() override;
};

// Reads the flag word of `fid`.
class MsgFlag : public ExchangeStep
{
    Q_OBJECT
public:
    MsgFlag(QState* parent, const QString& name);
    struct In
    {
        quint32 fid = 0;
    } in;
    struct Out
    {
        quint16 flag = 0;
    } out;

private:
    void begin() override;
};

// Writes a frame and reads its flag word until the bridge has sent it: written again at once on
// TX_ERR, and after 11 reads in a row (1 ms apart) that find it still pending. A write whose reply
// was lost is not written again: the bridge may have taken it, and the flag word tells; unless the
// connection was lost with the reply, when the bridge may never have seen it and it goes out again.
// A command that acts by an amount (`behavior.once`) goes out at most once: where it would be
// written again the step logs, sets `out.failed`, emits `failed` (the caller's failure path) and
// ends. TX_ERR counts there too: a transmitter that saw an error cannot tell whether the node took
// the frame.
class SentMsg : public ExchangeStep
{
    Q_OBJECT
public:
    SentMsg(QState* parent, const QString& name);
    ~SentMsg() override;
    struct In
    {
        quint32 fid = 0;
        quint8 data[8] = {};
    } in;
    struct Behavior
    {
        bool once = false;
    } behavior;
    struct Out
    {
        quint16 flag = 0;
        bool failed = false;
    } out;
    int timeoutCnt = 0;

    // The sending as one part of a longer exchange: the same requests, and its outcome told to the
    // owner instead of the step's end. Runs while its owner is active.
    class Sending;

signals:
    void txError();
    void failed();

private:
    void begin() override;
    bool emitAndStay(void (SentMsg::*signal)());
    void giveUp();
    std::unique_ptr<Sending> sending;
};

// Reads the flag word of `fid` every `cycle` ms until UPDATA shows a fresh frame. Past `timeMax` ms
// (0 = no limit) it emits timeout with every further wait and goes on; the parent decides.
class WaitUpdFlag : public ExchangeStep
{
    Q_OBJECT
public:
    WaitUpdFlag(QState* parent, const QString& name);
    struct In
    {
        quint32 fid = 0;
    } in;
    struct Behavior
    {
        int cycle = 1;
        int timeMax = 0;
    } behavior;
    int timeCnt = 0;

private:
    void begin() override;
    void check();
};

// The command exchange with a node: read the response id once (clearing a stale UPDATA), send the
// command, wait for a fresh response (sending the command again after `rspTimeMax` ms without one,
// with a timeout each time), then read the response every `cycle` ms, reporting each with checkBusy
// until the callable attached there emits abort of the reading step. Past `actionTimeMax` ms of busy
// polling (0 = no limit) every read also emits timeout. With `once` (a command that acts by an
// amount) the command is never sent again: where it would be, the step logs, sets `out.failed`,
// emits `failed` and ends. With a `clearance`, every write of the command waits for it: judged as
// the frame is written, and when it does not hold the command is not written, the step sets
// `out.withheld`, emits `failed` and ends. A callable that wants a reading confirmed asks for the next
// read at once (readAgainAtOnce): that read is one exchange later, not a poll period, and counts no
// busy time.
class Executing : public ExchangeStep
{
    Q_OBJECT
public:
    Executing(QState* parent, const QString& name);
    ~Executing() override;
    struct In
    {
        quint32 fidCmd = 0;
        quint32 fidRsp = 0;
        quint8 cmdData[8] = {};
    } in;
    struct Out
    {
        quint8 rspData[8] = {};
        bool failed = false;
        bool withheld = false;
    } out;
    struct Behavior
    {
        int cycle = 2;
        int rspTimeMax = 20;
        int actionTimeMax = 0;
        bool once = false;
        std::function<bool()> clearance;
    } behavior;
    int timeCnt = 0;

    // Connects a callable taking the response-reading step (Action*) to checkBusy.
    template <class F> void checkBusyWith(F f)
    {
        if constexpr (std::is_invocable_v<F, Action*>)
            connect(this, &Executing::checkBusy, this, f);
        else
            connect(this, &Executing::checkBusy, this, [f](Action*) { f(); });
    }
    // Called from a checkBusy callable: the response is read again at once rather than after the
    // poll period.
    void readAgainAtOnce() { atOnce = true; }

signals:
    void checkBusy(Action* act);
    void failed();

private:
    void begin() override;
    void send();
    void awaitResponse();
    void noResponse();
    // Ends the step on its failure path: the command not written again, or (`withheld`) not written.
    void giveUp(bool withheld = false);
    void readResponse();

    int sentPending = 0;
    std::unique_ptr<SentMsg::Sending> sending;
    // Stands for the response-reading step: its abort ends the polling. Not a state of the machine.
    std::unique_ptr<Action> reader;
    bool readerAborted = false;
    bool atOnce = false;
    int waitCnt = 0;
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
