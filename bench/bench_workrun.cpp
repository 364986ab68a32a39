// Production runs on jobs of 100, 5,000 and 50,000 components of one board, and of 5,000 components on
// 20 panels (250 each, panel after panel), line-sensor parts from two tape stacks, driven as the work
// page drives them (tests/work/runrig.h) on the in-process simulator at time scale 0: the machine takes
// no time, so the wall time is the program's own, apart from the time spent in its deliberate waits
// (every Delay under the run, the assembly cycle and the special services: vacuum and blow times,
// settle delays, poll periods), which is shown apart.
//
// A run places the first 250 components of its job (all of a job of 100) and is then aborted, so a job
// of 50,000 costs no more time than one of 5,000: what is measured is a placement's cost against the
// size of the job it belongs to. Per placement, from the first placed component to the last (the run's
// start, its "sync" over the whole job and the first anchoring apart, shown as "start"):
//   own_ms         wall time minus the deliberate waits (target at 100 components: at most 10 ms)
//   gui_cpu_ms     the GUI thread's CPU time (target: at 50,000 within 1.3x of 100)
//   strategy_ms    inside the run strategy's Python calls ("database.work_strategy")
//   runlog_ms      inside the run log's Python calls ("database.loginput_opt")
//   python_cpu_ms  the GUI thread's CPU time inside those two (the rest of gui_cpu_ms is the C++ side)
//   complist_ms    the completion list brought up to date after a placement (from the end of
//                  "set-comp-done" to the start of the "CompDone" entry)
// and own_run_ms, the program's own time per placement from Run to the last placed component;
// to_motion_ms, the wall time from Run to its first motion (the heads' reset after Run's checks and
// "sync"), and start_ms, to the first placed component.
// Each job size is one benchmark row; --benchmark_repetitions runs it again. A row with points seen
// gives its job the regions of a generated list (one generated before its regions were recorded:
// Run computes them from the list) and that many points seen on the board beside its rows, each
// one more region of the board every row is checked against at Run, each kept with the row seen
// there as the components page keeps it.
//
// The anchoring of a board of panels ("anchoring" rows: 2 panels side by side, 3 x 2 panels; the
// simulator at time scale 0, where only the program's own time and the cameras' frames count, and at
// 1, the gantry's moves at their true speed): every panel's marks are found before the first part
// goes down (the survey, which anchors the panel placed first), then each later panel's marks are
// looked at again right before its parts. Per board, one part a panel, run to its end:
//   anchorings       how many mark searches the board took (the survey's and the looks again)
//   first_ms         wall time of each panel's first search (the survey), summed
//   again_ms         wall time of the looks again, summed: what catching a board moved costs
//   board_ms         wall time from Run to the board's end
// The "boardRun" rows place whole boards at time scale 1 (3 x 2 panels of 10 parts, 2 x 1 of 30): what
// the anchoring costs a board as an operator runs it (see boardRun).
#include "benchenv.h"
#include "runrig.h"
#include "sqlfile.h"
#include "wholerun.h"

#include "assemble.h"
#include "boot.h"
#include "exchange.h"
#include "fiducialsearch.h"
#include "spaffine.h"
#include "specialsrv.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr int Placed = 250;
std::unique_ptr<worktest::RunRig> rig;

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
    ~WaitClock()
    {
        for (const auto& c : connections)
            QObject::disconnect(c);
    }
    template <class T, class Begin, class End> void watch(T* waiting, Begin begin, End end)
    {
        connections << QObject::connect(waiting, begin, [this]() {
            if (active++ == 0)
                timer.start();
        });
        connections << QObject::connect(waiting, end, [this]() {
            if (--active == 0)
                ms += timer.nsecsElapsed() / 1e6;
        });
    }
    double ms = 0;

private:
    int active = 0;
    QElapsedTimer timer;
    QList<QMetaObject::Connection> connections;
};

// The strategy's and the run log's Python calls timed inside the engine, and the time from the end of
// each "set-comp-done" to the start of the "CompDone" entry that follows it: the completion list's
// update, which the run makes between the two.
bool timePythonCalls()
{
    return RunPy::evalScript(QStringLiteral(
        "import database, time\n"
        "_bench = {'strategy': 0.0, 'runlog': 0.0, 'strategy_cpu': 0.0, 'runlog_cpu': 0.0, 'complist': 0.0,\n"
        "          'done_at': None}\n"
        "def _bench_timed(call, key):\n"
        "    def timed(*args):\n"
        "        begun, cpu = time.perf_counter(), time.thread_time()\n"
        "        if key == 'runlog' and len(args) > 2 and args[2] == 'CompDone' and _bench['done_at']:\n"
        "            _bench['complist'] += begun - _bench['done_at']\n"
        "            _bench['done_at'] = None\n"
        "        try:\n"
        "            return call(*args)\n"
        "        finally:\n"
        "            ended = time.perf_counter()\n"
        "            _bench[key] += ended - begun\n"
        "            _bench[key + '_cpu'] += time.thread_time() - cpu\n"
        "            if key == 'strategy' and args and args[0] == 'set-comp-done':\n"
        "                _bench['done_at'] = ended\n"
        "    return timed\n"
        "database.work_strategy = _bench_timed(database.work_strategy, 'strategy')\n"
        "database.loginput_opt = _bench_timed(database.loginput_opt, 'runlog')\n"));
}

struct Reading
{
    double wall = 0, waits = 0, cpu = 0, strategy = 0, runlog = 0, complist = 0, strategyCpu = 0,
           runlogCpu = 0;

    static Reading now(const QElapsedTimer& clock, const WaitClock& waits)
    {
        const QVariantMap py = RunPy::callScript(QStringLiteral("_bench")).toMap();
        return {clock.nsecsElapsed() / 1e6,
                waits.ms,
                threadCpuMs(),
                py.value(QStringLiteral("strategy")).toDouble() * 1e3,
                py.value(QStringLiteral("runlog")).toDouble() * 1e3,
                py.value(QStringLiteral("complist")).toDouble() * 1e3,
                py.value(QStringLiteral("strategy_cpu")).toDouble() * 1e3,
                py.value(QStringLiteral("runlog_cpu")).toDouble() * 1e3};
    }
};

// `count` components, positions repeating every 100 on the board, split into `panels` panels one after
// the other; every panel has the same marks (identical panels). With `seen` points seen on the board:
// the first 100 rows as the list every row was generated from, on panels whose origin is its first
// row, and the points along the rows (so that each lies at a row, as a point seen does), each with
// the designator of the row it lies at.
struct Job
{
    Job(int count, int panels, int seen)
    {
        if (seen > 0)
            generated = QStringList{
                "UPDATE Component SET Area = 'OriginalList'",
                "INSERT INTO OriginalList (Designator, Footprint, [Mid X], [Mid Y], Rotation) "
                "SELECT Designator, Footprint, X, Y, Rotation FROM Component WHERE rowid <= 100 ORDER BY "
                "rowid",
                "UPDATE PCB SET X = 180, Y = 120 WHERE Name = 'PanelUnit'",
                QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO PCB (Name, Value, X, Y, Type) SELECT 'Seen', '1', 180 + 76.0 * i / %1, "
                        "120 + 6 * (i % 5), 'C' || ((i % 5) * 20 + CAST(round(19.0 * i / %1) AS INTEGER) + 1) "
                        "FROM n")
                    .arg(std::max(1, seen - 1))};
        names.reserve(count);
        for (int i = 0; i < count; ++i) {
            names.push_back("C" + QByteArray::number(i + 1));
            panelNames.push_back(QByteArray::number(1 + i / std::max(1, count / panels)));
        }
        for (int i = 0; i < count; ++i) {
            const int at = i % 100;
            rows.push_back({names[i].constData(), "TST-SENSOR", i % 2 ? "RightStack03" : "LeftStack05",
                            i % 2 ? 2 : 4, 180.0 + 4 * (at % 20), 120.0 + 6 * (at / 20), double(i % 4 * 90),
                            panelNames[i].constData(), "False"});
        }
        marks.assign(panels, {{160, 100}, {290, 200}});
    }
    std::vector<QByteArray> names, panelNames;
    std::vector<worktest::Row> rows;
    worktest::PanelMarks marks;
    QStringList generated;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// What the work page's abort button does during a run.
void abortRun()
{
    worktest::work()->pauseSet(true);
    worktest::work()->stepModeSet(false);
    worktest::work()->workStateSet(QStringLiteral("init"));
}

// One run of the job up to its `placements`-th placed component: the readings at the first and the
// last, and at Run.
bool runOnce(const Job& job, int placements, Reading (&at)[3], double* toMotion, QString* why)
{
    worktest::RunRig& run = *rig;
    if (!run.reset())
        return *why = QStringLiteral("no machine reset"), false;
    for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
        run.special.parts->loadTape(stack, handlingtest::partOf(), placements + 50, pitch);
    if (!run.makeJob("bench.pcb", job.rows, job.marks, servicetest::BoardPose()) ||
        !testkit::execOn(run.workDir() + "bench.pcb", job.generated) || !run.enterWork("bench.pcb"))
        return *why = QStringLiteral("no job in standby: ") + run.shown(), false;
    SysService* service = run.special.services.root()->service;
    WaitClock waits({service->special, service->assemble, run.root});
    QElapsedTimer clock;
    QEventLoop placing;
    int placed = 0;
    auto count = [&](const QVariantMap& result) {
        if (result.value(QStringLiteral("state")).toString() != QLatin1String("CompOK"))
            return;
        ++placed;
        if (placed == 1)
            at[1] = Reading::now(clock, waits);
        if (placed == placements) {
            at[2] = Reading::now(clock, waits);
            placing.quit();
        }
    };
    AssembleEvent* assembly = AssembleEvent::AssembleEventSolo.get();
    const QList<QMetaObject::Connection> counting{
        QObject::connect(assembly, &AssembleEvent::result1Changed, count),
        QObject::connect(assembly, &AssembleEvent::result2Changed, count),
        QObject::connect(worktest::work(), &WorkEvent::workStateChanged, [&placing](const QString& s) {
            if (s != QLatin1String("active"))
                placing.quit(); // the run ended
        }),
        QObject::connect(run.root->active->reset, &QState::entered, [&]() {
            if (*toMotion < 0)
                *toMotion = clock.nsecsElapsed() / 1e6;
        })};
    *toMotion = -1;
    QTimer::singleShot(placements * 2000 + 60000, &placing, &QEventLoop::quit);
    clock.start();
    at[0] = Reading::now(clock, waits);
    run.pressRun();
    placing.exec();
    for (const auto& c : counting)
        QObject::disconnect(c);
    if (placed < placements)
        *why = QStringLiteral("the run stopped after %1 placements: %2").arg(placed).arg(run.shown());
    abortRun();
    return run.inStandby(60000) && run.leaveWork() && placed >= placements;
}

void workRun(benchmark::State& state)
{
    const Job job(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    const int placements = std::min(Placed, int(state.range(0)));
    std::vector<double> own, cpu, strategy, runlog, complist, ownRun, start, pythonCpu, toMotion;
    for (auto _ : state) {
        Reading at[3];
        QString why;
        double motion = -1;
        if (!runOnce(job, placements, at, &motion, &why)) {
            state.SkipWithError(qPrintable(why));
            return;
        }
        const int n = placements - 1;
        const Reading& a = at[1];
        const Reading& b = at[2];
        own.push_back(((b.wall - a.wall) - (b.waits - a.waits)) / n);
        cpu.push_back((b.cpu - a.cpu) / n);
        strategy.push_back((b.strategy - a.strategy) / n);
        runlog.push_back((b.runlog - a.runlog) / n);
        complist.push_back((b.complist - a.complist) / n);
        pythonCpu.push_back(((b.strategyCpu - a.strategyCpu) + (b.runlogCpu - a.runlogCpu)) / n);
        ownRun.push_back(((b.wall - at[0].wall) - (b.waits - at[0].waits)) / placements);
        start.push_back(a.wall - at[0].wall);
        toMotion.push_back(motion - at[0].wall);
        state.SetIterationTime((b.wall - a.wall) / 1e3 / n);
    }
    state.counters["own_ms"] = median(own);
    state.counters["gui_cpu_ms"] = median(cpu);
    state.counters["strategy_ms"] = median(strategy);
    state.counters["runlog_ms"] = median(runlog);
    state.counters["complist_ms"] = median(complist);
    state.counters["python_cpu_ms"] = median(pythonCpu);
    state.counters["own_run_ms"] = median(ownRun);
    state.counters["start_ms"] = median(start);
    state.counters["to_motion_ms"] = median(toMotion);
    state.counters["placed"] = placements;
}

// One board of `job` placed whole, on a fresh machine, at time scale `scale`, the board lying 0.8
// degrees and (0.3, -0.2) mm off where it was taught: `watch` connects what the row measures (dropped
// once the board is done). The wall time from Run to the board's end, or a negative time with the row
// skipped when the board was not placed.
double placeBoard(benchmark::State& state, const benchwork::PanelBoard& job, double scale,
                  const std::function<QList<QMetaObject::Connection>()>& watch)
{
    worktest::RunRig& run = *rig;
    if (!run.reset())
        return state.SkipWithError("no machine reset"), -1;
    for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
        run.special.parts->loadTape(stack, handlingtest::partOf(), int(job.rows.size()) + 4, pitch);
    if (!run.makeJob("board.pcb", job.rows, job.marks, servicetest::BoardPose{0.8, {0.3, -0.2}}) ||
        !run.enterWork("board.pcb"))
        return state.SkipWithError(qPrintable("no job in standby: " + run.shown())), -1;
    run.special.services.core().setTimeScale(scale);
    const QList<QMetaObject::Connection> watching = watch();
    QElapsedTimer clock;
    clock.start();
    run.pressRun();
    const bool done = run.runUntil(QStringLiteral("info 工作完成"), 1200000);
    const double boardMs = clock.nsecsElapsed() / 1e6;
    for (const auto& c : watching)
        QObject::disconnect(c);
    run.special.services.core().setTimeScale(0);
    if (!done || !run.inStandby(60000) || !run.leaveWork())
        return state.SkipWithError(qPrintable("the board was not placed: " + run.shown())), -1;
    state.SetIterationTime(boardMs / 1e3);
    return boardMs;
}

FiducialSearch* fiducialSearch() { return rig->special.services.root()->service->special->affine->affine; }

// A row's figures, one reading of each an iteration; the row shows their medians.
struct Figures
{
    std::map<std::string, std::vector<double>> readings;

    void add(std::initializer_list<std::pair<const char*, double>> figures)
    {
        for (const auto& [name, value] : figures)
            readings[name].push_back(value);
    }
    void report(benchmark::State& state) const
    {
        for (const auto& [name, values] : readings)
            state.counters[name] = median(values);
    }
};

void anchoring(benchmark::State& state)
{
    const benchwork::PanelBoard job(int(state.range(0)), int(state.range(1)), 1);
    Figures figures;
    for (auto _ : state) {
        QSet<int> seen;
        QElapsedTimer anchor;
        double firstMs = 0, againMs = 0;
        int anchorings = 0;
        bool firstVisit = false;
        FiducialSearch* search = fiducialSearch();
        const double boardMs = placeBoard(state, job, double(state.range(2)), [&]() {
            return QList<QMetaObject::Connection>{
                QObject::connect(search, &QState::entered,
                                 [&]() {
                                     ++anchorings;
                                     firstVisit = !seen.contains(worktest::work()->currentPanelNumGet());
                                     seen.insert(worktest::work()->currentPanelNumGet());
                                     anchor.start();
                                 }),
                QObject::connect(search, &QState::exited,
                                 [&]() { (firstVisit ? firstMs : againMs) += anchor.nsecsElapsed() / 1e6; })};
        });
        if (boardMs < 0)
            return;
        figures.add({{"anchorings", anchorings},
                     {"first_ms", firstMs},
                     {"again_ms", againMs},
                     {"board_ms", boardMs}});
    }
    figures.report(state);
}

// A whole board placed at the gantry's true speed (time scale 1), as an operator runs it: what the
// anchoring of its panels costs the board. Per board:
//   board_ms       wall time from Run to the board's end
//   first_part_ms  wall time from Run to the first part set down
//   search_ms      wall time in the mark searches, summed
//   searches       how many mark searches the board took
//   looks          how many pictures of marks they matched
void boardRun(benchmark::State& state)
{
    // Five parts a line, 9 mm by 7 mm apart from 4.5 mm in from the panel's first mark: 30 parts fill a
    // panel.
    const benchwork::PanelBoard job(int(state.range(0)), int(state.range(1)), int(state.range(2)),
                                    {5, {4.5, 4.5}, {9, 7}, false});
    Figures figures;
    for (auto _ : state) {
        QElapsedTimer clock, search;
        double firstMs = 0, searchMs = 0;
        int searchCount = 0, lookCount = 0;
        FiducialSearch* fiducials = fiducialSearch();
        AssembleEvent* assembly = AssembleEvent::AssembleEventSolo.get();
        const auto placed = [&](const QVariantMap& result) {
            if (firstMs == 0 && result.value(QStringLiteral("state")).toString() == QLatin1String("CompOK"))
                firstMs = clock.nsecsElapsed() / 1e6;
        };
        const double boardMs = placeBoard(state, job, 1, [&]() {
            clock.start();
            return QList<QMetaObject::Connection>{
                QObject::connect(fiducials, &QState::entered,
                                 [&]() {
                                     ++searchCount;
                                     search.start();
                                 }),
                QObject::connect(fiducials, &QState::exited,
                                 [&]() { searchMs += search.nsecsElapsed() / 1e6; }),
                QObject::connect(fiducials->get, &QState::exited, [&]() { ++lookCount; }),
                QObject::connect(assembly, &AssembleEvent::result1Changed, placed),
                QObject::connect(assembly, &AssembleEvent::result2Changed, placed)};
        });
        if (boardMs < 0)
            return;
        figures.add({{"board_ms", boardMs},
                     {"first_part_ms", firstMs},
                     {"search_ms", searchMs},
                     {"searches", searchCount},
                     {"looks", lookCount}});
    }
    figures.report(state);
}
}

// Panel columns, rows, parts a panel.
BENCHMARK(boardRun)
    ->ArgNames({"columns", "rows", "parts"})
    ->Args({3, 2, 10})
    ->Args({2, 1, 30})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Panel columns, rows, time scale.
BENCHMARK(anchoring)
    ->ArgNames({"columns", "rows", "scale"})
    ->Args({2, 1, 0})
    ->Args({3, 2, 0})
    ->Args({2, 1, 1})
    ->Args({3, 2, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Components, panels, points seen on the board.
BENCHMARK(workRun)
    ->ArgNames({"components", "panels", "seen"})
    ->Args({100, 1, 0})
    ->Args({5000, 1, 0})
    ->Args({50000, 1, 0})
    ->Args({5000, 20, 0})
    ->Args({5000, 1, 1000})
    ->Args({50000, 1, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchwork::runRows(argc, argv, "bench_workrun", rig, timePythonCalls, []() { return 0; });
}
