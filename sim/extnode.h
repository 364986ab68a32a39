#pragma once
// The extension node: signal lamp, buzzer, platform-camera light and air pump on ExtCmd; the cover
// switch in its state frame (closed at power-on); a frame on ExtTrigger for every start-key press.

#include "machinestate.h"
#include "nodemodel.h"

#include <memory>

namespace sim {

class ExtNode : public CommandNode
{
public:
    explicit ExtNode(std::shared_ptr<MachineState> world) : world(std::move(world)) {}
    std::string name() const override { return "ext"; }
    std::vector<uint32_t> fids() const override;
    void reset() override;

    // The cover switch byte as the node reports it (0 open, otherwise closed).
    void setTopKey(uint8_t value);
    // One press of the start key.
    void pressKey();

protected:
    Outcome execute(uint32_t cmdFid, const Payload& cmd) override;

private:
    std::shared_ptr<MachineState> world;
};

} // namespace sim
