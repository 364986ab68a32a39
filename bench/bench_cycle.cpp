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
#include "benchenv.h"
#include "handlingrig.h"
#include "headinit.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace handlingtest;

namespace {
using Clock = std::chrono::steady_clock;
constexpr const char* Stack = "LeftStack07";
constexpr double VacuumTime = 0.05;   // s, pick and place each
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
}

int main(int argc, char** argv)
{
    useAssembledInstall(DAVADI_BENCH_APPDIR);
    QCoreApplication app(argc, argv);
    // The motions log every step; the figures are what this program prints.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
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
    std::printf("  time scale 0: software's own time per placement   %8.2f ms (median, plus %.0f ms of vacuum and blow)\n",
                median(software), WaitsMs);
    std::printf("  time scale 1: wall time per placement              %8.2f ms (median)\n", median(wall1));
    std::printf("                machine time modelled                %8.2f ms (median)\n", median(machine));
    std::printf("                wall / machine                       %8.4f    (median; target <= 1.03)\n", median(ratio));
    std::fflush(stdout);
    rig.reset();
    return failed ? 1 : 0;
}
