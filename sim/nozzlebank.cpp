/*
 * Tracks nozzle changes between the two heads and a rack of slots by watching the height commands
 * the bridge sends on the bus. The constructor takes the bridge's trace sink and passes every
 * outgoing frame to observe. observe matches the head's nozzle axis against the slot points, then
 * moves a nozzle type between a slot and the head's fitted entry, or counts a collision. All of
 * State is read and written under the bridge's lock: the public calls take it through withLock,
 * and observe already runs inside it. The destructor clears the sink, so the lambda holding this
 * is not called after the bank is gone.
 */
#include "nozzlebank.h"

#include "bridgecore.h"
#include "headgeometry.h"
#include "headnode.h"
#include "world.h"

#include <canmsg.h>

#include <cmath>
#include <stdexcept>

namespace sim {

namespace {

// Both the empty string and "Empty" mean no nozzle; the bank stores only "" for that case.
bool bare(const std::string& type) { return type.empty() || type == "Empty"; }

} // namespace

struct NozzleBank::State
{
    std::vector<Slot> rack;
    // Indexed by head number, 1 or 2; entry 0 is never used.
    std::string fitted[3];
    int collisions = 0;
    int exchanges = 0;
};

std::vector<NozzleBank::Slot> NozzleBank::seededSlots(const std::vector<std::string>& types)
{
    std::vector<Slot> out;
    for (size_t i = 0; i < types.size(); ++i)
        out.push_back({440 + 15.0 * double(i), -20, bare(types[i]) ? std::string() : types[i]});
    return out;
}

NozzleBank::NozzleBank(BridgeCore& core, std::function<void(const TraceEntry&)> alsoSink)
    : core(core), state(std::make_unique<State>())
{
    World world(core);  // makes sure the machine's models are installed
    auto head = std::dynamic_pointer_cast<HeadNode>(core.nodeFor(Head1Cmd));
    if (!head)
        throw std::logic_error("NozzleBank: no head model on the bridge");
    // The machine state shared with the head model; fit and observe change the nozzle fitted there
    // through fitNozzle.
    machine = head->shared();
    // Heads 1 and 2 start with the seeded nozzles while the rack stays empty until setSlots is
    // called.
    for (int chl = 1; chl <= 2; ++chl)
        state->fitted[chl] = SeedGeometry::fitted[chl];
    // The sink runs under the bridge's lock, as the frame goes out on the bus.
    core.setTraceSink([this, alsoSink = std::move(alsoSink)](const TraceEntry& e) {
        // Only frames going out on the bus are observed; the extra sink, when given, still sees
        // every entry.
        if (e.kind == TraceEntry::BusOut)
            observe(e.fid, e.data.data());
        if (alsoSink)
            alsoSink(e);
    });
}

NozzleBank::~NozzleBank()
{
    core.setTraceSink(nullptr);
}

void NozzleBank::setSlots(std::vector<Slot> layout)
{
    core.withLock([&](BridgeCore&) {
        for (Slot& s : layout)
            if (bare(s.nozzle))
                s.nozzle.clear();
        // Incoming "Empty" names were cleared above, so the rack holds "" for every free slot.
        state->rack = std::move(layout);
    });
}

std::vector<NozzleBank::Slot> NozzleBank::contents()
{
    return core.withLock([this](BridgeCore&) { return state->rack; });
}

void NozzleBank::fit(int chl, const std::string& type)
{
    // Any other head number is ignored without effect.
    if (chl != 1 && chl != 2)
        return;
    core.withLock([&](BridgeCore&) {
        state->fitted[chl] = bare(type) ? std::string() : type;
        // The bank records "" for a bare holder while the machine model is given "Empty".
        fitNozzle(*machine, chl, bare(type) ? std::string("Empty") : type);
    });
}

std::string NozzleBank::fitted(int chl)
{
    if (chl != 1 && chl != 2)
        return std::string();
    return core.withLock([&](BridgeCore&) { return state->fitted[chl]; });
}

int NozzleBank::collisions()
{
    return core.withLock([this](BridgeCore&) { return state->collisions; });
}

int NozzleBank::exchanges()
{
    return core.withLock([this](BridgeCore&) { return state->exchanges; });
}

// Runs under the bridge's lock as a head command goes out on the bus. The gantry stands still while
// the program moves a nozzle's height, so the tip's position is known when the command is seen.
void NozzleBank::observe(uint32_t fid, const uint8_t* data)
{
    if (fid != Head1Cmd && fid != Head2Cmd)
        return;
    if (data[0] != HeadCmd_HGH_SET && data[0] != HeadCmd_HGH_RST)
        return;
    const int chl = fid == Head1Cmd ? 1 : 2;
    HeadChannel& h = machine->head[size_t(chl)];
    const int from = h.height;
    // HGH_RST counts as a move to height 0; HGH_SET reads a signed 16-bit target from byte 2.
    const int to = data[0] == HeadCmd_HGH_SET ? canGetS16(data + 2) : 0;
    const auto axis = nozzleAt(*machine, chl);
    Slot* slot = nullptr;
    // Every slot within Reach of the nozzle axis is tested, and the last such slot in rack order
    // wins.
    for (Slot& s : state->rack)
        if (std::hypot(s.x - axis[0], s.y - axis[1]) <= Reach)
            slot = &s;
    if (!slot)
        return;
    std::string& fitted = state->fitted[chl];
    // Crossing GripHeight in either direction; from 0 to -1000 is lowering, -1000 to 0 is rising,
    // and -1000 to -960 is neither.
    const bool lowering = to <= GripHeight && from > GripHeight;
    const bool rising = from <= GripHeight && to > GripHeight;
    // A bare holder takes a slot's nozzle on any command ending at or below GripHeight, crossing
    // or not. Putting a nozzle away needs a rise out of a free slot. A loaded head coming down on
    // a loaded slot only counts a collision.
    if (fitted.empty() && to <= GripHeight && !slot->nozzle.empty()) {
        fitted = slot->nozzle;
        slot->nozzle.clear();
        fitNozzle(*machine, chl, fitted);
        ++state->exchanges;
    } else if (!fitted.empty() && rising && slot->nozzle.empty()) {
        slot->nozzle = fitted;
        fitted.clear();
        fitNozzle(*machine, chl, "Empty");
        ++state->exchanges;
    } else if (!fitted.empty() && lowering && !slot->nozzle.empty()) {
        ++state->collisions;
    }
}

} // namespace sim
