/*
 * Turns head-node command frames into timed outcomes on the shared MachineState. execute decodes
 * the command byte and its fields and prices the move in machine milliseconds with heightMs or
 * angleMs. It returns a finish that changes the channel and fills the result bytes when
 * CommandNode's timer fires. Frames on Head1Cmd act on channel 1 and the other claimed id on
 * channel 2, which alone carries the needle. While the needle is stuck, its commands are answered
 * busy and parked in stuckCmd until setNeedleStuck(false) completes the last one.
 */
#include "headnode.h"

#include <canmsg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sim {

namespace {
constexpr double ReplyMs = 2;         // commands that only answer
constexpr double HomeMs = 150;        // height homing, besides the travel
constexpr double NeedleHomeMs = 250;
constexpr double SettleMs = 5;

// Speed byte 1, raised to at least 1 so travel times never divide by zero.
int spdOf(const Payload& cmd) { return std::max<int>(1, cmd[1]); }
int chlOf(uint32_t cmdFid) { return cmdFid == Head1Cmd ? 1 : 2; }

// Bytes 2-3 hold the angle, 4-5 the shadow middle and 6-7 its width.
void putReading(Payload& rsp, int angle, const LineReading& r)
{
    canPutS16(&rsp[2], int16_t(angle));
    canPutU16(&rsp[4], uint16_t(r.mdl));
    canPutU16(&rsp[6], uint16_t(r.spn));
}
}

std::vector<uint32_t> HeadNode::fids() const { return {Head1Cmd, Head2Cmd}; }

static bool isNeedle(uint32_t fid, const Payload& cmd)
{
    return fid == Head2Cmd && (cmd[0] == HeadCmd_NEEDLE_RST || cmd[0] == HeadCmd_NEEDLE_SET);
}

// Only needle commands on channel 2 while stuck skip CommandNode's fault switches, duplicate rule
// and timer; each replaces the parked command, so only the latest completes later.
void HeadNode::onFrame(uint32_t fid, const Payload& cmd)
{
    if (!needleStuck || !isNeedle(fid, cmd))
        return CommandNode::onFrame(fid, cmd);
    stuckCmd = cmd;
    Payload rsp = bus->frame(Head2CmdRsp);
    rsp[0] = 1;
    rsp[1] = cmd[0];
    bus->post(Head2CmdRsp, rsp);
}

// Freeing runs the parked command's finish at once, without its travel time, and posts its single
// done response.
void HeadNode::setNeedleStuck(bool stuck)
{
    needleStuck = stuck;
    if (stuck || !stuckCmd)
        return;
    Payload rsp = bus->frame(Head2CmdRsp);
    if (auto finish = needle(*stuckCmd).finish)
        finish(rsp);
    rsp[0] = 0;
    rsp[1] = (*stuckCmd)[0];
    stuckCmd.reset();
    bus->post(Head2CmdRsp, rsp);
}

void HeadNode::reset()
{
    CommandNode::reset();
    needleStuck = false;
    stuckCmd.reset();
    // Power-on: the axes and the sensor start afresh; the fitted nozzles keep their tips and runout.
    for (HeadChannel& h : world->head) {
        // Copying the kept fields into a default channel resets all the rest, such as height,
        // angle, exposure, valve and part.
        HeadChannel fresh;
        fresh.tipH = h.tipH;
        fresh.tipV = h.tipV;
        fresh.runoutX = h.runoutX;
        fresh.runoutY = h.runoutY;
        fresh.zero = h.zero;
        fresh.zeroFault = h.zeroFault;
        h = fresh;
    }
    world->needle = 0;
    world->needleHomed = false;
    world->needleMoves = 0;
    world->placed.clear();
}

// Heights at `spd` millimetres per second, angles at 6 x `spd` degrees per second.
double HeadNode::heightMs(int from, int to, int spd)
{
    // 500 (5 mm) at spd 10 takes 500 ms plus the 5 ms settle, 505 ms.
    return std::abs(to - from) / 100.0 / std::max(1, spd) * 1000.0 + SettleMs;
}

double HeadNode::angleMs(int from, int to, int spd)
{
    return std::abs(to - from) / 100.0 / (6.0 * std::max(1, spd)) * 1000.0 + SettleMs;
}

// The sweep looks at every hundredth of a degree and keeps the first of the narrowest readings.
void HeadNode::angleScan(int chl, int from, int to)
{
    HeadChannel& h = world->head[size_t(chl)];
    const int step = to >= from ? 1 : -1;
    // span is compared unrounded, and the strict < keeps the earliest angle in sweep order; the
    // axis is left at the sweep's end, not at the minimum.
    int best = from;
    double narrowest = world->span(chl, from);
    for (int a = from; a != to;) {
        a += step;
        const double w = world->span(chl, a);
        if (w < narrowest) {
            narrowest = w;
            best = a;
        }
    }
    h.minAngle = best;
    h.minReading = world->reading(chl, best);
    h.angle = to;
}

CommandNode::Outcome HeadNode::execute(uint32_t cmdFid, const Payload& cmd)
{
    const int chl = chlOf(cmdFid);
    HeadChannel& h = world->head[size_t(chl)];
    // u rereads bytes 2-3 unsigned, for the exposure and the read-out offset.
    const int16_t a = canGetS16(&cmd[2]);
    const int16_t b = canGetS16(&cmd[4]);
    const uint16_t u = canGetU16(&cmd[2]);
    switch (cmd[0]) {
    case HeadCmd_EXP:
        return {ReplyMs, [&h, u](Payload&) { h.exposure = u; }};
    case HeadCmd_EXP_GET:
        return {ReplyMs, [&h](Payload& rsp) { canPutU16(&rsp[2], uint16_t(h.exposure)); }};
    case HeadCmd_AGL_SET:
        return {angleMs(h.angle, a, spdOf(cmd)), [&h, a](Payload&) { h.angle = a; }};
    case HeadCmd_AGL_SCAN: {
        // Turn to the start at full pace, then sweep at a third of it.
        const double ms = angleMs(h.angle, a, spdOf(cmd)) + 3 * angleMs(a, b, spdOf(cmd));
        // From angle 0 at spd 10, scanning -9000 to 9000 takes 1505 ms to the start plus 3 x 3005
        // ms, 10520 ms in all.
        return {ms, [this, chl, a, b](Payload&) { angleScan(chl, a, b); }};
    }
    case HeadCmd_AGL_CHK_MIN:
        return {ReplyMs, [&h](Payload& rsp) { putReading(rsp, h.minAngle, h.minReading); }};
    case HeadCmd_HGH_RST:
        // Homing ignores the speed byte: it travels at spd 100, plus 150 ms.
        return {HomeMs + heightMs(h.height, 0, 100), [&h](Payload&) {
                    h.height = 0;
                    h.homed = true;
                }};
    case HeadCmd_HGH_SET:
        return {heightMs(h.height, a, spdOf(cmd)), [&h, a](Payload&) { h.height = a; }};
    case HeadCmd_HGH_SCAN: {
        // The sweep runs at a twentieth of the move pace.
        const double ms = heightMs(h.height, a, 150) + 20 * heightMs(a, b, spdOf(cmd));
        return {ms, [&h, a, b](Payload&) {
                    // A held part crosses the sensor line first: the zero shows its thickness higher.
                    const int zero = h.zero + (h.part ? int(std::lround(h.part->thickness)) : 0);
                    // The check is inclusive in either scan direction. Zero 3 under a 50-thick
                    // part gives 53, which is found in 0..100 but not in 60..100; when not found,
                    // zeroSeen is 0.
                    h.zeroFound = !h.zeroFault && zero >= std::min(a, b) && zero <= std::max(a, b);
                    h.zeroSeen = h.zeroFound ? zero : 0;
                    h.height = b;
                }};
    }
    case HeadCmd_HGH_CHK_ZERO:
        return {ReplyMs, [&h](Payload& rsp) {
                    canPutS16(&rsp[2], int16_t(h.zeroSeen));
                    rsp[4] = h.zeroFound ? 1 : 0;
                }};
    case HeadCmd_CCD_SNAP:
        return {SettleMs, [this, chl, &h](Payload& rsp) {
                    h.snapshot = world->profile(chl);
                    ++h.snaps;
                    putReading(rsp, h.angle, world->reading(chl, h.angle));
                }};
    case HeadCmd_CCD_DATA_SENT:
        // A read-out from its first block takes a fresh picture of the sensor line.
        return {1, [this, chl, &h, u](Payload& rsp) {
                    // u is a sample index: each reply carries samples u to u+3, zero past the
                    // last, so a full read-out asks for 0, 4, ..., 1096.
                    if (u == 0 || h.snapshot.empty())
                        h.snapshot = world->profile(chl);
                    canPutU16(&rsp[2], u);
                    for (size_t i = 0; i < 4; ++i)
                        rsp[4 + i] = u + i < h.snapshot.size() ? h.snapshot[u + i] : 0;
                }};
    case HeadCmd_NEEDLE_RST:
    case HeadCmd_NEEDLE_SET:
        if (chl == 2)
            return needle(cmd);
        // Channel 1 has no needle: like an unknown id, this completes at once with no result
        // fields.
        return {0, nullptr};
    default:
        return {0, nullptr};
    }
}

CommandNode::Outcome HeadNode::needle(const Payload& cmd)
{
    MachineState& w = *world;
    if (cmd[0] == HeadCmd_NEEDLE_RST)
        return {NeedleHomeMs + heightMs(w.needle, 0, 100), [&w](Payload&) {
                    w.needle = 0;
                    w.needleHomed = true;
                    if (w.needleMoved)
                        w.needleMoved(w);
                }};
    const int16_t target = canGetS16(&cmd[2]);
    auto finish = [&w, target](Payload&) {
        w.needle = target;
        ++w.needleMoves;
        if (w.needleMoved)
            w.needleMoved(w);
    };
    // Moves to 0 or above take needleInMs of unscaled wall time when it is set; otherwise they
    // take the travel time plus 15 ms.
    if (target >= 0 && w.needleInMs >= 0)
        return {w.needleInMs, finish, true};
    return {heightMs(w.needle, target, spdOf(cmd)) + 15, finish};
}

} // namespace sim
