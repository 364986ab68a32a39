#include "originmark.h"

#include "cameraserver.h"
#include "cameraworld.h"
#include "headgeometry.h"
#include "world.h"

namespace sim {

void OriginMark::setOffset(double mmX, double mmY)
{
    std::lock_guard<std::mutex> guard(lock);
    offsetX = mmX;
    offsetY = mmY;
}

void OriginMark::setHidden(bool hide)
{
    std::lock_guard<std::mutex> guard(lock);
    hidden = hide;
}

std::array<double, 2> OriginMark::trueCounts(const MachineState& machine) const
{
    std::lock_guard<std::mutex> guard(lock);
    return {SeedGeometry::originCountsX + offsetX * machine.countsPerMmX,
            SeedGeometry::originCountsY + offsetY * machine.countsPerMmY};
}

CameraWorld OriginMark::view(const MachineState& machine) const
{
    CameraWorld w = cameraWorldOf(machine);
    std::lock_guard<std::mutex> guard(lock);
    // Measured from the true mark, everything the gantry carries or put down lies the other way.
    auto shift = [this](double& x, double& y) {
        x -= offsetX;
        y -= offsetY;
    };
    shift(w.cameraX, w.cameraY);
    for (CameraWorld::Nozzle& n : w.nozzles) {
        shift(n.x, n.y);
        shift(n.part.x, n.part.y);
    }
    for (CameraWorld::Part& p : w.placed)
        shift(p.x, p.y);
    if (hidden) {
        // A dark part larger than the mark's ring, its bright ends beyond it.
        CameraWorld::Part cover;
        cover.length = 6;
        cover.width = 6;
        w.placed.push_back(cover);
    }
    return w;
}

void watchWorld(CameraServer& cameras, World& world, const OriginMark& mark)
{
    cameras.setWorld([&world, &mark]() { return world.with([&](MachineState& m) { return mark.view(m); }); });
}

} // namespace sim
