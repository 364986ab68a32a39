// The bank-set calls of the stack bank pages, which run on the GUI thread: "database.save_bank" and
// "database.modify_bank" on a bank of 31 rows (target at most 50 ms a call), and the list of bulk
// templates, "image.temp_img", on a temp/ of 200 files (target at most 10 ms).
//
// They write the databases, so the benchmark starts itself again with DAVADI_APP_DIR on a private
// copy of the assembled install directory's modules and databases (the Python engine reads it when
// the program starts); the second run removes the copy when it is done.
#include "benchenv.h"
#include "runpy.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <unistd.h>

namespace {

// 100 templates and 100 other pictures.
bool fillTemp(const QString& app)
{
    const QString temp = app + QStringLiteral("temp/");
    QDir(temp).removeRecursively();  // the install's own templates would be listed too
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

}

int main(int argc, char** argv)
{
    if (privateRoot().isEmpty())
        return restartOnPrivateDirectories(DAVADI_BUILD_APPDIR, true, argv, fillTemp);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir(privateRoot()).removeRecursively();
    return 0;
}
