#pragma once
// Test helpers shared by the suites that exchange frames with the machine simulator:
//   SimFixture   the simulator in-process on its own thread, on an ephemeral loopback port, with the
//                program's bridge connection pointed at it; stopped (and the connection closed) at
//                the end of the scope.
//   LogCapture   collects the program's log lines while it lives (logcapture.h).
//   StepHost<T>  a state machine that runs one step of type T once (steprun.h).
//   requestsOf   the requests the simulator saw, for frame-by-frame checks.
// Every wait in these helpers is bounded.

#include "exchange.h"
#include "logcapture.h"
#include "simulator.h"
#include "steprun.h"

#include <QTcpSocket>

#include <chrono>
#include <thread>
#include <vector>

namespace simtest {

using testkit::LogCapture;
using testkit::StepHost;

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
