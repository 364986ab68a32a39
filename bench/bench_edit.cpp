// The operator's wait behind the block dialog of the job editor, for a job of 5,000 components:
// entering the editor (a fresh working copy from the "file" module, the edit connection opened on
// it with its views, and the PCB mirror filled) and saving the job (the copy written back through
// a synced temporary file). Target at most 250 ms each. The CPU column is the GUI thread's, which
// runs the Python calls; the cycle row adds an edit and the save check to both.
//
// The Python engine reads the directories when the program starts, so the benchmark starts itself
// again with DAVADI_APP_DIR on the assembled install directory and DAVADI_WORK_DIR on a new empty
// folder, which the second run removes when it is done.
#include "benchenv.h"
#include "database.h"
#include "eventobjects.h"
#include "paths.h"
#include "runpy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <unistd.h>

namespace {

const QStringList jobs = {QStringLiteral("big-a.pcb"), QStringLiteral("big-b.pcb")};

// A job file of the template with `components` components over ten materials.
bool makeJob(const QString& name, int components)
{
    const QString path = Paths::workDir() + name;
    if (!QFile::copy(Paths::appDir() + QStringLiteral("workfile.temp"), path))
        return false;
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Database build(QStringLiteral("benchbuild"));
    const bool ok = build.load(path) && build.execScript(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
        "INSERT INTO Materiel (Name, Footprint, Stack, Pitch, PickHeight) "
        "SELECT 'M' || i, 'R0603', printf('LeftStack%02d', i), 4, 0 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel, Area, Status) "
        "SELECT 'C' || i, (i % 100) * 1.27, (i / 100) * 1.27, (i % 4) * 90, 'M' || (1 + i % 10), 'R0603', "
        "'False', '1', '', '' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO OriginalList (Designator, Comment, Footprint, [Mid X], [Mid Y], Rotation, Layer) "
        "SELECT 'C' || i, '10K', 'R0603', (i % 100) * 1.27, (i / 100) * 1.27, 0, 'Top' FROM n;")
                                                   .arg(components));
    build.close();
    return ok;
}

// Entering the editor: each round takes the other job, so every round makes a fresh copy.
void BM_EnterEditor(benchmark::State& state)
{
    int round = 0;
    bool ok = true;
    for (auto _ : state) {
        const QString path = RunPy::callFunc(QStringLiteral("file.edit_backup"),
                                             {QStringLiteral("backup"), jobs.at(round++ % 2)}).toString();
        ok = ok && !RunPy::isFailure(path) && EditFileDB::load(path) && EditEvent::editEventSolo->syncFromDatabase();
    }
    if (!ok)
        state.SkipWithError("the working copy did not load");
}
BENCHMARK(BM_EnterEditor)->Unit(benchmark::kMillisecond)->Iterations(20);

// Saving: one changed cell in the copy, then the whole job written back.
void BM_SaveJob(benchmark::State& state)
{
    EditFileDB::load(RunPy::callFunc(QStringLiteral("file.edit_backup"), {QStringLiteral("backup"), jobs.at(0)}).toString());
    bool ok = true;
    double thickness = 1.0;
    for (auto _ : state) {
        state.PauseTiming();
        EditEvent::editEventSolo->pcbThicknessSet(thickness += 0.1);
        state.ResumeTiming();
        ok = ok && RunPy::callFunc(QStringLiteral("file.edit_backup"), {QStringLiteral("save")}).toString() == QLatin1String("ok");
    }
    if (!ok || RunPy::callFunc(QStringLiteral("file.edit_backup"), {QStringLiteral("chk-modify")}).toString() != QLatin1String("false"))
        state.SkipWithError("the job was not saved");
}
BENCHMARK(BM_SaveJob)->Unit(benchmark::kMillisecond)->Iterations(20);

// The whole cycle around one edit: the job opened in the editor, one cell changed, the save check
// and the save. Each round takes the other job, so every round makes a fresh copy.
void BM_EditCycle(benchmark::State& state)
{
    const auto call = [](const QVariantList& args) {
        return RunPy::callFunc(QStringLiteral("file.edit_backup"), args).toString();
    };
    int round = 0;
    double thickness = 1.0;
    bool ok = true;
    for (auto _ : state) {
        // As the editor's job load: a copy that is still open ("backed-up") is not loaded again.
        const QString path = call({QStringLiteral("backup"), jobs.at(round++ % 2)});
        ok = ok && !RunPy::isFailure(path) &&
             (path == QLatin1String("backed-up") ||
              (EditFileDB::load(path) && EditEvent::editEventSolo->syncFromDatabase()));
        EditEvent::editEventSolo->pcbThicknessSet(thickness += 0.1);
        ok = ok && call({QStringLiteral("chk-modify")}) == QLatin1String("true") &&
             call({QStringLiteral("save")}) == QLatin1String("ok");
    }
    if (!ok)
        state.SkipWithError("the edit was not saved");
}
BENCHMARK(BM_EditCycle)->Unit(benchmark::kMillisecond)->Iterations(20);
}

int main(int argc, char** argv)
{
    if (privateRoot().isEmpty())
        return restartOnPrivateDirectories(DAVADI_BUILD_APPDIR, false, argv);
    QCoreApplication app(argc, argv);
    // The engines' and connections' log is not what is measured.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtCriticalMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    EventObjects::createAll();
    EditFileDB edit;
    int status = 1;
    if (makeJob(jobs.at(0), 5000) && makeJob(jobs.at(1), 5000)) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        status = 0;
    } else {
        fprintf(stderr, "bench_edit: cannot make the job files in %s\n", qPrintable(Paths::workDir()));
    }
    EditFileDB::db.close();
    QDir(privateRoot()).removeRecursively();
    return status;
}
