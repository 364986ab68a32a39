// The step engine's own cost: a chain of plain steps that end themselves, the same chain with services
// waiting beside it (the start-up machine's shape), the same chain as bare Qt states, and a Delay(0) loop.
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

// A chain of `steps` plain steps under `parent`, each ending itself as it is entered.
Action* plainChain(QState* parent, int steps)
{
    auto* chain = new Action(parent, QString());
    Action* prev = nullptr;
    for (int i = 0; i < steps; ++i) {
        auto* step = new Action(chain, QString());
        step->bind([step]() { emit step->end(); });
        if (prev)
            *prev ^ *step;
        else
            *chain << *step;
        prev = step;
    }
    *prev ^ *new End(chain);
    return chain;
}

// A service that waits for the program's life as the safety and special services do, three steps deep.
class IdleService : public MachineStep
{
public:
    explicit IdleService(QState* parent) : MachineStep(parent, QString())
    {
        auto* loop = new Action(this, QString());
        auto* wait = new Action(loop, QString());
        auto* inner = new Action(wait, QString());
        auto* run = new Action(loop, QString());
        *this << *loop;
        *loop << *wait ^ *run ^ *wait;
        *wait << *inner;
    }
};

// The chain runs in a service of its own beside `services` idle services, all hosted by one machine:
// the cost of a step must not depend on how many services wait beside it.
class ChainService : public MachineStep
{
public:
    ChainService(QState* parent, int steps) : MachineStep(parent, QString()), idle(new Action(this, QString()))
    {
        Action* chain = plainChain(this, steps);
        *this << *idle ^ *chain ^ *idle;
        chain->summary([this]() { ++rounds; });
    }
    Action* const idle;
    int rounds = 0;
};

void BM_StepBesideServices(benchmark::State& state)
{
    const int steps = 2000;
    const int services = int(state.range(0));
    StepMachine machine;
    auto* host = new Action(QState::ParallelStates, &machine, QString());
    machine.setInitialState(host);
    auto* worker = new ChainService(host, steps);
    for (int i = 0; i < services; ++i)
        new IdleService(host);
    machine.start();
    QCoreApplication::sendPostedEvents(&machine, QEvent::MetaCall);
    if (!worker->idle->active()) {
        state.SkipWithError("the services did not start");
        return;
    }
    for (auto _ : state)
        emit worker->idle->end();   // the whole chain runs before the emit returns
    if (worker->rounds != int(state.iterations()))
        state.SkipWithError("a chain did not run through");
    machine.stop();
    state.counters["services"] = services;
    state.counters["us_per_step"] = benchmark::Counter(
        double(steps) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same chain of bare Qt states, each taking its signal transition as it is entered: the floor the
// step engine is measured against.
class BareStep : public QState
{
    Q_OBJECT
public:
    explicit BareStep(QState* parent) : QState(parent)
    {
        connect(this, &QState::entered, this, &BareStep::go);
    }
signals:
    void go();
};

void BM_BareQtChain(benchmark::State& state)
{
    const int steps = int(state.range(0));
    QStateMachine machine;
    auto* root = new QState(&machine);
    machine.setInitialState(root);
    root->addTransition(root, &QState::finished, new QFinalState(&machine));
    BareStep* prev = nullptr;
    for (int i = 0; i < steps; ++i) {
        auto* step = new BareStep(root);
        if (prev)
            prev->addTransition(prev, &BareStep::go, step);
        else
            root->setInitialState(step);
        prev = step;
    }
    prev->addTransition(prev, &BareStep::go, new QFinalState(root));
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
BENCHMARK(BM_BareQtChain)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepBesideServices)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelayZeroLoop)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argcStore, argvStore);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

#include "bench_steps.moc"
