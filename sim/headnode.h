#pragma once
// The placement head node: per channel the height axis with its zero scan, the rotation axis with the
// angle scan that looks for the narrowest line-sensor reading, the line sensor (exposure, snapshot,
// 1100-sample read-out), and on channel 2 the needle.

#include "machinestate.h"
#include "nodemodel.h"

#include <memory>
#include <optional>

namespace sim {

class HeadNode : public CommandNode
{
public:
    explicit HeadNode(std::shared_ptr<MachineState> world) : world(std::move(world)) {}
    std::string name() const override { return "head"; }
    std::vector<uint32_t> fids() const override;
    void onFrame(uint32_t fid, const Payload& cmd) override;
    void reset() override;

    // A stuck needle: its commands stay busy until it is freed, then complete.
    void setNeedleStuck(bool stuck);

    std::shared_ptr<MachineState> shared() const { return world; }

    // Machine time of the moves, milliseconds (before the time scale).
    static double heightMs(int from, int to, int spd);
    static double angleMs(int from, int to, int spd);

protected:
    Outcome execute(uint32_t cmdFid, const Payload& cmd) override;

private:
    Outcome needle(const Payload& cmd);
    void angleScan(int chl, int from, int to);
    std::shared_ptr<MachineState> world;
    bool needleStuck = false;
    std::optional<Payload> stuckCmd;
};

} // namespace sim
