/*
 * Fits nozzle tips by type and converts encoder positions into the platform frame. That frame's
 * origin sits at SeedGeometry's origin counts shifted by platformOffsetMm. cameraAt and nozzleAt
 * derive from the gantry position. applySeedMachine loads the seed calibration and fits the seed
 * nozzles.
 */
#include "headgeometry.h"

#include <map>

namespace sim {

double nozzleDiameter(const std::string& type)
{
    // Tip diameters by type; "Empty" is 0 and an unknown type is -1.
    static const std::map<std::string, double> library = {
        {"CN030", 30}, {"CN040", 40}, {"CN065", 65}, {"CN100", 100}, {"CN140", 140}, {"CN220", 220}, {"Empty", 0}};
    const auto it = library.find(type);
    return it == library.end() ? -1 : it->second;
}

bool fitNozzle(MachineState& machine, int chl, const std::string& type)
{
    const double d = nozzleDiameter(type);
    if (d < 0 || (chl != 1 && chl != 2))
        return false;
    HeadChannel& h = machine.head[size_t(chl)];
    // A fitted tip gets slightly unequal diameters: CN040 gives 41 and 39, and Empty gives 0 for
    // both.
    h.tipH = d > 0 ? d + 1 : 0;
    h.tipV = d > 0 ? d - 1 : 0;
    return true;
}

void applySeedMachine(MachineState& machine)
{
    machine.countsPerMmX = SeedGeometry::countsPerMmX;
    machine.countsPerMmY = SeedGeometry::countsPerMmY;
    machine.nozzleOffsetMm = SeedGeometry::nozzleFromCamera;
    for (int chl = 1; chl <= 2; ++chl)
        fitNozzle(machine, chl, SeedGeometry::fitted[chl]);
}

std::array<double, 2> platformMm(const MachineState& machine, std::array<double, 2> encoderMm)
{
    // At 100 counts per mm, origin 1000 counts and offset 0, encoder 15 mm becomes platform 5 mm.
    return {encoderMm[0] - SeedGeometry::originCountsX / machine.countsPerMmX - machine.platformOffsetMm[0],
            encoderMm[1] - SeedGeometry::originCountsY / machine.countsPerMmY - machine.platformOffsetMm[1]};
}

std::array<double, 2> markCounts(const MachineState& machine)
{
    // The inverse: the origin mark in encoder counts.
    return {SeedGeometry::originCountsX + machine.platformOffsetMm[0] * machine.countsPerMmX,
            SeedGeometry::originCountsY + machine.platformOffsetMm[1] * machine.countsPerMmY};
}

std::array<double, 2> cameraAt(const MachineState& machine)
{
    return platformMm(machine, machine.gantryMm());
}

std::array<double, 2> nozzleAt(const MachineState& machine, int chl)
{
    const auto camera = cameraAt(machine);
    const auto& offset = machine.nozzleOffsetMm[size_t(chl)];
    return {camera[0] + offset[0], camera[1] + offset[1]};
}

} // namespace sim
