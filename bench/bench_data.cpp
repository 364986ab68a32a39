// The data layer's cost: opening a job file of 5,000 components on the job connection with its
// component view fetched whole (target at most 100 ms), and one write-back of a machine setting to
// its row (target at most 200 us). Works on a private copy of the install directory.
#include "database.h"
#include "datafixture.h"
#include "eventobjects.h"
#include "sqlmodel.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

DataFixture fixture;
QString bigJob;

// Components spread over ten materials, as a generated job file holds them.
QString makeJob(int components)
{
    const QString path = fixture.newJob(QStringLiteral("big%1.pcb").arg(components));
    Database build(QStringLiteral("benchbuild"));
    build.load(path);
    build.execScript(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
        "INSERT INTO Materiel (Name, Footprint, Stack, Pitch, PickHeight, PlaceHeightOffset, HoldingHeight, "
        "PickVacuumTime, PlaceVacuumTime, PickSpeed, PlaceSpeed, MovingSpeed, Accuracy, PickRetry, Skip) "
        "SELECT 'M' || i, CASE i % 3 WHEN 0 THEN 'R0603' WHEN 1 THEN 'C0805' ELSE 'SOT23' END, "
        "printf('LeftStack%02d', i), 4, 0, 0, 0, 0.1, 0.1, 100, 100, 100, 'Normal', 3, 'False' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel, Area, Status) "
        "SELECT 'C' || i, (i % 100) * 1.27, (i / 100) * 1.27, (i % 4) * 90, 'M' || (1 + i % 10), "
        "CASE (1 + i % 10) % 3 WHEN 0 THEN 'R0603' WHEN 1 THEN 'C0805' ELSE 'SOT23' END, 'False', '1', '', '' FROM n;")
                          .arg(components));
    build.close();
    return path;
}

void BM_OpenJobWithComponentView(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state) {
        EditFileDB::load(bigJob);
        rows = EditFileDB::model(QStringLiteral("UnionComponent"))->rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["components"] = rows;
    if (rows != int(state.range(0)))
        state.SkipWithError("the component view did not hold every component");
}
BENCHMARK(BM_OpenJobWithComponentView)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Arg 0: as the program runs, each write a durable commit (the rollback journal is synced to disk,
// which dominates on a spinning or flash disk). Arg 1: the same on this private copy with syncing
// off, which leaves the program's own cost and SQLite's.
void BM_SettingWriteBack(benchmark::State& state)
{
    DatabaseEvent* settings = DatabaseEvent::dbEventSolo;
    const bool durable = state.range(0) == 0;
    SettingDB::query(durable ? QStringLiteral("PRAGMA synchronous=FULL") : QStringLiteral("PRAGMA synchronous=OFF"));
    double focus = 40.0;
    for (auto _ : state) {
        focus = focus >= 60.0 ? 40.0 : focus + 0.5;
        settings->ucamFocusSet(focus);
    }
    SettingDB::query(QStringLiteral("PRAGMA synchronous=FULL"));
    const QVariantList row = SettingDB::query(QStringLiteral("SELECT Focus FROM PlacementHead WHERE Name = 'Ucam'"));
    if (row.value(0).toMap().value(QStringLiteral("Focus")).toDouble() != focus)
        state.SkipWithError("the setting did not reach its row");
}
BENCHMARK(BM_SettingWriteBack)->ArgName("nosync")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("DAVADI_APP_DIR", DAVADI_BUILD_APPDIR);
    if (!fixture.setUp()) {
        fprintf(stderr, "bench_data: no assembled install directory at %s\n", DAVADI_BUILD_APPDIR);
        return 1;
    }
    // The connection log is not what is measured.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtCriticalMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    // Every connection the settings load reads, as the program opens them.
    SettingDB setting;
    SystemDB system;
    VersionDB version;
    EditFileDB edit;
    if (!DatabaseEvent::dbEventSolo->syncFromDatabase()) {
        fprintf(stderr, "bench_data: the settings did not load from %s\n", qPrintable(fixture.app));
        return 1;
    }
    bigJob = makeJob(5000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
