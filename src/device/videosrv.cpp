/*
 * Runs live video for the two cameras as branches of one parallel state machine. Each camera
 * branch initialises its device, then alternates between a closed loop that waits for its switch
 * and an open loop that streams, applies the stored focus and exposure, and publishes each usable
 * frame as a picture for its channel. A Camera record per camera carries the switch, channel and
 * delay that requests set, and the freshness marks that frame grabs read. Further branches
 * re-apply exposure and focus whenever those properties change. VideoFrame grabs one picture by
 * switching a camera on, waiting for fresh frames and then restoring the record; VideoInit
 * initialises both cameras in turn.
 */
#include "videosrv.h"

#include "camerasteps.h"
#include "eventobjects.h"
#include "logcategories.h"
#include "runhal.h"

#include <QTransform>

#include <cstring>
#include <ctime>
#include <memory>

// The one running service. Requests and the static helpers reach the cameras only through it, and
// do nothing while it is null.
VideoSrv* VideoSrv::videoSrvSolo = nullptr;

namespace {

DatabaseEvent* db() { return DatabaseEvent::dbEventSolo.get(); }

ImgEvent* imgEvent() { return ImgEvent::imgEventSolo.get(); }

// The clock capture drivers stamp their buffers with.
qint64 monotonicUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // tv_sec 3 with tv_nsec 2500000 gives 3002500.
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Six significant digits: 200 gives "200" and 16.25 gives "16.25".
QString number(double v) { return QString::number(v, 'g', 6); }

// What differs between the two cameras' branches.
struct UcamSide
{
    using Init = UcamInit;
    using Open = UcamOpen;
    using Close = UcamClose;
    using Config = UcamConfig;
    using GetImg = UcamGetImg;
    static QString name() { return QStringLiteral("Ucam"); }
    static QString deviceName() { return db()->ucamNameGet(); }
    static double focus() { return db()->ucamFocusGet(); }
    static double exposure() { return db()->ucamExpGet(); }
    static QString openMessage() { return QStringLiteral("Video(Ucam): chl[%1] delay[%2]"); }
};

struct DcamSide
{
    using Init = DcamInit;
    using Open = DcamOpen;
    using Close = DcamClose;
    using Config = DcamConfig;
    using GetImg = DcamGetImg;
    static QString name() { return QStringLiteral("Dcam"); }
    static QString deviceName() { return db()->dcamNameGet(); }
    static double focus() { return db()->dcamFocusGet(); }
    static double exposure() { return db()->dcamExpGet(); }
    static QString openMessage() { return QStringLiteral("Video(Dcam) : chl[%1] delay[%2]"); }
};

// A step with no children of its own that does `work` on entry and ends.
template <class F> Action* instantStep(QState* parent, F work)
{
    auto* step = new Action(parent, QString());
    *step << *new End(step);
    step->bind(work);
    return step;
}

// The centred square of a turned picture; the part outside the picture stays empty.
QImage centreSquare(const QImage& turned, int side)
{
    // For a 1536 x 2048 picture and side 1400, the square starts at (68, 324).
    return turned.copy(turned.width() / 2 - side / 2, turned.height() / 2 - side / 2, side, side);
}

// The centred square of a picture mirrored top to bottom, in one pass over the rows it keeps:
// the same pixels and properties as mirroring the whole picture and cutting the square out. A null
// image where that shortcut does not hold (pixels not in whole 32-bit words, a square not inside).
QImage flippedCentreSquare(const QImage& frame, int side)
{
    // For 2048 x 1536 and side 1536, x0 is 256 and y0 is 0; square row y then comes from source
    // row 1535 - y, starting at byte 1024.
    const int x0 = frame.width() / 2 - side / 2, y0 = frame.height() / 2 - side / 2;
    if (frame.depth() != 32 || x0 < 0 || y0 < 0 || x0 + side > frame.width() || y0 + side > frame.height())
        return QImage();
    QImage square(side, side, frame.format());
    if (square.isNull())
        return QImage();
    square.setDevicePixelRatio(frame.devicePixelRatio());
    square.setDotsPerMeterX(frame.dotsPerMeterX());
    square.setDotsPerMeterY(frame.dotsPerMeterY());
    for (const QString& key : frame.textKeys())
        square.setText(key, frame.text(key));
    const std::size_t rowBytes = std::size_t(side) * 4;
    for (int y = 0; y < side; ++y)
        std::memcpy(square.scanLine(y),
                    frame.constScanLine(frame.height() - 1 - (y0 + y)) + std::size_t(x0) * 4, rowBytes);
    return square;
}

QImage procedurePicture(const QString& procedure, const QImage& frame, double rotation)
{
    QVariantMap params{{QStringLiteral("ImgIn"), QVariant::fromValue<HObject>(RunHal::toHimage(frame))},
                       {QStringLiteral("Rotation"), rotation},
                       {QStringLiteral("ImgOut"), QString(QLatin1String(""))}};
    RunHal::callProc(procedure, params);
    // ImgOut starts as an empty string. Only an initialised HObject found there after the call
    // counts as a result; anything else gives a null picture.
    const QVariant out = params.value(QStringLiteral("ImgOut"));
    if (out.userType() != qMetaTypeId<HObject>() || !out.value<HObject>().isInitialized())
        return QImage();
    return RunHal::toQimage(HImage(out.value<HObject>()));
}

// Whether a frame captured at `captureUs` is one a waiting grab may take (and so worth decoding);
// counts off the fresh frames the grab passes over.
bool taken(VideoSrv::Camera& rec, qint64 captureUs)
{
    // A stamp of 0 (no monotonic stamp) is never judged stale. Only frames that pass this check
    // use up skip, so with skip 2 the third fresh frame goes through.
    if (rec.freshSince && captureUs && captureUs < rec.freshSince)
        return false;
    if (rec.skip > 0) {
        --rec.skip;
        return false;
    }
    return true;
}

// One setting branch of the live re-configuration: waits for the property's change, applies it.
template <class Config, class Signal, class Key> void configLoop(Action* parent, Signal changed, Key key)
{
    // The branch alternates wait and set endlessly: each change signal moves it to set, which
    // takes the current value from key when it starts and then returns to wait.
    auto* branch = new Action(parent, QString());
    auto* wait = new Action(branch, QString());
    auto* set = new Config(branch, QString());
    *branch << *wait;
    wait->next(set, imgEvent(), changed);
    *set ^ *wait;
    set->startWith([set, key]() { set->in.cfg = key(); });
}

} // namespace

VideoSrv::VideoSrv(QState* parent) : Action(QState::ParallelStates, parent, QStringLiteral("VideoSrv"))
{
    Q_ASSERT_X(!videoSrvSolo, "VideoSrv", "a second live-video service");
    videoSrvSolo = this;
    // The requests reach whichever service is running, for the life of the program.
    static const bool connected = [] {
        imgEvent()->onCppMsgChanged([](const QVariantMap& msg) {
            if (videoSrvSolo)
                videoSrvSolo->onRequest(msg);
        });
        return true;
    }();
    Q_UNUSED(connected);
    cameraBranch<UcamSide>(UcamSide::name(), ucam);
    cameraBranch<DcamSide>(DcamSide::name(), dcam);
    configBranches();
}

VideoSrv::~VideoSrv()
{
    // Only the service that registered itself clears the pointer.
    if (videoSrvSolo == this)
        videoSrvSolo = nullptr;
}

template <class Side> QState* VideoSrv::cameraBranch(const QString& cam, Camera& rec)
{
    auto* serve = new MachineStep(this, QString());
    auto* init = new typename Side::Init(serve, QStringLiteral("srv:InitVideo(%1)").arg(cam));
    init->startWith([init]() { init->in.deviceName = Side::deviceName(); });
    // The loop ends only when the camera is to be initialised again.
    auto* loop = new Action(serve, QString());
    *serve << *init ^ *loop;
    // An abort of the loop returns to init, and the init signal aborts it only for this branch's
    // camera name.
    loop->next(init, loop, &Action::abort);
    connect(this, &VideoSrv::init, loop, [loop, cam](const QString& which) {
        if (which == cam)
            emit loop->abort();
    });

    // Closed: light off, stream off; the switch is tested at once and then every 50 ms.
    auto* closeLoop = new Action(loop, QStringLiteral("srv:CloseVideo(%1)").arg(cam));
    closeLoop->debug(0);
    auto* close = new typename Side::Close(closeLoop, QString());
    auto* poll = new Delay(50, closeLoop, QString());
    auto* switchedOn = new End(closeLoop);
    *closeLoop << *close ^ *poll ^ *poll;
    // Switching on ends closeLoop, so loop moves to openLoop; when openLoop later ends, loop comes
    // back here.
    poll->next(switchedOn, poll, &Action::abort);
    poll->bind([poll, &rec]() {
        if (rec.enable)
            emit poll->abort();
    });

    // Open: light, stream, stored focus and exposure, then frame after frame.
    auto* openLoop = new Action(loop, QStringLiteral("srv:OpenVideo(%1)").arg(cam));
    openLoop->debug(0);
    openLoop->bind([&rec]() {
        qCDebug(lcCamera).noquote() << Side::openMessage().arg(rec.chl, QString::number(rec.delay));
    });
    auto* open = new typename Side::Open(openLoop, QString());
    auto* cfgFocus = new typename Side::Config(openLoop, QString());
    cfgFocus->startWith(
        [cfgFocus]() { cfgFocus->in.cfg = QStringLiteral("Focus_%1").arg(number(Side::focus())); });
    auto* cfgExp = new typename Side::Config(openLoop, QString());
    cfgExp->startWith(
        [cfgExp]() { cfgExp->in.cfg = QStringLiteral("Exposure_%1").arg(number(Side::exposure())); });
    auto* get = new typename Side::GetImg(openLoop, QString());
    auto* pause = new Delay(openLoop, QString());
    pause->startWith([pause, &rec]() { pause->setTime(rec.delay); });
    auto* stopped = new End(openLoop);
    *openLoop << *open ^ *cfgFocus ^ *cfgExp ^ *get ^ *pause ^ *get;
    get->next(stopped, get, &Action::abort);

    auto failing = std::make_shared<bool>(false); // says once, not at every frame, that pictures fail
    get->summary([this, get, cam, &rec, failing]() {
        if (!rec.enable) {
            emit get->abort();
            return;
        }
        const CameraFrame& frame = get->out.frame;
        // A null channel, as left by a grab that found the camera off, streams without publishing.
        // A frame is decoded only when taken() accepts it.
        if (!rec.chl.isNull() && taken(rec, frame.captureUs)) {
            const QImage decoded = frame.decode();
            const QImage pic = decoded.isNull() ? QImage() : picture(cam, rec.chl, decoded);
            // Without a picture nothing is fresh: a grab waiting on this channel waits on.
            if (pic.isNull()) {
                if (!*failing)
                    qCWarning(lcCamera).noquote()
                        << QStringLiteral("Video(%1): no picture for chl[%2]").arg(cam, rec.chl);
                *failing = true;
                return;
            }
            *failing = false;
            imgEvent()->enqueue(rec.chl, pic);
            emit published(cam, rec.chl, frame.captureUs);
        }
        // Recorded for every frame, published or not, so a waiting grab can count it and judge its
        // age.
        rec.captureUs = frame.captureUs;
        rec.update = true;
    });
    get->timeoutWith([get, &rec]() {
        // A time-out switches the camera off, so the closed loop then runs until a request
        // switches it on again.
        rec.enable = false;
        emit get->abort();
    });

    *loop << *closeLoop ^ *openLoop ^ *closeLoop;
    return serve;
}

Action* VideoSrv::configBranches()
{
    auto* cfgCam = new Action(QState::ParallelStates, this, QString());
    // Four independent loops, one per property and camera, so each change is applied as it comes.
    configLoop<UcamConfig>(cfgCam, &ImgEvent::ucamExpChanged, []() {
        return QStringLiteral("Exposure_%1").arg(number(imgEvent()->ucamExpGet()));
    });
    configLoop<DcamConfig>(cfgCam, &ImgEvent::dcamExpChanged, []() {
        return QStringLiteral("Exposure_%1").arg(number(imgEvent()->dcamExpGet()));
    });
    configLoop<UcamConfig>(cfgCam, &ImgEvent::ucamFocusChanged,
                           []() { return QStringLiteral("Focus_%1").arg(imgEvent()->ucamFocusGet()); });
    configLoop<DcamConfig>(cfgCam, &ImgEvent::dcamFocusChanged,
                           []() { return QStringLiteral("Focus_%1").arg(imgEvent()->dcamFocusGet()); });
    return cfgCam;
}

QImage VideoSrv::picture(const QString& cam, const QString& chl, const QImage& frame)
{
    // The Ucam preview is turned by minus the stored rotation and a further 180 degrees, then cut
    // to a 1400 square.
    if (cam == QLatin1String("Ucam") && chl == QLatin1String("UcamPreview")) {
        QTransform turn;
        turn.rotate(-db()->ucamRotationGet() - 180);
        return centreSquare(frame.transformed(turn, Qt::FastTransformation), 1400);
    }
    if (cam == QLatin1String("Dcam") && chl == QLatin1String("DcamPreview")) {
        QTransform turn;
        turn.rotate(-db()->dcamRotationGet());
        // At a rotation of 0 the turn is the identity, and the flipped copy gives the same picture
        // faster. Otherwise, or when the copy is null, the picture is mirrored, turned and cut.
        if (turn.type() == QTransform::TxNone) {
            const QImage square = flippedCentreSquare(frame, 1536);
            if (!square.isNull())
                return square;
        }
        return centreSquare(frame.mirrored(false, true).transformed(turn, Qt::FastTransformation), 1536);
    }
    // Any other channel goes through its camera's image procedure, and any camera name except
    // "Dcam" takes the Ucam one.
    if (cam == QLatin1String("Dcam"))
        return procedurePicture(QStringLiteral("dcam_rotate"), frame, db()->dcamRotationGet());
    return procedurePicture(QStringLiteral("ucam_rotate"), frame, db()->ucamRotationGet());
}

VideoSrv::Camera* VideoSrv::record(const QString& cam)
{
    // Null when no service runs, or for any name other than "Ucam" or "Dcam".
    if (!videoSrvSolo)
        return nullptr;
    if (cam == QLatin1String("Ucam"))
        return &videoSrvSolo->ucam;
    if (cam == QLatin1String("Dcam"))
        return &videoSrvSolo->dcam;
    return nullptr;
}

void VideoSrv::open(const QString& cam, const QString& chl, int delay)
{
    if (Camera* rec = record(cam)) {
        rec->chl = chl;
        // The open loop's pause between reads takes this value each time it starts.
        rec->delay = delay < 0 ? 0 : delay;
        rec->enable = true;
    }
}

void VideoSrv::close(const QString& cam)
{
    if (!videoSrvSolo)
        return;
    // An unknown or empty name, as a close request without "cam" gives, switches both cameras off.
    if (Camera* rec = record(cam)) {
        rec->enable = false;
        return;
    }
    videoSrvSolo->ucam.enable = false;
    videoSrvSolo->dcam.enable = false;
}

void VideoSrv::onRequest(const QVariantMap& msg)
{
    const QString srv = msg.value(QStringLiteral("srv")).toString();
    const QString cam = QStringLiteral("cam");
    // Missing fields take defaults: camera "Ucam" and delay 200. A missing chl gives a null
    // channel, so the camera streams without publishing.
    if (srv == QLatin1String("OpenVideo"))
        open(msg.contains(cam) ? msg.value(cam).toString() : QStringLiteral("Ucam"),
             msg.value(QStringLiteral("chl")).toString(),
             msg.contains(QStringLiteral("delay")) ? msg.value(QStringLiteral("delay")).toInt() : 200);
    else if (srv == QLatin1String("CloseVideo"))
        close(msg.value(cam).toString());
    else if (srv == QLatin1String("InitVideo"))
        emit init(msg.value(cam).toString());
}

QString VideoFrame::defaultChannel(const QString& cam)
{
    // Any name except "Dcam" gets the Ucam default channel.
    return cam == QLatin1String("Dcam") ? QStringLiteral("DcamDefault") : QStringLiteral("UcamDefault");
}

VideoFrame::VideoFrame(QState* parent, const QString& name)
    : Action(parent, name.isNull() ? QStringLiteral("VideoFrame") : name)
{
    debug(0);
    auto* open = instantStep(this, [this]() {
        // An unknown camera becomes Ucam, and an empty channel becomes "Default", which maps to
        // the camera's default channel.
        if (in.cam != QLatin1String("Ucam") && in.cam != QLatin1String("Dcam"))
            in.cam = QStringLiteral("Ucam");
        if (in.chl.isEmpty())
            in.chl = QStringLiteral("Default");
        channel = in.chl == QLatin1String("Default") ? defaultChannel(in.cam) : in.chl;
        const VideoSrv::Camera* rec = VideoSrv::record(in.cam);
        // The record is backed up before the camera is switched on, so it can be restored after
        // the grab; with no service, a default record is kept.
        bak = rec ? *rec : VideoSrv::Camera();
        cnt = 0;
        since = monotonicUs();
        VideoSrv::open(in.cam, channel, in.delay);
        if (VideoSrv::Camera* rec = VideoSrv::record(in.cam)) {
            // Frames stamped before now are stale, and the service skips in.dump fresh frames
            // before publishing; with dump 2 it publishes the third.
            rec->freshSince = since;
            rec->skip = qMax(0, in.dump);
        }
    });
    auto* dumpLoop = new Action(this, QString());
    auto* dump = instantStep(this, [this]() {
        out.img = imgEvent()->dequeue(channel);
        if (VideoSrv::Camera* rec = VideoSrv::record(in.cam)) {
            *rec = bak;
            rec->freshSince = 0;
            rec->skip = 0;
            // A camera found off stays on, publishing nothing, until someone closes it.
            if (!bak.enable) {
                rec->chl = QString();
                rec->enable = true;
            }
        }
    });
    *this << *open ^ *dumpLoop ^ *dump ^ *new End(this);

    // grab: enough fresh frames seen? chk: wait for the next fresh frame, testing every 10 ms.
    auto* grab = new Action(dumpLoop, QString());
    *grab << *new End(grab);
    auto* chk = new Action(dumpLoop, QString());
    auto* enough = new End(dumpLoop);
    *dumpLoop << *grab ^ *chk ^ *grab;
    grab->next(enough, grab, &Action::abort);
    grab->bind([this, grab]() {
        // Needs dump + 1 fresh frames: with dump 2, the loop runs until cnt reaches 3.
        if (cnt > in.dump)
            emit grab->abort();
    });
    auto* wait = new Delay(10, chk, QString());
    auto* fresh = new End(chk);
    *chk << *wait ^ *wait;
    wait->next(fresh, wait, &Action::abort);
    chk->bind([this]() {
        // Clearing the flag at each check means only a frame recorded after this point counts.
        if (VideoSrv::Camera* rec = VideoSrv::record(in.cam))
            rec->update = false;
    });
    wait->summary([this, wait]() {
        // A close request or a time-out may have switched the camera off meanwhile.
        VideoSrv::open(in.cam, channel, in.delay);
        VideoSrv::Camera* rec = VideoSrv::record(in.cam);
        if (!rec || !rec->update)
            return;
        // A frame captured before the grab began is not counted; a stamp of 0 is counted.
        if (rec->captureUs && rec->captureUs < since) {
            rec->update = false;
            return;
        }
        ++cnt;
        emit wait->abort();
    });
}

VideoInit::VideoInit(QState* parent, const QString& name) : Action(parent, name)
{
    // Ucam is initialised first, then Dcam, each with the device name stored in the database.
    auto* ucamInit = new UcamInit(this, QString());
    ucamInit->startWith([ucamInit]() { ucamInit->in.deviceName = db()->ucamNameGet(); });
    auto* dcamInit = new DcamInit(this, QString());
    dcamInit->startWith([dcamInit]() { dcamInit->in.deviceName = db()->dcamNameGet(); });
    *this << *ucamInit ^ *dcamInit ^ *new End(this);
}
