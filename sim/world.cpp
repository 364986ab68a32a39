/*
 * Builds and reaches the simulated machine's node models. installMachineNodes registers five
 * models that share one MachineState, plus a boot node, and World finds them by their command ids
 * or installs them. Every World call goes through with or core.withLock, so reads copy out under
 * the bridge's lock. Writes that change the vacuum readings refresh the valve's response frame
 * inside that same lock.
 */
#include "world.h"

#include "bootnode.h"
#include "drivenode.h"
#include "extnode.h"
#include "headnode.h"
#include "peelernode.h"
#include "valvenode.h"

#include <canmsg.h>

namespace sim {

NodeSet installMachineNodes(BridgeCore& core)
{
    NodeSet n;
    n.state = std::make_shared<MachineState>();
    n.head = std::make_shared<HeadNode>(n.state);
    n.valve = std::make_shared<ValveNode>(n.state);
    n.drive = std::make_shared<DriveNode>(n.state);
    n.peelers = std::make_shared<PeelerNode>(n.state);
    n.ext = std::make_shared<ExtNode>(n.state);
    core.addNode(n.head);
    core.addNode(n.valve);
    core.addNode(n.drive);
    core.addNode(n.peelers);
    core.addNode(n.ext);
    // The boot node gets no world and is not kept in the set.
    core.addNode(std::make_shared<BootNode>());
    return n;
}

namespace {
template<class T> std::shared_ptr<T> modelOn(BridgeCore& core, uint32_t fid)
{
    // Null when no node owns the id or when its owner is of another type.
    return std::dynamic_pointer_cast<T>(core.nodeFor(fid));
}
}

World::World(BridgeCore& core) : core(core)
{
    nodes.head = modelOn<HeadNode>(core, Head1Cmd);
    nodes.valve = modelOn<ValveNode>(core, Valve1Cmd);
    nodes.drive = modelOn<DriveNode>(core, DriverxyCmd);
    nodes.peelers = modelOn<PeelerNode>(core, PeelLCmd);
    nodes.ext = modelOn<ExtNode>(core, ExtCmd);
    // If any one model is missing, the whole set is reinstalled, so all five share a fresh world.
    if (!nodes.head || !nodes.valve || !nodes.drive || !nodes.peelers || !nodes.ext)
        nodes = installMachineNodes(core);
    else
        nodes.state = nodes.head->shared();
}

MachineState World::snapshot()
{
    // Copies the whole state under the lock, so the caller gets one consistent picture.
    return with([](MachineState& s) { return s; });
}

// A closed cover is top key value 1, an open one 0.
void World::setCover(bool closed) { setTopKey(closed ? 1 : 0); }

void World::setTopKey(uint8_t value)
{
    // Goes to the extension model under the bridge's lock rather than writing the state directly.
    core.withLock([&](BridgeCore&) { nodes.ext->setTopKey(value); });
}

void World::pressStartKey()
{
    core.withLock([&](BridgeCore&) { nodes.ext->pressKey(); });
}

int World::keyPresses() { return with([](MachineState& s) { return s.keyPresses; }); }
int World::lamp() { return with([](MachineState& s) { return s.lamp; }); }
std::string World::lampColour() { return lampName(lamp()); }
bool World::beep() { return with([](MachineState& s) { return s.beep; }); }
bool World::airPump() { return with([](MachineState& s) { return s.airPump; }); }
int World::dcamLight() { return with([](MachineState& s) { return s.dcamLight; }); }
bool World::ucamLight() { return with([](MachineState& s) { return s.ucamLight; }); }
int World::valve(int chl) { return with([chl](MachineState& s) { return s.head[size_t(chl)].valve; }); }

std::array<int16_t, 2> World::pressures()
{
    return with([](MachineState& s) { return std::array<int16_t, 2>{s.pressure(1), s.pressure(2)}; });
}

void World::setBlocked(int chl, bool blocked)
{
    with([&](MachineState& s) {
        s.head[size_t(chl)].blocked = blocked;
        // Blocking changes the vacuum, so the valve's response frame is rewritten while the lock
        // is still held.
        nodes.valve->refreshPressures();
    });
}

void World::placePart(int chl, const HeldPart& part)
{
    with([&](MachineState& s) {
        s.head[size_t(chl)].part = part;
        // Holding a part changes the readings too, and they are refreshed the same way.
        nodes.valve->refreshPressures();
    });
}

void World::removePart(int chl)
{
    with([&](MachineState& s) {
        s.head[size_t(chl)].part.reset();
        nodes.valve->refreshPressures();
    });
}

bool World::holdsPart(int chl)
{
    return with([chl](MachineState& s) { return bool(s.head[size_t(chl)].part); });
}

HeadChannel World::head(int chl)
{
    return with([chl](MachineState& s) { return s.head[size_t(chl)]; });
}

void World::setZero(int chl, int hundredths, bool found)
{
    with([&](MachineState& s) {
        s.head[size_t(chl)].zero = hundredths;
        // When found is false, the zero is still stored, but a zero fault is marked.
        s.head[size_t(chl)].zeroFault = !found;
    });
}

void World::setTip(int chl, double tipH, double tipV, double runoutX, double runoutY)
{
    with([&](MachineState& s) {
        HeadChannel& h = s.head[size_t(chl)];
        h.tipH = tipH;
        h.tipV = tipV;
        h.runoutX = runoutX;
        h.runoutY = runoutY;
    });
}

void World::setNeedleStuck(bool stuck)
{
    // Goes to the head model, which keeps a stuck needle's commands busy until it is freed.
    core.withLock([&](BridgeCore&) { nodes.head->setNeedleStuck(stuck); });
}

void World::setNeedleInMs(double ms)
{
    // A negative value asks for the time that the travel gives.
    with([ms](MachineState& s) { s.needleInMs = ms; });
}

int World::needle() { return with([](MachineState& s) { return s.needle; }); }
std::vector<PlacedPart> World::placed() { return with([](MachineState& s) { return s.placed; }); }
std::array<double, 2> World::gantryCounts() { return with([](MachineState& s) { return s.gantryCounts(); }); }
std::array<double, 2> World::gantryMm() { return with([](MachineState& s) { return s.gantryMm(); }); }
bool World::gantryMoving() { return with([](MachineState& s) { return s.gantryMoving(); }); }

void World::setScale(double countsPerMmX, double countsPerMmY)
{
    with([&](MachineState& s) {
        s.countsPerMmX = countsPerMmX;
        s.countsPerMmY = countsPerMmY;
    });
}

void World::setPlatformOffset(double mmX, double mmY)
{
    with([&](MachineState& s) { s.platformOffsetMm = {mmX, mmY}; });
}

std::array<double, 2> World::platformOffset() { return with([](MachineState& s) { return s.platformOffsetMm; }); }

void World::shiftBank(bool left, double dx, double dy, double angleDeg)
{
    // Index 0 is the left bank and 1 the right; each call replaces that bank's shift.
    with([&](MachineState& s) { s.bankShift[left ? 0 : 1] = {dx, dy, angleDeg}; });
}

int World::peelCount(bool left, int port)
{
    return with([&](MachineState& s) {
        auto it = s.peels.find({left, port});
        // A bank and port never peeled counts 0, and the lookup adds no entry.
        return it == s.peels.end() ? 0 : it->second;
    });
}

std::vector<PeelRecord> World::peelLog() { return with([](MachineState& s) { return s.peelLog; }); }

} // namespace sim
