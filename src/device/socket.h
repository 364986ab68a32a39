#pragma once
// One request-and-reply exchange of a 16-byte bridge frame over the TCP connection to the bridge.

#include "action.h"

#include <canmsg.h>

#include <QElapsedTimer>
#include <QString>

// The eight data bytes of a frame as hexadecimal pairs, for log lines.
QString frameBytes(const quint8* data);

class QMutex;
class QTcpSocket;
class QTimer;

// Entering the step writes its request and waits (blocking, at most 64 ms) for the one reply. A
// matching reply of exactly 16 bytes ends the step with sumUp and end; anything else emits abort or
// timeout, and the step enters itself again, so the parent's start callables fill `in` anew and the
// exchange is repeated until a valid reply comes. Between a failed attempt and the next the step
// waits on a timer (retryPause, or reconnectPause while the connection is down), so the event loop
// and the other machines keep running while the bridge is silent or unreachable. An exchange that
// waited long for its reply owes the event loop a turn: the next exchange to start, of whichever step,
// waits in line for a zero timer, which lets one waiting exchange run per pass of the event loop. Two
// long waits (two watchers polling a silent bridge) therefore never follow one another without the
// timers and the pages being served in between; the frames, their order and the retries stay the same.
class Socket : public Action
{
    Q_OBJECT
public:
    Socket(QState* parent, const QString& name);

    struct In {
        quint32 fid = 0;
        quint32 opt = 0;      // MSG_OPT, sent as its low 16 bits
        quint8 data[8] = {};
    } in;
    struct Out {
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

    // Milliseconds between a failed attempt and the next one, with the connection up and down.
    static int retryPause;
    static int reconnectPause;
    // How long the connection may fail before the operator is warned that the machine is not connected.
    static constexpr int NotConnectedWarnMs = 3000;

    // Opens the connection (bind, connect, handshake) unless it is open or opening.
    static void init();
    // Sets the addresses while the connection is closed; refuses while it is open or opening.
    static void configure(const QString& local, const QString& host, quint16 port);

    enum class Outcome { Accepted, Rejected, NoReply };
    // The bare exchange on the open connection, `lock` held by the caller: drop waiting bytes, write
    // `tx` filled from the arguments, wait up to 64 ms, take one read into `rx`. Logs nothing.
    static Outcome transact(quint32 fid, quint32 opt, const quint8* data, qint64* received);

signals:
    void retry();
    void turnCame();   // this step's exchange may run now (it waited in line)

private:
    void exchange();
    void exchangeNow();
    static void giveTurn();
    void logRejected(qint64 received) const;
    static void logFailure();
    static void connectionDown();
    static void connectionUp();
    static QElapsedTimer downSince;   // invalid while connected
    static bool downWarned;
    QTimer* pause;
    bool deferNext = false;
    bool inLine = false;
};
