#pragma once
// The live-video service and the frame grab. For each camera the service keeps a loop that
// initialises the camera, waits while its video is off and, while it is on, streams and publishes
// each frame in the image queue under the channel its requester chose. Requests come through
// cppMsg of "imgEvent" and the static open and close.

#include "action.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

class VideoSrv : public Action
{
    Q_OBJECT
public:
    explicit VideoSrv(QState* parent);
    ~VideoSrv() override;

    static VideoSrv* videoSrvSolo;

    // The state of one camera's video.
    struct Camera
    {
        QString chl;          // image-queue id the frames are published under; null: none
        int delay = 100;      // milliseconds between one frame and the next read
        bool update = false;  // set after each frame handled (published, when there is a channel)
        bool enable = false;  // the video is on
        qint64 captureUs = 0; // when the frame handled last was captured (monotonic µs; 0: unknown)
        // While a grab waits: frames captured before `freshSince` (monotonic µs) and the first `skip`
        // frames after it are handled without being decoded or published, as nobody takes them.
        qint64 freshSince = 0;
        int skip = 0;
    };
    Camera ucam;
    Camera dcam;

    Q_INVOKABLE static void open(const QString& cam = QStringLiteral("Ucam"), const QString& chl = QString(),
                                 int delay = 200);
    Q_INVOKABLE static void close(const QString& cam = QString());

    // The record of "Ucam" or "Dcam"; nullptr for any other name or without the service.
    static Camera* record(const QString& cam);

    template <class F> void initWith(F f) { connect(this, &VideoSrv::init, f); }

    // A frame as the camera's channel shows it: the previews turned and cut here, any other channel
    // through the camera's rotate procedure. A null image when the procedure gives no picture.
    static QImage picture(const QString& cam, const QString& chl, const QImage& frame);

signals:
    void init(QString cam);
    // A frame was published: its camera, channel and when it was captured (monotonic clock,
    // microseconds; 0 when the camera does not say).
    void published(QString cam, QString chl, qint64 captureUs);

private:
    void onRequest(const QVariantMap& msg);
    template <class Steps> QState* cameraBranch(const QString& cam, Camera& rec);
    Action* configBranches();
};

// Takes one fresh picture from a camera: points the camera's video at its own channel, lets `dump`
// fresh frames pass, takes the next and gives the camera back as it found it (a camera that was
// off stays on without a channel). A frame is fresh when it was captured after the grab began: one
// taken earlier but handled later (it waited in the driver's buffers or on the way) shows the
// machine as it was before the caller's last move, and is passed over. A frame whose camera gives
// no capture time counts as fresh when handled. "Default" (or an empty channel) stands for the camera's own
// default channel, "UcamDefault" or "DcamDefault", so two grabs at once never mix up cameras.
class VideoFrame : public Action
{
public:
    VideoFrame(QState* parent, const QString& name = QString());

    struct In
    {
        QString cam = QStringLiteral("Ucam");
        QString chl = QStringLiteral("Default");
        int dump = 0;
        int delay = 1;
    } in;
    struct Out
    {
        QImage img;
    } out;
    int cnt = 0;
    VideoSrv::Camera bak;
    qint64 since = 0; // when the grab began (monotonic µs)

    static QString defaultChannel(const QString& cam);

private:
    QString channel; // where this grab publishes
};

// Initialises both cameras with their stored device names.
class VideoInit : public Action
{
public:
    VideoInit(QState* parent, const QString& name = QStringLiteral("VideoInit"));
};
