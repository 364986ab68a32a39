#pragma once
// The XY drive: homes to (0, 0) and moves to targets in linear-encoder counts at the commanded
// speed; the position in between is read off the world (MachineState::gantryCounts).

#include "machinestate.h"
#include "nodemodel.h"

#include <memory>

namespace sim {

class DriveNode : public CommandNode
{
public:
    explicit DriveNode(std::shared_ptr<MachineState> world) : world(std::move(world)) {}
    std::string name() const override { return "driverxy"; }
    std::vector<uint32_t> fids() const override;
    void reset() override;

    // Machine time of a move at speed `spd` (1 to 150: 3 x `spd` millimetres per second).
    double moveMs(double toX, double toY, int spd, int accuracy) const;

    static constexpr uint16_t MaxX = 65535;
    static constexpr uint32_t MaxY = 120000;

protected:
    Outcome execute(uint32_t cmdFid, const Payload& cmd) override;

private:
    void startMove(double toX, double toY, double ms, int accuracy, int spd);
    std::shared_ptr<MachineState> world;
};

} // namespace sim
