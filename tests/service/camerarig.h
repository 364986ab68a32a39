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

#include <canmsg.h>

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

    // Posts a request straight into the service and waits until it has been served; what srvResult
    // then holds (a map with "timeout" when the service did not come free).
    QVariantMap serve(const QVariantMap& request)
    {
        ServiceRig::post(request);
        spin(20);
        if (!rig->idle(60000))
            return {{"timeout", true}};
        return SecurityEvent::SecurityEventSolo->srvResultGet();
    }
    // Frames the bridge put on the bus for the heads, the valves and the XY drive.
    int machineFrames()
    {
        int n = 0;
        for (uint32_t fid : {Head1Cmd, Head2Cmd, Valve1Cmd, Valve2Cmd, DriverxyCmd})
            n += int(motiontest::commandsTo(rig->core(), fid).size());
        return n;
    }

    std::unique_ptr<ServiceRig> rig;
    sim::CameraServer cams;
    sim::OriginMark mark;
};

} // namespace servicetest
