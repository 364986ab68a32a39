#include "socket.h"

#include "eventobjects.h"
#include "logcategories.h"
#include "paths.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSignalTransition>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <poll.h>

namespace {
constexpr int ReplyWaitMs = 64;
constexpr int HandshakeWaitMs = 300;
// An exchange that blocked the thread this long makes the next one wait for a pass of the event loop.
// A bridge that answers takes well under a millisecond.
constexpr int LongWaitMs = 10;

bool owed = false;

// The marks that bring the stream back in step: flag reads of ids whose flag word the program never
// reads otherwise, so their answer cannot be a late reply to anything else; reading a flag word
// changes nothing on the bridge. Taken in turn, so a mark's own late answer does not pass for the
// next one's.
constexpr quint32 MarkFids[] = {Head1State, Valve1State, DriverxyState, PeelRState, PeelLState, Valve2Cmd};
int nextMark = 0;

// The exchanges waiting for the event loop's turn, first come first served.
struct Waiting
{
    QPointer<QObject> owner;
    std::function<void()> go;
};

QList<Waiting>& line()
{
    static QList<Waiting> waiting;
    return waiting;
}

QTimer& turnTimer()
{
    static QTimer* timer = nullptr;
    if (!timer) {
        timer = new QTimer;
        timer->setSingleShot(true);
        timer->setInterval(0);
    }
    return *timer;
}

QTcpSocket* makeClient()
{
    auto* socket = new QTcpSocket;
    // Nagle's delay plus a delayed acknowledgement would come close to the 64 ms reply limit.
    QObject::connect(socket, &QTcpSocket::connected,
                     [socket]() { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    // Exchanges read their replies synchronously, so whatever the event loop finds waiting between
    // them is a late reply or the bridge closing the connection: drop it now (a close is then seen
    // by the next exchange's init() as a connection to open again).
    QObject::connect(socket, &QTcpSocket::readyRead, [socket]() {
        if (socket->isOpen())
            socket->readAll();
    });
    return socket;
}

bool openOrOpening(QAbstractSocket::SocketState state)
{
    return state == QAbstractSocket::ConnectedState || state == QAbstractSocket::ConnectingState ||
           state == QAbstractSocket::HostLookupState;
}

// Everything that waits on the connection is read and dropped, so that a late reply to an earlier
// request is never taken for the reply to the next one. The connection is unbuffered: this reads the
// kernel's queue itself (and notices a closed peer).
void dropWaiting(QTcpSocket* socket)
{
    if (socket->isOpen() && socket->state() == QAbstractSocket::ConnectedState)
        socket->readAll();
}

// Waits until the connection has bytes to read (or the peer closed it). The connection is unbuffered,
// so the kernel is asked directly and Qt's notifier bookkeeping stays out of the exchange's path.
bool waitReadable(QTcpSocket* socket, const QDeadlineTimer& deadline)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return false;
    pollfd readable{int(socket->socketDescriptor()), POLLIN, 0};
    for (;;) {
        const int n = ::poll(&readable, 1, int(deadline.remainingTime()));
        if (n >= 0)
            return n > 0;
        if (errno != EINTR)
            return false;
    }
}

// A write made while the connection is still being set up would be lost (unbuffered), so the
// connection is completed first, within the time the caller has.
bool connectedBy(QTcpSocket* socket, const QDeadlineTimer& deadline)
{
    if (openOrOpening(socket->state()) && socket->state() != QAbstractSocket::ConnectedState)
        socket->waitForConnected(int(deadline.remainingTime()));
    return socket->state() == QAbstractSocket::ConnectedState;
}
}

QString frameBytes(const quint8* data)
{
    QString text;
    for (int i = 0; i < 8; ++i)
        text += QStringLiteral("%1 ").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
    text.chop(1);
    return text;
}

rtxBuf Socket::tx{};
rtxBuf Socket::rx{};
QTcpSocket* Socket::client = makeClient();
QMutex* Socket::lock = new QMutex;
QString Socket::localIp = Paths::localIp();
QString Socket::hostIp = Paths::bridgeHost();
quint16 Socket::hostPort = Paths::bridgePort();
int Socket::retryPause = 1;
int Socket::reconnectPause = 200;
QElapsedTimer Socket::downSince;
bool Socket::downWarned = false;
bool Socket::txLeft = false;
quint64 Socket::opened = 0;
bool Socket::outOfStep = false;
int Socket::unlogged = 0;

Socket::Socket(QState* parent, const QString& name) : Action(parent, name), pause(new QTimer(this))
{
    pause->setSingleShot(true);
    connect(pause, &QTimer::timeout, this, &Socket::retry);
    // Only a repetition after a failed attempt pauses first: the step is left (clearing the pause)
    // before the transition's own `triggered` marks the next entry as a repetition.
    for (auto failed : {&Action::timeout, &Action::abort}) {
        QSignalTransition* again = addTransition(this, failed, this);
        connect(again, &QAbstractTransition::triggered, this, [this]() { deferNext = true; });
    }
    next(this, this, &Socket::retry);
    // Without a target: the waiting exchange runs inside its machine's processing, as one run on
    // entry does, so what it emits is taken after it (and the lock it holds is never asked for again).
    auto* turn = new QSignalTransition(this, &Socket::turnCame);
    addTransition(turn);
    connect(turn, &QAbstractTransition::triggered, this, [this]() {
        if (inLine) {
            inLine = false;
            exchangeNow();
        }
    });
    bind([this]() { exchange(); });
    exitWith([this]() {
        pause->stop();
        deferNext = false;
        if (inLine) {
            inLine = false;
            leaveLine(this);
        }
    });
}

void Socket::init()
{
    if (openOrOpening(client->state()))
        return;
    // Once the operator has been told, the attempts of the lost connection are only counted.
    const bool loud = !downWarned;
    if (loud)
        qCDebug(lcSocket).noquote() << QStringLiteral("Socket is initializing : local[%1] host[%2][%3]")
                                           .arg(localIp, hostIp)
                                           .arg(hostPort);
    client->abort();
    ++opened;
    outOfStep = false; // a new connection carries no late replies
    // Without a local address the system picks the interface that reaches the bridge: binding to
    // loopback would make every connect to a bridge on the machine's network fail.
    if (!localIp.isEmpty()) {
        // A text that is no address would bind to any interface without a word.
        const QHostAddress local(localIp);
        const bool bound = !local.isNull() && client->bind(local, 0, QAbstractSocket::DefaultForPlatform);
        if (bound) {
            if (loud)
                qCDebug(lcSocket).noquote() << QStringLiteral("bind local ip: true");
        } else {
            qCWarning(lcSocket).noquote() << QStringLiteral("bind local ip: false");
            qCWarning(lcSocket).noquote()
                << QStringLiteral("bind %1: %2")
                       .arg(localIp,
                            local.isNull() ? QStringLiteral("not an IP address") : client->errorString());
        }
    }
    // Unbuffered: a write goes straight to the kernel and a read takes what the kernel holds, in one call.
    client->connectToHost(hostIp, hostPort, QIODevice::ReadWrite | QIODevice::Unbuffered,
                          QAbstractSocket::AnyIPProtocol);

    const QDeadlineTimer deadline(HandshakeWaitMs);
    std::memset(tx.buf, 0, sizeof tx.buf);
    tx.fid = 0;
    tx.opt = MSG_R;
    if (connectedBy(client, deadline) && client->write(tx.buf, RTX_FRAME_SIZE) == RTX_FRAME_SIZE &&
        waitReadable(client, deadline) && client->readAll().size() == RTX_FRAME_SIZE) {
        qCDebug(lcSocket).noquote() << QStringLiteral("local ip: %1").arg(client->localAddress().toString());
        qCDebug(lcSocket).noquote() << "Socket initialized successfully!" << client->state();
        connectionUp();
    } else {
        if (loud) {
            qCWarning(lcSocket).noquote() << "Socket initialization failed!" << client->state();
            logFailure();
        }
        connectionDown();
    }
}

void Socket::logFailure()
{
    // Qt keeps the system's text of the last socket error (refused, unreachable, invalid argument).
    if (client->state() == QAbstractSocket::ConnectedState)
        qCWarning(lcSocket).noquote() << QStringLiteral("socket error: no handshake reply");
    else if (client->error() != QAbstractSocket::UnknownSocketError)
        qCWarning(lcSocket).noquote() << QStringLiteral("socket error: %1").arg(client->errorString());
    else
        qCWarning(lcSocket).noquote()
            << QStringLiteral("socket error: not connected within %1 ms").arg(HandshakeWaitMs);
}

// The operator hears of a lost connection once, when it has failed for a while (a short drop that
// the next attempt mends says nothing), and again only after a reconnection. A bridge that keeps the
// connection but does not answer is as lost as one that cannot be reached: every attempt without a
// valid reply counts, and only a valid reply (or an answered handshake) ends the loss. Once warned,
// the attempts are counted rather than logged one by one: a machine left switched off would otherwise
// fill the day log with the same lines.
void Socket::connectionDown()
{
    if (!downSince.isValid())
        downSince.start();
    if (downWarned || downSince.elapsed() < NotConnectedWarnMs)
        return;
    downWarned = true;
    qCWarning(lcSocket).noquote() << QStringLiteral("Socket: no connection to the machine for %1 ms (%2)")
                                         .arg(downSince.elapsed())
                                         .arg(client->state() == QAbstractSocket::ConnectedState
                                                  ? QStringLiteral("connected, no reply")
                                                  : QStringLiteral("not connected"));
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("warning")},
                                          {QStringLiteral("opt"), QStringLiteral("open")},
                                          {QStringLiteral("content"), tr("机器未连接!")}});
}

void Socket::connectionUp()
{
    const qint64 down = downSince.elapsed();
    downSince.invalidate();
    if (!downWarned)
        return;
    downWarned = false;
    qCWarning(lcSocket).noquote()
        << QStringLiteral("Socket: the machine answers again after %1 ms (%2 failed attempts not logged)")
               .arg(down)
               .arg(unlogged);
    unlogged = 0;
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("warning")},
                                          {QStringLiteral("opt"), QStringLiteral("close")}});
}

void Socket::configure(const QString& local, const QString& host, quint16 port)
{
    if (openOrOpening(client->state())) {
        qCWarning(lcSocket).noquote() << "The Socket cannot be configured! ";
        qCWarning(lcSocket).noquote() << QStringLiteral("The Socket is already open : local[%1] host[%2][%3]")
                                             .arg(localIp, hostIp)
                                             .arg(hostPort);
        return;
    }
    localIp = local;
    hostIp = host;
    hostPort = port;
    qCDebug(lcSocket).noquote() << QStringLiteral("The Socket is configured as : local[%1] host[%2][%3]")
                                       .arg(localIp, hostIp)
                                       .arg(hostPort);
}

// A reply that came too late (or a part of one) may still be on its way; taken for the answer to the
// next request it would hand a request another's reply, and every later reply one step behind. The
// bridge answers requests in order, so one mark is written and everything up to its answer dropped.
bool Socket::resync(const QDeadlineTimer& deadline)
{
    rtxBuf mark{};
    mark.fid = MarkFids[nextMark];
    mark.opt = FLG_R;
    nextMark = (nextMark + 1) % int(std::size(MarkFids));
    if (client->write(mark.buf, RTX_FRAME_SIZE) != RTX_FRAME_SIZE)
        return false;
    QByteArray stream;
    while (waitReadable(client, deadline)) {
        const QByteArray got = client->readAll();
        if (got.isEmpty())
            return false; // closed by the bridge
        stream += got;
        for (int at = 0; at + RTX_FRAME_SIZE <= stream.size(); ++at) {
            rtxBuf frame;
            std::memcpy(frame.buf, stream.constData() + at, RTX_FRAME_SIZE);
            if (frame.fid != mark.fid || frame.opt != mark.opt)
                continue;
            if (at > 0)
                qCWarning(lcSocket).noquote() << QStringLiteral("socket: %1 late bytes dropped").arg(at);
            return true;
        }
    }
    return false;
}

Socket::Outcome Socket::transact(quint32 fid, quint32 opt, const quint8* data, qint64* received)
{
    tx.fid = fid;
    tx.opt = quint16(opt);
    std::memcpy(tx.data, data, sizeof tx.data);
    QDeadlineTimer deadline(ReplyWaitMs);
    dropWaiting(client);
    *received = 0;
    txLeft = false;
    if (!connectedBy(client, deadline))
        return Outcome::NoReply;
    if (outOfStep) {
        if (!resync(deadline))
            return Outcome::NoReply;
        outOfStep = false;
        deadline = QDeadlineTimer(ReplyWaitMs);
    }
    txLeft = client->write(tx.buf, RTX_FRAME_SIZE) > 0;
    const Outcome outcome = reply(deadline, received);
    outOfStep = txLeft && outcome != Outcome::Accepted;
    return outcome;
}

Socket::Outcome Socket::reply(const QDeadlineTimer& deadline, qint64* received)
{
    if (!waitReadable(client, deadline))
        return Outcome::NoReply;
    std::memset(rx.buf, 0, RTX_FRAME_SIZE);
    const qint64 got = client->read(rx.max, sizeof rx.max);
    if (got <= 0)
        return Outcome::NoReply; // the bridge closed the connection: nothing arrived
    *received = got;
    return *received == RTX_FRAME_SIZE && rx.fid == tx.fid && rx.opt == tx.opt ? Outcome::Accepted
                                                                               : Outcome::Rejected;
}

void Socket::exchange()
{
    if (deferNext) {
        // A failed attempt brought us back here: give the event loop its turn before the next one.
        deferNext = false;
        pause->start(client->state() == QAbstractSocket::ConnectedState ? retryPause : reconnectPause);
        return;
    }
    // Also clears what a stopped machine left behind: a stop does not exit its steps.
    if (inLine)
        leaveLine(this);
    inLine = owed;
    if (inLine) {
        waitTurn(this, [this]() { emit turnCame(); });
        return;
    }
    exchangeNow();
}

bool Socket::turnOwed() { return owed; }

void Socket::waitTurn(QObject* owner, std::function<void()> go)
{
    static const bool turnsGiven = connect(&turnTimer(), &QTimer::timeout, &Socket::giveTurn);
    Q_UNUSED(turnsGiven)
    line().append({owner, std::move(go)});
    if (!turnTimer().isActive())
        turnTimer().start();
}

void Socket::leaveLine(QObject* owner)
{
    line().erase(
        std::remove_if(line().begin(), line().end(), [owner](const Waiting& w) { return w.owner == owner; }),
        line().end());
}

// Runs from a zero timer, so the timers already due (and the events waiting) have had their pass. It
// lets waiting exchanges run until one of them blocks long again; the rest wait for the next pass.
void Socket::giveTurn()
{
    owed = false;
    while (!owed && !line().isEmpty()) {
        const Waiting next = line().takeFirst();
        if (next.owner)
            next.go();
    }
    if (!line().isEmpty())
        turnTimer().start();
}

Socket::Outcome Socket::attempt(const In& in, Out& out, const QString& name)
{
    QElapsedTimer blocked;
    blocked.start();
    init();
    Outcome outcome;
    qint64 received = 0;
    {
        QMutexLocker locker(lock);
        outcome = transact(in.fid, in.opt, in.data, &received);
    }
    owed = blocked.elapsed() >= LongWaitMs;
    switch (outcome) {
    case Outcome::Accepted:
        connectionUp(); // the bridge answers, whatever the handshake said
        std::memcpy(out.data, rx.data, sizeof out.data);
        out.flag = rx.flag;
        return outcome;
    case Outcome::Rejected:
        if (!downWarned)
            logRejected(name, received);
        break;
    case Outcome::NoReply:
        if (!downWarned) {
            qCWarning(lcSocket).noquote() << QStringLiteral("socket [%1] timeout!").arg(name);
            qCWarning(lcSocket).noquote() << QStringLiteral("sig[%1] opt[%2]").arg(tx.fid).arg(tx.opt);
        }
        break;
    }
    if (downWarned)
        ++unlogged;
    connectionDown();
    return outcome;
}

void Socket::exchangeNow()
{
    const Outcome outcome = attempt(in, out, objectName());
    if (outcome == Outcome::Accepted) {
        emit sumUp(this);
        emit end();
    } else if (in.opt == MSG_W && txLeft) {
        // A write the bridge may have carried out is not repeated here: its command may act by an amount.
        emit unanswered();
    } else if (outcome == Outcome::Rejected) {
        emit abort();
    } else {
        emit timeout();
    }
}

BusCall::BusCall(QObject* parent) : QObject(parent), pause(new QTimer(this))
{
    pause->setSingleShot(true);
    connect(pause, &QTimer::timeout, this, &BusCall::attempt);
}

void BusCall::run(quint32 fid, quint32 opt, const quint8* data, std::function<void()> accepted,
                  std::function<void()> unanswered, std::function<bool()> clear, std::function<void()> withheld)
{
    cancel();
    in.fid = fid;
    in.opt = opt;
    if (data)
        std::memcpy(in.data, data, sizeof in.data);
    else
        std::memset(in.data, 0, sizeof in.data);
    onAccepted = std::move(accepted);
    onUnanswered = std::move(unanswered);
    onWithheld = std::move(withheld);
    this->clear = std::move(clear);
    busy = true;
    emit began();
    attempt();
}

void BusCall::cancel()
{
    if (!busy)
        return;
    busy = false;
    pause->stop();
    Socket::leaveLine(this);
    emit ended();
}

void BusCall::attempt()
{
    if (Socket::turnOwed()) {
        Socket::waitTurn(this, [this]() { attempt(); });
        return;
    }
    if (clear && !clear())
        return finish(Ending::Withheld);
    const Socket::Outcome outcome = Socket::attempt(in, out, QString());
    if (outcome == Socket::Outcome::Accepted)
        finish(Ending::Accepted);
    else if (in.opt == MSG_W && Socket::txLeft)
        finish(Ending::Unanswered);
    else
        pause->start(Socket::client->state() == QAbstractSocket::ConnectedState ? Socket::retryPause
                                                                                : Socket::reconnectPause);
}

// What follows may start the next request of the step at once: the handlers are moved out first.
void BusCall::finish(Ending how)
{
    const std::function<void()> then = std::move(how == Ending::Accepted     ? onAccepted
                                                 : how == Ending::Unanswered ? onUnanswered
                                                                             : onWithheld);
    onAccepted = nullptr;
    onUnanswered = nullptr;
    onWithheld = nullptr;
    clear = nullptr;
    busy = false;
    emit ended();
    then();
}

void Socket::logRejected(const QString& name, qint64 received)
{
    qCWarning(lcSocket).noquote() << QStringLiteral("socket [%1] receive packet error!").arg(name);
    qCWarning(lcSocket).noquote() << QStringLiteral("package size: %1").arg(received);
    qCWarning(lcSocket).noquote()
        << QStringLiteral("fid opt flag : %1 %2 %3").arg(rx.fid).arg(rx.opt).arg(rx.flag);
    qCWarning(lcSocket).noquote()
        << QStringLiteral("data[8] : %1").arg(frameBytes(reinterpret_cast<const quint8*>(rx.data)));
}
