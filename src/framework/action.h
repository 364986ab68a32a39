#pragma once
#include <QFinalState>
#include <QState>
#include <QString>
#include <type_traits>

class End;

// A step of a machine. Entering it emits start and callBindng; reaching its End emits sumUp and end.
// Chains follow end; branches follow other signals through next(target, sender, signal).
class Action : public QState
{
    Q_OBJECT
public:
    Action(QState* parent, const QString& name);
    Action(QState::ChildMode mode, QState* parent, const QString& name);

    bool dbg = false;

    Action& operator<<(Action& child);
    End& operator<<(End& child);
    Action* first(Action* child) { return &(*this << *child); }
    Action& operator^(Action& target);
    void operator^(End& target);
    Action* next(Action* target) { return &(*this ^ *target); }
    void next(End* target);

    // A transition on another signal of a sender (usually this step or a child) to a target.
    template<class Target, class Sender, class Signal>
    auto next(Target* target, Sender* obj, Signal obj_sig)
    {
        addTransition(obj, obj_sig, target);
        if constexpr (std::is_base_of_v<Action, Target>)
            return target;
    }

    template<class F> void enterWith(F f) { connect(this, &QState::entered, this, f); }
    template<class F> void exitWith(F f) { connect(this, &QState::exited, this, f); }
    template<class F> void startWith(F f) { connect(this, &Action::start, this, f); }
    template<class F> void bind(F f) { connect(this, &Action::callBindng, this, [f]() { f(); }); }
    template<class F> void summary(F f) { connect(this, &Action::sumUp, this, [f]() { f(); }); }
    template<class F> void endWith(F f) { connect(this, &Action::end, this, f); }
    template<class F> void timeoutWith(F f) { connect(this, &Action::timeout, this, f); }
    template<class F> void loopWith(F f) { connect(this, &Action::loop, this, f); }
    template<class F> void abortWith(F f) { connect(this, &Action::abort, this, f); }

    void debug(int level);

signals:
    void start();
    void callBindng(Action* act);
    void sumUp(Action* act);
    void end();
    void timeout();
    void loop();
    void abort();

private:
    void attachFramework();
    void onActive(bool active);
    void onFinished();
};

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

private:
    Action* setTimer;
    QTimer* timer;
};
