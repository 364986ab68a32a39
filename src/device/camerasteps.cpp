/*
 * Implements the camera step templates over two file-scope V4l2Camera objects, one per CamId,
 * which family<C>() selects along with the default device and the timeout text. The steps share
 * that object's state: init applies a fixed set of settings, open switches the light on before
 * applying the resolution and auto modes and opening, close switches the light off before closing,
 * config turns a percent setting into a camera key, and getting an image polls read() until a
 * frame comes. The constructors are defined here and instantiated for both CamIds at the end.
 */
#include "camerasteps.h"

#include "eventobjects.h"
#include "extactions.h"
#include "logcategories.h"
#include "v4l2camera.h"
#include "valveactions.h"

#include <QStringList>

#include <algorithm>
#include <malloc.h>

namespace {

// The two cameras. Only the steps below reach them.
V4l2Camera dcamSolo;
// One object per camera for the whole process: a setting or open done by one step is what the next
// step of that family finds.
V4l2Camera ucamSolo;

// Every frame allocates and frees pictures of several megabytes, at the frame rate of both cameras.
// Served from the heap and kept there, their pages stay mapped; handed back to the system and
// mapped afresh each time, every frame would pay for faulting them in again.
const bool framesStayInTheHeap = [] {
    // 64 << 20 is 64 MiB: allocations up to that size, whole frame pictures among them, come from
    // the heap rather than from their own mapping.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // Free memory at the top of the heap is handed back only once more than 256 MiB of it has
    // collected.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
}();

struct Family
{
    V4l2Camera& camera;
    const char* defaultDevice;
    const char* timeoutMessage;
};

// Picks the camera object, default device and timeout text at compile time from the CamId.
template <CamId C> Family family()
{
    if constexpr (C == CamId::Dcam)
        return {dcamSolo, "/dev/video0", "DcamGetImg timeout!"};
    else
        return {ucamSolo, "/dev/video2", "UcamGetImg timeout!"};
}

// The light step of the open (on) or close (off) chain.
template <CamId C> Action* lightStep(QState* parent, bool on)
{
    if constexpr (C == CamId::Dcam) {
        auto* light = new ExtDcamLight(parent);
        light->startWith(
            [light, on]() { light->in.light = on ? DatabaseEvent::dbEventSolo->dcamLightGet() : 0; });
        return light;
    } else {
        auto* light = new UcamLight(parent);
        light->in.light = on ? 1 : 0;
        return light;
    }
}

// A step with no children of its own that does `work` on entry and ends.
template <class F> Action* instantStep(QState* parent, F work)
{
    auto* step = new Action(parent, QString());
    *step << *new End(step);
    step->bind(work);
    return step;
}

QString percentOf(double range, double percent) { return QString::number(range * percent / 100.0, 'g', 6); }

} // namespace

template <CamId C> CamInit<C>::CamInit(QState* parent, const QString& name) : Action(parent, name)
{
    debug(0);
    // Set in the constructor, so a caller can name another device before the step runs.
    in.deviceName = QLatin1String(family<C>().defaultDevice);
    *this << *new End(this);
    bind([this]() {
        V4l2Camera& camera = family<C>().camera;
        camera.init(in.deviceName);
        for (const char* key :
             {"Pix_2048_1536", "FocusAuto_0", "ExposureAuto_1", "FocusAbsolute_11", "ExposureAbsolute_500"})
            camera.config(QLatin1String(key));
    });
}

template <CamId C> CamOpen<C>::CamOpen(QState* parent, const QString& name) : Action(parent, name)
{
    debug(0);
    Action* light = lightStep<C>(this, true);
    Action* start = instantStep(this, []() {
        V4l2Camera& camera = family<C>().camera;
        for (const char* key : {"Pix_2048_1536", "FocusAuto_0", "ExposureAuto_1"})
            camera.config(QLatin1String(key));
        camera.open();
    });
    *this << *light ^ *start ^ *new End(this);
}

template <CamId C> CamClose<C>::CamClose(QState* parent, const QString& name) : Action(parent, name)
{
    debug(0);
    Action* light = lightStep<C>(this, false);
    Action* stop = instantStep(this, []() { family<C>().camera.close(); });
    *this << *light ^ *stop ^ *new End(this);
}

template <CamId C> QString CamConfig<C>::cameraKey(const QString& cfg)
{
    const QStringList parts = cfg.split(QLatin1Char('_'));
    // ROI is tested first; missing or non-numeric parts give 0, and "ROI_640_480" gives
    // "Pix_640_480".
    if (cfg.contains(QLatin1String("ROI")))
        return QStringLiteral("Pix_%1_%2").arg(parts.value(1).toInt()).arg(parts.value(2).toInt());
    const double percent = parts.value(1).toDouble();
    if (cfg.contains(QLatin1String("Focus")))
        return QStringLiteral("FocusAbsolute_%1").arg(percentOf(1023, std::clamp(percent, 0.0, 100.0)));
    if (cfg.contains(QLatin1String("Exposure"))) {
        // Exposure is capped at 2047 and raised to 3 at the low end: "Exposure_20" gives 409.4,
        // while "Exposure_0.1" gives 2.047 and so "3".
        const double v = std::min(2047.0 * percent / 100.0, 2047.0);
        return QStringLiteral("ExposureAbsolute_%1")
            .arg(v <= 3 ? QStringLiteral("3") : QString::number(v, 'g', 6));
    }
    return QString(QLatin1String(""));
}

template <CamId C> CamConfig<C>::CamConfig(QState* parent, const QString& name) : Action(parent, name)
{
    debug(0);
    *this << *new End(this);
    // A setting that is none of the known ones passes an empty key to config.
    bind([this]() { family<C>().camera.config(cameraKey(in.cfg)); });
}

template <CamId C> CamGetImg<C>::CamGetImg(QState* parent, const QString& name) : Action(parent, name)
{
    debug(0);
    auto* loop = new Action(this, QString());
    *this << *loop ^ *new End(this);
    auto* wait = new Delay(readPause, loop, QString());
    auto* got = new End(loop);
    *loop << *wait ^ *wait;
    wait->next(got, wait, &Action::abort);
    loop->bind([this]() { cnt = 0; });
    wait->bind([this, wait]() {
        V4l2Camera& camera = family<C>().camera;
        if (camera.read(out.frame)) {
            emit wait->abort();
        }
        // cnt counts the reads since the step started, so the 101st read emits timeout.
        if (++cnt > readsBeforeTimeout) {
            qCWarning(lcCamera).noquote() << family<C>().timeoutMessage;
            emit timeout();
        }
    });
}

// The constructors live in this file, so each CamId must be instantiated here for the step classes
// in the header to link.
template class CamInit<CamId::Dcam>;
template class CamInit<CamId::Ucam>;
template class CamOpen<CamId::Dcam>;
template class CamOpen<CamId::Ucam>;
template class CamClose<CamId::Dcam>;
template class CamClose<CamId::Ucam>;
template class CamConfig<CamId::Dcam>;
template class CamConfig<CamId::Ucam>;
template class CamGetImg<CamId::Dcam>;
template class CamGetImg<CamId::Ucam>;
