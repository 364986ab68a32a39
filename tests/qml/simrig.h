#pragma once
// The machine simulator for page tests, published as "simulator". Nothing runs until a test file
// asks: simulator.start() (usually in initTestCase) starts the simulator in-process on loopback, in
// the seeded settings' geometry, and points the program's bridge connection at it; it stops with
// stop(), at the end of the test file, or when the rig goes. Every query reads the simulated world.
//
// startCameras() lets the program's simulated cameras ("sim:ucam", "sim:dcam") stream what the
// simulated machine shows, and layPart(x, y, length, width, angle) lays a part on the platform for
// the top camera to see. clockUs() is the clock the cameras stamp their frames with, and
// publishedUs(chl) when the newest frame the program published under an image-queue id was captured:
// a view shows the machine as it stands once a frame captured after it stood still is published.
//
// videoOn(cam) tells whether the program's live video of "Ucam" or "Dcam" is on: it goes off by
// itself when its camera gives up waiting for a frame, after cameraTimeoutMs(). frameGapMs(camera)
// is the longest stretch without a frame of the simulated camera ("ucam", "dcam") reaching the
// program that lasted into the time since watchFrames(), the stretch still open up to now included:
// a simulator starved on a busy machine shows as a stretch as long as the camera's timeout, a
// picture the program loses while frames come does not.
//
// runLocate(request) runs the program's own gantry move (the `Locate` step) for a request with the
// keys of the "Locate" service ("head", "table", "name", "tagX", "tagY", "offset", "accuracy",
// "speed") and signals locateEnded(onTarget). It stands in for posting {"srv": "Locate", ...} until
// a service host on the Event objects carries such requests out; tests then post the request and
// keep their checks of the world.
#include <QImage>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class QStateMachine;
namespace simtest {
class SimFixture;
}
namespace worktest {
class FlushStandIn;
}
namespace sim {
class CameraServer;
class World;
class PartsWorld;
}

class SimRig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool locating READ locating NOTIFY locateEnded)
public:
    SimRig();
    ~SimRig() override;

    // Moves take no time at time scale 0; 1 runs them in real time.
    Q_INVOKABLE bool start(double timeScale = 0.0);
    Q_INVOKABLE void stop();
    bool running() const { return bool(fixture); }
    // Moves from now on at this time scale; false while the simulator is not running.
    Q_INVOKABLE bool setTimeScale(double timeScale);

    // The gantry in encoder counts, [x, y]; empty while the simulator is not running.
    Q_INVOKABLE QVariantList gantryCounts() const;
    // Where a tool stands over the platform, millimetres [x, y]: 0 the top camera, 1 or 2 a nozzle.
    Q_INVOKABLE QVariantList toolAt(int tool) const;
    Q_INVOKABLE bool gantryMoving() const;
    // A body of the program's safety service holds the machine (a Locate under way, say).
    Q_INVOKABLE bool safetyBusy() const;
    // The program's machine object of that name ("boot", "edit", "work", ...) has started: what it
    // is asked before then goes unseen, and it starts a pass of the event loop or more after "open".
    Q_INVOKABLE bool machineRunning(const QString& name) const;
    // The colour the machine's signal lamp shows ("" while the simulator is not running).
    Q_INVOKABLE QString lamp() const;

    // False (nothing moves) while the simulator is not running or a move is still under way.
    Q_INVOKABLE bool runLocate(const QVariantMap& request);
    bool locating() const { return bool(move); }

    // Parts on a tape stack: `count` parts of length x width mm every `pitch` mm; how far the tape
    // has moved so far (mm, -1 for a stack without a tape or while the simulator is not running).
    Q_INVOKABLE bool loadTape(const QString& stack, double length, double width, int count, double pitch);
    Q_INVOKABLE double tapeAdvance(const QString& stack);
    // The parts set down so far, oldest first: [x, y] platform mm and the area ("board", "dump",
    // "tray", "feeder" or "elsewhere").
    Q_INVOKABLE QVariantList partsSetDown() const;

    // The two cameras on a loopback port of their own, which the program's simulated camera devices
    // are pointed at; false while the simulator is not running or the port cannot be had.
    Q_INVOKABLE bool startCameras();
    // A chip of length x width mm lying on the platform, centred at (x, y) platform mm, its length
    // turned `angle` degrees from +X toward +Y.
    Q_INVOKABLE bool layPart(double x, double y, double length, double width, double angle);
    // Where a picture of a view shows such a chip: the middle of its metal ends, the only bright
    // grey thing on the platform, [x, y] in the picture's pixels; [] when it shows none.
    Q_INVOKABLE QVariantList chipIn(const QImage& picture) const;

    // Microseconds of the monotonic clock; when the newest frame published under `chl` since the
    // first call was captured (0: none yet).
    Q_INVOKABLE double clockUs() const;
    Q_INVOKABLE double publishedUs(const QString& chl);

    Q_INVOKABLE bool videoOn(const QString& cam) const;
    Q_INVOKABLE int cameraTimeoutMs() const;
    Q_INVOKABLE void watchFrames();
    Q_INVOKABLE double frameGapMs(const QString& camera) const;
    // The machine's disk slow to flush: from holdSync(true) on, Debian's "sync" is stood in for by
    // one that lasts while held (tests/work/flushstandin.h), until stop(); holdSync(false) lets its
    // runs end. How many runs it has seen, and whether one lasts now.
    Q_INVOKABLE bool holdSync(bool hold);
    Q_INVOKABLE int syncRuns() const;
    Q_INVOKABLE bool syncing() const;

signals:
    void runningChanged();
    void locateEnded(bool onTarget);

private:
    std::unique_ptr<simtest::SimFixture> fixture;
    std::unique_ptr<sim::World> world;
    std::unique_ptr<QStateMachine> move;
    std::shared_ptr<sim::PartsWorld> parts;
    std::unique_ptr<sim::CameraServer> cameras;
    // The program's video service as last watched; it is made anew when the start-up machine opens.
    QPointer<QObject> video;
    QMetaObject::Connection watching;
    QMap<QString, qint64> published;
    std::unique_ptr<worktest::FlushStandIn> flush;
};
