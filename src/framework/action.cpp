#include "action.h"

#include "logcategories.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
// The one event a StepTransition posts; it names the transition it is for.
class StepEvent : public QEvent
{
public:
    explicit StepEvent(const StepTransition* transition) : QEvent(kind()), transition(transition) {}
    static QEvent::Type kind()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    const StepTransition* const transition;
};
}

StepTransition::StepTransition(QState* source, QAbstractState* target) : QAbstractTransition(source)
{
    setTargetState(target);
}

// Posted as Qt posts a signal transition's event: to the internal queue, ahead of outside events.
void StepTransition::fire()
{
    QState* source = sourceState();
    QStateMachine* machine = source ? source->machine() : nullptr;
    if (!machine || !machine->isRunning() || !source->active())
        return;
    machine->postEvent(new StepEvent(this), QStateMachine::HighPriority);
    StepMachine::runSoon(machine);
}

void StepTransition::tieLast(const QMetaMethod& signal)
{
    if (signal != tiedTo || !connectAgain)
        return;
    QObject::disconnect(link);
    link = connectAgain();
}

bool StepTransition::eventTest(QEvent* event)
{
    return event->type() == StepEvent::kind() && static_cast<StepEvent*>(event)->transition == this;
}

template <class Step> void StepHooks<Step>::logActive(bool active) const
{
    if (!dbg)
        return;
    const QString name = QStringLiteral("\"%1\"").arg(self()->objectName());
    if (active)
        qCDebug(lcFramework).noquote() << "-->" << name;
    else
        qCDebug(lcFramework).noquote() << "   " << name << "-->";
}

template <class Step> std::function<void()> StepHooks<Step>::trace(const char* what) const
{
    const Step* s = self();
    return [s, what]() {
        qCDebug(lcFramework).noquote() << QStringLiteral("\"%1\" ~~~ %2").arg(s->objectName(), what);
    };
}

// Connections run in the order they were made: the transitions on the signal go behind the callable
// just attached.
template <class Step> void StepHooks<Step>::tieLast(const QMetaMethod& signal)
{
    for (const QPointer<StepTransition>& transition : qAsConst(transitions)) {
        if (transition)
            transition->tieLast(signal);
    }
}

template class StepHooks<Action>;
template class StepHooks<MachineStep>;

Action::Action(QState* parent, const QString& name) : Action(QState::ExclusiveStates, parent, name) {}

Action::Action(QState::ChildMode mode, QState* parent, const QString& name) : QState(mode, parent)
{
    if (!name.isNull()) {
        setObjectName(name);
        dbg = true;
    }
    connect(this, &QState::activeChanged, this, &Action::onActive);
    connect(this, &QState::finished, this, &Action::onFinished);
}

void Action::onActive(bool active)
{
    logActive(active);
    if (active) {
        emit start();
        emit callBindng(this);
    }
}

void Action::onFinished()
{
    emit sumUp(this);
    emit end();
}

Action& Action::operator<<(Action& child)
{
    setInitialState(&child);
    return child;
}

End& Action::operator<<(End& child)
{
    setInitialState(&child);
    return child;
}

Action& Action::operator^(Action& target)
{
    next(&target, this, &Action::end);
    return target;
}

void Action::operator^(End& target) { next(&target, this, &Action::end); }

void Action::next(End* target) { *this ^ *target; }

MachineStep::MachineStep(QState* parent, const QString& name)
    : MachineStep(QState::ExclusiveStates, parent, name)
{}

MachineStep::MachineStep(QState::ChildMode mode, QState* parent, const QString& name)
    : StepMachine(mode, parent)
{
    if (!name.isNull()) {
        setObjectName(name);
        dbg = true;
    }
    connect(this, &QState::activeChanged, this, &MachineStep::onActive);
}

Action& MachineStep::operator<<(Action& child)
{
    setInitialState(&child);
    return child;
}

// Entered by its host: its own steps start after its start and callBindng, as a step's children
// are entered after it, and not a pass of the event loop later.
void MachineStep::onActive(bool active)
{
    logActive(active);
    if (!active)
        return;
    if (QStateMachine* host = machine())
        connect(host, &QStateMachine::stopped, this, &MachineStep::haltWithHost, Qt::UniqueConnection);
    emit start();
    emit callBindng(this);
    StepMachine::runSoon(this);
}

void MachineStep::onExit(QEvent* event)
{
    StepMachine::onExit(event);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// A host that stops leaves its states without exiting them; its services stop with it.
void MachineStep::haltWithHost()
{
    if (!isRunning())
        return;
    stop();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

End::End(QState* parent) : QFinalState(parent) {}

Delay::Delay(QState* parent, const QString& name) : Delay(0, parent, name) {}

Delay::Delay(int msec, QState* parent, const QString& name)
    : Action(parent, name),
      time(msec),
      setTimer(new Action(this, QString())),
      timer(new QTimer(this))
{
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; vacuum and settle times must last their full time.
    timer->setTimerType(Qt::PreciseTimer);
    auto* done = new End(this);
    *this << *setTimer ^ *done;
    setTimer->addTransition(this, &Delay::expired, done);
    connect(timer, &QTimer::timeout, this, &Delay::onTimeout);
    setTimer->bind([this]() { timer->start(time); });
    setTimer->exitWith([this]() { timer->stop(); });
}

// A timer runs out from the event loop, between steps, far more often than within one (a nested
// loop). Between steps, whatever was queued to the machine before runs first, and then the
// machine takes the signal transition at once, with no processing call queued behind the event
// loop. Within a step of its group the end is posted as every step's end is.
void Delay::onTimeout()
{
    QStateMachine* owner = machine();
    if (!owner || StepMachine::inStep(owner)) {
        emit setTimer->end();
        return;
    }
    QCoreApplication::sendPostedEvents(owner, QEvent::MetaCall);
    // What ran may have left this wait, or left it and entered it again with a new time.
    if (owner->isRunning() && setTimer->active() && !timer->isActive())
        emit expired(QPrivateSignal());
}
