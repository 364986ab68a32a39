#pragma once
#include "stepmachine.h"

#include <QAbstractTransition>
#include <QFinalState>
#include <QMetaMethod>
#include <QPointer>
#include <QState>
#include <QString>
#include <QVector>
#include <functional>
#include <type_traits>

class End;

// A transition taken when a signal it is tied to is emitted. The signal posts one event to the
// machine that owns the source step, which then processes it at once, or at the end of the step
// under way in its group. Only this transition ever tests that event.
//
// Two order rules hold as in a machine of plain Qt signal transitions:
// - A signal emitted while the source step is not active is dropped, even when the step becomes
//   active before the machine would process it (an end emitted for the next step of a chain within
//   the step before it is not acted on).
// - A start that a hosted service holds for the end of the step under way does not run when its
//   host was asked to stop (StepMachine::stop) in that step: the service stops first, as its host's
//   stop would stop it.
//
// Tied to a step's signal, it is taken after every callable attached to that signal with the step's
// templates, whether attached before or after the link: a template ties the transition again behind
// the callable it attaches.
class StepTransition : public QAbstractTransition
{
    Q_OBJECT
public:
    StepTransition(QState* source, QAbstractState* target);

    void fire();

    // Fires on `signal` of `sender`; a step remembers it, so that its templates can tie it again.
    template <class Sender, class Signal> void tie(Sender* sender, Signal signal);
    // Connected again behind what is connected to its signal now, when that signal is `signal`.
    void tieLast(const QMetaMethod& signal);

protected:
    bool eventTest(QEvent* event) override;
    void onTransition(QEvent*) override {}

private:
    std::function<QMetaObject::Connection()> connectAgain;
    QMetaObject::Connection link;
    QMetaMethod tiedTo;
};

// What every step offers to the code that builds it: handlers on its own signals.
template <class Step> class StepHooks
{
public:
    bool dbg = false;

    template <class F> void enterWith(F f) { attach(&QState::entered, f); }
    template <class F> void exitWith(F f) { attach(&QState::exited, f); }
    template <class F> void startWith(F f) { attach(&Step::start, f); }
    template <class F> void bind(F f) { attach(&Step::callBindng, [f]() { f(); }); }
    template <class F> void summary(F f) { attach(&Step::sumUp, [f]() { f(); }); }
    template <class F> void endWith(F f) { attach(&Step::end, f); }
    template <class F> void timeoutWith(F f) { attach(&Step::timeout, f); }
    template <class F> void loopWith(F f) { attach(&Step::loop, f); }
    template <class F> void abortWith(F f) { attach(&Step::abort, f); }

    // A transition fired by a signal of this step (StepTransition::tie).
    void tied(StepTransition* transition) { transitions.append(QPointer<StepTransition>(transition)); }

    // 0: silent; 1: its entry and exit lines; 2: every signal of it as well.
    void debug(int level)
    {
        dbg = level != 0;
        if (level < 2)
            return;
        attach(&Step::start, trace("start"));
        attach(&Step::callBindng, trace("callBindng"));
        attach(&Step::sumUp, trace("sumUp"));
        attach(&Step::timeout, trace("timeout"));
        attach(&Step::loop, trace("loop"));
        attach(&Step::abort, trace("abort"));
        attach(&Step::end, trace("end"));
    }

protected:
    // The "-->" line of a named step entered, the closing one when it is left.
    void logActive(bool active) const;

private:
    Step* self() { return static_cast<Step*>(this); }
    const Step* self() const { return static_cast<const Step*>(this); }
    std::function<void()> trace(const char* what) const;
    template <class Signal, class F> void attach(Signal signal, F f)
    {
        QObject::connect(self(), signal, self(), f);
        if (!transitions.isEmpty())
            tieLast(QMetaMethod::fromSignal(signal));
    }
    void tieLast(const QMetaMethod& signal);

    QVector<QPointer<StepTransition>> transitions;
};

// A step of a machine. Entering it emits start and callBindng; reaching its End emits sumUp and end.
// Chains follow end; branches follow other signals through next(target, sender, signal).
class Action : public QState, public StepHooks<Action>
{
    Q_OBJECT
public:
    Action(QState* parent, const QString& name);
    Action(QState::ChildMode mode, QState* parent, const QString& name);

    Action& operator<<(Action& child);
    End& operator<<(End& child);
    Action* first(Action* child) { return &(*this << *child); }
    Action& operator^(Action& target);
    void operator^(End& target);
    Action* next(Action* target) { return &(*this ^ *target); }
    void next(End* target);

    // A transition on another signal of a sender (usually this step or a child) to a target.
    template <class Target, class Sender, class Signal> auto next(Target* target, Sender* obj, Signal obj_sig)
    {
        (new StepTransition(this, target))->tie(obj, obj_sig);
        if constexpr (std::is_base_of_v<Action, Target>)
            return target;
    }

signals:
    void start();
    void callBindng(Action* act);
    void sumUp(Action* act);
    void end();
    void timeout();
    void loop();
    void abort();

private:
    void onActive(bool active);
    void onFinished();
};

// A step whose own steps run in a machine that holds nothing else: the cost of each of its
// transitions does not depend on what runs beside it. It is a state of its host like any step,
// and its machine starts when the host enters it and stops when the host leaves it or stops,
// within the host's own step.
class MachineStep : public StepMachine, public StepHooks<MachineStep>
{
    Q_OBJECT
public:
    MachineStep(QState* parent, const QString& name);
    MachineStep(QState::ChildMode mode, QState* parent, const QString& name);

    Action& operator<<(Action& child);
    Action* first(Action* child) { return &(*this << *child); }

signals:
    void start();
    void callBindng(MachineStep* act);
    void sumUp(MachineStep* act);
    void end();
    void timeout();
    void loop();
    void abort();

protected:
    void onExit(QEvent* event) override;

private:
    void onActive(bool active);
    void haltWithHost();
};

template <class Sender, class Signal> void StepTransition::tie(Sender* sender, Signal signal)
{
    connectAgain = [this, sender, signal]() { return QObject::connect(sender, signal, this, &StepTransition::fire); };
    link = connectAgain();
    tiedTo = QMetaMethod::fromSignal(signal);
    if constexpr (std::is_base_of_v<Action, Sender> || std::is_base_of_v<MachineStep, Sender>)
        sender->tied(this);
}

// The final state that closes a chain; entering it finishes the parent.
class End : public QFinalState
{
    Q_OBJECT
public:
    explicit End(QState* parent);
};

class QTimer;

// Ends `time` milliseconds after its latest entry. Its timer is stopped when the step is left,
// so a late expiry of an earlier entry never ends a later wait.
class Delay : public Action
{
    Q_OBJECT
public:
    Delay(int msec, QState* parent, const QString& name);
    Delay(QState* parent, const QString& name);

    int time = 0;
    void setTime(int msec) { time = msec; }

signals:
    // The timer ran out between steps: the wait ends at once (the Delay's own use only).
    void expired(QPrivateSignal);

private:
    void onTimeout();
    Action* setTimer;
    QTimer* timer;
};
