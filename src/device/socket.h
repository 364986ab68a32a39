#pragma once
// One request-and-reply exchange of a 16-byte bridge frame over the TCP connection to the bridge.

#include "action.h"

#include <canmsg.h>

#include <QElapsedTimer>
#include <QString>

#include <functional>

// The eight data bytes of a frame as hexadecimal pairs, for log lines.
QString frameBytes(const quint8* data);

class QDeadlineTimer;
class QMutex;
class QTcpSocket;
class QTimer;

// Entering the step writes its request and waits (blocking, at most 64 ms) for the one reply. A
// matching reply of exactly 16 bytes ends the step with sumUp and end; anything else emits abort or
// timeout, and the step enters itself again, so the parent's start callables fill `in` anew and the
// exchange is repeated until a valid reply comes. A write whose frame left the socket is the
// exception: the bridge may have carried it out, so the step emits `unanswered` (after the same log
// lines) and its parent decides whether the command may go out again. Between a failed attempt and
// the next the step waits on a timer (retryPause, or reconnectPause while the connection is down),
// so the event loop and the other machines keep running while the bridge is silent or unreachable.
// An exchange that waited long for its reply owes the event loop a turn: the next exchange to start,
// of whichever step, waits in line for a zero timer, which lets one waiting exchange run per pass of
// the event loop. Two long waits (two watchers polling a silent bridge) therefore never follow one
// another without the timers and the pages being served in between.
// The program's own steps exchange through BusCall; this step's repetition (its transitions, pause,
// turn line and signals) stays because the one-exchange step and the bench loop TestSocket built on
// it are part of the bridge interface, and the suite checks the reply rules through it.
class Socket : public Action
{
    Q_OBJECT
public:
    Socket(QState* parent, const QString& name);

    struct In
    {
        quint32 fid = 0;
        quint32 opt = 0; // MSG_OPT, sent as its low 16 bits
        quint8 data[8] = {};
    } in;
    struct Out
    {
        quint8 data[8] = {};
        quint16 flag = 0;
    } out;

    // Shared by every exchange; created before main and never destroyed.
    static rtxBuf tx;
    static rtxBuf rx;
    static QTcpSocket* client;
    static QMutex* lock;
    static QString localIp;
    static QString hostIp;
    static quint16 hostPort;
    // Whether the request of the last exchange left the socket (the bridge may have acted on it).
    static bool txLeft;
    // Connections opened so far: a request that left on an earlier one may have been lost with it.
    static quint64 opened;

    // Milliseconds between a failed attempt and the next one, with the connection up and down.
    static int retryPause;
    static int reconnectPause;
    // How long the connection may fail before the operator is warned that the machine is not connected.
    static constexpr int NotConnectedWarnMs = 3000;

    // Whether the last attempts got no valid reply (the bridge is unreachable or silent).
    static bool failing() { return downSince.isValid(); }
    // Opens the connection (bind, connect, handshake) unless it is open or opening.
    static void init();
    // Sets the addresses while the connection is closed; refuses while it is open or opening.
    static void configure(const QString& local, const QString& host, quint16 port);

    enum class Outcome { Accepted, Rejected, NoReply };
    // The bare exchange on the open connection, `lock` held by the caller: drop waiting bytes, write
    // `tx` filled from the arguments, wait up to 64 ms, take one read into `rx`. After an exchange
    // that lost its reply, the stream is first brought back in step (see resync), and the request
    // is not written when that fails. Logs nothing but the resynchronisation.
    static Outcome transact(quint32 fid, quint32 opt, const quint8* data, qint64* received);

    // One attempt of the request `in` as a step makes it: opens the connection when it is closed,
    // exchanges, logs a rejected or missing reply under `name` and keeps the connection's state
    // (warning, counts). Fills `out` from an accepted reply.
    static Outcome attempt(const In& in, Out& out, const QString& name);
    // Whether the last exchange blocked so long that the next one owes the event loop a turn.
    static bool turnOwed();
    // Runs `go` from the event loop's next pass, after the exchanges already waiting (see giveTurn);
    // `owner` leaves the line when it goes away or calls leaveLine.
    static void waitTurn(QObject* owner, std::function<void()> go);
    static void leaveLine(QObject* owner);

signals:
    // A write whose frame left the socket got no valid reply: it is not written again by this step.
    void unanswered();
    void retry();
    void turnCame(); // this step's exchange may run now (it waited in line)

private:
    void exchange();
    void exchangeNow();
    static void giveTurn();
    static void logRejected(const QString& name, qint64 received);
    static void logFailure();
    static void connectionDown();
    static void connectionUp();
    static bool resync(const QDeadlineTimer& deadline);
    static Outcome reply(const QDeadlineTimer& deadline, qint64* received);
    static bool outOfStep;          // a reply may still be on its way: the next reply is not ours
    static QElapsedTimer downSince; // invalid while connected
    static bool downWarned;
    static int unlogged; // failed attempts since the warning, logged only by their count
    QTimer* pause;
    bool deferNext = false;
    bool inLine = false;
};

// One request of a step that makes several in turn without a state for each: carried as the Socket
// step carries its own (the pause after a failed attempt, the turn of the event loop after a long
// wait, the same log lines), until the bridge accepts a reply, or, for a write that left the socket
// without one, until the step is told so. began and ended bracket the request, pauses and turns
// included, as a Socket step's entry and exit do.
class BusCall : public QObject
{
    Q_OBJECT
public:
    explicit BusCall(QObject* parent);

    Socket::In in;
    Socket::Out out;

    // `accepted` runs with the reply in `out`, `unanswered` for a write that left the socket and got
    // none (one of them once per run, now or from the event loop; a write needs both). A request given
    // `clear` is made only while that holds, judged at every attempt just before the request is
    // written (after any wait for the event loop's turn): when it does not, nothing is written and
    // `withheld` runs in place of the others.
    void run(quint32 fid, quint32 opt, const quint8* data, std::function<void()> accepted,
             std::function<void()> unanswered = {}, std::function<bool()> clear = {},
             std::function<void()> withheld = {});
    // Drops the request under way (its pause, its place in line).
    void cancel();

signals:
    void began();
    void ended();

private:
    enum class Ending { Accepted, Unanswered, Withheld };
    void attempt();
    void finish(Ending how);

    QTimer* pause;
    std::function<void()> onAccepted, onUnanswered, onWithheld;
    std::function<bool()> clear;
    bool busy = false;
};
