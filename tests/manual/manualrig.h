#pragma once
// The manual machine as the program runs it, beside the start-up machine that hosts the safety
// service, on the motion harness (private install directory, in-process simulator at time scale 0).
// One rig per suite (the safety service is one per process); reset() between cases. Every wait is
// bounded and runs a real event loop (the follow loops pause with timers).

#include "servicerig.h"

#include "eventobjects.h"
#include "machine.h"
#include "manual.h"

namespace manualtest {

using servicetest::spin;
using servicetest::waitUntil;

inline void post(const QVariantMap& msg) { ManualEvent::ManualEventSolo->cppMsg(msg); }

// One command the bridge put on the bus, decoded: command id, speed byte, signed 16-bit field.
struct Command
{
    int64_t tUs = 0;
    int id = 0;
    int spd = 0;
    int value = 0;
};

inline QList<Command> commands(sim::BridgeCore& core, uint32_t fid, int id)
{
    QList<Command> out;
    for (const motiontest::BusCommand& c : motiontest::commandsTo(core, fid, id))
        out << Command{c.tUs, c.data[0], c.data[1], canGetS16(c.data.data() + 2)};
    return out;
}

// The signed fields of the commands `id` on `fid`, in order (hundredths).
inline QList<int> values(sim::BridgeCore& core, uint32_t fid, int id)
{
    QList<int> out;
    for (const Command& c : commands(core, fid, id))
        out << c.value;
    return out;
}

// Valve settings as "<channel>:<option>", in order.
inline QStringList valveSettings(sim::BridgeCore& core)
{
    QStringList out;
    for (const motiontest::BusCommand& c : motiontest::commandsTo(core, Valve1Cmd, ValveCmd_SET))
        out << QStringLiteral("%1:%2").arg(c.data[2]).arg(int(int8_t(c.data[3])));
    return out;
}

class ManualRig
{
public:
    ManualRig()
        : manual(QStringLiteral("manual_machine"), ManualEvent::ManualEventSolo.get(),
                 [](QState* parent) { return new Manual(parent); })
    {
    }
    ~ManualRig() { close(); }

    bool ok() const { return service.ok(); }
    Manual* root() const { return qobject_cast<Manual*>(manual.root); }
    MtHead* head() const { return root()->head; }
    sim::World& world() { return service.world(); }
    sim::BridgeCore& core() { return service.core(); }

    // Opens the start-up machine once, then the manual machine (every branch at its first step).
    bool open()
    {
        if (!service.running() && !service.open())
            return false;
        post({{QStringLiteral("machine"), QStringLiteral("open")}});
        return waitUntil([this]() { return manual.machine->isRunning() && root()->active(); }, 2000);
    }
    bool close()
    {
        post({{QStringLiteral("machine"), QStringLiteral("close")}});
        return waitUntil([this]() { return !manual.machine->isRunning(); }, 2000);
    }
    // Between cases: manual machine closed, services idle, fresh settings and machine, clean trace.
    bool reset()
    {
        close();
        DatabaseEvent::dbEventSolo->head1EnableSet(true);
        DatabaseEvent::dbEventSolo->head2EnableSet(true);
        return service.reset();
    }

    // The replace branch back in its wait, and the safety service idle.
    bool replaceDone(int ms)
    {
        return waitUntil([this]() { return head()->replaceWait->active(); }, ms) && service.idle(ms);
    }

    servicetest::ServiceRig service;
    Machine manual;
};

}
