// The step engine's own cost: a chain of plain steps that end themselves, and a Delay(0) loop.
#include "action.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStateMachine>
#include <benchmark/benchmark.h>

namespace {
int argcStore = 1;
char arg0[] = "bench_steps";
char* argvStore[] = {arg0, nullptr};

void runUntilFinished(QStateMachine& machine)
{
    QEventLoop loop;
    QObject::connect(&machine, &QStateMachine::finished, &loop, &QEventLoop::quit);
    machine.start();
    loop.exec();
}

void BM_PlainStepChain(benchmark::State& state)
{
    const int steps = int(state.range(0));
    QStateMachine machine;
    auto* root = new Action(&machine, QString());
    machine.setInitialState(root);
    auto* done = new QFinalState(&machine);
    root->addTransition(root, &Action::end, done);
    Action* prev = nullptr;
    for (int i = 0; i < steps; ++i) {
        auto* step = new Action(root, QString());
        step->bind([step]() { emit step->end(); });
        if (prev)
            *prev ^ *step;
        else
            *root << *step;
        prev = step;
    }
    *prev ^ *new End(root);
    for (auto _ : state)
        runUntilFinished(machine);
    state.counters["us_per_step"] = benchmark::Counter(
        double(steps) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DelayZeroLoop(benchmark::State& state)
{
    const int rounds = int(state.range(0));
    QStateMachine machine;
    auto* root = new Action(&machine, QString());
    machine.setInitialState(root);
    auto* done = new QFinalState(&machine);
    root->addTransition(root, &Action::end, done);
    auto* wait = new Delay(0, root, QString());
    auto* count = new Action(root, QString());
    auto* end = new End(root);
    int left = 0;
    *root << *wait ^ *count;
    count->next(wait, count, &Action::loop);
    count->next(end, count, &Action::end);
    root->startWith([&]() { left = rounds; });
    count->bind([&]() {
        if (--left > 0)
            emit count->loop();
        else
            emit count->end();
    });
    for (auto _ : state)
        runUntilFinished(machine);
    state.counters["us_per_round"] = benchmark::Counter(
        double(rounds) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}

BENCHMARK(BM_PlainStepChain)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelayZeroLoop)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argcStore, argvStore);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
