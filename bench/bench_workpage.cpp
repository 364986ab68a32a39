// The work page's switch to the completion list when a run starts, for a job of 5,000 components
// part-way through its pass: the refresh script on the job connection and the completion view
// fetched whole, both on the GUI thread (target at most 100 ms, as for opening the job). The
// longest round is the GUI thread's longest stall during the switch. Works on a private copy of
// the install directory.
#include "database.h"
#include "datafixture.h"
#include "sqlmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

DataFixture fixture;
constexpr int components = 5000;

// Five materials, every third component placed in the pass in progress.
bool makeRunningJob(const QString& name)
{
    Database build(QStringLiteral("benchbuild"));
    const bool ok =
        build.load(fixture.newJob(name)) &&
        build.execScript(QStringLiteral(
            "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 4) "
            "INSERT INTO Materiel (Name, Footprint, Stack) SELECT 'Part' || i, 'R0603', 'RightStack0' || (i + 1) FROM k;"
            "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < %1 - 1) "
            "INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel) "
            "SELECT 'R' || i, i % 80, i / 80, 0, 'Part' || (i % 5), 'R0603', 'False', '1' FROM k;"
            "INSERT INTO RunComp (CompRowid, Designator, State) "
            "SELECT rowid, Designator, CASE WHEN rowid % 3 = 0 THEN 'Done' ELSE '' END FROM Component;"
            "UPDATE RunJob SET Value = '1' WHERE Name = 'Pass';")
                             .arg(components));
    build.close();
    return ok;
}

// Rounds of `step` on `model`, each checked to leave every component in it; the longest round is
// reported beside the mean.
template<class Step> void timeRounds(benchmark::State& state, SqlModel* model, Step step)
{
    double longest = 0;
    bool ok = model != nullptr;
    for (auto _ : state) {
        QElapsedTimer round;
        round.start();
        ok = ok && step(model);
        longest = std::max(longest, round.nsecsElapsed() / 1e6);
        ok = ok && model->rowCount() == components;
    }
    state.counters["longest_ms"] = longest;
    if (!ok)
        state.SkipWithError("the list did not hold every component");
}

void BM_SwitchToCompletionList(benchmark::State& state)
{
    timeRounds(state, WorkFileDB::model(QStringLiteral("UnionComplist")), [](SqlModel* list) {
        return WorkFileDB::execScriptFile(QStringLiteral("UpdateComplistData.sql")) && list->select();
    });
}
BENCHMARK(BM_SwitchToCompletionList)->Unit(benchmark::kMillisecond)->Iterations(30);

// The way back when the run ends: the component view re-read.
void BM_BackToComponentList(benchmark::State& state)
{
    timeRounds(state, WorkFileDB::model(QStringLiteral("UnionComponent")), [](SqlModel* view) { return view->select(); });
}
BENCHMARK(BM_BackToComponentList)->Unit(benchmark::kMillisecond)->Iterations(30);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("DAVADI_APP_DIR", DAVADI_BUILD_APPDIR);
    if (!fixture.setUp()) {
        fprintf(stderr, "bench_workpage: no assembled install directory at %s\n", DAVADI_BUILD_APPDIR);
        return 1;
    }
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtCriticalMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    LibraryDB library;
    WorkFileDB work;
    if (!makeRunningJob(QStringLiteral("running.pcb")) || !WorkFileDB::load(QStringLiteral("running.pcb"))) {
        fprintf(stderr, "bench_workpage: the job did not load\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
