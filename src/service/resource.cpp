#include "resource.h"

#include "eventobjects.h"
#include "extactions.h"
#include "valveactions.h"

#include <memory>

namespace {
SecurityEvent* security() { return SecurityEvent::SecurityEventSolo; }
}

SecurityResource::SecurityResource(QState* parent)
    : Action(QState::ParallelStates, parent, QStringLiteral("SecurityResource"))
{
    coverBranch();
    keyBranch();
    outputBranch<ExtLamp>(&SecurityEvent::lampChanged, [](ExtLamp* a) { a->in.rgb = security()->lampGet(); });
    outputBranch<ExtBuzz>(&SecurityEvent::beepChanged, [](ExtBuzz* a) { a->in.beep = security()->beepGet(); });
    outputBranch<ExtAirPumEn>(&SecurityEvent::airPumChanged,
                              [](ExtAirPumEn* a) { a->in.enable = security()->airPumGet(); });
    pressureBranch();
    debug(0);
}

// Whether the machine has a cover switch is decided once, when the branch starts: without one the
// branch stays in `chk` and the cover is never read.
QState* SecurityResource::coverBranch()
{
    auto* branch = new MachineStep(this, QString());
    auto* chk = new Action(branch, QString());
    auto* top = new ExTopKey(branch);
    *branch << *chk ^ *top;
    chk->bind([chk]() {
        if (DatabaseEvent::dbEventSolo->doorHaveGet() != 0)
            emit chk->end();
    });
    // The first reading after every start is reported, also when the switch did not change.
    top->startWith([top]() { top->history = -1; });
    top->updateWith([](bool closed) { security()->safeCoverSet(closed); });
    return branch;
}

QState* SecurityResource::keyBranch()
{
    auto* branch = new MachineStep(this, QString());
    auto* key = new ExStartStopKey(branch);
    *branch << *key;
    key->clickWith([]() {
        if (security()->safeCoverGet())
            security()->keyStartSet(true);
    });
    return branch;
}

template<class Send, class Signal, class Fill> QState* SecurityResource::outputBranch(Signal changed, Fill fill)
{
    auto* branch = new MachineStep(this, QString());
    auto* wait = new Action(branch, QString());
    // The setting's value is taken at once, its command sent from the event loop: whoever sets the
    // lamp goes on at once (a refused run's warning right after its red lamp), whatever the bridge
    // and the node take.
    auto* turn = new Delay(0, branch, QString());
    auto* send = new Send(branch);
    *branch << *wait ^ *turn ^ *send ^ *wait;
    auto pending = std::make_shared<bool>(false);
    connect(security(), changed, wait, [wait, pending]() {
        *pending = true;
        emit wait->end();
    });
    wait->bind([wait, pending]() {
        if (*pending)
            emit wait->end();
    });
    turn->startWith([send, pending, fill]() {
        *pending = false;
        fill(send);
    });
    // Its waits behind the other outputs go to the log only.
    send->queue->behavior.tips = false;
    return branch;
}

QState* SecurityResource::pressureBranch()
{
    auto* branch = new MachineStep(this, QString());
    auto* wait = new Action(branch, QString());
    auto* get = new ValveGetPressure(branch);
    auto* refresh = new Delay(branch, QString());
    *branch << *wait ^ *get ^ *refresh ^ *wait;
    // With `refresh` 0 the readings stop until it is set again, to any value.
    wait->bind([wait]() {
        if (security()->refreshGet() != 0)
            emit wait->end();
    });
    connect(security(), &SecurityEvent::refreshChanged, wait, [wait]() { emit wait->end(); });
    get->summary([get]() {
        security()->p1Set(get->out.pressure1);
        security()->p2Set(get->out.pressure2);
    });
    refresh->startWith([refresh]() { refresh->setTime(qMax(0, security()->refreshGet())); });
    return branch;
}
