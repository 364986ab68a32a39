#pragma once
// Test state machines that run steps the way the program's machines do:
//   StepRun      a root that runs the added steps one after the other (Chain) or side by side, each
//                in a branch of its own (Parallel), then ends:
//                  StepRun run;
//                  auto* reset = run.add<HeadReset>();          reset->in.chl = 1;
//                  auto* pick = run.add<HeadPick>(CtrlFlow::Scene::None);
//                  QVERIFY(run.run(5000));                      // bounded wait in a real event loop
//                Fill inputs late with startWith like a caller would (add returns the step). A test
//                may also build its own children under `root` and start `machine` itself.
//   StepHost<T>  a StepRun of one step of type T, made with its parent (and an empty name where T
//                takes one).
// Waits run a real event loop (timers keep their periods, unlike QTRY's sleeping polls) and are
// bounded by the caller's milliseconds.

#include "action.h"

#include <QSignalSpy>
#include <QStateMachine>

#include <type_traits>
#include <utility>

namespace testkit {

class StepRun
{
public:
    enum Mode { Chain, Parallel };

    explicit StepRun(const QString& rootName = QString(), Mode mode = Chain)
        : root(new Action(mode == Parallel ? QState::ParallelStates : QState::ExclusiveStates, &machine, rootName)),
          parallel(mode == Parallel)
    {
        machine.setInitialState(root);
        root->endWith([this]() { ++ends; });
    }
    explicit StepRun(Mode mode) : StepRun(QString(), mode) {}
    ~StepRun() { machine.stop(); }
    StepRun(const StepRun&) = delete;
    StepRun& operator=(const StepRun&) = delete;

    // Constructs a step (with `args` after its parent) and places it after the last, or in a new branch.
    template<class Step, class... Args> Step* add(Args&&... args)
    {
        return place([&](QState* parent) { return new Step(parent, std::forward<Args>(args)...); });
    }
    // Places the step that `make` builds under the parent it is given.
    template<class Make> auto place(Make make)
    {
        if (parallel) {
            auto* branch = new Action(root, QString());
            auto* step = make(branch);
            *branch << *step ^ *new End(branch);
            return step;
        }
        auto* step = make(root);
        if (last)
            *last ^ *step;
        else
            *root << *step;
        last = step;
        return step;
    }

    // Closes a chain with its End; later adds are not run. Start and run close it themselves.
    void seal()
    {
        if (sealed || parallel)
            return;
        auto* done = new End(root);
        if (last)
            *last ^ *done;
        else
            *root << *done;
        sealed = true;
    }
    void start()
    {
        seal();
        machine.start();
    }
    // Starts the machine and waits until the root ends again, at most `ms` milliseconds.
    bool run(int ms)
    {
        const int before = ends;
        QSignalSpy spy(root, &Action::end);
        start();
        return spy.wait(ms) || ends > before;
    }
    // Waits until the root has ended (at once when it has), at most `ms` milliseconds.
    bool wait(int ms)
    {
        if (finished())
            return true;
        QSignalSpy spy(root, &Action::end);
        return spy.wait(ms) || finished();
    }
    bool finished() const { return ends > 0; }

    QStateMachine machine;
    Action* root;
    int ends = 0;

private:
    bool parallel;
    Action* last = nullptr;
    bool sealed = false;
};

template<class Step> class StepHost : public StepRun
{
public:
    StepHost() : step(make()) {}

    Step* step;

private:
    Step* make()
    {
        if constexpr (std::is_constructible_v<Step, QState*, const QString&>)
            return add<Step>(QString());
        else
            return add<Step>();
    }
};

} // namespace testkit
