/*
 * Models the valve unit on Valve1Cmd. Each command's effect runs in the callback its Outcome
 * returns, and that callback also writes both vacuum readings into the response. reset and
 * refreshPressures keep the standing response frame's readings current.
 */
#include "valvenode.h"

#include <canmsg.h>

namespace sim {

namespace {
constexpr double ValveMs = 15;
constexpr double LightMs = 2;
}

std::vector<uint32_t> ValveNode::fids() const { return {Valve1Cmd}; }

void ValveNode::reset()
{
    CommandNode::reset();
    for (HeadChannel& h : world->head)
        h.valve = 0;
    world->ucamLight = false;
    refreshPressures();
}

void ValveNode::putPressures(Payload& rsp) const
{
    canPutS16(&rsp[2], world->pressure(1));
    canPutS16(&rsp[4], world->pressure(2));
}

void ValveNode::refreshPressures()
{
    Payload rsp = bus->frame(Valve1CmdRsp);
    putPressures(rsp);
    bus->refresh(Valve1CmdRsp, rsp);
}

// Sucking may take a part from the feeder under the nozzle; closing or blowing lets go of one held.
void ValveNode::setValve(int chl, int opt)
{
    HeadChannel& h = world->head[size_t(chl)];
    // Any negative option means suction (-1), any positive one blowing (1), and zero means closed.
    h.valve = opt < 0 ? -1 : opt > 0 ? 1 : 0;
    // Suction takes a part only when the nozzle holds nothing and a pick source is set. Closing or
    // blowing always releases.
    if (h.valve < 0 && !h.part && world->pickSource)
        h.part = world->pickSource(chl, *world);
    if (h.valve >= 0)
        world->release(chl);
}

CommandNode::Outcome ValveNode::execute(uint32_t, const Payload& cmd)
{
    switch (cmd[0]) {
    case ValveCmd_SET: {
        const int chl = cmd[2];
        const int opt = int8_t(cmd[3]);
        return {ValveMs, [this, chl, opt](Payload& rsp) {
                    // Other channel numbers change no valve but still get the readings.
                    if (chl == 1 || chl == 2)
                        setValve(chl, opt);
                    putPressures(rsp);
                }};
    }
    case ValveCmd_UCAM_LIGHT: {
        const bool on = cmd[2] != 0;
        return {LightMs, [this, on](Payload& rsp) {
                    world->ucamLight = on;
                    putPressures(rsp);
                }};
    }
    default:
        return {0, [this](Payload& rsp) { putPressures(rsp); }};
    }
}

} // namespace sim
