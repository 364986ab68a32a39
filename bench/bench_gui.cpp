// How responsive the GUI thread stays: a 10 ms timer runs on it, and every firing later than 10 ms
// after the one before counts as a delay. Measured while the program's standing bridge watchers (the
// start key every 200 ms, the cover switch every 300 ms) run, with
//   (a) a silent bridge: connected, but no request is ever answered;
//   (b) an unreachable bridge: nothing listens on its port;
//   (c) both cameras streaming through the rotate procedures (the live-video service's work channels);
//   (d) placement cycles (feed, pick, line-sensor align, place) at time scale 1.
// The exchanges read their replies on this thread, so each figure is the longest the window would
// stand still. Target: at most 70 ms, longest and 99th percentile, in each.
#include "benchenv.h"
#include "handlingrig.h"
#include "visionrig.h"

#include "extactions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int ProbeMs = 10;
constexpr int MeasureMs = 6000;
constexpr double TargetMs = 70;
constexpr const char* FeedStack = "LeftStack07";

struct Delays
{
    std::vector<double> ms;   // one per firing: how much later than 10 ms after the one before
    double percentile(double p) const
    {
        if (ms.empty())
            return 0;
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
    }
};

// Runs the GUI thread's event loop for `ms` milliseconds with the 10 ms probe; `work` is called once
// the probe runs and may itself wait in nested event loops (the probe keeps firing there).
Delays probe(int ms, const std::function<void()>& work = {})
{
    Delays d;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(ProbeMs);
    QElapsedTimer clock;
    qint64 last = -1;
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            d.ms.push_back(std::max(0.0, (now - last) / 1e6 - ProbeMs));
        last = now;
    });
    clock.start();
    tick.start();
    if (work)
        work();
    QEventLoop loop;
    QTimer::singleShot(std::max<qint64>(0, ms - clock.elapsed()), &loop, &QEventLoop::quit);
    loop.exec();
    return d;
}

// The standing watchers of the program, in a machine of their own.
class Watchers
{
public:
    Watchers()
    {
        auto* root = new Action(QState::ParallelStates, &machine, QString());
        new ExStartStopKey(root);
        new ExTopKey(root);
        machine.setInitialState(root);
        machine.start();
    }
    ~Watchers() { machine.stop(); }

private:
    QStateMachine machine;
};

struct Row
{
    const char* label;
    Delays delays;
    QString note;
};

void print(const std::vector<Row>& rows)
{
    std::printf("\nGUI thread: delay of a %d ms timer (ms), target at most %.0f ms\n", ProbeMs, TargetMs);
    std::printf("  %-48s %8s %8s %8s %7s\n", "while", "median", "p99", "longest", "firings");
    bool met = true;
    for (const Row& r : rows) {
        const double p99 = r.delays.percentile(0.99), top = r.delays.percentile(1.0);
        met = met && p99 <= TargetMs && top <= TargetMs && !r.delays.ms.empty();
        std::printf("  %-48s %8.1f %8.1f %8.1f %7zu %s\n", r.label, r.delays.percentile(0.5), p99, top,
                    r.delays.ms.size(), qPrintable(r.note));
    }
    std::printf("  %s\n", met ? "every figure within the target" : "SOME FIGURES ABOVE THE TARGET");
}

// Cycles placing parts one after the other until `ms` has passed; a note with how many landed.
QString placeFor(int ms)
{
    QElapsedTimer t;
    t.start();
    int placed = 0, tried = 0;
    while (t.elapsed() < ms && tried < 20) {
        const QVariantMap values = handlingtest::component(FeedStack, 180.0 + 2.0 * tried, 150.0, 90);
        testkit::StepRun run;
        handlingtest::Cycle c(run, 1, handlingtest::record(values), false);
        ++tried;
        if (!run.run(30000) || c.placed.count != 1)
            break;
        ++placed;
    }
    return QStringLiteral("(%1 of %2 cycles placed)").arg(placed).arg(tried);
}
}

int main(int argc, char** argv)
{
    useAssembledInstall(DAVADI_BENCH_APPDIR);
    QCoreApplication app(argc, argv);
    // The steps log every exchange; the figures are what this program prints.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    visiontest::VisionRig rig;
    std::shared_ptr<sim::PartsWorld> parts = sim::PartsWorld::install(rig.motion.core());
    if (!rig.ok() || !parts || !rig.camerasReady()) {
        std::fprintf(stderr, "bench_gui: no simulated machine to run on (install directory %s)\n",
                     qPrintable(qEnvironmentVariable("DAVADI_APP_DIR")));
        return 1;
    }
    std::vector<Row> rows;
    Watchers watchers;
    rows.push_back({"nothing else (bridge answering)", probe(MeasureMs)});

    rig.motion.core().addFault({sim::FaultKind::NoReply, sim::AnyFid, sim::AnyOpt, sim::Forever});
    rows.push_back({"(a) the bridge silent", probe(MeasureMs)});
    rig.motion.core().clearFaults();

    rig.motion.simulator->stop();
    rows.push_back({"(b) the bridge unreachable", probe(MeasureMs)});
    if (!rig.motion.simulator->restart()) {
        std::fprintf(stderr, "bench_gui: the simulator did not start again\n");
        return 1;
    }

    VideoSrv::open(QStringLiteral("Ucam"), QStringLiteral("UcamWork"), 1);
    VideoSrv::open(QStringLiteral("Dcam"), QStringLiteral("DcamWork"), 1);
    probe(1500);   // both streams up
    rows.push_back({"(c) both cameras through the rotate procedures", probe(MeasureMs)});
    VideoSrv::close();
    probe(500);

    // The cycle needs a measured nozzle axis: head 1 is reset at time scale 0 first.
    rig.motion.core().setTimeScale(0);
    parts->loadTape(FeedStack, handlingtest::partOf(), 1000, 4);
    testkit::StepRun reset;
    reset.add<HeadReset>()->in.chl = 1;
    const bool measured = reset.run(10000);
    rig.motion.core().setTimeScale(1);
    QString note = QStringLiteral("(head reset failed)");
    Delays cycles = probe(0, [&]() {
        if (measured)
            note = placeFor(MeasureMs);
    });
    rows.push_back({"(d) placement cycles at time scale 1", cycles, note});
    rig.motion.core().setTimeScale(0);

    print(rows);
    std::fflush(stdout);
    return 0;
}
