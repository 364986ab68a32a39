/*
 * Times one RunPy::callFunc round trip: a temporary one-function Python module is written and
 * loaded, then called with four mixed arguments each iteration.
 */
#include "runpy.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// One call of a Python function with a small list argument, there and back.
static void BM_callFuncRoundTrip(benchmark::State& state)
{
    QTemporaryDir dir;
    QFile module(dir.filePath("benchmod.py"));
    if (!module.open(QIODevice::WriteOnly) || !module.write("def echo(*args):\n    return args\n")) {
        state.SkipWithError("cannot write the module");
        return;
    }
    module.close();
    RunPy::loadModules(dir.path() + "/", true);
    const QVariantList args{1, 2.5, QStringLiteral("Tray01"), true};
    for (auto _ : state) {
        QVariant result = RunPy::callFunc(QStringLiteral("benchmod.echo"), args);
        benchmark::DoNotOptimize(result);
    }
    // Untimed check after the loop: echo hands back its arguments, so the list must hold all four.
    if (RunPy::callFunc(QStringLiteral("benchmod.echo"), args).toList().size() != args.size())
        state.SkipWithError("the round trip lost arguments");
}
BENCHMARK(BM_callFuncRoundTrip)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
