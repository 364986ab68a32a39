// A whole production run of 100 line-sensor components from two tape stacks on one panel anchored by
// two marks, driven as the work page drives it (tests/work/runrig.h), on the in-process simulator at
// time scale 0: the machine takes no time, so the wall time from Run to "工作完成" is the program's
// own, apart from the time spent in its deliberate waits (every Delay under the run, the assembly
// cycle and the special services: vacuum and blow times, settle delays, poll periods), which is
// shown apart. Target: at most 40 ms of the program's own time per placement. The GUI thread's CPU
// time per placement is shown beside it.
#include "benchenv.h"
#include "runrig.h"

#include "boot.h"
#include "assemble.h"
#include "exchange.h"
#include "specialsrv.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int Components = 100;
constexpr int Runs = 3;

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall time during which at least one of the Delays under `roots` runs, or a poll period of an
// exchange step (which times its polls without a state of its own).
class WaitClock
{
public:
    explicit WaitClock(const QList<QObject*>& roots)
    {
        for (QObject* root : roots) {
            for (Delay* d : root->findChildren<Delay*>())
                watch(d, &QState::entered, &QState::exited);
            for (Poll* p : root->findChildren<Poll*>())
                watch(p, &Poll::began, &Poll::ended);
        }
    }
    template<class T, class Begin, class End> void watch(T* waiting, Begin begin, End end)
    {
        QObject::connect(waiting, begin, [this]() {
            if (active++ == 0)
                timer.start();
        });
        QObject::connect(waiting, end, [this]() {
            if (--active == 0)
                ms += timer.nsecsElapsed() / 1e6;
        });
    }
    double ms = 0;

private:
    int active = 0;
    QElapsedTimer timer;
};

std::vector<worktest::Row> rows()
{
    static std::vector<QByteArray> names;
    std::vector<worktest::Row> r;
    for (int i = 0; i < Components; ++i) {
        names.push_back("C" + QByteArray::number(i + 1));
        r.push_back({names.back().constData(), "TST-SENSOR", i % 2 ? "RightStack03" : "LeftStack05", i % 2 ? 2 : 4,
                     180.0 + 4 * (i % 20), 120.0 + 6 * (i / 20), double(i % 4 * 90), "1", "False"});
    }
    return r;
}

struct Figures
{
    double wall = 0, waits = 0, cpu = 0;
    int placed = 0;
};

bool runOnce(worktest::RunRig& run, Figures& f)
{
    if (!run.reset())
        return false;
    for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
        run.special.parts->loadTape(stack, handlingtest::partOf(), 100000, pitch);
    const servicetest::BoardPose pose;
    if (!run.makeJob("bench.pcb", rows(), {{{160, 100}, {290, 200}}}, pose) || !run.enterWork("bench.pcb"))
        return false;
    SysService* service = run.special.services.root()->service;
    WaitClock waits({service->special, service->assemble, run.root});
    const size_t before = run.special.parts->landed().size();
    QElapsedTimer wall;
    const double cpu0 = threadCpuMs();
    wall.start();
    run.pressRun();
    if (!run.runUntil("info 工作完成", 600000))
        return false;
    f.wall = wall.nsecsElapsed() / 1e6;
    f.cpu = threadCpuMs() - cpu0;
    f.waits = waits.ms;
    f.placed = int(run.special.parts->landed().size() - before);
    return run.inStandby(60000) && run.leaveWork();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}

int main(int argc, char** argv)
{
    useAssembledInstall(DAVADI_BENCH_APPDIR);
    QCoreApplication app(argc, argv);
    // The steps log every move; the figures are what this program prints.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    RunPy::loadModules(QStringLiteral(DAVADI_BENCH_APPDIR "python/"), true);
    auto run = std::make_unique<worktest::RunRig>();
    if (!run->ok()) {
        std::fprintf(stderr, "bench_workrun: no simulated machine to run on\n");
        return 1;
    }
    std::vector<double> own, waits, cpu, wall;
    bool failed = false;
    for (int i = 0; i < Runs && !failed; ++i) {
        Figures f;
        failed = !runOnce(*run, f) || f.placed != Components;
        if (failed) {
            std::fprintf(stderr, "bench_workrun: run %d failed, %d placed: %s\n", i + 1, f.placed, qPrintable(run->shown()));
            break;
        }
        wall.push_back(f.wall / f.placed);
        waits.push_back(f.waits / f.placed);
        own.push_back((f.wall - f.waits) / f.placed);
        cpu.push_back(f.cpu / f.placed);
    }
    std::printf("production run of %d components at time scale 0, %d runs (medians per placement)\n", Components, int(own.size()));
    std::printf("  wall time                        %8.2f ms\n", median(wall));
    std::printf("  in deliberate waits              %8.2f ms\n", median(waits));
    std::printf("  program's own time               %8.2f ms (target <= 40 ms)\n", median(own));
    std::printf("  GUI thread CPU time              %8.2f ms\n", median(cpu));
    std::fflush(stdout);
    run.reset();
    return failed ? 1 : 0;
}
