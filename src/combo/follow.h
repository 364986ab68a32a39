#pragma once
// The follow loop: how a stream of targets (a slider sends one on every change of value) becomes
// device commands without queueing bridge exchanges. The owner stores each target and calls post();
// a pass sends the newest target of every lane that has a new one, then the loop pauses 100 ms:
//
//   init (clears every flag: a target stored while the machine was closed is never sent)
//     -> pass: one child per lane, side by side: chk (no new target: the lane ends at once;
//              else the flag is cleared, then the lane's action runs with the stored target)
//     -> pause (100 ms) -> pass -> ...
//
// The flag is cleared before the action runs, so a target that arrives meanwhile goes out in the
// next pass: at most one command per lane per 100 ms plus one exchange, none without a new target.
// Lanes keep apart what must not redirect each other (one lane per head: a target for one head never
// moves the other).

#include "action.h"

#include <QVector>

#include <functional>

class Follow : public Action
{
    Q_OBJECT
public:
    static constexpr int PauseMs = 100;

    // Makes the action of one lane under `parent`; the maker fills its inputs in a start handler.
    using MakeAction = std::function<Action*(QState* parent, int lane)>;
    Follow(QState* parent, int lanes, const MakeAction& make);

    // A follow loop over the device action A: `fill(a->in, lane)` runs when the action starts.
    template<class A, class Fill> static Follow* over(QState* parent, int lanes, Fill fill)
    {
        return new Follow(parent, lanes, [fill](QState* p, int lane) {
            auto* a = new A(p);
            a->startWith([a, lane, fill]() { fill(a->in, lane); });
            return a;
        });
    }

    // A new target for `lane` has been stored (any time, also while the loop is not running).
    void post(int lane);
    bool pending(int lane) const { return flags.value(lane); }
    int lanes() const { return flags.size(); }

    Action* const init;
    Action* const pass;
    Delay* const pause;
    QVector<Action*> actions;

private:
    QVector<bool> flags;
};
