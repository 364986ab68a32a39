#pragma once
// Where the printed origin mark really lies. The settings' origin row says where the gantry stands
// when the top camera looks at the mark; on a real machine that row is only as good as its last
// calibration. Here the mark, and the platform printed around it (the bottom camera, the points of
// boards and slots), can lie a little off the seeded origin, and something can lie on the mark so
// that no search finds it. What the machine does in encoder counts is unchanged.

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
    // The mark's offset from the seeded origin, millimetres along the gantry.
    void setOffset(double mmX, double mmY);
    // Something lies on the mark and hides it.
    void setHidden(bool hidden);

    // The gantry counts at which the top camera looks straight at the mark.
    std::array<double, 2> trueCounts(const MachineState& machine) const;
    // The cameras' view of `machine` with the mark where it really lies.
    CameraWorld view(const MachineState& machine) const;

private:
    mutable std::mutex lock;   // read on the cameras' threads
    double offsetX = 0, offsetY = 0;
    bool hidden = false;
};

// Makes the cameras look at `world` with the mark `mark`; both must outlive the cameras' streaming.
void watchWorld(CameraServer& cameras, World& world, const OriginMark& mark);

} // namespace sim
