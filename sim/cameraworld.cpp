#include "cameraworld.h"

#include "cameraserver.h"
#include "world.h"

#include <cmath>

namespace sim {

namespace {

constexpr double Pi = 3.14159265358979323846;

// A held part in the platform frame: its offset and rotation turn with the nozzle.
CameraWorld::Part heldPart(const HeldPart& p, double axisX, double axisY, double nozzleDeg)
{
    const double a = nozzleDeg * Pi / 180.0, c = std::cos(a), s = std::sin(a);
    CameraWorld::Part out;
    out.x = axisX + (p.cx * c - p.cy * s) / 100.0;
    out.y = axisY + (p.cx * s + p.cy * c) / 100.0;
    out.length = p.length / 100.0;
    out.width = p.width / 100.0;
    out.angle = p.rotation + nozzleDeg;
    return out;
}

} // namespace

CameraWorld cameraWorldOf(const MachineState& m, const CameraRig& rig)
{
    CameraWorld w;
    const auto counts = m.gantryCounts();
    w.cameraX = (counts[0] - rig.originCountsX) / m.countsPerMmX;
    w.cameraY = (counts[1] - rig.originCountsY) / m.countsPerMmY;
    w.ucamLight = m.ucamLight;
    w.dcamLight = m.dcamLight;
    for (int chl = 1; chl <= 2; ++chl) {
        const HeadChannel& h = m.head[size_t(chl)];
        CameraWorld::Nozzle n;
        n.x = w.cameraX + m.nozzleOffsetMm[size_t(chl)][0];
        n.y = w.cameraY + m.nozzleOffsetMm[size_t(chl)][1];
        const double deg = h.angle / 100.0, a = deg * Pi / 180.0;
        // The tip is drawn where its runout puts it; the part is placed from the axis.
        n.tipRadius = (h.tipH + h.tipV) / 400.0;
        if (h.part) {
            n.holding = true;
            n.part = heldPart(*h.part, n.x, n.y, deg);
        }
        n.x += (h.runoutX * std::cos(a) - h.runoutY * std::sin(a)) / 100.0;
        n.y += (h.runoutX * std::sin(a) + h.runoutY * std::cos(a)) / 100.0;
        w.nozzles.push_back(n);
    }
    const double originMmX = rig.originCountsX / m.countsPerMmX, originMmY = rig.originCountsY / m.countsPerMmY;
    for (const PlacedPart& p : m.placed) {
        CameraWorld::Part part;
        part.x = p.xMm - originMmX;
        part.y = p.yMm - originMmY;
        part.length = p.part.length / 100.0;
        part.width = p.part.width / 100.0;
        part.angle = p.angle;
        w.placed.push_back(part);
    }
    return w;
}

void watchWorld(CameraServer& cameras, World& world)
{
    cameras.setWorld([&cameras, &world]() {
        const CameraRig rig = cameras.rig();
        return world.with([&rig](MachineState& m) { return cameraWorldOf(m, rig); });
    });
}

} // namespace sim
