// The coordinate import and the path ordering of the job editor, through the Python engine on the
// GUI thread: "database.import_csv" of a 5,000-row position file (target at most 1 s) and
// "compsort.run" on 2,000 components (target at most 2 s, the path within 5 % of the optimum; the
// counter "path/optimum" is that ratio on a scrambled 50 x 40 grid of 2 mm pitch).
//
// The modules come from the assembled install directory; the job and its working copy live in a
// private work directory that is removed at the end.
#include "benchenv.h"
#include "runpy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

QString workDir;

bool py(const QString& script) { return RunPy::evalScript(script); }

// A job being edited: the template copied to "bench.pcb" and backed up.
bool prepareJob()
{
    return QFile::copy(QStringLiteral(DAVADI_BUILD_APPDIR "workfile.temp"), workDir + QStringLiteral("bench.pcb"))
        && QFile(workDir + QStringLiteral("bench.pcb")).setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        && RunPy::callFunc(QStringLiteral("file.edit_backup"), {QStringLiteral("backup"), QStringLiteral("bench.pcb")})
               .toString().endsWith(QLatin1String("/.edit/bench.pcb"));
}

void BM_ImportCsv5000(benchmark::State& state)
{
    const QString csv = workDir + QStringLiteral("pos 5000.csv");
    bool ok = py(QStringLiteral(
        "with open(%1, 'w', newline='') as f:\n"
        "    f.write('Ref,Val,Package,PosX,PosY,Rot,Side\\r\\n')\n"
        "    for i in range(5000):\n"
        "        f.write('\"R%d\",\"10K\",\"R_0603_1608Metric\",%.6f,%.6f,%.6f,%s\\r\\n'"
        " % (i, i % 97 * 1.27, -(i // 97) * 1.27, i % 4 * 90.0, 'top' if i % 3 else 'bottom'))\n")
                     .arg(QStringLiteral("'%1'").arg(csv)));
    for (auto _ : state)
        ok = ok && RunPy::callFunc(QStringLiteral("database.import_csv"), {QStringLiteral("bench.pcb"), csv}).toString()
                == QLatin1String("ok");
    if (!ok)
        state.SkipWithError("import_csv did not answer ok");
}
BENCHMARK(BM_ImportCsv5000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Fills the working copy's components with the scrambled grid, in the same order every time.
bool fillGrid()
{
    return py(QStringLiteral(
        "import random, sqlite3\n"
        "cells = [(x * 2.0, y * 2.0) for x in range(50) for y in range(40)]\n"
        "random.Random(7).shuffle(cells)\n"
        "con = sqlite3.connect(%1)\n"
        "with con:\n"
        "    con.execute('DELETE FROM Component')\n"
        "    con.executemany(\"INSERT INTO Component VALUES (?, ?, ?, 0, '10K', 'R0603', 'False', '1', '', '')\",\n"
        "                    [('C%d' % i, x, y) for i, (x, y) in enumerate(cells)])\n"
        "con.close()\n").arg(QStringLiteral("'%1.edit/bench.pcb'").arg(workDir)));
}

double pathRatio()
{
    const QVariant length = RunPy::callScript(QStringLiteral(
        "__import__('tsp').length([tuple(r) for r in __import__('sqlite3').connect(%1)"
        ".execute('SELECT X, Y FROM Component ORDER BY rowid')])").arg(QStringLiteral("'%1.edit/bench.pcb'").arg(workDir)));
    return length.toDouble() / (1999 * 2.0);
}

void BM_CompSort2000(benchmark::State& state)
{
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        ok = ok && fillGrid();
        state.ResumeTiming();
        ok = ok && RunPy::callFunc(QStringLiteral("compsort.run"), {QStringLiteral("bench.pcb")}).toString() == QLatin1String("ok");
    }
    state.counters["path/optimum"] = pathRatio();
    if (!ok)
        state.SkipWithError("compsort.run did not answer ok");
}
BENCHMARK(BM_CompSort2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}

int main(int argc, char** argv)
{
    if (privateRoot().isEmpty())
        return restartOnPrivateDirectories(DAVADI_BUILD_APPDIR, false, argv);
    workDir = privateRoot() + QStringLiteral("work/");
    QCoreApplication app(argc, argv);
    if (!prepareJob()) {
        fprintf(stderr, "bench_coords: cannot prepare the job in %s\n", qPrintable(workDir));
        QDir(privateRoot()).removeRecursively();
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir(privateRoot()).removeRecursively();
    return 0;
}
