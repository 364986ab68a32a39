#pragma once
// Test helpers shared by the suites that exchange frames with the machine simulator:
//   SimFixture   the simulator in-process on its own thread, on an ephemeral loopback port, with the
//                program's bridge connection pointed at it; stopped (and the connection closed) at
//                the end of the scope.
//   LogCapture   collects the program's log lines while it lives.
//   StepHost<T>  a state machine that runs one step of type T once.
//   requestsOf   the requests the simulator saw, for frame-by-frame checks.
// Every wait in these helpers is bounded.

#include "exchange.h"
#include "simulator.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QStateMachine>
#include <QStringList>
#include <QTcpSocket>

#include <chrono>
#include <thread>
#include <vector>

namespace simtest {

class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker locker(&mutex());
        active() = this;
        previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        QMutexLocker locker(&mutex());
        qInstallMessageHandler(previous);
        active() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        QMutexLocker locker(&mutex());
        return captured;
    }
    void clear()
    {
        QMutexLocker locker(&mutex());
        captured.clear();
    }
    // Lines that contain `part`.
    int count(const QString& part) const
    {
        QMutexLocker locker(&mutex());
        int n = 0;
        for (const QString& line : captured)
            n += line.contains(part);
        return n;
    }
    bool has(const QString& part) const { return count(part) > 0; }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static LogCapture*& active()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        QMutexLocker locker(&mutex());
        if (active())
            active()->captured.append(msg);
    }
    QtMessageHandler previous = nullptr;
    QStringList captured;
};

class SimFixture
{
public:
    explicit SimFixture(double timeScale = 0.0) : simulator(timeScale)
    {
        started = simulator.start(0);
        if (started)
            pointProgramAt(simulator.port());
    }
    ~SimFixture()
    {
        Socket::client->abort();
        simulator.stop();
    }
    SimFixture(const SimFixture&) = delete;
    SimFixture& operator=(const SimFixture&) = delete;

    bool ok() const { return started; }
    uint16_t port() const { return simulator.port(); }
    sim::Simulator& sim() { return simulator; }
    sim::BridgeCore& core() { return simulator.core(); }

    // Stops the simulator (the bridge becomes unreachable) and, with restart(), starts it again on
    // the same port.
    void stop() { simulator.stop(); }
    bool restart()
    {
        const uint16_t same = port();
        simulator.stop();
        return simulator.start(same);
    }

    // Waits (without running the event loop) until the simulator has no client.
    bool waitClientGone(int ms = 2000)
    {
        for (int i = 0; i < ms && simulator.clientConnected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !simulator.clientConnected();
    }

    static void pointProgramAt(uint16_t port)
    {
        Socket::client->abort();
        Socket::configure(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), port);
    }

private:
    sim::Simulator simulator;
    bool started = false;
};

// A machine whose root runs one step and ends.
template<class Step> class StepHost
{
public:
    StepHost()
    {
        root = new Action(&machine, QString());
        step = new Step(root, QString());
        auto* done = new End(root);
        *root << *step ^ *done;
        machine.setInitialState(root);
        root->endWith([this]() { ++ends; });
    }
    ~StepHost() { machine.stop(); }
    void start() { machine.start(); }
    bool finished() const { return ends > 0; }
    // Waits in a real event loop (timers keep their periods, unlike QTRY's sleeping polls) until the
    // step has ended, at most `ms` milliseconds.
    bool waitFinished(int ms)
    {
        if (finished())
            return true;
        QSignalSpy spy(root, &Action::end);
        return spy.wait(ms) || finished();
    }
    bool run(int ms)
    {
        start();
        return waitFinished(ms);
    }

    QStateMachine machine;
    Action* root = nullptr;
    Step* step = nullptr;
    int ends = 0;
};

// The requests the simulator saw (handshakes included), oldest first.
inline std::vector<sim::TraceEntry> requestsOf(sim::BridgeCore& core, uint32_t fid = sim::AnyFid)
{
    std::vector<sim::TraceEntry> out;
    for (const sim::TraceEntry& e : core.trace())
        if (e.kind == sim::TraceEntry::Request && (fid == sim::AnyFid || e.fid == fid))
            out.push_back(e);
    return out;
}

} // namespace simtest
