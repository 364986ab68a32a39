#pragma once
// The start-up machine on the service rig with the simulator's cameras watching the machine, its
// origin mark and its board: for the services that take frames (nozzle change, origin search,
// fiducial search). One per suite; reset() between cases lets the cameras go before the machine is
// powered on again, so that no light command under way is lost.

#include "servicerig.h"

#include "cameraserver.h"
#include "cameraworld.h"
#include "originmark.h"
#include "runhal.h"
#include "videosrv.h"

#include <memory>

namespace servicetest {

class CameraRig
{
public:
    bool setUp()
    {
        rig = std::make_unique<ServiceRig>();
        if (!rig->ok() || !cams.start(0))
            return false;
        qputenv("DAVADI_CAMERA_PORT", QByteArray::number(cams.port()));
        sim::watchWorld(cams, rig->world(), mark);
        RunHal::loadExtLib(rig->motion.install.app);
        return reset() && rig->open();
    }
    // The cameras draw the simulated world: they stop before it goes.
    void tearDown()
    {
        VideoSrv::close();
        rig->close();
        cams.stop();
        rig.reset();
    }
    bool reset()
    {
        if (!rig->idle())
            return false;
        VideoSrv::close();
        waitUntil([this]() { return cams.streaming(sim::Cam::Ucam) == 0 && cams.streaming(sim::Cam::Dcam) == 0; }, 3000);
        if (!rig->reset())
            return false;
        mark.setOffset(0, 0);
        mark.setHidden(false);
        rig->world().setBoard(sim::Board());
        cams.setRig(sim::CameraRig());
        rig->world().with([](sim::MachineState& m) {
            m.gantry.fromX = m.gantry.toX = 5000;
            m.gantry.fromY = m.gantry.toY = 40000;
        });
        return true;
    }
    static bool videoOn(const QString& cam) { return VideoSrv::record(cam) && VideoSrv::record(cam)->enable; }

    std::unique_ptr<ServiceRig> rig;
    sim::CameraServer cams;
    sim::OriginMark mark;
};

} // namespace servicetest
