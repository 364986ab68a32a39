// The run strategy and the run log as the production run calls them, on the GUI thread through the
// Python engine: "next-action" followed by "set-comp-done" for each row it gives, on a job of 5,000
// components over two panels with panel marks (target at most 10 ms per call), and one run-log entry
// (target at most 10 ms).
//
// The Python engine reads the directories when the program starts, so the benchmark starts itself
// again on a private copy of the assembled install directory (the log entries go to its log.db) and
// a new work directory; the second run removes both when it is done.
#include "benchenv.h"
#include "paths.h"
#include "runpy.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <unistd.h>

namespace {

const QString job = QStringLiteral("big.pcb");

bool makeJob(int components)
{
    const QString path = Paths::workDir() + job;
    if (!QFile::copy(Paths::appDir() + QStringLiteral("workfile.temp"), path))
        return false;
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("benchjob"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString& sql :
             {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
                             "INSERT INTO Materiel (Name, Footprint, Stack, Pitch, PickRetry, Skip) "
                             "SELECT 'M' || i, 'R0603', printf('LeftStack%02d', i), 4, 3, 'False' FROM n"),
              QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel) "
                             "SELECT 'C' || i, (i % 100) * 1.27, (i / 100) * 1.27, 0, 'M' || (1 + i % 10), 'R0603', "
                             "'False', CASE WHEN i <= %1 / 2 THEN '1' ELSE '2' END FROM n")
                  .arg(components),
              QStringLiteral("UPDATE PCB SET Value = 'Panel' WHERE Name = 'FiducialType'"),
              QStringLiteral("INSERT INTO PCB (Name, Value, [Index], X, Y, Type) VALUES ('PanelFiducial', 1, 1, 0, 0, ''), "
                             "('PanelFiducial', 1, 2, 120, 60, ''), ('PanelFiducial', 2, 1, 0, 70, ''), "
                             "('PanelFiducial', 2, 2, 120, 120, '')")})
            ok = ok && q.exec(sql);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("benchjob"));
    return ok;
}

QVariant strategy(const QString& verb, const QVariantList& args = {})
{
    return RunPy::callFunc(QStringLiteral("database.work_strategy"), QVariantList{verb} + args);
}

// One call per iteration: a "next-action", and after an "assemble" one "set-comp-done" per row.
void BM_StrategyCall(benchmark::State& state)
{
    strategy(QStringLiteral("set-over"), {job});
    strategy(QStringLiteral("sync"), {job});
    QVariantList pendingDone;
    bool ok = true;
    for (auto _ : state) {
        if (!pendingDone.isEmpty()) {
            strategy(QStringLiteral("set-comp-done"), {QString(), pendingDone.takeFirst()});
            continue;
        }
        const QVariantMap reply = strategy(QStringLiteral("next-action")).toMap();
        const QString action = reply.value(QStringLiteral("action")).toString();
        if (action == QLatin1String("affine-panel"))
            strategy(QStringLiteral("affine-panel-ok"));
        else if (action == QLatin1String("assemble"))
            for (const QString key : {QStringLiteral("1"), QStringLiteral("2")})
                if (reply.contains(key))
                    pendingDone << reply.value(key);
        ok = ok && (action == QLatin1String("assemble") || action == QLatin1String("affine-panel"));
    }
    if (!ok)
        state.SkipWithError("the strategy gave an unexpected action");
}
BENCHMARK(BM_StrategyCall)->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_RunLogEntry(benchmark::State& state)
{
    bool ok = true;
    for (auto _ : state)
        ok = ok && RunPy::callFunc(QStringLiteral("database.loginput_opt"),
                                   {true, job, QStringLiteral("CompOK"), QStringLiteral("C1|R0603|M1|0.5|0.25|0.05"),
                                    QStringLiteral("Head1"), QStringLiteral("3DSensor")})
                               .toString() == QLatin1String("ok");
    if (!ok)
        state.SkipWithError("the entry was not written");
}
BENCHMARK(BM_RunLogEntry)->Unit(benchmark::kMillisecond)->Iterations(200);

}

int main(int argc, char** argv)
{
    if (privateRoot().isEmpty())
        return restartOnPrivateDirectories(DAVADI_BUILD_APPDIR, true, argv);
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtCriticalMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    int status = 1;
    if (makeJob(5000)) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        status = 0;
    } else {
        fprintf(stderr, "bench_work: cannot make the job file in %s\n", qPrintable(Paths::workDir()));
    }
    QDir(privateRoot()).removeRecursively();
    return status;
}
