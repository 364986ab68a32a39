/*
 * Models the XY drive's command node on the shared MachineState. Each move or homing command
 * records start, target, start time and duration in the gantry, from which positions in between
 * are derived. It then returns the machine time and a step that updates homing or move counters.
 * GET_MAX_LOC reports the fixed limits.
 */
#include "drivenode.h"

#include <canmsg.h>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr double HomeMs = 400;

double settleMs(int accuracy)
{
    // Settle time by accuracy: 30, 15 or 5 ms; any other value gets 5.
    switch (accuracy) {
    case DriverxyCmd_HIGH_MODE: return 30;
    case DriverxyCmd_MID_MODE: return 15;
    default: return 5;
    }
}
}

std::vector<uint32_t> DriveNode::fids() const { return {DriverxyCmd}; }

void DriveNode::reset()
{
    CommandNode::reset();
    world->gantry = Gantry{};
}

double DriveNode::moveMs(double toX, double toY, int spd, int accuracy) const
{
    const auto at = world->gantryCounts();
    // The axis with more millimetres to go sets the time.
    const double mm = std::max(std::fabs(toX - at[0]) / world->countsPerMmX, std::fabs(toY - at[1]) / world->countsPerMmY);
    // spd 10 is 30 mm/s, so 60 mm takes 2000 ms plus settle. Speeds below 1 count as 1.
    return mm / (3.0 * std::max(1, spd)) * 1000.0 + settleMs(accuracy);
}

void DriveNode::startMove(double toX, double toY, double ms, int accuracy, int spd)
{
    Gantry& g = world->gantry;
    const auto at = world->gantryCounts();
    g.fromX = at[0];
    g.fromY = at[1];
    g.toX = toX;
    g.toY = toY;
    g.startUs = MachineState::nowUs();
    // Machine milliseconds become microseconds scaled by the bus's time scale.
    g.durationUs = int64_t(ms * bus->timeScale() * 1000.0);
    g.accuracy = accuracy;
    g.speed = spd;
}

CommandNode::Outcome DriveNode::execute(uint32_t, const Payload& cmd)
{
    Gantry& g = world->gantry;
    switch (cmd[0]) {
    case DriverxyCmd_RST: {
        // Homing adds a fixed 400 ms to a high-accuracy full-speed move from wherever the gantry
        // is.
        const double ms = HomeMs + moveMs(0, 0, 100, DriverxyCmd_HIGH_MODE);
        startMove(0, 0, ms, DriverxyCmd_RST, 100);
        return {ms, [&g](Payload&) {
                    g.homed = true;
                    ++g.homings;
                }};
    }
    case DriverxyCmd_HIGH_MODE:
    case DriverxyCmd_MID_MODE:
    case DriverxyCmd_LOW_MODE: {
        // Byte 1 is speed, bytes 2 and 3 are X, bytes 4 to 7 are Y.
        const double x = canGetU16(&cmd[2]);
        const double y = canGetU32(&cmd[4]);
        const double ms = moveMs(x, y, cmd[1], cmd[0]);
        startMove(x, y, ms, cmd[0], cmd[1]);
        return {ms, [&g](Payload&) { ++g.moves; }};
    }
    case DriverxyCmd_GET_MAX_LOC:
        return {1, [](Payload& rsp) {
                    canPutU16(&rsp[2], MaxX);
                    canPutU32(&rsp[4], MaxY);
                }};
    default:
        // Unknown subcommands get zero time and no step.
        return {0, nullptr};
    }
}

} // namespace sim
