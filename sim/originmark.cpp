#include "originmark.h"

#include "cameraserver.h"
#include "cameraworld.h"
#include "headgeometry.h"
#include "world.h"

namespace sim {

void OriginMark::setOffset(double mmX, double mmY)
{
    World* target = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        pending = {mmX, mmY};
        target = world;
    }
    // The world takes the bridge's lock, which the cameras' threads hold while they ask for view().
    if (target)
        target->setPlatformOffset(mmX, mmY);
}

void OriginMark::setHidden(bool hide)
{
    std::lock_guard<std::mutex> guard(lock);
    hidden = hide;
}

void OriginMark::watch(World& w)
{
    std::array<double, 2> offset;
    {
        std::lock_guard<std::mutex> guard(lock);
        world = &w;
        offset = pending;
    }
    w.setPlatformOffset(offset[0], offset[1]);
}

std::array<double, 2> OriginMark::trueCounts(const MachineState& machine) const
{
    return markCounts(machine);
}

CameraWorld OriginMark::view(const MachineState& machine) const
{
    CameraWorld w = cameraWorldOf(machine);
    std::lock_guard<std::mutex> guard(lock);
    if (hidden) {
        // A dark part larger than the mark's ring, its bright ends beyond it.
        CameraWorld::Part cover;
        cover.length = 6;
        cover.width = 6;
        w.placed.push_back(cover);
    }
    return w;
}

void watchWorld(CameraServer& cameras, World& world, OriginMark& mark)
{
    mark.watch(world);
    cameras.setWorld([&world, &mark]() { return world.with([&](MachineState& m) { return mark.view(m); }); });
}

} // namespace sim
