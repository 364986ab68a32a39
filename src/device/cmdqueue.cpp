#include "cmdqueue.h"

#include "eventobjects.h"
#include "logcategories.h"
#include "socket.h"

#include <QAbstractState>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStateMachine>

#include <algorithm>

namespace {
struct Line {
    QPointer<const QObject> holder;
    QList<QPointer<const QObject>> queue;
};

QHash<quint32, Line>& lines()
{
    // Never destroyed: actions may be left or deleted during the program's exit.
    static auto* all = new QHash<quint32, Line>;
    return *all;
}

// A machine that is stopped leaves its states without exiting them: an action caught in the middle
// of its exchange that way no longer holds its id once it is out of its machine's active states.
bool live(const QObject* owner)
{
    const auto* state = qobject_cast<const QAbstractState*>(owner);
    if (!state)
        return owner != nullptr;
    const QStateMachine* machine = state->machine();
    return machine && machine->isRunning() && machine->configuration().contains(const_cast<QAbstractState*>(state));
}

// The queues waiting for their turn, to be woken when an id is given up.
QList<QPointer<CmdQueue>>& sleepers()
{
    static auto* all = new QList<QPointer<CmdQueue>>;
    return *all;
}

void dropGone(Line& line)
{
    if (line.holder && !live(line.holder))
        line.holder = nullptr;
    line.queue.erase(std::remove_if(line.queue.begin(), line.queue.end(), [](const QPointer<const QObject>& w) {
                         return !live(w.data());
                     }),
                     line.queue.end());
}
}

CmdQueue::CmdQueue(Action* owner)
    : Action(owner, QString()),
      owner(owner),
      turn(new Action(this, QString())),
      delay(new Delay(LookAgainMs, this, QString()))
{
    *this << *turn ^ *new End(this);
    turn->next(delay, turn, &Action::loop);
    delay->next(turn, delay, &Action::end);
    delay->next(turn, this, &CmdQueue::freed);
    bind([this]() {
        waited.start();
        warned = false;
    });
    turn->bind([this]() {
        if (take()) {
            emit turn->end();
            return;
        }
        if (!warned && waited.elapsed() >= WaitWarnMs)
            warnStuck();
        if (!sleepers().contains(this))
            sleepers().append(this);
        emit turn->loop();
    });
    exitWith([this]() { sleepers().removeAll(this); });
    // Leaving the action, whether done or broken off from above, gives the id (or the place in the
    // queue) up; so does its destruction.
    connect(owner, &QState::exited, this, [owner]() { release(owner); });
    connect(owner, &QObject::destroyed, this, [owner]() { release(owner); });
}

// A holder that never finishes (a needle that does not come back, a unit that stays busy) would
// otherwise freeze every action on its id without a word. The waiter keeps its place: nothing may be
// sent on top of a running command.
void CmdQueue::warnStuck()
{
    warned = true;
    const QObject* by = holder(in.fid);
    qCWarning(lcDevice).noquote() << QStringLiteral("%1 has waited %2 ms for id %3, held by %4")
                                         .arg(owner->objectName())
                                         .arg(waited.elapsed())
                                         .arg(in.fid)
                                         .arg(by ? by->objectName() : QStringLiteral("?"));
    // Behind a bridge that does not answer every action waits: that is said as "not connected".
    if (Socket::failing() || !behavior.tips)
        return;
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("tips")},
                                          {QStringLiteral("content"), tr("设备忙，指令等待超时!")}});
}

bool CmdQueue::take()
{
    Line& line = lines()[in.fid];
    dropGone(line);
    if (line.holder == owner)
        return true;
    const bool first = line.queue.isEmpty() || line.queue.first() == owner;
    if (!line.holder && first) {
        line.holder = owner;
        line.queue.removeAll(owner);
        return true;
    }
    if (!line.queue.contains(owner))
        line.queue.append(owner);
    return false;
}

void CmdQueue::release(const QObject* owner)
{
    QList<quint32> given;
    for (auto it = lines().begin(); it != lines().end(); ++it) {
        if (it->holder == owner) {
            it->holder = nullptr;
            given << it.key();
        }
        if (it->queue.removeAll(owner))
            given << it.key();
    }
    // Woken from the event loop: this runs inside the leaving machine's exit, and the woken action
    // may start its exchange at once.
    for (const QPointer<CmdQueue>& q : sleepers())
        if (q && given.contains(q->in.fid))
            QMetaObject::invokeMethod(
                q,
                [q]() {
                    if (q)
                        emit q->freed();
                },
                Qt::QueuedConnection);
}

const QObject* CmdQueue::holder(quint32 fid)
{
    auto it = lines().find(fid);
    if (it == lines().end())
        return nullptr;
    dropGone(*it);
    return it->holder.data();
}

int CmdQueue::waiting(quint32 fid)
{
    auto it = lines().find(fid);
    if (it == lines().end())
        return 0;
    dropGone(*it);
    return it->queue.size();
}
