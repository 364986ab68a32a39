#pragma once
// The machine's node models installed on a bridge, and the thread-safe control of their world for
// tests and for the camera scenes: every call takes the bridge's lock (and brings its timed events
// up to date first), so it may come from any thread.

#include "bridgecore.h"
#include "machinestate.h"

#include <memory>
#include <string>

namespace sim {

class HeadNode;
class ValveNode;
class DriveNode;
class PeelerNode;
class ExtNode;

struct NodeSet {
    std::shared_ptr<MachineState> state;
    std::shared_ptr<HeadNode> head;
    std::shared_ptr<ValveNode> valve;
    std::shared_ptr<DriveNode> drive;
    std::shared_ptr<PeelerNode> peelers;
    std::shared_ptr<ExtNode> ext;
};

// Registers the head, valve, XY drive, peeler and extension models on `core` (they take over their
// command ids from the generic node), all sharing one world. Installing twice replaces the first set.
NodeSet installMachineNodes(BridgeCore& core);

class World
{
public:
    // Finds the models installed on `core`; installs them when there are none.
    explicit World(BridgeCore& core);

    // Runs `f` on the world under the bridge's lock.
    template<class F> auto with(F f)
    {
        return core.withLock([&](BridgeCore&) { return f(*nodes.state); });
    }
    MachineState snapshot();

    // Extension node: cover, start key and outputs.
    void setCover(bool closed);
    void setTopKey(uint8_t value);
    void pressStartKey();
    int keyPresses();
    int lamp();
    std::string lampColour();
    bool beep();
    bool airPump();
    int dcamLight();

    // Valve unit.
    bool ucamLight();
    int valve(int chl);
    std::array<int16_t, 2> pressures();
    void setBlocked(int chl, bool blocked);

    // Head node.
    void placePart(int chl, const HeldPart& part);
    void removePart(int chl);
    bool holdsPart(int chl);
    HeadChannel head(int chl);
    // Where the height scan finds the zero, and whether it finds one at all.
    void setZero(int chl, int hundredths, bool found = true);
    void setTip(int chl, double tipH, double tipV, double runoutX, double runoutY);
    int needle();
    // A stuck needle keeps its commands busy until it is freed.
    void setNeedleStuck(bool stuck);
    // Wall-clock time of every needle in-move from now on (negative: as its travel gives).
    void setNeedleInMs(double ms);
    std::vector<PlacedPart> placed();

    // XY drive and peelers.
    std::array<double, 2> gantryCounts();
    std::array<double, 2> gantryMm();
    bool gantryMoving();
    void setScale(double countsPerMmX, double countsPerMmY);
    // Moves the whole platform (MachineState::platformOffsetMm), millimetres along the gantry.
    void setPlatformOffset(double mmX, double mmY);
    std::array<double, 2> platformOffset();
    // Sets off a whole stack bank against its seeded rows (MachineState::bankShift).
    void shiftBank(bool left, double dx, double dy, double angleDeg);
    int peelCount(bool left, int port);
    std::vector<PeelRecord> peelLog();

private:
    BridgeCore& core;
    NodeSet nodes;
};

} // namespace sim
