// The bank-set calls of the stack bank pages, which run on the GUI thread: "database.save_bank" and
// "database.modify_bank" on a bank of 31 rows (target at most 50 ms a call), and the list of bulk
// templates, "image.temp_img", on a temp/ of 200 files (target at most 10 ms).
//
// They write the databases, so the benchmark starts itself again with DAVADI_APP_DIR on a private
// copy of the assembled install directory's modules and databases (the Python engine reads it when
// the program starts); the second run removes the copy when it is done.
#include "runpy.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <unistd.h>

namespace {

const char childFlag[] = "DAVADI_BENCH_BANKS_CHILD";

bool copyInstall(const QString& from, const QString& to)
{
    QDir().mkpath(to + QStringLiteral("python"));
    QDirIterator it(from + QStringLiteral("python"), {QStringLiteral("*.py")}, QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!QFile::copy(file, to + QStringLiteral("python/") + it.fileName()))
            return false;
    }
    for (const QString db : {QStringLiteral("setting.db"), QStringLiteral("library.db")}) {
        if (!QFile::copy(from + db, to + db) || !QFile(to + db).setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return false;
    }
    return true;
}

// 100 templates and 100 other pictures.
bool fillTemp(const QString& app)
{
    const QString temp = app + QStringLiteral("temp/");
    QDir().mkpath(temp);
    for (int i = 0; i < 200; ++i) {
        QFile f(temp + QStringLiteral("T%1%2").arg(i, 3, 10, QLatin1Char('0')).arg(i % 2 ? ".bulk" : ".png"));
        if (!f.open(QIODevice::WriteOnly) || f.write("picture") != 7)
            return false;
    }
    return true;
}

bool ok(const QVariant& answer) { return answer.toString() == QLatin1String("ok"); }

void BM_SaveBank(benchmark::State& state)
{
    bool good = true;
    for (auto _ : state)
        good = good && ok(RunPy::callFunc(QStringLiteral("database.save_bank"), {QStringLiteral("LeftStackBank"), QStringLiteral("Bench")}));
    if (!good)
        state.SkipWithError("save_bank did not answer ok");
}
BENCHMARK(BM_SaveBank)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ModifyBank(benchmark::State& state)
{
    bool good = ok(RunPy::callFunc(QStringLiteral("database.save_bank"), {QStringLiteral("LeftStackBank"), QStringLiteral("Bench")}));
    for (auto _ : state)
        good = good && ok(RunPy::callFunc(QStringLiteral("database.modify_bank"), {QStringLiteral("Bench"), QStringLiteral("LeftStackBank")}));
    if (!good)
        state.SkipWithError("modify_bank did not answer ok");
}
BENCHMARK(BM_ModifyBank)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_TempImgList200(benchmark::State& state)
{
    int listed = 0;
    for (auto _ : state)
        listed = RunPy::callFunc(QStringLiteral("image.temp_img"), {QStringLiteral("get-list"), QString(), QStringLiteral(".bulk")})
                     .toList().size();
    if (listed != 100)
        state.SkipWithError("the template list is not the 100 templates");
}
BENCHMARK(BM_TempImgList200)->Unit(benchmark::kMillisecond)->Iterations(100);

int restartWithCopy(char** argv)
{
    char folder[] = "/tmp/davadi-bench-banks-XXXXXX";
    if (!mkdtemp(folder)) {
        perror("bench_banks: mkdtemp");
        return 1;
    }
    const QString root = QString::fromLocal8Bit(folder) + QLatin1Char('/');
    const QString app = root + QStringLiteral("app/");
    if (!QDir().mkpath(root + QStringLiteral("work")) || !copyInstall(QStringLiteral(DAVADI_BUILD_APPDIR), app) || !fillTemp(app)) {
        fprintf(stderr, "bench_banks: cannot prepare a private install directory in %s\n", folder);
        QDir(root).removeRecursively();
        return 1;
    }
    setenv("DAVADI_APP_DIR", app.toLocal8Bit().constData(), 1);
    setenv("DAVADI_WORK_DIR", (root + QStringLiteral("work/")).toLocal8Bit().constData(), 1);
    setenv(childFlag, folder, 1);
    execv("/proc/self/exe", argv);
    perror("bench_banks: exec");
    return 1;
}

}

int main(int argc, char** argv)
{
    if (!getenv(childFlag))
        return restartWithCopy(argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir(QString::fromLocal8Bit(getenv(childFlag))).removeRecursively();
    return 0;
}
