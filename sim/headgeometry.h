#pragma once
// The simulated machine as the seeded settings describe it (install/sql/seed/setting.sql): the
// encoder scale and origin, where the nozzles stand from the top camera, and the nozzles fitted, with
// tip widths taken from the nozzle library's diameters so that a nozzle scan names the fitted type.
// Change both together.

#include "machinestate.h"

#include <array>
#include <string>

namespace sim {

struct SeedGeometry
{
    static constexpr double countsPerMmX = 100, countsPerMmY = 1000;
    // Encoder counts where the top camera looks at the printed origin mark.
    static constexpr double originCountsX = 5000, originCountsY = 40000;
    // From the top camera to each nozzle's axis (index 1, 2) and to the needle, millimetres: the
    // settings' tool offsets with the sign turned.
    static constexpr std::array<std::array<double, 2>, 3> nozzleFromCamera{{{0, 0}, {40, 0}, {60, 0}}};
    static constexpr std::array<double, 2> needleFromCamera{20, -25};
    static constexpr const char* fitted[3] = {"", "CN040", "CN065"};
};

// A nozzle type's tip diameter in 0.01 mm (the library's), 0 for "Empty", -1 for an unknown type.
double nozzleDiameter(const std::string& type);

// Gives channel `chl` a tip of that type: slightly oval (+-0.01 mm about the diameter) with its
// runout kept; "Empty" leaves no tip for the line sensor to see. False for an unknown type.
bool fitNozzle(MachineState& machine, int chl, const std::string& type);

// Scale, nozzle offsets and fitted nozzles of the seeded machine.
void applySeedMachine(MachineState& machine);

// Platform millimetres (from the origin mark, wherever the platform lies) of a point given in the
// machine's encoder millimetres (counts / scale, as MachineState::gantryMm and PlacedPart give them).
// Everything fixed to the platform is placed through this one conversion.
std::array<double, 2> platformMm(const MachineState& machine, std::array<double, 2> encoderMm);
// The gantry counts at which the top camera looks straight at the origin mark.
std::array<double, 2> markCounts(const MachineState& machine);
// Where the top camera looks and where a nozzle's axis stands now, platform millimetres.
std::array<double, 2> cameraAt(const MachineState& machine);
std::array<double, 2> nozzleAt(const MachineState& machine, int chl);

} // namespace sim
