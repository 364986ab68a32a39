/*
 * Models the extension node on the shared MachineState. ExtCmd sets the camera light, lamp, buzzer
 * or pump after 2 ms. setTopKey and pressKey update the state and post the matching bus frame.
 */
#include "extnode.h"

#include <canmsg.h>

namespace sim {

namespace {
constexpr double OutputMs = 2;
}

std::vector<uint32_t> ExtNode::fids() const { return {ExtCmd}; }

void ExtNode::reset()
{
    CommandNode::reset();
    MachineState& w = *world;
    w.dcamLight = 0;
    w.lamp = 0;
    w.beep = false;
    w.airPump = false;
    w.keyPresses = 0;
    // Reset reports the cover closed and posts that state.
    setTopKey(1);
}

void ExtNode::setTopKey(uint8_t value)
{
    world->topKey = value;
    bus->post(ExtState, Payload{value});
}

void ExtNode::pressKey()
{
    ++world->keyPresses;
    bus->post(ExtTrigger, Payload{uint8_t(world->keyPresses)});
}

CommandNode::Outcome ExtNode::execute(uint32_t, const Payload& cmd)
{
    MachineState& w = *world;
    const uint8_t v = cmd[2];
    switch (cmd[0]) {
    case ExtCmd_DCAM_LIGHT: return {OutputMs, [&w, v](Payload&) { w.dcamLight = v; }};
    case ExtCmd_RGB_LIGHT: return {OutputMs, [&w, v](Payload&) { w.lamp = v; }};
    case ExtCmd_BEEP: return {OutputMs, [&w, v](Payload&) { w.beep = v != 0; }};
    case ExtCmd_AIR_PUMP: return {OutputMs, [&w, v](Payload&) { w.airPump = v != 0; }};
    default: return {0, nullptr};
    }
}

} // namespace sim
