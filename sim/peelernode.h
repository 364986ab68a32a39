#pragma once
// The two peelers (left and right stack bank). Every peel command is carried out, a repeated one
// too, and counted per stack, so tests see a peel written twice.

#include "machinestate.h"
#include "nodemodel.h"

#include <memory>

namespace sim {

class PeelerNode : public CommandNode
{
public:
    explicit PeelerNode(std::shared_ptr<MachineState> world) : world(std::move(world)) {}
    std::string name() const override { return "peelers"; }
    std::vector<uint32_t> fids() const override;
    void reset() override;

protected:
    Outcome execute(uint32_t cmdFid, const Payload& cmd) override;
    bool repeatsDuplicates() const override { return true; }

private:
    std::shared_ptr<MachineState> world;
};

} // namespace sim
