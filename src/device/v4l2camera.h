#pragma once
// One camera through the V4L2 capture interface: MJPG frames of 2048 x 1536 streamed into four
// user-pointer buffers, the newest taken on request and decoded only by whoever uses it. Settings
// go through v4l2-ctl.

#include "cameraframe.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class VideoDevice;

struct BuffPool
{
    void* start = nullptr;
    uint bytesUsed = 0;
    uint length = 0;
};

class V4l2Camera : public QObject
{
    Q_OBJECT
public:
    V4l2Camera();
    ~V4l2Camera() override;

    static constexpr int buffers = 4;

    int fd = -1;
    QString device;
    BuffPool pool[buffers];
    // The v4l2-ctl options init replays, each text beginning with a blank.
    struct ConfigList
    {
        QString pixelFormat = QStringLiteral(" --set-fmt-video=pixelformat=MJPG");
        QString pix = QStringLiteral(" --set-fmt-video=width=2048,height=1536");
        QString focusAuto = QStringLiteral(" --set-ctrl=focus_auto=0");
        QString focusAbsolute = QStringLiteral(" --set-ctrl=focus_absolute=16");
        QString exposureAuto = QStringLiteral(" --set-ctrl=exposure_auto=1");
        QString exposureAbsolute = QStringLiteral(" --set-ctrl=exposure_absolute=200");
    } configList;

    bool init(const QString& path);
    bool open();
    void close();
    void config(const QString& key);
    // The newest frame, undecoded; false when none came since the last read.
    bool read(CameraFrame& frame);
    void dbgBuff();

    // The v4l2-ctl option a setting key stands for (with its leading blank) and the configList
    // entry it replaces; a null text for a key that is not supported or whose value is no number.
    static QString optionFor(const QString& key, QString ConfigList::** field = nullptr);

    // When the frame read last was captured, as the driver stamped it (CLOCK_MONOTONIC,
    // microseconds; 0 when the driver gives no monotonic stamp), and the driver's sequence number.
    qint64 frameCaptureUs = 0;
    quint32 frameSequence = 0;
    // The device behind `device`, for tests; nullptr while none is set.
    VideoDevice* videoDevice() const { return dev.get(); }

protected:
    // Makes the device for a path that init was given; nullptr when the path is no camera.
    virtual std::unique_ptr<VideoDevice> makeDevice(const QString& path);

private:
    bool runCtl(const QString& option);
    bool startStream();
    void requeue(const int* indexes, int n);

    std::unique_ptr<VideoDevice> dev;
};
