/*
 * Keeps, per thread, a stack of the steps under way, so that a machine started from inside a step
 * of its group waits until that step ends. beginMicrostep pushes a frame, and runSoon either
 * queues the machine in the innermost frame of its group or delivers its posted calls at once.
 * endMicrostep pops the frame and delivers what was queued, stopping first each queued machine
 * whose host was asked to stop.
 */
#include "stepmachine.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVector>

namespace {
// A step under way: the machine taking it, its group, and the machines of the group that were
// started during it.
struct Frame
{
    QStateMachine* machine;
    QStateMachine* group;
    QVector<QPointer<QStateMachine>> pending;
};

QVector<Frame>& frames()
{
    // Thread-local, so each thread sees only the steps of the machines it runs.
    thread_local QVector<Frame> all;
    return all;
}

void runPosted(QStateMachine* machine) { QCoreApplication::sendPostedEvents(machine, QEvent::MetaCall); }
}

StepMachine::StepMachine(QObject* parent) : StepMachine(QState::ExclusiveStates, parent) {}

StepMachine::StepMachine(QState::ChildMode mode, QObject* parent) : QStateMachine(mode, parent)
{
    // Cleared whenever the machine starts or stops running, so a stop asked in one run does not
    // hold back nested machines in the next.
    connect(this, &QStateMachine::runningChanged, this, [this]() { stopAsked = false; });
}

void StepMachine::stop()
{
    stopAsked = true;
    QStateMachine::stop();
}

bool StepMachine::hostStopping(QStateMachine* machine)
{
    // Starts at the machine's host, not the machine itself, and walks outward through every
    // enclosing machine.
    for (QStateMachine* host = machine->machine(); host; host = host->machine()) {
        const auto* step = qobject_cast<const StepMachine*>(host);
        if (step && step->stopAsked)
            return true;
    }
    return false;
}

QStateMachine* StepMachine::groupOf(QStateMachine* machine)
{
    while (QStateMachine* outer = machine->machine())
        machine = outer;
    return machine;
}

bool StepMachine::inStep(QStateMachine* machine)
{
    const QVector<Frame>& all = frames();
    if (all.isEmpty())
        return false;
    const QStateMachine* group = groupOf(machine);
    for (const Frame& frame : all) {
        if (frame.group == group)
            return true;
    }
    return false;
}

void StepMachine::runSoon(QStateMachine* machine)
{
    QVector<Frame>& all = frames();
    if (!all.isEmpty()) {
        QStateMachine* group = groupOf(machine);
        // Searched from the end, so among nested steps of one group the innermost one collects the
        // machine; the machine taking that step is not queued to itself, and one already queued is
        // not added twice.
        for (int i = all.size() - 1; i >= 0; --i) {
            Frame& frame = all[i];
            if (frame.group != group)
                continue;
            if (frame.machine != machine && !frame.pending.contains(machine))
                frame.pending.append(machine);
            return;
        }
    }
    runPosted(machine);
}

void StepMachine::beginMicrostep(QEvent*) { frames().append(Frame{this, groupOf(this), {}}); }

void StepMachine::endMicrostep(QEvent*)
{
    QVector<Frame>& all = frames();
    // Pops only a frame this machine pushed, so an end without a matching begin changes nothing.
    if (all.isEmpty() || all.last().machine != this)
        return;
    // Taken off the stack before delivery, so steps run by the delivered machines push and pop
    // their own frames above what remains.
    const QVector<QPointer<QStateMachine>> pending = all.takeLast().pending;
    for (const QPointer<QStateMachine>& machine : pending) {
        if (!machine)
            continue;
        // Stopped before what it holds can run, as its host's stop would stop it.
        if (hostStopping(machine))
            machine->stop();
        runPosted(machine);
    }
}
