/*
 * Carries out peel commands from both peeler ids. Each SET adds one to the count for its bank and
 * port and is appended to the log, and reset clears both.
 */
#include "peelernode.h"

#include <canmsg.h>

namespace sim {

namespace {
constexpr double PeelMs = 120;
}

std::vector<uint32_t> PeelerNode::fids() const { return {PeelRCmd, PeelLCmd}; }

void PeelerNode::reset()
{
    CommandNode::reset();
    world->peels.clear();
    world->peelLog.clear();
}

CommandNode::Outcome PeelerNode::execute(uint32_t cmdFid, const Payload& cmd)
{
    // Any other command is answered at once, with no delay and no effect.
    if (cmd[0] != PeelCmd_SET)
        return {0, nullptr};
    const PeelRecord peel{cmdFid == PeelLCmd, cmd[2], cmd[3], cmd[4]};
    ++world->peels[{peel.left, peel.port}];
    world->peelLog.push_back(peel);
    return {PeelMs, nullptr};
}

} // namespace sim
