// One placement cycle on the in-process simulator: the needle feeds a 4 mm tape, head 1 picks the
// part, aligns it on the line sensor and places it on the board (1.0 x 0.5 mm part, 50 ms vacuum
// and blow times).
//
//   time scale 0: the machine takes no time, so the wall time is the software's own (with the two
//                 deliberate 50 ms waits, which are shown apart).
//   time scale 1: the wall time against the motion time the simulator modelled for the cycle. The
//                 modelled time is what grows with the time scale: the cycle is run at scale 1 and at
//                 scale 2, the difference is the machine's time at scale 1; the deliberate waits
//                 (vacuum and blow) count as machine time too. Target: wall / machine <= 1.03.
//
// Then the two-head cycle through the assembly service of the running start-up machine (both part
// checks beside it, the cameras watching): two line-sensor parts from tape stacks, and a variant with
// a camera-aligned part on head 2.
//
//   time scale 0: the program's own time per placement over 100 cycles, apart from the time the cycle
//                 spends in the fixed waits and poll periods of its steps (every Delay under the cycle:
//                 vacuum and blow times, settle delays, the 1, 5, 10 and 20 ms polls; and the poll
//                 periods inside the exchange steps), per step family. Beside it the GUI thread's CPU
//                 time per placement, which counts the work done during those waits too (camera
//                 frames are read and decoded there), and the full-size frame decodes per cycle
//                 against the frames the cycle's grabs took.
//   time scale 1: wall / machine as above. The floor is what the poll periods alone add to the machine
//                 time: the time the cycle spends in its waits and polls at time scale 0 (where the
//                 machine takes none) beyond the fixed vacuum and blow times, over the machine time;
//                 the rest of wall / machine is the program's own. Per step family, the wall time of
//                 the scale-1 cycle and its part inside waits and polls show where the difference goes.
//   soak:         4,500 placements at time scale 0: failures, and the resident memory after a warm-up
//                 of 500 placements and at every 1,000 after it; over the 4,000 it stays within 0.5 %.
#include "benchenv.h"
#include "handlingrig.h"
#include "headinit.h"
#include "specialrig.h"

#include "assemble.h"
#include "boot.h"
#include "dcamalign.h"
#include "exchange.h"
#include "feed.h"
#include "partcheck.h"
#include "v4l2camera.h"
#include "videosrv.h"

#include <QElapsedTimer>
#include <QFile>

#include <map>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <vector>

using namespace handlingtest;

namespace {
using Clock = std::chrono::steady_clock;
constexpr const char* Stack = "LeftStack07";
constexpr double VacuumTime = 0.05; // s, pick and place each
constexpr double WaitsMs = 2 * VacuumTime * 1000;

std::unique_ptr<HandlingRig> rig;
int placements = 0;
bool failed = false;
std::vector<double> software, wall1, machine, ratio;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One cycle placing at board spot `spot`; its wall time in milliseconds (negative when the part did
// not land). Cycles to the same spot make the same moves: each starts where the last one placed.
double cycle(int spot)
{
    const int before = int(rig->parts->landed().size());
    QVariantMap values = component(Stack, 180.0 + 2.0 * (spot % 40), 150.0 - 2.0 * (spot / 40 % 40), 90);
    values["PickVacuumTime"] = VacuumTime;
    values["PlaceVacuumTime"] = VacuumTime;
    ++placements;
    StepRun run;
    Cycle c(run, 1, record(values), false);
    const auto t0 = Clock::now();
    const bool ended = run.run(60000);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!ended || c.placed.count != 1 || int(rig->parts->landed().size()) != before + 1) {
        failed = true;
        return -1;
    }
    return ms;
}

bool setUp()
{
    rig = std::make_unique<HandlingRig>();
    if (!rig->ok() || !rig->reset())
        return false;
    rig->parts->loadTape(Stack, partOf(), 100000, 4);
    rig->core().setTraceLimit(20000);
    StepRun run;
    auto* reset = run.add<HeadReset>();
    reset->in.chl = 1;
    return run.run(10000) && HeadAxis::known(1);
}

void BM_CycleTimeScale0(benchmark::State& state)
{
    rig->core().setTimeScale(0);
    for (auto _ : state) {
        const double ms = cycle(placements);
        if (ms < 0) {
            state.SkipWithError("the part did not land");
            break;
        }
        software.push_back(ms - WaitsMs);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["software_ms"] = median(software);
}
BENCHMARK(BM_CycleTimeScale0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CycleTimeScale1(benchmark::State& state)
{
    constexpr int Spot = 5;
    rig->core().setTimeScale(0);
    cycle(Spot);
    for (auto _ : state) {
        rig->core().setTimeScale(1);
        const double w1 = cycle(Spot);
        rig->core().setTimeScale(2);
        const double w2 = cycle(Spot);
        if (w1 < 0 || w2 < 0) {
            state.SkipWithError("the part did not land");
            break;
        }
        const double m = (w2 - w1) + WaitsMs;
        wall1.push_back(w1);
        machine.push_back(m);
        ratio.push_back(w1 / m);
        state.SetIterationTime(w1 / 1000);
    }
    rig->core().setTimeScale(0);
    state.counters["wall_ms"] = median(wall1);
    state.counters["machine_ms"] = median(machine);
    state.counters["ratio"] = median(ratio);
}
BENCHMARK(BM_CycleTimeScale1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the two-head cycle through the assembly service ----------------------------------------------

std::unique_ptr<servicetest::SpecialRig> services;
constexpr double FixedWaitsMs = 4 * VacuumTime * 1000; // both heads' vacuum and blow times

AssembleEvent* assembly() { return AssembleEvent::AssembleEventSolo; }
Assemble* service() { return services->services.root()->service->assemble; }

QString familyOf(Assemble* a, Action* step)
{
    if (qobject_cast<Feed_1*>(step) || qobject_cast<Feed_2*>(step))
        return QStringLiteral("feed");
    if (qobject_cast<WaitSafe*>(step))
        return QStringLiteral("wait for the checks");
    if (qobject_cast<WaitCCD*>(step))
        return QStringLiteral("wait for the line sensor");
    if (qobject_cast<Pick*>(step))
        return QStringLiteral("pick");
    if (qobject_cast<DcamAlign*>(step))
        return QStringLiteral("camera alignment");
    if (qobject_cast<Place*>(step))
        return QStringLiteral("place");
    return step == a->dumpStep ? QStringLiteral("dump") : QStringLiteral("start the checks");
}

// Wall time per step family of the cycle, and the part of it spent inside a Delay under the cycle
// or a poll period of an exchange step (a fixed wait or a poll period).
class StepClock
{
public:
    explicit StepClock(Assemble* a)
    {
        for (QObject* o : a->core->children()) {
            auto* step = qobject_cast<Action*>(o);
            if (!step)
                continue;
            const QString family = familyOf(a, step);
            connections << QObject::connect(step, &QState::entered, [this, family]() {
                current = family;
                stepTimer.start();
            });
            connections << QObject::connect(
                step, &QState::exited, [this, family]() { wall[family] += stepTimer.nsecsElapsed() / 1e6; });
        }
        // The exchange steps time their poll periods and bus requests without states of their own.
        watch(a->core->findChildren<Delay*>(), &QState::entered, &QState::exited, waiting, waits);
        watch(a->core->findChildren<Poll*>(), &Poll::began, &Poll::ended, waiting, waits);
        watch(a->core->findChildren<Socket*>(), &QState::entered, &QState::exited, exchanging, exchanges);
        watch(a->core->findChildren<BusCall*>(), &BusCall::began, &BusCall::ended, exchanging, exchanges);
    }
    ~StepClock()
    {
        for (const auto& c : connections)
            QObject::disconnect(c);
    }
    static double sum(const std::map<QString, double>& m)
    {
        double t = 0;
        for (const auto& [k, v] : m)
            t += v;
        return t;
    }
    void clear()
    {
        wall.clear();
        waits.clear();
        exchanges.clear();
    }
    // Per family: wall time, time inside a Delay (fixed waits, polls), time inside a bus exchange
    // (frame written, reply awaited and read).
    std::map<QString, double> wall, waits, exchanges;

private:
    struct Span
    {
        int active = 0;
        QElapsedTimer timer;
    };
    // Time during which at least one of `spans` is open (between its `begin` and `end`), per family.
    template <class T, class Begin, class End>
    void watch(const QList<T*>& spans, Begin begin, End end, Span& span, std::map<QString, double>& into)
    {
        for (T* st : spans) {
            connections << QObject::connect(st, begin, [&span]() {
                if (span.active++ == 0)
                    span.timer.start();
            });
            connections << QObject::connect(st, end, [this, &span, &into]() {
                if (--span.active == 0)
                    into[current] += span.timer.nsecsElapsed() / 1e6;
            });
        }
    }

    QList<QMetaObject::Connection> connections;
    QElapsedTimer stepTimer;
    Span waiting, exchanging;
    QString current;
};

struct Variant
{
    const char* name;
    bool camera;
    int placements = 0, failures = 0;
    std::vector<double> own, waits, exchanges;            // ms per placement, time scale 0
    std::vector<double> cpu;                              // GUI thread's CPU ms per placement, time scale 0
    double decodes = 0, grabs = 0;                        // full frame decodes, frames grabbed, per cycle
    double worstMissMm = 0, worstTurnDeg = 0;             // the parts' largest distance and turn off target
    std::map<QString, double> wall, waitsBy, exchangesBy; // ms per placement and family, time scale 0
    std::vector<double> wall1, machine, ratio;
    std::map<QString, double> wall1By, waits1By, exchanges1By; // ms per cycle and family, time scale 1
    // What the poll periods alone add to `machine`: the waits and polls of a time-scale-0 cycle
    // beyond its fixed waits.
    double floor() const { return 1 + (2 * median(waits) - FixedWaitsMs) / median(machine); }
};
Variant sensorPair{"two line-sensor parts", false};
Variant cameraPair{"line-sensor part and camera part", true};
constexpr size_t TraceLimit = 20000; // frames the simulator keeps for the cycle benches
constexpr int SoakWarmUp = 500;      // placements before the first reading: caches and pools fill
constexpr int SoakLength = 4000;     // placements over which the resident memory must stay flat
constexpr int SoakReadEvery = 1000;
// The resident memory and its anonymous part (heap, pools, stacks), kB. The rest are pages of the
// mapped libraries and files, which the kernel drops and reads again as other processes need memory.
struct Resident
{
    long all = 0, anonymous = 0;
};

std::vector<std::pair<int, Resident>> soakReadings; // placements after the warm-up
int soakPlacements = 0, soakFailures = 0;

QSqlRecord assembleRecord(int chl, bool camera, int spot)
{
    const double x = 180.0 + 2.0 * (spot % 40), y = (chl == 1 ? 150.0 : 230.0) - 2.0 * (spot / 40 % 40);
    QVariantMap values = component(chl == 1 ? "LeftStack05"
                                   : camera ? "RightStack04"
                                            : "RightStack03",
                                   x, y, chl == 1 ? 90 : 0);
    values["PickVacuumTime"] = VacuumTime;
    values["PlaceVacuumTime"] = VacuumTime;
    if (camera && chl == 2) {
        values["AligmentMethod"] = "Camera";
        values["Camera"] = "@Threshold;P1=0;P2=0;P3=0;";
    }
    return record(values);
}

bool partChecksIdle()
{
    SpecialEvent* s = SpecialEvent::SpecialEventSolo;
    return servicetest::waitUntil(
        [s]() { return !s->ccd1BusyGet() && !s->ccd2BusyGet() && !s->safe1BusyGet() && !s->safe2BusyGet(); },
        60000);
}

// Whether both parts of the cycle at `spot` landed where they belong: a wrong alignment places a
// part off its target or turned. The largest miss is kept for the report.
bool onTarget(Variant& v, int spot, size_t before)
{
    constexpr double ToleranceMm = 0.05, ToleranceDeg = 0.5;
    const auto landed = services->parts->landed();
    bool ok = true;
    for (size_t i = before; i < landed.size(); ++i) {
        const auto& l = landed[i];
        const int chl = l.part.chl;
        const double dx = l.x - (180.0 + 2.0 * (spot % 40)),
                     dy = l.y - ((chl == 1 ? 150.0 : 230.0) - 2.0 * (spot / 40 % 40));
        const double miss = std::hypot(dx, dy),
                     turn = std::fabs(std::remainder(l.part.angle - (chl == 1 ? 90 : 0), 360.0));
        v.worstMissMm = std::max(v.worstMissMm, miss);
        v.worstTurnDeg = std::max(v.worstTurnDeg, turn);
        if (miss > ToleranceMm || turn > ToleranceDeg) {
            std::fprintf(
                stderr,
                "bench_cycle: cycle at spot %d: head %d's part landed %.3f mm and %.3f deg off its target\n",
                spot, chl, miss, turn);
            ok = false;
        }
    }
    if (!ok)
        ++v.failures;
    return ok;
}

// One cycle of both heads; its wall time in ms, negative when a part did not land on the board.
double assembleCycle(Variant& v, int spot)
{
    const size_t before = services->parts->landed().size();
    assembly()->comp1Set(assembleRecord(1, v.camera, spot));
    assembly()->comp2Set(assembleRecord(2, v.camera, spot));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto over = QObject::connect(assembly(), &AssembleEvent::busyChanged, &loop, [&loop](bool busy) {
        if (!busy)
            loop.quit();
    });
    limit.start(120000);
    QElapsedTimer t;
    t.start();
    assembly()->busySet(true);
    if (assembly()->busyGet())
        loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    QObject::disconnect(over);
    v.placements += 2;
    const bool placed = assembly()->result1Get().value("state") == "CompOK" &&
                        assembly()->result2Get().value("state") == "CompOK" &&
                        services->parts->landed().size() == before + 2;
    if (placed && !onTarget(v, spot, before))
        return -1;
    if (assembly()->busyGet() || !placed) {
        std::fprintf(stderr, "bench_cycle: cycle at spot %d: busy %d, results %s / %s, %d parts landed\n",
                     spot, int(assembly()->busyGet()),
                     qPrintable(assembly()->result1Get().value("state").toString()),
                     qPrintable(assembly()->result2Get().value("state").toString()),
                     int(services->parts->landed().size() - before));
        ++v.failures;
        return -1;
    }
    return ms;
}

bool setUpServices()
{
    if (services)
        return services->ok();
    rig.reset(); // one simulated machine per process: the one-head rig gives way
    services = std::make_unique<servicetest::SpecialRig>();
    if (!services->ok() || !services->services.open() || !services->reset())
        return false;
    services->services.core().setTraceLimit(TraceLimit);
    for (const char* stack : {"LeftStack05", "RightStack03", "RightStack04"})
        services->parts->loadTape(stack, partOf(), 100000, 4);
    assembly()->globalSpeedSet(100);
    assembly()->pcbThinknessSet(0);
    assembly()->affineSet("[[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]");
    assembly()->affineAngleSet(0);
    StepRun run;
    run.add<HeadReset>()->in.chl = 1;
    run.add<HeadReset>()->in.chl = 2;
    return run.run(20000) && HeadAxis::known(1) && HeadAxis::known(2);
}

Resident residentKb()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = statm.readAll().split(' ');
    const long page = sysconf(_SC_PAGESIZE) / 1024;
    if (fields.size() < 3)
        return {};
    return {fields[1].toLong() * page, (fields[1].toLong() - fields[2].toLong()) * page};
}

void assembleTimeScale0(benchmark::State& state, Variant& v)
{
    if (!setUpServices()) {
        state.SkipWithError("no simulated machine with services");
        return;
    }
    services->services.core().setTimeScale(0);
    assembleCycle(v, 0); // the first cycle moves from wherever the machine stood
    StepClock clock(service());
    int cycles = 0, grabs = 0;
    QList<QMetaObject::Connection> grabbed;
    // VideoFrame has no meta-object of its own: findChildren<VideoFrame*> would match every step.
    for (Action* step : services->services.root()->findChildren<Action*>())
        if (dynamic_cast<VideoFrame*>(step))
            grabbed << QObject::connect(step, &QState::finished, [&grabs]() { ++grabs; });
    const qint64 decodes = CameraFrame::fullDecodes();
    for (auto _ : state) {
        clock.clear();
        const double cpu = threadCpuMs();
        const double ms = assembleCycle(v, cycles++);
        v.cpu.push_back((threadCpuMs() - cpu) / 2);
        if (ms < 0) {
            state.SkipWithError("a part did not land");
            break;
        }
        const double waited = StepClock::sum(clock.waits), exchanged = StepClock::sum(clock.exchanges);
        v.own.push_back((ms - waited) / 2);
        v.waits.push_back(waited / 2);
        v.exchanges.push_back(exchanged / 2);
        for (const auto& [family, t] : clock.wall)
            v.wall[family] += t / 2;
        for (const auto& [family, t] : clock.waits)
            v.waitsBy[family] += t / 2;
        for (const auto& [family, t] : clock.exchanges)
            v.exchangesBy[family] += t / 2;
        state.SetIterationTime(ms / 1000);
    }
    for (auto* m : {&v.wall, &v.waitsBy, &v.exchangesBy})
        for (auto& [family, t] : *m)
            t /= std::max(1, cycles);
    v.decodes = double(CameraFrame::fullDecodes() - decodes) / std::max(1, cycles);
    v.grabs = double(grabs) / std::max(1, cycles);
    for (const auto& c : grabbed)
        QObject::disconnect(c);
    partChecksIdle();
    state.counters["own_ms_per_placement"] = median(v.own);
    state.counters["gui_cpu_ms_per_placement"] = median(v.cpu);
    state.counters["waits_ms_per_placement"] = median(v.waits);
}

void assembleTimeScale1(benchmark::State& state, Variant& v)
{
    if (!setUpServices()) {
        state.SkipWithError("no simulated machine with services");
        return;
    }
    constexpr int Spot = 7;
    services->services.core().setTimeScale(0);
    assembleCycle(v, Spot);
    StepClock clock(service());
    for (auto _ : state) {
        double w[2] = {0, 0};
        for (int scale : {1, 2}) {
            partChecksIdle(); // each measured cycle starts with the part checks idle
            services->services.core().setTimeScale(scale);
            clock.clear();
            w[scale - 1] = assembleCycle(v, Spot);
            if (scale != 1)
                continue;
            for (const auto& [family, t] : clock.wall)
                v.wall1By[family] += t;
            for (const auto& [family, t] : clock.waits)
                v.waits1By[family] += t;
            for (const auto& [family, t] : clock.exchanges)
                v.exchanges1By[family] += t;
        }
        if (w[0] < 0 || w[1] < 0) {
            state.SkipWithError("a part did not land");
            break;
        }
        const double m = (w[1] - w[0]) + FixedWaitsMs;
        v.wall1.push_back(w[0]);
        v.machine.push_back(m);
        v.ratio.push_back(w[0] / m);
        state.SetIterationTime(w[0] / 1000);
    }
    for (auto* m : {&v.wall1By, &v.waits1By, &v.exchanges1By})
        for (auto& [family, t] : *m)
            t /= std::max<size_t>(1, v.ratio.size());
    partChecksIdle();
    services->services.core().setTimeScale(0);
    state.counters["ratio"] = median(v.ratio);
    state.counters["floor"] = v.floor();
}

void BM_AssembleTwoSensorsTimeScale0(benchmark::State& state) { assembleTimeScale0(state, sensorPair); }
void BM_AssembleWithCameraTimeScale0(benchmark::State& state) { assembleTimeScale0(state, cameraPair); }
void BM_AssembleTwoSensorsTimeScale1(benchmark::State& state) { assembleTimeScale1(state, sensorPair); }
void BM_AssembleWithCameraTimeScale1(benchmark::State& state) { assembleTimeScale1(state, cameraPair); }
BENCHMARK(BM_AssembleTwoSensorsTimeScale0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_AssembleWithCameraTimeScale0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_AssembleTwoSensorsTimeScale1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AssembleWithCameraTimeScale1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The simulator runs in this process only for the benches: its record of every part set down (the
// landing check of a cycle) and its frame trace are its own, not the program's. The soak lets the
// record go after each cycle and keeps no trace, so that what it reads is the program's memory.
void forgetPlacedParts()
{
    services->services.world().with([](sim::MachineState& m) {
        m.placed.clear();
        m.placed.shrink_to_fit();
    });
}

// Growth over the soak, of the resident memory or of its anonymous part.
double soakGrowth(long Resident::*part)
{
    if (soakReadings.size() < 2 || soakReadings.front().second.*part <= 0)
        return 0;
    const long first = soakReadings.front().second.*part;
    return double(soakReadings.back().second.*part - first) / first;
}

// Placements at time scale 0: failures, and the resident memory after the warm-up and every
// SoakReadEvery placements after it.
void BM_AssembleSoak(benchmark::State& state)
{
    if (!setUpServices()) {
        state.SkipWithError("no simulated machine with services");
        return;
    }
    sim::BridgeCore& core = services->services.core();
    core.setTimeScale(0);
    core.setTraceLimit(0);
    core.clearTrace();
    Variant soak{"soak", false};
    for (auto _ : state) {
        for (int cycle = 0; soak.placements < SoakWarmUp + SoakLength; ++cycle) {
            assembleCycle(soak, cycle);
            forgetPlacedParts();
            const int after = soak.placements - SoakWarmUp;
            if (after >= 0 && after % SoakReadEvery == 0)
                soakReadings.emplace_back(after, residentKb());
        }
    }
    partChecksIdle();
    core.setTraceLimit(TraceLimit);
    soakPlacements = soak.placements;
    soakFailures = soak.failures;
    state.counters["failures"] = soakFailures;
    state.counters["rss_growth"] = soakGrowth(&Resident::all);
    state.counters["anon_growth"] = soakGrowth(&Resident::anonymous);
}
BENCHMARK(BM_AssembleSoak)->Unit(benchmark::kMillisecond)->Iterations(1);

void printFamilies(const std::map<QString, double>& wall, const std::map<QString, double>& waits,
                   const std::map<QString, double>& exchanges)
{
    auto at = [](const std::map<QString, double>& m, const QString& k) {
        const auto it = m.find(k);
        return it == m.end() ? 0.0 : it->second;
    };
    for (const auto& [family, t] : wall)
        std::printf("                  %-28s      %10.2f %10.2f %10.2f\n", qPrintable(family), t,
                    at(waits, family), at(exchanges, family));
}

void printVariant(const Variant& v)
{
    std::printf("\ntwo-head cycle through the assembly service, %s: %d placements, %d failed cycles\n",
                v.name, v.placements, v.failures);
    std::printf("  every part on its target within %.3f mm and %.3f deg (largest misses)\n", v.worstMissMm,
                v.worstTurnDeg);
    std::printf(
        "  time scale 0: own time per placement, outside waits and polls  %8.2f ms (median; target <= 5)\n",
        median(v.own));
    std::printf(
        "                GUI thread's CPU per placement                   %8.2f ms (median; mean %.2f)\n",
        median(v.cpu), std::accumulate(v.cpu.begin(), v.cpu.end(), 0.0) / std::max<size_t>(1, v.cpu.size()));
    std::printf("                full frame decodes per cycle                    %8.2f    (frames the grabs "
                "took: %.2f)\n",
                v.decodes, v.grabs);
    std::printf("                fixed waits and poll periods per placement       %8.2f ms (median; %.0f ms "
                "of it vacuum and blow)\n",
                median(v.waits), FixedWaitsMs / 2);
    std::printf("                bus exchanges per placement (frame out, reply in) %8.2f ms (median)\n",
                median(v.exchanges));
    std::printf("                per step family (mean per placement)    wall ms  waits/polls  exchanges\n");
    printFamilies(v.wall, v.waitsBy, v.exchangesBy);
    std::printf("  time scale 1: wall time per cycle                               %8.2f ms (median)\n",
                median(v.wall1));
    std::printf("                machine time modelled                           %8.2f ms (median)\n",
                median(v.machine));
    std::printf(
        "                wall / machine                                  %8.4f    (median; target <= 1.01)\n",
        median(v.ratio));
    std::printf("                floor set by the poll periods                   %8.4f    (ratio within 0.3 "
                "%% of it: %s)\n",
                v.floor(), median(v.ratio) <= v.floor() * 1.003 ? "yes" : "no");
    std::printf("                per step family (mean per cycle)        wall ms  waits/polls  exchanges\n");
    printFamilies(v.wall1By, v.waits1By, v.exchanges1By);
}
}

int main(int argc, char** argv)
{
    useAssembledInstall(DAVADI_BENCH_APPDIR);
    QCoreApplication app(argc, argv);
    // The motions log every step; the figures are what this program prints.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // The engine started before main set the install directory: the cycle's board points need the
    // installed modules.
    RunPy::loadModules(QStringLiteral(DAVADI_BENCH_APPDIR "python/"), true);
    if (!setUp()) {
        std::fprintf(stderr, "bench_cycle: no simulated machine to run on (install directory %s)\n",
                     qPrintable(qEnvironmentVariable("DAVADI_APP_DIR")));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nplacement cycle (feed, pick, line-sensor align, place), %d placements, %s\n", placements,
                failed ? "SOME PARTS DID NOT LAND" : "every part landed");
    std::printf("  time scale 0: software's own time per placement   %8.2f ms (median, plus %.0f ms of "
                "vacuum and blow)\n",
                median(software), WaitsMs);
    std::printf("  time scale 1: wall time per placement              %8.2f ms (median)\n", median(wall1));
    std::printf("                machine time modelled                %8.2f ms (median)\n", median(machine));
    std::printf("                wall / machine                       %8.4f    (median; target <= 1.03)\n",
                median(ratio));
    printVariant(sensorPair);
    printVariant(cameraPair);
    std::printf("\nsoak: %d placements at time scale 0, %d failed cycles; resident memory after %d "
                "placements and then:\n",
                soakPlacements, soakFailures, SoakWarmUp);
    const Resident first = soakReadings.empty() ? Resident() : soakReadings.front().second;
    for (const auto& [after, r] : soakReadings)
        std::printf("        %+6d placements  resident %8ld kB %+6ld kB   anonymous %8ld kB %+6ld kB\n",
                    after, r.all, r.all - first.all, r.anonymous, r.anonymous - first.anonymous);
    std::printf(
        "      over %d placements: resident %+.2f %%, anonymous %+.2f %% (target: resident within 0.5 %%)\n",
        SoakLength, soakGrowth(&Resident::all) * 100, soakGrowth(&Resident::anonymous) * 100);
    std::fflush(stdout);
    services.reset();
    rig.reset();
    return failed || sensorPair.failures || cameraPair.failures || soakFailures ? 1 : 0;
}
