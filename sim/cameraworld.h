#pragma once
// The cameras' view of the simulated machine: the world of the node models turned into what the
// two cameras see (platform frame, millimetres from the origin mark).

#include "camerascene.h"
#include "machinestate.h"

namespace sim {

class CameraServer;
class World;

CameraWorld cameraWorldOf(const MachineState& machine);

// Makes the cameras look at `world` from now on; `world` must outlive the server's streaming.
void watchWorld(CameraServer& cameras, World& world);

} // namespace sim
