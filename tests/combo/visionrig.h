#pragma once
// The camera motions against the simulated machine: the motion harness (motionrig.h) plus the
// simulator's cameras on a loopback port, watching the machine with its origin mark, and the
// live-video service running in a machine of its own, as the start-up machine hosts it.
//
// The service is one per process: make one VisionRig per suite (initTestCase) and call reset()
// between cases, as testkit::RigSuite<VisionRig> does. The machine has the seeded geometry (motionrig.h); the origin mark lies at counts
// (5000, 40000) unless moved, and each case starts with the top camera over it.

#include "motionrig.h"

#include "cameraserver.h"
#include "originmark.h"
#include "runhal.h"
#include "runpy.h"
#include "videosrv.h"

#include <QSignalSpy>
#include <QStateMachine>
#include <QtTest>


namespace visiontest {

class VisionRig
{
public:
    VisionRig()
    {
        // The cameras' own rate: a frame is rendered, encoded and on its way within one period, so
        // the one frame a grab lets pass is the only one that can be older than the grab.
        camerasUp = cams.start(0);
        qputenv("DAVADI_CAMERA_PORT", QByteArray::number(cams.port()));
        sim::watchWorld(cams, motion.machine(), mark);
        geometry();
        // The procedures and the Python modules look into the suite's own copy of the install
        // directory (a suite may add procedures there, or take a database away).
        RunHal::loadExtLib(motion.install.app);
        pythonUp = pointPythonAt(motion.install.app, motion.install.work);
        videoRoot = new Action(QState::ParallelStates, &videoMachine, QString());
        video = new VideoSrv(videoRoot);
        videoMachine.setInitialState(videoRoot);
        videoMachine.start();
    }
    ~VisionRig()
    {
        pointPythonAt(motion.install.source, qEnvironmentVariable("DAVADI_WORK_DIR"));
        VideoSrv::close();
        videoMachine.stop();
        delete videoRoot;
        cams.stop();
    }
    VisionRig(const VisionRig&) = delete;
    VisionRig& operator=(const VisionRig&) = delete;

    bool ok() const { return camerasUp && pythonUp && motion.ok(); }
    // Up, and both cameras greeted by the service.
    bool ready(int ms = 5000) { return ok() && camerasReady(ms); }
    // Both cameras greeted by the service.
    bool camerasReady(int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (cams.greetings(sim::Cam::Ucam) >= 1 && cams.greetings(sim::Cam::Dcam) >= 1)
                return true;
            QTest::qWait(10);
        }
        return false;
    }

    // A reset of the simulated nodes while the video service still switches a camera off would lose
    // the light command under way: the cameras are let go first.
    bool reset()
    {
        VideoSrv::close();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000 && (cams.streaming(sim::Cam::Ucam) > 0 || cams.streaming(sim::Cam::Dcam) > 0))
            QTest::qWait(5);
        const bool fresh = motion.reset();
        mark.setOffset(0, 0);
        mark.setHidden(false);
        geometry();
        return fresh;
    }

    // Where the gantry stands, counts, and where it would stand with the top camera over the mark.
    std::array<double, 2> trueOrigin()
    {
        return motion.machine().with([this](sim::MachineState& m) { return mark.trueCounts(m); });
    }
    // Where the gantry stands, counts.
    std::array<double, 2> gantry() { return motion.machine().gantryCounts(); }
    bool videoOn(const QString& cam) { return VideoSrv::record(cam) && VideoSrv::record(cam)->enable; }

    motiontest::MotionRig motion;
    sim::CameraServer cams;
    sim::OriginMark mark;
    QStateMachine videoMachine;
    Action* videoRoot = nullptr;
    VideoSrv* video = nullptr;

private:
    // The interpreter read its environment when the program started.
    static bool pointPythonAt(const QString& app, const QString& work)
    {
        auto quoted = [](QString v) {
            return QStringLiteral("'") + v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'")) + QStringLiteral("'");
        };
        return RunPy::evalScript(QStringLiteral("import os\nos.environ['DAVADI_APP_DIR'] = %1\nos.environ['DAVADI_WORK_DIR'] = %2\n")
                                     .arg(quoted(app), quoted(work)));
    }
    void geometry()
    {
        motion.machine().with([](sim::MachineState& s) {
            s.gantry.fromX = s.gantry.toX = 5000;
            s.gantry.fromY = s.gantry.toY = 40000;
            return 0;
        });
    }
    bool camerasUp = false;
    bool pythonUp = false;
};

// A caller that runs one motion and can be stopped while the motion runs: the caller's step is left
// (as a production run leaves its cycle), not the motion's own end.
template<class Motion> class Interruptible : public testkit::StepRun
{
public:
    template<class... Args> explicit Interruptible(Args&&... args) : motion(add<Motion>(std::forward<Args>(args)...))
    {
        seal();
        auto* after = new Action(&machine, QString());
        root->next(after, root, &Action::abort);
        root->next(after, root, &Action::end);
        after->startWith([this]() { ++left; });
    }
    void stop() { emit root->abort(); }
    bool waitLeft(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!left && t.elapsed() < ms)
            QTest::qWait(5);
        return left > 0;
    }

    Motion* motion;
    int left = 0;
};

} // namespace visiontest
