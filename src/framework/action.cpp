#include "action.h"

#include "logcategories.h"

#include <QTimer>

Action::Action(QState* parent, const QString& name) : Action(QState::ExclusiveStates, parent, name) {}

Action::Action(QState::ChildMode mode, QState* parent, const QString& name) : QState(mode, parent)
{
    if (!name.isNull()) {
        setObjectName(name);
        dbg = true;
    }
    attachFramework();
}

void Action::attachFramework()
{
    connect(this, &QState::activeChanged, this, &Action::onActive);
    connect(this, &QState::finished, this, &Action::onFinished);
}

void Action::onActive(bool active)
{
    if (active) {
        if (dbg)
            qCDebug(lcFramework).noquote() << "-->" << QStringLiteral("\"%1\"").arg(objectName());
        emit start();
        emit callBindng(this);
    } else if (dbg) {
        qCDebug(lcFramework).noquote() << "   " << QStringLiteral("\"%1\"").arg(objectName()) << "-->";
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
    addTransition(this, &Action::end, &target);
    return target;
}

void Action::operator^(End& target)
{
    addTransition(this, &Action::end, &target);
}

void Action::next(End* target)
{
    *this ^ *target;
}

void Action::debug(int level)
{
    dbg = level != 0;
    if (level < 2)
        return;
    auto trace = [this](const char* what) {
        return [this, what]() {
            qCDebug(lcFramework).noquote() << QStringLiteral("\"%1\" ~~~ %2").arg(objectName(), what);
        };
    };
    connect(this, &Action::start, this, trace("start"));
    connect(this, &Action::callBindng, this, trace("callBindng"));
    connect(this, &Action::sumUp, this, trace("sumUp"));
    connect(this, &Action::timeout, this, trace("timeout"));
    connect(this, &Action::loop, this, trace("loop"));
    connect(this, &Action::abort, this, trace("abort"));
    connect(this, &Action::end, this, trace("end"));
}

End::End(QState* parent) : QFinalState(parent) {}

Delay::Delay(QState* parent, const QString& name) : Delay(0, parent, name) {}

Delay::Delay(int msec, QState* parent, const QString& name)
    : Action(parent, name), time(msec), setTimer(new Action(this, QString())), timer(new QTimer(this))
{
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; vacuum and settle times must last their full time.
    timer->setTimerType(Qt::PreciseTimer);
    auto* done = new End(this);
    *this << *setTimer ^ *done;
    connect(timer, &QTimer::timeout, setTimer, &Action::end);
    setTimer->bind([this]() { timer->start(time); });
    setTimer->exitWith([this]() { timer->stop(); });
}
