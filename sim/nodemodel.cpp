/*
 * Runs the busy/done protocol shared by the command nodes. onFrame checks the fault switches and
 * the duplicate rule, then lets execute price the command. It either answers done at once or
 * answers busy and schedules the done response; respond builds each reply.
 */
#include "nodemodel.h"

#include "bridgecore.h"

#include <canmsg.h>

namespace sim {

void CommandNode::onFrame(uint32_t fid, const Payload& cmd)
{
    int param = 0;
    if (bus->takeFault(FaultKind::NoResponse, fid, cmd[0], &param)) {
        bus->note(fid, cmd, "node ignores the command");
        return;
    }
    Running& run = running[fid];
    // A repeat of the running command is only acknowledged busy again; execute is not called a
    // second time.
    if (run.busy && run.cmd == cmd && !repeatsDuplicates()) {
        respond(fid, cmd, true, nullptr);
        return;
    }
    Outcome outcome = execute(fid, cmd);
    // A BusyFor fault replaces the command's own time with param milliseconds of wall time, and
    // its finish still runs at the end.
    const bool busyFault = bus->takeFault(FaultKind::BusyFor, fid, cmd[0], &param);
    run.cmd = cmd;
    run.seq = nextSeq++;
    const double scale = outcome.wallClock ? 1.0 : bus->timeScale();
    // A zero or negative scaled time, as with time scale 0, gets one done response and no busy
    // one.
    if (!busyFault && outcome.durationMs * scale <= 0) {
        run.busy = false;
        respond(fid, cmd, false, outcome.finish);
        return;
    }
    run.busy = true;
    respond(fid, cmd, true, nullptr);
    auto done = [this, fid, seq = run.seq, finish = outcome.finish]() {
        auto it = running.find(fid);
        if (it == running.end() || it->second.seq != seq)
            return;  // a newer command took over
        it->second.busy = false;
        respond(fid, it->second.cmd, false, finish);
    };
    if (busyFault)
        bus->afterReal(param, done);
    else if (outcome.wallClock)
        bus->afterReal(outcome.durationMs, done);
    else
        bus->after(outcome.durationMs, done);
}

void CommandNode::respond(uint32_t cmdFid, const Payload& cmd, bool busy,
                          const std::function<void(Payload&)>& finish)
{
    const uint32_t rspFid = canRspFid(cmdFid);
    Payload rsp = bus->frame(rspFid);
    rsp[0] = busy ? 1 : 0;
    rsp[1] = cmd[0];
    if (!busy && finish)
        finish(rsp);
    bus->post(rspFid, rsp);
}

} // namespace sim
