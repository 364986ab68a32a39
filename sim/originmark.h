#pragma once
// Where the printed origin mark really lies. The settings' origin row says where the gantry stands
// when the top camera looks at the mark; on a real machine that row is only as good as its last
// calibration. Here the mark can lie a little off the seeded origin, and with it the whole platform
// it is printed on (the bottom camera, the feeders, the nozzle bank, the board): one offset of the
// world (MachineState::platformOffsetMm), so that after an origin search the cameras, the feeders
// and the placed parts agree. Something can also lie on the mark so that no search finds it. What
// the machine does in encoder counts is unchanged.

#include "camerascene.h"
#include "machinestate.h"

#include <array>
#include <mutex>

namespace sim {

class CameraServer;
class World;

class OriginMark
{
public:
    // The mark's (and the platform's) offset from the seeded origin, millimetres along the gantry.
    // Before the mark watches a world it is kept and given to the world then.
    void setOffset(double mmX, double mmY);
    // Something lies on the mark and hides it.
    void setHidden(bool hidden);

    // The gantry counts at which the top camera looks straight at the mark.
    std::array<double, 2> trueCounts(const MachineState& machine) const;
    // The cameras' view of `machine`, with the mark covered when it is hidden.
    CameraWorld view(const MachineState& machine) const;

private:
    friend void watchWorld(CameraServer& cameras, World& world, OriginMark& mark);
    void watch(World& world);

    mutable std::mutex lock;   // read on the cameras' threads
    World* world = nullptr;
    std::array<double, 2> pending{};
    bool hidden = false;
};

// Makes the cameras look at `world` with the mark `mark`, which from now on moves that world's
// platform; both must outlive the cameras' streaming.
void watchWorld(CameraServer& cameras, World& world, OriginMark& mark);

} // namespace sim
