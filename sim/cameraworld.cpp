/*
 * Builds the cameras' view of a MachineState in platform millimetres: camera position, lights,
 * both nozzles with any held part, loose parts, stack and bank marks, and placed parts. watchWorld
 * installs it as the server's world source, so each rendered frame converts the machine state of
 * that moment.
 */
#include "cameraworld.h"

#include "cameraserver.h"
#include "headgeometry.h"
#include "partsworld.h"
#include "world.h"

#include <cmath>
#include <cstdio>

namespace sim {

namespace {

constexpr double Pi = 3.14159265358979323846;

// A held part in the platform frame: its offset and rotation turn with the nozzle.
CameraWorld::Part heldPart(const HeldPart& p, double axisX, double axisY, double nozzleDeg)
{
    // The offset, in hundredths of a millimetre, turns with the nozzle. At 90 degrees an offset of
    // (100, 0) lands 1 mm along +y from the axis.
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

CameraWorld cameraWorldOf(const MachineState& m)
{
    CameraWorld w;
    const auto camera = cameraAt(m);
    w.cameraX = camera[0];
    w.cameraY = camera[1];
    w.ucamLight = m.ucamLight;
    w.dcamLight = m.dcamLight;
    for (int chl = 1; chl <= 2; ++chl) {
        const HeadChannel& h = m.head[size_t(chl)];
        CameraWorld::Nozzle n;
        const auto axis = nozzleAt(m, chl);
        n.x = axis[0];
        n.y = axis[1];
        // The angle is in hundredths of a degree: 9000 is 90.
        const double deg = h.angle / 100.0, a = deg * Pi / 180.0;
        // The tip is drawn where its runout puts it; the part is placed from the axis.
        n.tipRadius = (h.tipH + h.tipV) / 400.0;
        if (h.part) {
            n.holding = true;
            // Placed before runout is added, so the part follows the axis, not the drawn tip.
            n.part = heldPart(*h.part, n.x, n.y, deg);
        }
        // Runout, also in hundredths of a millimetre, turns with the nozzle like the part offset.
        n.x += (h.runoutX * std::cos(a) - h.runoutY * std::sin(a)) / 100.0;
        n.y += (h.runoutX * std::sin(a) + h.runoutY * std::cos(a)) / 100.0;
        w.nozzles.push_back(n);
    }
    // looseParts is optional; without it no loose parts are drawn.
    if (m.looseParts)
        for (const LoosePart& p : m.looseParts()) {
            CameraWorld::Part part;
            part.x = p.x;
            part.y = p.y;
            part.length = p.length;
            part.width = p.width;
            part.angle = p.angle;
            w.loose.push_back(part);
        }
    for (const char* bank : {"LeftStack", "RightStack"}) {
        const bool left = bank[0] == 'L';
        const MachineState::BankShift& shift = m.bankShift[left ? 0 : 1];
        // Every mark in a bank moves by that bank's shift about mark 1, so stacks and marks move
        // together.
        const auto pivot = *PartsWorld::bankMark(left, 1);
        for (int n = 1; n <= 29; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "%s%02d", bank, n);
            const auto at = shift.apply(pivot, *PartsWorld::pickPoint(name));
            w.stackMarks.push_back({at[0], at[1]});
        }
        for (int n = 1; n <= 2; ++n) {
            const auto at = shift.apply(pivot, *PartsWorld::bankMark(left, n));
            w.bankMarks.push_back({at[0], at[1]});
        }
    }
    for (const PlacedPart& p : m.placed) {
        CameraWorld::Part part;
        // Placed positions are encoder millimetres and go through platformMm, as the camera's do.
        const auto at = platformMm(m, {p.xMm, p.yMm});
        part.x = at[0];
        part.y = at[1];
        part.length = p.part.length / 100.0;
        part.width = p.part.width / 100.0;
        part.angle = p.angle;
        w.placed.push_back(part);
    }
    return w;
}

void watchWorld(CameraServer& cameras, World& world)
{
    cameras.setWorld([&world]() { return world.with([](MachineState& m) { return cameraWorldOf(m); }); });
}

} // namespace sim
