#pragma once
// The valve unit: the vacuum valves of the two nozzles and the top camera's light, all taken on
// Valve1Cmd. Its response frame always carries both vacuum readings; they are refreshed in place
// whenever the world changes, without marking the frame fresh (a fresh mark would end a waiting
// command's wait with a stale answer).

#include "machinestate.h"
#include "nodemodel.h"

#include <memory>

namespace sim {

class ValveNode : public CommandNode
{
public:
    explicit ValveNode(std::shared_ptr<MachineState> world) : world(std::move(world)) {}
    std::string name() const override { return "valve"; }
    std::vector<uint32_t> fids() const override;
    void reset() override;

    // Writes the current readings into the response frame (bytes 2 to 5).
    void refreshPressures();

protected:
    Outcome execute(uint32_t cmdFid, const Payload& cmd) override;

private:
    void setValve(int chl, int opt);
    void putPressures(Payload& rsp) const;
    std::shared_ptr<MachineState> world;
};

} // namespace sim
