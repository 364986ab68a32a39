#pragma once
// The nozzle bank: a rack of slots at fixed points of the machine, each holding a nozzle of a known
// type or nothing, and the nozzles fitted on the two heads. A head puts its nozzle into a free slot by
// standing over the slot point with the nozzle lowered into the slot and rising out of it; it takes
// the nozzle of a slot by lowering its bare holder into it there. A fitted nozzle shows its type's tip
// to the line sensor (and to the bottom camera), so measuring the tip tells the type.
//
// The bank watches the frames the bridge puts on the bus (it takes the bridge's trace sink), so it
// works beside whatever head model is installed. All state lives under the bridge's lock.

#include "machinestate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class BridgeCore;
struct TraceEntry;

class NozzleBank
{
public:
    struct Slot
    {
        double x = 0, y = 0;   // the slot point, platform millimetres (it moves with the platform)
        std::string nozzle;    // the type held; empty when the slot is free
    };

    // Heights (hundredths of a millimetre) and reach (millimetres) at which a nozzle engages a slot.
    static constexpr int GripHeight = -950;
    static constexpr double Reach = 0.5;

    // Watches `core`'s bus for the head's height commands; `core` must outlive the bank. The heads
    // start with the seeded machine's nozzles, the slots empty. The bank takes the bridge's trace
    // sink; a sink that was to be there (a trace printer) is handed every entry after the bank.
    explicit NozzleBank(BridgeCore& core, std::function<void(const TraceEntry&)> alsoSink = {});
    ~NozzleBank();
    NozzleBank(const NozzleBank&) = delete;
    NozzleBank& operator=(const NozzleBank&) = delete;

    // The bank as the seeded settings describe it: slots at platform (440 + 15 (n - 1), -20) mm from
    // the origin mark, holding `types` in order ("Empty" or "" for a free slot).
    static std::vector<Slot> seededSlots(const std::vector<std::string>& types);

    void setSlots(std::vector<Slot> layout);
    std::vector<Slot> contents();
    // Fits a nozzle of `type` (a library type) on head `chl` ("" or "Empty": the bare holder).
    void fit(int chl, const std::string& type);
    std::string fitted(int chl);
    // Times a head came down on a slot whose nozzle it could not take (it already had one).
    int collisions();
    // Changes of nozzle so far (puts and takes).
    int exchanges();

private:
    struct State;
    void observe(uint32_t fid, const uint8_t* data);
    BridgeCore& core;
    std::shared_ptr<MachineState> machine;
    std::unique_ptr<State> state;
};

} // namespace sim
