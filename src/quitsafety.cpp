/*
 * Two helpers used at exit. airPumpOff talks to the bridge synchronously: it reconnects if needed
 * and takes the socket's exchange lock with a timeout. It then writes the command and polls its
 * flag word until the bridge reports it sent or the time runs out. quitOnSignals routes the
 * termination signals through a socket pair into the event loop, so the quit itself happens
 * outside the signal handler.
 */
#include "quitsafety.h"

#include "logcategories.h"
#include "socket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QTcpSocket>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Socket pair: the signal handler writes to [1] and the event loop watches [0]; both stay -1 until
// quitOnSignals creates them.
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe, read by the event loop.
void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// One write of the command, then its flag word until the bridge reports it sent: pending while
// UPDATA is set, written again on TX_ERR. The caller holds the exchange lock.
bool sendUntilOnBus(const ExtCmd_MSG& cmd, const QElapsedTimer& clock, int budgetMs)
{
    // The flag read carries an all-zero payload.
    const quint8 none[8] = {};
    bool write = true;
    while (clock.elapsed() < budgetMs) {
        qint64 received = 0;
        if (write) {
            // A rejected exchange repeats the same step until time runs out; write stays true, so
            // the command is sent again.
            if (Socket::transact(ExtCmd, MSG_W, cmd.buf, &received) != Socket::Outcome::Accepted)
                continue;
            write = false;
        }
        if (Socket::transact(ExtCmd, FLG_R, none, &received) != Socket::Outcome::Accepted)
            continue;
        // TX_ERR means send again, UPDATA cleared means sent, and UPDATA still set means poll
        // again after 1 ms.
        if (Socket::rx.flag & TX_ERR)
            write = true;
        else if (!(Socket::rx.flag & UPDATA))
            return true;
        else
            QThread::msleep(1);
    }
    return false;
}

}

bool QuitSafety::airPumpOff(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    if (Socket::client->state() != QAbstractSocket::ConnectedState)
        Socket::init();
    if (Socket::client->state() != QAbstractSocket::ConnectedState) {
        qCWarning(lcApp).noquote() << "Quit: no bridge connection, air pump not switched off";
        return false;
    }
    // The clock keeps running through the lock wait, so time spent here comes out of the send
    // loop's budget.
    if (!Socket::lock->tryLock(budgetMs)) {
        qCWarning(lcApp).noquote() << "Quit: bridge busy, air pump not switched off";
        return false;
    }
    ExtCmd_MSG cmd{};
    cmd.id = ExtCmd_AIR_PUMP;
    cmd.airPumpEn = 0;
    const bool sent = sendUntilOnBus(cmd, clock, budgetMs);
    Socket::lock->unlock();
    if (sent)
        qCDebug(lcApp).noquote() << "Quit: air pump switched off";
    else
        qCWarning(lcApp).noquote() << "Quit: air pump command not confirmed";
    return sent;
}

void QuitSafety::quitOnSignals()
{
    // Returns at once if the pair already exists or cannot be created, so a second call does
    // nothing.
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    // Takes the byte out, then disables the notifier, so later signals only fill the pair and do
    // not call quit again.
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        qCDebug(lcApp).noquote() << "Quit requested by signal";
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}
