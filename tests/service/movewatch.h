#pragma once
// Holds every gantry move that reaches the simulated bus against the simulated machine at that very
// moment: a nozzle or the needle standing lowered, or on its way down (a height command away from home
// on the bus, not yet reported done; the simulator takes a new height when its move ends). Installed
// as the bridge's trace sink while it lives, so it runs on the simulator's thread with the bridge
// locked; its figures are read under the same lock. For each move caught it keeps the last frames on
// the bus, notes included (the first few moves only).

#include "bridgecore.h"
#include "headnode.h"

#include <canmsg.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace servicetest {

class MoveWatch
{
public:
    struct Counts
    {
        long moves = 0;
        long repeats = 0; // a move's frame written again for a slow answer: not a new move
        long lowered = 0; // sent with a nozzle or the needle lowered
        long midway = 0;  // sent with one on its way down
        long unseen = 0;  // lowered, but only in the simulator (see `unseen`)
        long garbled = 0, late = 0;
    };

    explicit MoveWatch(sim::BridgeCore& core, int frames = 80, int reports = 5)
        : core(core),
          machine(std::dynamic_pointer_cast<sim::HeadNode>(core.nodeFor(Head1Cmd))->shared()),
          keepFrames(frames),
          keepReports(reports)
    {
        core.setTraceSink([this](const sim::TraceEntry& e) { see(e); });
    }
    ~MoveWatch() { core.setTraceSink({}); }
    MoveWatch(const MoveWatch&) = delete;
    MoveWatch& operator=(const MoveWatch&) = delete;

    Counts counts()
    {
        return core.withLock([this](sim::BridgeCore&) { return figures; });
    }
    // The moves caught, each with the frames before it.
    std::string reports()
    {
        return core.withLock([this](sim::BridgeCore&) {
            std::string all;
            for (const std::string& r : caught)
                all += r;
            return all;
        });
    }
    // Named in the reports from now on.
    void setLabel(const std::string& text)
    {
        core.withLock([&](sim::BridgeCore&) { return label = text, 0; });
    }
    // Heights written into the simulator by hand, of which the bus carries nothing: counted apart.
    void setUnseen(bool on)
    {
        core.withLock([&](sim::BridgeCore&) { return unseen = on; });
    }

private:
    void see(const sim::TraceEntry& e)
    {
        frames.push_back(e);
        if (int(frames.size()) > keepFrames)
            frames.pop_front();
        if (e.kind == sim::TraceEntry::Note) {
            figures.garbled += e.text == "fault: garble";
            figures.late += e.text == "fault: late reply";
        }
        track(e);
        if (e.kind == sim::TraceEntry::NodePost && e.fid == DriverxyCmdRsp && e.data[0] == 0)
            moveRunning = false;
        if (!isMove(e))
            return;
        if (moveRunning && e.data == lastMove) {
            ++figures.repeats;
            return;
        }
        moveRunning = true;
        lastMove = e.data;
        ++figures.moves;
        const sim::MachineState& m = *machine;
        const bool lowered = m.head[1].height != 0 || m.head[2].height != 0 || m.needle != 0;
        const bool midway = down[0] || down[1] || down[2];
        if (!lowered && !midway)
            return;
        ++(lowered ? (unseen ? figures.unseen : figures.lowered) : figures.midway);
        if (int(caught.size()) >= keepReports)
            return;
        char head[200];
        std::snprintf(head, sizeof head, "%s: gantry move sent with nozzle 1 at %.2f mm, nozzle 2 at %.2f mm, needle at %.2f mm%s\n",
                      label.c_str(), m.head[1].height / 100.0, m.head[2].height / 100.0, m.needle / 100.0,
                      midway ? " (one on its way down)" : "");
        std::string r = head;
        for (const sim::TraceEntry& f : frames)
            r += "    " + f.toString() + "\n";
        caught.push_back(r);
    }

    static bool isMove(const sim::TraceEntry& e)
    {
        const int id = e.data[0];
        return e.kind == sim::TraceEntry::BusOut && e.fid == DriverxyCmd
            && (id == DriverxyCmd_HIGH_MODE || id == DriverxyCmd_MID_MODE || id == DriverxyCmd_LOW_MODE);
    }

    // Nozzle 1, nozzle 2 and the needle (on channel 2's frames) on their way down: from the frame of a
    // height command away from home to the node's idle answer, or to another command on those frames
    // (the node then drops the one it ran).
    void track(const sim::TraceEntry& e)
    {
        const bool head1 = e.fid == Head1Cmd || e.fid == Head1CmdRsp;
        if (!head1 && e.fid != Head2Cmd && e.fid != Head2CmdRsp)
            return;
        bool* axes = head1 ? &down[0] : &down[1];
        const int count = head1 ? 1 : 2;
        if (e.kind == sim::TraceEntry::NodePost && e.data[0] == 0) {
            std::fill(axes, axes + count, false);
        } else if (e.kind == sim::TraceEntry::BusOut) {
            std::fill(axes, axes + count, false);
            const int id = e.data[0];
            const bool away = canGetS16(&e.data[2]) != 0;
            if ((id == HeadCmd_HGH_SET && away) || id == HeadCmd_HGH_SCAN)
                axes[0] = true;
            else if (!head1 && id == HeadCmd_NEEDLE_SET && away)
                axes[1] = true;
        }
    }

    sim::BridgeCore& core;
    std::shared_ptr<sim::MachineState> machine;
    const int keepFrames, keepReports;
    std::deque<sim::TraceEntry> frames;
    std::vector<std::string> caught;
    Counts figures;
    std::string label = "move";
    bool unseen = false;
    bool down[3] = {false, false, false};
    bool moveRunning = false;
    sim::Payload lastMove{};
};

} // namespace servicetest
