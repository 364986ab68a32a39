// The settings operations that run on the GUI thread: "database.stack_fix" on a bank of 31 rows
// through the Python engine (target at most 50 ms a call), and the system update of an archive of
// 1,000 files under the block dialog (target at most 5 s).
//
// The update writes into the install directory, so the benchmark starts itself again with
// DAVADI_APP_DIR on a private copy of the assembled one (its Python modules and settings) and
// DAVADI_WORK_DIR on a new folder; the second run removes both when it is done.
#include "benchenv.h"
#include "paths.h"
#include "runpy.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <unistd.h>

namespace {

// An archive of `files` small files in folders of 50, beside the install directory.
QString makeArchive(int files)
{
    const QString path = Paths::workDir() + QStringLiteral("update.tar");
    const bool ok = RunPy::evalScript(QStringLiteral(
        "import io, tarfile\n"
        "with tarfile.open(%1, 'w') as t:\n"
        "    for i in range(%2):\n"
        "        data = ('file %d\\n' % i).encode() * 64\n"
        "        info = tarfile.TarInfo('bench/d%03d/f%04d.txt' % (i // 50, i))\n"
        "        info.size = len(data)\n"
        "        t.addfile(info, io.BytesIO(data))\n").arg(QStringLiteral("'%1'").arg(path)).arg(files));
    return ok ? path : QString();
}

// Alternating small shifts, so each call moves every row.
void BM_StackFix(benchmark::State& state)
{
    const QString there = QStringLiteral("[[1.0, 0.0, 0.01], [0.0, 1.0, -0.01]]");
    const QString back = QStringLiteral("[[1.0, 0.0, -0.01], [0.0, 1.0, 0.01]]");
    int round = 0;
    bool ok = true;
    for (auto _ : state)
        ok = ok && RunPy::callFunc(QStringLiteral("database.stack_fix"),
                                   {QStringLiteral("left"), round++ % 2 ? back : there}).toString() == QLatin1String("ok");
    if (!ok)
        state.SkipWithError("stack_fix did not answer ok");
}
BENCHMARK(BM_StackFix)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_SystemUpdate1000(benchmark::State& state)
{
    const QString archive = makeArchive(1000);
    bool ok = !archive.isEmpty();
    for (auto _ : state)
        ok = ok && RunPy::callFunc(QStringLiteral("file.file_opt"), {QStringLiteral("system-update"), archive}).toString()
                == QLatin1String("ok");
    if (!ok || !QFile::exists(Paths::appDir() + QStringLiteral("bench/d019/f0999.txt")))
        state.SkipWithError("the update did not install");
}
BENCHMARK(BM_SystemUpdate1000)->Unit(benchmark::kMillisecond)->Iterations(5);

}

int main(int argc, char** argv)
{
    if (privateRoot().isEmpty())
        return restartOnPrivateDirectories(DAVADI_BUILD_APPDIR, true, argv);
    const QString root = privateRoot();
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtCriticalMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir(root).removeRecursively();
    return 0;
}
