#pragma once
// What a camera object talks to: the device file and its V4L2 requests. A kernel device passes them
// to the driver; a simulated device ("sim:ucam", "sim:dcam") answers them itself as a capture driver
// with user-pointer buffers would, filling the buffers with frames from the simulator's camera port.

#include <QString>
#include <QStringList>

#include <memory>

class VideoDevice
{
public:
    virtual ~VideoDevice() = default;

    // Opens the device; returns a descriptor (>= 0) or -1 with a reason in `why`.
    virtual int open(QString* why) = 0;
    virtual void close() = 0;
    // One V4L2 request on the open device, as ioctl(2): 0, or -1 with errno set.
    virtual int ioctl(unsigned long request, void* arg) = 0;
    // Applies settings given as v4l2-ctl options (the words after "-d <device>"), whether or not
    // the device is open. True when they were applied; `why` tells otherwise.
    virtual bool control(const QStringList& options, QString* why) = 0;

    // The device behind a path, or nullptr when the path names no camera this program drives: the
    // V4L2 capture files (/dev/videoN, /dev/v4l/by-id/..., /dev/v4l/by-path/...) and the simulator's
    // cameras ("sim:ucam", "sim:dcam").
    static std::unique_ptr<VideoDevice> forPath(const QString& path);
    static bool isKernelPath(const QString& path);
    static bool isSimPath(const QString& path);

    // The settings program and how long one run of it may take.
    static QString ctlProgram();        // DAVADI_V4L2_CTL, else "v4l2-ctl" from PATH
    static int ctlTimeLimitMs();        // DAVADI_V4L2_CTL_LIMIT_MS, else 5000
    // The simulator's camera port: DAVADI_CAMERA_PORT, else the bridge port + 1.
    static quint16 simCameraPort();
};

// A V4L2 device file. Settings go through the platform's v4l2-ctl, run with an argument list and
// a time limit, never through a shell.
class KernelVideoDevice : public VideoDevice
{
public:
    explicit KernelVideoDevice(const QString& path) : path(path) {}
    ~KernelVideoDevice() override { close(); }

    int open(QString* why) override;
    void close() override;
    int ioctl(unsigned long request, void* arg) override;
    bool control(const QStringList& options, QString* why) override;

protected:
    const QString path;
    int fd = -1;
};
