// The simulator's headers go first: they use a member named like a Qt keyword macro.
#include "cameraserver.h"
#include "cameraworld.h"
#include "flushstandin.h"
#include "headgeometry.h"
#include "partsworld.h"
#include "simfixture.h"
#include "world.h"

#include "simrig.h"

#include "camerasteps.h"
#include "eventobjects.h"
#include "locate.h"
#include "machines.h"
#include "securitysrv.h"
#include "startup.h"
#include "simvideodevice.h"
#include "videosrv.h"

#include <QPointF>
#include <QStateMachine>
#include <QTimer>

#include <mutex>

#include <time.h>

namespace {

// Seconds times a million plus nanoseconds divided down: 2 s and 500 999 ns give 2 000 500 µs. The
// monotonic clock does not jump when the wall clock is set, so a difference between two readings
// is elapsed time.
qint64 monotonicUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// When frames of each simulated camera reached the program: the newest, and the longest stretch
// without one that ended since watchFrames(). Written on the devices' receiving threads, which may
// outlive the rig: kept for the whole process.
struct FrameArrivals
{
    // Guards both maps. arrived() runs on the devices' threads, while watchFrames() and
    // frameGapMs() run on the QML thread.
    std::mutex lock;
    // A camera's first frame measures its gap from here, so a slow first frame shows up as a long
    // gap.
    const qint64 sinceUs = monotonicUs();   // before the first frame
    QMap<QString, qint64> lastUs;
    QMap<QString, qint64> longestGapUs;

    void arrived(const QString& camera, qint64 atUs)
    {
        std::lock_guard<std::mutex> guard(lock);
        // With the last frame at 1 000 000 µs and this one at 1 040 000 µs, the gap is 40 000 µs.
        // The longest gap is kept until watchFrames() clears it.
        const qint64 gap = atUs - lastUs.value(camera, sinceUs);
        longestGapUs[camera] = std::max(longestGapUs.value(camera), gap);
        lastUs[camera] = atUs;
    }
};
FrameArrivals& arrivals()
{
    // Allocated once and never deleted, so a receiving thread that reports late still finds a live
    // object.
    static auto* kept = new FrameArrivals;
    return *kept;
}

QVariantList pair(double x, double y) { return {x, y}; }

// A point from QML: a point value or a list [x, y].
QPointF toPoint(const QVariant& v)
{
    // Lists are kept out of this branch and read element by element below. Anything that is
    // neither a point nor a two-element list gives (0, 0).
    if (v.canConvert<QPointF>() && v.userType() != QMetaType::QVariantList)
        return v.toPointF();
    const QVariantList xy = v.toList();
    return xy.size() == 2 ? QPointF(xy.at(0).toDouble(), xy.at(1).toDouble()) : QPointF();
}

// A key missing from the request keeps what `in` already holds. The exceptions are offset, which
// becomes (0, 0), and speed, which falls back to the database's current moving speed.
void fill(LocateIn& in, const QVariantMap& r)
{
    in.head = r.value(QStringLiteral("head"), in.head).toString();
    in.table = r.value(QStringLiteral("table"), in.table).toString();
    in.name = r.value(QStringLiteral("name"), in.name).toString();
    in.tagX = r.value(QStringLiteral("tagX"), in.tagX).toString();
    in.tagY = r.value(QStringLiteral("tagY"), in.tagY).toString();
    in.offset = toPoint(r.value(QStringLiteral("offset")));
    in.accuracy = r.value(QStringLiteral("accuracy"), in.accuracy).toString();
    in.speed = r.value(QStringLiteral("speed"), DatabaseEvent::dbEventSolo->movingSpeedGet()).toInt();
}

}

// The hook is installed only when none is set, so every rig feeds the same process-wide
// arrivals().
SimRig::SimRig()
{
    // Set before any camera device opens: the receiving threads read it unguarded.
    if (!SimVideoDevice::arrivalHook)
        SimVideoDevice::arrivalHook = [](const QString& camera, int64_t, int64_t arrivalUs) {
            arrivals().arrived(camera, arrivalUs);
        };
}

SimRig::~SimRig() { stop(); }

bool SimRig::start(double timeScale)
{
    // A second start() while running returns true and keeps the first time scale.
    if (fixture)
        return true;
    auto started = std::make_unique<simtest::SimFixture>(timeScale);
    // A fixture that fails ok() is dropped here, so the rig stays stopped and runningChanged is
    // not emitted.
    if (!started->ok())
        return false;
    fixture = std::move(started);
    world = std::make_unique<sim::World>(fixture->core());
    world->with([](sim::MachineState& m) { sim::applySeedMachine(m); });
    // The gantry caches hold the settings of the machine the last move saw.
    LocateCaches::invalidate();
    emit runningChanged();
    return true;
}

void SimRig::stop()
{
    // Flush and move are released even when the simulator is not running, since holdSync() works
    // without it.
    flush.reset();
    if (move) {
        move->stop();
        move.reset();
    }
    if (!fixture)
        return;
    // The cameras and parts were set up on the world and its core, so they go before the world and
    // the fixture.
    cameras.reset();
    parts.reset();
    world.reset();
    fixture.reset();
    emit runningChanged();
}

bool SimRig::setTimeScale(double timeScale)
{
    if (!fixture)
        return false;
    fixture->core().setTimeScale(timeScale);
    return true;
}

QVariantList SimRig::gantryCounts() const
{
    if (!world)
        return {};
    const auto c = world->gantryCounts();
    return pair(c[0], c[1]);
}

QVariantList SimRig::toolAt(int tool) const
{
    // Tool 0 reads the camera and 1 or 2 a nozzle. Any other number, or a stopped simulator, gives
    // [].
    if (!world || tool < 0 || tool > 2)
        return {};
    const auto at = world->with(
        [tool](sim::MachineState& m) { return tool == 0 ? sim::cameraAt(m) : sim::nozzleAt(m, tool); });
    return pair(at[0], at[1]);
}

bool SimRig::gantryMoving() const { return world && world->gantryMoving(); }

bool SimRig::safetyBusy() const
{
    // This reads the program's safety service, whether or not the simulator runs.
    return SecuritySrv::isBusy();
}

bool SimRig::machineRunning(const QString& name) const
{
    MachineObjects* m = Startup::machines();
    const QMap<QString, const Machine*> named{{"boot", &m->boot_machine},   {"manual", &m->manual_machine},
                                              {"setting", &m->setting_machine}, {"tools", &m->tools_machine},
                                              {"edit", &m->edit_machine},   {"work", &m->work_machine},
                                              {"loginfo", &m->loginfo_machine}};
    // An unknown name looks up to null and gives false, the same as a machine that has not
    // started.
    const Machine* machine = named.value(name);
    return machine && machine->machine->isRunning();
}

bool SimRig::runLocate(const QVariantMap& request)
{
    // Only one move runs at a time. `move` stays set until locateEnded is emitted, and the
    // locating property reads it.
    if (!fixture || move)
        return false;
    move = std::make_unique<QStateMachine>();
    auto* root = new Action(move.get(), QString());
    auto* step = new Locate(root);
    fill(step->in, request);
    *root << *step ^ *new End(root);
    // Remembers which state machine this is, so a finish arriving after stop() or after a newer
    // runLocate() does nothing.
    QStateMachine* const running = move.get();
    root->endWith([this, step, running]() {
        // onTarget is read when the step ends, before the deferred call runs.
        const bool onTarget = step->out.onTarget();
        // The machine finishes its transition before it goes; a stop() in between took it already.
        QTimer::singleShot(0, this, [this, onTarget, running]() {
            if (move.get() != running)
                return;
            move.reset();
            emit locateEnded(onTarget);
        });
    });
    move->setInitialState(root);
    move->start();
    return true;
}

bool SimRig::loadTape(const QString& stack, double length, double width, int count, double pitch)
{
    if (!fixture)
        return false;
    // The parts world is installed on first use and kept until stop().
    if (!parts)
        parts = sim::PartsWorld::install(fixture->core());
    sim::PartKind kind;
    kind.length = length;
    kind.width = width;
    return parts->loadTape(stack.toStdString(), kind, count, pitch);
}

double SimRig::tapeAdvance(const QString& stack)
{
    // Returns -1 while no tape has ever been loaded.
    if (!parts)
        return -1;
    return parts->tape(stack.toStdString()).advance;
}

QVariantList SimRig::partsSetDown() const
{
    QVariantList out;
    if (!parts)
        return out;
    for (const auto& l : parts->landed())
        out << QVariant(QVariantList{l.x, l.y, QString::fromStdString(l.where)});
    return out;
}

bool SimRig::startCameras()
{
    if (!world)
        return false;
    // A second call keeps the server that is already running.
    if (cameras)
        return true;
    auto started = std::make_unique<sim::CameraServer>();
    if (!started->start(0))
        return false;
    sim::watchWorld(*started, *world);
    // The server's port goes into the environment, where the program's simulated camera devices
    // look for it.
    qputenv("DAVADI_CAMERA_PORT", QByteArray::number(started->port()));
    cameras = std::move(started);
    return true;
}

bool SimRig::layPart(double x, double y, double length, double width, double angle)
{
    if (!world)
        return false;
    world->with([&](sim::MachineState& m) {
        // Parts that lie on the platform are kept in the machine's encoder millimetres.
        const auto zero = sim::platformMm(m, {0, 0});
        sim::PlacedPart p;
        // The dimensions are scaled by 100, so 1.6 becomes 160.
        p.part.length = length * 100;
        p.part.width = width * 100;
        p.xMm = x - zero[0];
        p.yMm = y - zero[1];
        p.angle = angle;
        m.placed.push_back(p);
    });
    return true;
}

QVariantList SimRig::chipIn(const QImage& picture) const
{
    // RGB32 lets each scan line be read as QRgb values, whatever the source format.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            // Grey and bright: the coloured crosses are neither.
            if (qRed(line[x]) > 150 && qGreen(line[x]) > 150 && qBlue(line[x]) > 150) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    }
    // Fewer than 20 bright pixels count as no chip, so stray highlights give no centre.
    if (n < 20)
        return {};
    // The mean of the bright pixels' coordinates: pixels at x 10 and 12 give 11.
    return pair(sx / n, sy / n);
}

double SimRig::clockUs() const { return double(monotonicUs()); }

double SimRig::publishedUs(const QString& chl)
{
    // Reconnects only when the video service object has changed. The old connection is cut first,
    // so a service never feeds the map twice.
    if (VideoSrv::videoSrvSolo && video != VideoSrv::videoSrvSolo) {
        disconnect(watching);
        video = VideoSrv::videoSrvSolo;
        watching = connect(VideoSrv::videoSrvSolo, &VideoSrv::published, this,
                           [this](const QString&, const QString& id, qint64 captureUs) {
                               // Each id keeps its latest capture time, so a frame published out
                               // of order does not move it back.
                               published[id] = std::max(published.value(id), captureUs);
                           });
    }
    // Returns 0 until a frame is published under chl after watching began.
    return double(published.value(chl));
}

bool SimRig::videoOn(const QString& cam) const
{
    const VideoSrv::Camera* rec = VideoSrv::record(cam);
    // A camera with no record counts as off.
    return rec && rec->enable;
}

// Reads before timeout times the pause between reads: 50 reads of 20 ms give 1000 ms.
int SimRig::cameraTimeoutMs() const { return UcamGetImg::readsBeforeTimeout * UcamGetImg::readPause; }

void SimRig::watchFrames()
{
    FrameArrivals& a = arrivals();
    std::lock_guard<std::mutex> guard(a.lock);
    // Only the longest gaps are cleared and lastUs is kept, so the first gap afterwards still runs
    // from the camera's previous frame.
    a.longestGapUs.clear();
}

double SimRig::frameGapMs(const QString& camera) const
{
    FrameArrivals& a = arrivals();
    std::lock_guard<std::mutex> guard(a.lock);
    // The stretch still open, from the last frame up to now. With a longest gap of 40 ms and the
    // last frame 250 ms ago, the result is 250.
    const qint64 open = monotonicUs() - a.lastUs.value(camera, a.sinceUs);
    return std::max(a.longestGapUs.value(camera), open) / 1000.0;
}

bool SimRig::holdSync(bool hold)
{
    if (!flush)
        flush = std::make_unique<worktest::FlushStandIn>();
    flush->hold(hold);
    return flush->ok;
}

// Returns -1 before holdSync() has ever been called.
int SimRig::syncRuns() const { return flush ? flush->runs() : -1; }

bool SimRig::syncing() const { return flush && flush->flushing(); }

// Returns an empty string while the simulator is not running.
QString SimRig::lamp() const { return world ? QString::fromStdString(world->lampColour()) : QString(); }
