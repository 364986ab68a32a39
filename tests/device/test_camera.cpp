// The camera object: setting keys to v4l2-ctl argument lists, the program run with its limits, the
// ring's read rules against the simulator's cameras, opening and closing, and what the cameras see.
#include "simfixture.h"
#include "simvideodevice.h"
#include "v4l2camera.h"
#include "videodevice.h"

#include "cameraserver.h"
#include "cameraworld.h"
#include "headgeometry.h"
#include <vision/axes.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <unistd.h>

using simtest::LogCapture;

namespace {

// The simulator's cameras on an ephemeral port, frames only when a test triggers them.
struct CameraSim
{
    sim::CameraServer server;
    bool ok;
    CameraSim()
    {
        // Both rates are zeroed before start, so no frame reaches a camera until a test calls
        // trigger; readRules depends on this to count exact frames.
        server.setFrameRate(sim::Cam::Ucam, 0);
        server.setFrameRate(sim::Cam::Dcam, 0);
        // Port 0 lets the system choose a free port; ok records whether the server started and is
        // checked only by readRules.
        ok = server.start(0);
        // Publishes the chosen port in the environment, which is why this runs after start: the
        // port is known only once the server is listening.
        qputenv("DAVADI_CAMERA_PORT", QByteArray::number(server.port()));
    }
    ~CameraSim() { server.stop(); }
};

// A capture file that opens /dev/null in place of a camera, so the settings program is run for a
// real device path without a camera attached.
class NullDevice : public KernelVideoDevice
{
public:
    using KernelVideoDevice::KernelVideoDevice;
    // Replaces the kernel device's open with /dev/null, so init and the settings program see a
    // real /dev path while no camera is touched.
    int open(QString* why) override
    {
        Q_UNUSED(why);
        // Closing first means a repeated open replaces the descriptor instead of leaving the
        // earlier one open; a failed ::open returns -1 to the caller.
        close();
        fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        return fd;
    }
};

// A driver that fails one chosen request; counts how often the device was opened and closed.
class FakeDevice : public VideoDevice
{
public:
    // Request code that fails with EINVAL; the test sets it after init so only open's requests can
    // fail, and sets it back to 0 before the good open.
    unsigned long failOn = 0;
    // failedOpenLeavesNothing compares these: opens must equal closes after any failed open, and
    // streamOns must be 1 after the good one.
    int opens = 0, closes = 0, streamOns = 0;
    bool isOpen = false;
    int open(QString*) override
    {
        ++opens;
        isOpen = true;
        return 42;
    }
    void close() override
    {
        // Adds one only when the device was open, so closing a closed device never upsets the
        // opens == closes check.
        closes += isOpen;
        isOpen = false;
    }
    int ioctl(unsigned long request, void* arg) override
    {
        // The failure check comes before every other branch, so a failed STREAMON never counts in
        // streamOns; that is why streamOns is exactly 1 after the later good open.
        if (request == failOn) {
            errno = EINVAL;
            return -1;
        }
        // The driver grants four buffers of 8192 bytes in user-pointer memory, so the camera
        // supplies its own buffers; the test later checks their address survives a close and is
        // page-aligned.
        if (request == VIDIOC_REQBUFS)
            static_cast<v4l2_requestbuffers*>(arg)->count = 4;
        if (request == VIDIOC_QUERYBUF) {
            static_cast<v4l2_buffer*>(arg)->length = 8192;
            static_cast<v4l2_buffer*>(arg)->memory = V4L2_MEMORY_USERPTR;
        }
        if (request == VIDIOC_STREAMON)
            ++streamOns;
        // Dequeue always reports EAGAIN, so this device never yields a frame.
        if (request == VIDIOC_DQBUF) {
            errno = EAGAIN;
            return -1;
        }
        return 0;
    }
    // Every setting succeeds, so init's replay of the settings cannot fail with the fake.
    bool control(const QStringList&, QString*) override { return true; }
};

class TestCamera : public V4l2Camera
{
public:
    // Non-owning pointer to the device handed out by makeDevice; the camera holds the unique_ptr,
    // so this stays valid only while the camera keeps that device.
    FakeDevice* fake = nullptr;
    bool useFake = false;

protected:
    // Chooses the device by path: the fake when useFake is set, NullDevice for kernel paths, and
    // the base factory for anything else, such as the sim: paths.
    std::unique_ptr<VideoDevice> makeDevice(const QString& path) override
    {
        if (useFake) {
            auto d = std::make_unique<FakeDevice>();
            fake = d.get();
            return d;
        }
        if (VideoDevice::isKernelPath(path))
            return std::make_unique<NullDevice>(path);
        return V4l2Camera::makeDevice(path);
    }
};

// A stand-in for v4l2-ctl that writes its arguments, one run per line, and fails for "=999".
QString writeRecorder(const QTemporaryDir& dir, const QString& extra = QString())
{
    const QString path = dir.filePath(QStringLiteral("v4l2-ctl"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The script runs extra first (the time-limit test passes a five-second sleep), appends its
    // arguments as one line to runs, and exits 1 when any argument contains =999, e.g. "-d
    // /dev/video0 --set-ctrl=exposure_absolute=999".
    f.write(QStringLiteral("#!/bin/sh\n%1echo \"$*\" >> '%2'\ncase \"$*\" in *=999*) exit 1;; esac\nexit 0\n")
                .arg(extra, dir.filePath(QStringLiteral("runs")))
                .toUtf8());
    f.close();
    // Owner read, write and execute, so the camera can run the script as its program.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QStringList runsOf(const QTemporaryDir& dir)
{
    QFile f(dir.filePath(QStringLiteral("runs")));
    // A missing runs file means the program never ran, which settingsProgramRuns expects before
    // init.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline, so each run gives exactly one
    // entry.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Null when the camera's device is not a simulator device; tests call it only on sim: paths.
SimVideoDevice* simOf(V4l2Camera& cam) { return dynamic_cast<SimVideoDevice*>(cam.videoDevice()); }

// Centre of the pixels brighter than `level` in a BGR frame.
cv::Point2d brightCentre(const cv::Mat& frame, int level)
{
    cv::Mat grey, mask;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    // THRESH_BINARY sets pixels strictly above level to 255 and the rest to 0, so the moments
    // below weigh only the bright blob.
    cv::threshold(grey, mask, level, 255, cv::THRESH_BINARY);
    const cv::Moments m = cv::moments(mask, true);
    // The centroid is m10/m00 and m01/m00; with no pixel above level, m00 is 0 and (-1, -1) is
    // returned instead of dividing by zero.
    return m.m00 > 0 ? cv::Point2d(m.m10 / m.m00, m.m01 / m.m00) : cv::Point2d(-1, -1);
}

QByteArray encoded(const cv::Mat& picture, const std::string& ext = ".jpg",
                   const std::vector<int>& params = {})
{
    std::vector<uchar> bytes;
    cv::imencode(ext, picture, bytes, params);
    // Copies the encoder's bytes into a QByteArray, the form CameraFrame and QImage::loadFromData
    // take.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// A nozzle over the bottom camera holding a component 0.4 mm off its axis in X and -0.3 mm in Y.
sim::CameraWorld heldPartWorld(const sim::CameraRig& rig)
{
    sim::CameraWorld w;
    sim::CameraWorld::Nozzle n;
    n.x = rig.dcamX;
    n.y = rig.dcamY;
    n.holding = true;
    // The first two values place the part 0.4 mm toward +X and 0.3 mm toward -Y of the nozzle;
    // bottomCameraSeesTheHeldPart expects those offsets back in the picture.
    n.part = {rig.dcamX + 0.4, rig.dcamY - 0.3, 2.0, 1.2, 30};
    w.nozzles.push_back(n);
    return w;
}

// A frame as the simulator's camera sends it.
QByteArray simulatorFrame(sim::Cam cam)
{
    const sim::CameraRig rig;
    const sim::CameraWorld w = heldPartWorld(rig);
    sim::CameraControls ctl;
    // The comparison gives index 0 for Ucam and 1 for Dcam, the same indices the camera tests use
    // directly.
    ctl.exposureAbsolute = rig.nominalExposure[cam == sim::Cam::Dcam];
    return encoded(sim::renderFrame(cam, w, rig, ctl), ".jpg", {cv::IMWRITE_JPEG_QUALITY, 85});
}

cv::Mat noisePicture(int rows, int cols, int type)
{
    cv::Mat m(rows, cols, type);
    // Uniform values in [0, 256) make every pixel different, so the pixel-for-pixel comparison in
    // decodeAsTheReader catches any decode difference.
    cv::randu(m, 0, 256);
    return m;
}

// The JPEG without its Huffman tables, as many cameras send MJPEG frames coded with the standard ones.
QByteArray withoutHuffmanTables(const QByteArray& jpeg)
{
    // Keeps the two start-of-image bytes, then walks marker segments, each a marker byte pair
    // followed by a big-endian length that counts the two length bytes themselves.
    QByteArray out = jpeg.left(2);
    for (int i = 2; i + 4 <= jpeg.size();) {
        const uchar marker = uchar(jpeg[i + 1]);
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        // At start-of-scan (0xDA) the entropy-coded data follows with no length, so the rest is
        // copied whole and the walk ends.
        if (marker == 0xDA)
            return out + jpeg.mid(i);
        // Huffman table segments (0xC4) are skipped and every other segment is copied; a length of
        // 0x0043 (67) moves i on by 69 bytes.
        if (marker != 0xC4)
            out += jpeg.mid(i, length + 2);
        i += length + 2;
    }
    return out;
}

} // namespace

class TestCameraDevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Clears both variables so values from the environment cannot change the results; the
        // tests that set them unset them again.
        qunsetenv("DAVADI_V4L2_CTL");
        qunsetenv("DAVADI_V4L2_CTL_LIMIT_MS");
    }

    // Fractions are truncated (511.5 gives 511, 33.9802 gives 33), a leading zero reads as decimal
    // (011 gives 11), a non-numeric width becomes 0, and keys with spaces, wrong case, missing
    // parts or unknown names give an empty option.
    void keysToOptions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("option");
        QTest::newRow("focus") << "FocusAbsolute_11"
                               << " --set-ctrl=focus_absolute=11";
        QTest::newRow("focus fraction") << "FocusAbsolute_511.5"
                                        << " --set-ctrl=focus_absolute=511";
        QTest::newRow("exposure") << "ExposureAbsolute_500"
                                  << " --set-ctrl=exposure_absolute=500";
        QTest::newRow("exposure fraction") << "ExposureAbsolute_33.9802"
                                           << " --set-ctrl=exposure_absolute=33";
        QTest::newRow("no octal") << "ExposureAbsolute_011"
                                  << " --set-ctrl=exposure_absolute=11";
        QTest::newRow("focus auto") << "FocusAuto_0"
                                    << " --set-ctrl=focus_auto=0";
        QTest::newRow("exposure auto") << "ExposureAuto_1"
                                       << " --set-ctrl=exposure_auto=1";
        QTest::newRow("size") << "Pix_2048_1536"
                              << " --set-fmt-video=width=2048,height=1536";
        QTest::newRow("size not numbers") << "Pix_x_1536"
                                          << " --set-fmt-video=width=0,height=1536";
        QTest::newRow("pixel format") << "PixelFormat_MJPG"
                                      << " --set-fmt-video=pixelformat=MJPG";
        QTest::newRow("format injection") << "PixelFormat_MJPG --all" << QString();
        QTest::newRow("value no number") << "FocusAbsolute_11 -d /dev/sda" << QString();
        QTest::newRow("value empty") << "FocusAbsolute_" << QString();
        QTest::newRow("no value") << "FocusAbsolute" << QString();
        QTest::newRow("size missing height") << "Pix_2048" << QString();
        QTest::newRow("case") << "focusabsolute_11" << QString();
        QTest::newRow("other") << "Focus_50" << QString();
        QTest::newRow("empty") << "" << QString();
    }
    void keysToOptions()
    {
        QFETCH(QString, key);
        QFETCH(QString, option);
        // An empty option is how optionFor refuses a key; each accepted option begins with a
        // space.
        QCOMPARE(V4l2Camera::optionFor(key), option);
    }

    // init replays the six settings in order; config runs one; each is an argument list.
    void settingsProgramRuns()
    {
        QTemporaryDir dir;
        qputenv("DAVADI_V4L2_CTL", writeRecorder(dir).toUtf8());
        LogCapture log;
        TestCamera cam;
        // Before init there is no device, so config only logs with an empty name and runs nothing.
        cam.config(QStringLiteral("FocusAbsolute_11"));
        QVERIFY(log.has(QStringLiteral("camera[] is not initialized!")));
        QVERIFY(runsOf(dir).isEmpty());

        QVERIFY(cam.init(QStringLiteral("/dev/video0")));
        // Each setting is a separate run with "-d" and the device path first; the exposure 200 and
        // focus 16 are the values init replays here.
        QCOMPARE(runsOf(dir), (QStringList{"-d /dev/video0 --set-fmt-video=pixelformat=MJPG",
                                           "-d /dev/video0 --set-fmt-video=width=2048,height=1536",
                                           "-d /dev/video0 --set-ctrl=exposure_auto=1",
                                           "-d /dev/video0 --set-ctrl=focus_auto=0",
                                           "-d /dev/video0 --set-ctrl=exposure_absolute=200",
                                           "-d /dev/video0 --set-ctrl=focus_absolute=16"}));
        QVERIFY(log.has(QStringLiteral("init camera[/dev/video0] success!")));

        // Removing the file leaves only the runs made by config below.
        QFile::remove(dir.filePath(QStringLiteral("runs")));
        cam.config(QStringLiteral("FocusAbsolute_11"));
        // An unknown key never reaches the program and is only logged.
        cam.config(QStringLiteral("Brightness_3"));
        cam.config(QStringLiteral("ExposureAbsolute_999")); // refused by the program
        QCOMPARE(runsOf(dir), (QStringList{"-d /dev/video0 --set-ctrl=focus_absolute=11",
                                           "-d /dev/video0 --set-ctrl=exposure_absolute=999"}));
        QVERIFY(log.has(QStringLiteral("config camera[/dev/video0] fail! unsupport [Brightness_3]")));
        // The replay keeps what the camera accepted.
        QCOMPARE(cam.configList.focusAbsolute, QStringLiteral(" --set-ctrl=focus_absolute=11"));
        QCOMPARE(cam.configList.exposureAbsolute, QStringLiteral(" --set-ctrl=exposure_absolute=200"));
        qunsetenv("DAVADI_V4L2_CTL");
    }

    void settingsProgramTimeLimit()
    {
        QTemporaryDir dir;
        // The recorder sleeps five seconds before recording, while the limit is 300 ms, so control
        // can only return early by stopping the program.
        qputenv("DAVADI_V4L2_CTL", writeRecorder(dir, QStringLiteral("sleep 5\n")).toUtf8());
        qputenv("DAVADI_V4L2_CTL_LIMIT_MS", "300");
        QElapsedTimer t;
        t.start();
        KernelVideoDevice dev(QStringLiteral("/dev/video1"));
        QString why;
        QVERIFY(!dev.control({QStringLiteral("--set-ctrl=focus_auto=0")}, &why));
        // Three seconds bounds the wait well under the five-second sleep; the elapsed time is
        // printed on failure.
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(why.contains(QStringLiteral("300 ms")));
        // A program path that does not exist also makes control fail.
        qputenv("DAVADI_V4L2_CTL", dir.filePath(QStringLiteral("missing")).toUtf8());
        QVERIFY(!dev.control({QStringLiteral("--set-ctrl=focus_auto=0")}, &why));
        qunsetenv("DAVADI_V4L2_CTL");
        qunsetenv("DAVADI_V4L2_CTL_LIMIT_MS");
    }

    void initChecksThePath_data()
    {
        QTest::addColumn<QString>("path");
        // Rows refused by init: options appended to the path, a file outside the video devices, a
        // path climbing out with "..", an empty path and an unknown simulator camera.
        QTest::newRow("options") << "/dev/video0 --all";
        QTest::newRow("other file") << "/etc/passwd";
        QTest::newRow("climbing") << "/dev/v4l/by-id/../../sda";
        QTest::newRow("empty") << "";
        QTest::newRow("unknown sim camera") << "sim:xcam";
    }
    void initChecksThePath()
    {
        QFETCH(QString, path);
        LogCapture log;
        CameraSim sim;
        TestCamera cam;
        // A good init first shows that a failed init drops the earlier device rather than keeping
        // it.
        QVERIFY(cam.init(QStringLiteral("sim:ucam")));
        QVERIFY(!cam.init(path));
        QVERIFY(cam.device.isNull());
        QVERIFY(log.has(QStringLiteral("init camera[%1] fail, device can not open!").arg(path)));
        QVERIFY(!cam.open());
        // The message has an empty name, so the failed init cleared the camera's path too.
        QVERIFY(log.has(QStringLiteral("camera[] is not initialized, open fail!")));
    }

    // A failed open leaves no open device and no stream behind; the next open starts clean.
    void failedOpenLeavesNothing_data()
    {
        QTest::addColumn<unsigned long>("request");
        QTest::addColumn<QString>("message");
        // Casts make the column type unsigned long exactly, the type QFETCH reads back.
        QTest::newRow("reqbufs") << (unsigned long)VIDIOC_REQBUFS << "open fail : VIDIOC_REQBUFS";
        QTest::newRow("querybuf") << (unsigned long)VIDIOC_QUERYBUF << "open fail : VIDIOC_QUERYBUF";
        QTest::newRow("qbuf") << (unsigned long)VIDIOC_QBUF << "open fail : VIDIOC_QBUF";
        QTest::newRow("streamon") << (unsigned long)VIDIOC_STREAMON << "open fail : VIDIOC_STREAMON";
    }
    void failedOpenLeavesNothing()
    {
        QFETCH(unsigned long, request);
        QFETCH(QString, message);
        LogCapture log;
        TestCamera cam;
        cam.useFake = true;
        QVERIFY(cam.init(QStringLiteral("/dev/video0")));
        cam.fake->failOn = request;
        QVERIFY(!cam.open());
        QVERIFY(log.has(message));
        // After any failing step the descriptor is -1 and every open of the device was matched by
        // a close.
        QCOMPARE(cam.fd, -1);
        QCOMPARE(cam.fake->opens, cam.fake->closes);
        QVERIFY(!cam.fake->isOpen);
        cam.fake->failOn = 0;
        QVERIFY(cam.open());
        // Only the good open counts a stream start, even for the STREAMON row, because the failing
        // call returns before counting.
        QCOMPARE(cam.fake->streamOns, 1);
        QVERIFY(cam.fd >= 0);
        // Open on an open device changes nothing.
        const int opens = cam.fake->opens;
        // A second open on an open camera opens nothing new.
        QVERIFY(cam.open());
        QCOMPARE(cam.fake->opens, opens);
        // The buffers are kept for the next open.
        void* first = cam.pool[0].start;
        cam.close();
        QVERIFY(cam.open());
        QCOMPARE(cam.pool[0].start, first);
        QCOMPARE(quintptr(cam.pool[0].start) % quintptr(sysconf(_SC_PAGESIZE)), quintptr(0));
    }

    void readNeedsAnOpenDevice()
    {
        LogCapture log;
        CameraSim sim;
        V4l2Camera cam;
        CameraFrame frame;
        // Before init the log names no camera; after init and close it names sim:dcam, and the
        // frame stays null either way.
        QVERIFY(!cam.read(frame));
        QVERIFY(log.has(QStringLiteral("camera[] read fail! : device not open ")));
        QVERIFY(cam.init(QStringLiteral("sim:dcam")));
        QVERIFY(cam.open());
        cam.close();
        QVERIFY(!cam.read(frame));
        QVERIFY(log.has(QStringLiteral("camera[sim:dcam] read fail! : device not open ")));
        QVERIFY(frame.isNull());
    }

    // None ready: no frame, no message. One to three: the newest. Four or more: all dropped.
    void readRules_data()
    {
        // frames is how many the server sends in one trigger; result is what read returns.
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("result");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("two") << 2 << true;
        QTest::newRow("three") << 3 << true;
        QTest::newRow("four") << 4 << false;
        QTest::newRow("five") << 5 << false;
    }
    void readRules()
    {
        QFETCH(int, frames);
        QFETCH(bool, result);
        CameraSim sim;
        QVERIFY(sim.ok);
        V4l2Camera cam;
        QVERIFY(cam.init(QStringLiteral("sim:ucam")));
        QVERIFY(cam.open());
        // Waits until the server sees the stream, so the triggered frames are not sent before the
        // camera is listening.
        QTRY_COMPARE_WITH_TIMEOUT(sim.server.streaming(sim::Cam::Ucam), 1, 2000);
        // trigger returns 1 when it sent frames and 0 for a count of zero.
        QCOMPARE(sim.server.trigger(sim::Cam::Ucam, frames), frames ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(simOf(cam)->received(), frames, 3000);
        // received counts every frame while filled stops at 4, e.g. five frames give received 5
        // and filled 4, and read then returns false.
        QCOMPARE(simOf(cam)->filled(), qMin(frames, 4));
        // The capture starts after setup, so only read's own messages count: read must log
        // nothing, even when it drops frames.
        LogCapture log;
        CameraFrame frame;
        QCOMPARE(cam.read(frame), result);
        QVERIFY(log.lines().isEmpty());
        // read leaves the ring empty in every row, whether it returned a frame or dropped them
        // all.
        QCOMPARE(simOf(cam)->filled(), 0);
        if (result) {
            // frameSequence counts every frame received, so the newest of three frames has
            // sequence 3.
            QCOMPARE(cam.frameSequence, quint32(frames));
            QCOMPARE(frame.sequence, quint32(frames));
            const QImage img = frame.decode();
            QCOMPARE(img.size(), QSize(2048, 1536));
            QCOMPARE(img.format(), QImage::Format_RGB32);
        } else {
            QVERIFY(frame.isNull());
        }
        // Every buffer went back to the driver: the next frame is read.
        sim.server.trigger(sim::Cam::Ucam, 1);
        QTRY_COMPARE_WITH_TIMEOUT(simOf(cam)->filled(), 1, 3000);
        QVERIFY(cam.read(frame));
        QCOMPARE(cam.frameSequence, quint32(frames + 1));
        cam.close();
        // Closing the camera stops the stream at the server.
        QTRY_COMPARE_WITH_TIMEOUT(sim.server.streaming(sim::Cam::Ucam), 0, 2000);
    }

    void undecodableFrame()
    {
        CameraSim sim;
        V4l2Camera cam;
        QVERIFY(cam.init(QStringLiteral("sim:dcam")));
        QVERIFY(cam.open());
        QTRY_COMPARE_WITH_TIMEOUT(sim.server.streaming(sim::Cam::Dcam), 1, 2000);
        sim.server.setCorrupt(sim::Cam::Dcam, true);
        sim.server.trigger(sim::Cam::Dcam, 1);
        QTRY_COMPARE_WITH_TIMEOUT(simOf(cam)->filled(), 1, 3000);
        // The frame is read as it came; only its decode finds it is no picture, and says so.
        CameraFrame frame;
        // The corrupt frame still reads as a non-null frame; the capture starts after read, so the
        // message below comes from decode alone.
        QVERIFY(cam.read(frame));
        QVERIFY(!frame.isNull());
        LogCapture log;
        QVERIFY(frame.decode().isNull());
        QVERIFY(log.has(QStringLiteral("camera[sim:dcam] read errer : Unrecognized format ")));
        sim.server.setCorrupt(sim::Cam::Dcam, false);
        sim.server.trigger(sim::Cam::Dcam, 1);
        QTRY_COMPARE_WITH_TIMEOUT(simOf(cam)->filled(), 1, 3000);
        QVERIFY(cam.read(frame));
        // Once corruption is off, the next frame decodes at full size on the same open stream.
        QCOMPARE(frame.decode().size(), QSize(2048, 1536));
    }

    // A decode gives the pixels of Qt's reader and its conversion to 32-bit RGB, whichever way it
    // goes: a plain JPEG straight through libjpeg, anything else and anything damaged through the
    // reader, which fills in what is missing or refuses the data.
    void decodeAsTheReader_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("viaReader");
        QTest::addColumn<bool>("picture");
        // 17 by 33 is not a whole number of JPEG blocks in either direction.
        const QByteArray colour = encoded(noisePicture(17, 33, CV_8UC3));
        const QByteArray frame = simulatorFrame(sim::Cam::Dcam);
        QTest::newRow("top camera frame") << simulatorFrame(sim::Cam::Ucam) << false << true;
        QTest::newRow("bottom camera frame") << frame << false << true;
        QTest::newRow("grey") << encoded(noisePicture(31, 45, CV_8UC1)) << false << true;
        QTest::newRow("odd size colour") << colour << false << true;
        QTest::newRow("progressive") << encoded(noisePicture(17, 33, CV_8UC3), ".jpg",
                                                {cv::IMWRITE_JPEG_PROGRESSIVE, 1})
                                     << false << true;
        QTest::newRow("restart markers")
            << encoded(noisePicture(40, 64, CV_8UC3), ".jpg", {cv::IMWRITE_JPEG_RST_INTERVAL, 2}) << false
            << true;
        QTest::newRow("no Huffman tables") << withoutHuffmanTables(colour) << false << true;
        QTest::newRow("no Huffman tables, camera frame") << withoutHuffmanTables(frame) << false << true;
        // A third of the frame still gives a picture, which only the reader path fills in; 200
        // bytes give none.
        QTest::newRow("cut short") << frame.left(frame.size() / 3) << true << true;
        QTest::newRow("header only") << frame.left(200) << true << false;
        QTest::newRow("png") << encoded(noisePicture(9, 7, CV_8UC3), ".png") << true << true;
        // 4096 copies of one byte are no JPEG, so this row must go through the reader and be
        // refused.
        QTest::newRow("noise") << QByteArray(4096, char(0x5a)) << true << false;
        QTest::newRow("empty") << QByteArray() << true << false;
    }
    void decodeAsTheReader()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, viaReader);
        QFETCH(bool, picture);
        // The reference is QImage's own load and conversion; checking picture against it first
        // makes each row's expectation hold for the Qt in use.
        QImage reader;
        if (reader.loadFromData(data))
            reader = reader.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(!reader.isNull(), picture);
        // Both counters are static: every decode adds one to fullDecodes, and readerDecodes grows
        // only when the reader path is taken.
        const qint64 decodes = CameraFrame::fullDecodes(), readerDecodes = CameraFrame::readerDecodes();
        const QImage decoded = CameraFrame{data}.decode();
        QCOMPARE(CameraFrame::fullDecodes() - decodes, qint64(1));
        QCOMPARE(CameraFrame::readerDecodes() - readerDecodes, qint64(viaReader));
        QCOMPARE(decoded.isNull(), !picture);
        if (picture) {
            QCOMPARE(decoded.format(), QImage::Format_RGB32);
            QCOMPARE(decoded.size(), reader.size());
            // The two images must match pixel for pixel, not just in size and format.
            QVERIFY(decoded == reader);
        }
    }

    // init replays the settings to the simulated camera; config reaches it whether or not it streams.
    void simulatedSettings()
    {
        CameraSim sim;
        V4l2Camera cam;
        QVERIFY(cam.init(QStringLiteral("sim:ucam")));
        const std::vector<std::string> replay{
            "--set-fmt-video=pixelformat=MJPG", "--set-fmt-video=width=2048,height=1536",
            "--set-ctrl=exposure_auto=1",       "--set-ctrl=focus_auto=0",
            "--set-ctrl=exposure_absolute=200", "--set-ctrl=focus_absolute=16"};
        // The simulator receives the same six settings without the "-d" device option.
        QVERIFY(sim.server.controlLog(sim::Cam::Ucam) == replay);
        // A setting reaches the camera before open; 409.4 is truncated to 409.
        cam.config(QStringLiteral("ExposureAbsolute_409.4"));
        QCOMPARE(sim.server.controls(sim::Cam::Ucam).exposureAbsolute, 409);
        QVERIFY(cam.open());
        cam.config(QStringLiteral("FocusAbsolute_511.5"));
        QCOMPARE(sim.server.controls(sim::Cam::Ucam).focusAbsolute, 511);
        QCOMPARE(cam.configList.focusAbsolute, QStringLiteral(" --set-ctrl=focus_absolute=511"));
        // The bottom camera keeps focus 16, so settings go only to the camera that was
        // initialized.
        QCOMPARE(sim.server.controls(sim::Cam::Dcam).focusAbsolute, 16);
    }

    // A camera that goes away: open reports it; a stream that breaks only stops delivering.
    void unpluggedCamera()
    {
        LogCapture log;
        CameraSim sim;
        V4l2Camera cam;
        QVERIFY(cam.init(QStringLiteral("sim:ucam")));
        sim.server.setOffline(sim::Cam::Ucam, true);
        // An offline camera makes open fail with a message and fd -1; once it is back, open
        // succeeds.
        QVERIFY(!cam.open());
        QVERIFY(log.has(QStringLiteral("camera[sim:ucam] can not open!")));
        QCOMPARE(cam.fd, -1);
        sim.server.setOffline(sim::Cam::Ucam, false);
        QVERIFY(cam.open());
        QTRY_COMPARE_WITH_TIMEOUT(sim.server.streaming(sim::Cam::Ucam), 1, 2000);
        // Stopping the server breaks the stream; read then returns false, close still resets fd,
        // and a new init fails.
        sim.server.stop();
        CameraFrame frame;
        QVERIFY(!cam.read(frame));
        cam.close();
        QCOMPARE(cam.fd, -1);
        QVERIFY(!cam.init(QStringLiteral("sim:ucam")));
    }

    // The top camera looks at the origin mark from a gantry position; the mark lands where the
    // image axes say, once the raw frame is turned into the processed picture.
    void topCameraSeesTheOriginMark_data()
    {
        QTest::addColumn<double>("cameraX");
        QTest::addColumn<double>("cameraY");
        // The top camera positions in mm; each row is checked against the mark's position in the
        // picture.
        QTest::newRow("over the mark") << 0.0 << 0.0;
        QTest::newRow("right and back") << 3.0 << -2.0;
        QTest::newRow("left and forward") << -4.5 << 1.5;
    }
    void topCameraSeesTheOriginMark()
    {
        QFETCH(double, cameraX);
        QFETCH(double, cameraY);
        sim::CameraWorld w;
        w.cameraX = cameraX;
        w.cameraY = cameraY;
        const sim::CameraRig rig;
        sim::CameraControls ctl;
        ctl.exposureAbsolute = rig.nominalExposure[0];
        const cv::Mat raw = sim::renderFrame(sim::Cam::Ucam, w, rig, ctl);
        // toPicture maps raw-frame pixels into the processed picture, and pictureCentre gives that
        // picture's centre.
        const auto geometry = vision::axes::ucamGeometry(raw.size(), 0);
        const cv::Point2d mark = geometry.toPicture(brightCentre(raw, 150));
        const cv::Point2d centre = vision::axes::pictureCentre(geometry.picture);
        // The mark sits at -camera mm from the picture's centre: along +x for gantry X, and up the
        // picture (the machine as from above) for gantry Y.
        QVERIFY(std::abs((mark.x - centre.x) * rig.ucamMmPerPx + cameraX) < 0.02);
        // Picture y grows downward, so the Y offset is taken as centre.y - mark.y; the tolerance
        // is 0.02 mm.
        QVERIFY(std::abs((centre.y - mark.y) * rig.ucamMmPerPx + cameraY) < 0.02);
    }

    // The bottom camera sees the held part offset from the nozzle axis in gantry directions; its
    // brightness follows the light.
    void bottomCameraSeesTheHeldPart()
    {
        const sim::CameraRig rig;
        sim::CameraWorld w = heldPartWorld(rig);
        sim::CameraControls ctl;
        ctl.exposureAbsolute = rig.nominalExposure[1];
        const cv::Mat raw = sim::renderFrame(sim::Cam::Dcam, w, rig, ctl);
        const auto geometry = vision::axes::dcamGeometry(raw.size(), 0);
        const cv::Point2d part = geometry.toPicture(brightCentre(raw, 140));
        const cv::Point2d centre = vision::axes::pictureCentre(geometry.picture);
        // Unlike the top camera, picture y here follows gantry Y directly: the part at -0.3 mm
        // gives (part.y - centre.y) times mm per pixel of about -0.3.
        QVERIFY(std::abs((part.x - centre.x) * rig.dcamMmPerPx - 0.4) < 0.01);
        QVERIFY(std::abs((part.y - centre.y) * rig.dcamMmPerPx + 0.3) < 0.01);

        // The mean of channel 0 must fall from the default light to light 10 to light 0.
        w.dcamLight = 10;
        const double dim = cv::mean(sim::renderFrame(sim::Cam::Dcam, w, rig, ctl))[0];
        w.dcamLight = 0;
        const double dark = cv::mean(sim::renderFrame(sim::Cam::Dcam, w, rig, ctl))[0];
        QVERIFY(dark < dim && dim < cv::mean(raw)[0]);
    }

    // From the machine's world: nozzle 1 over the bottom camera, turned a quarter, holding a part
    // 0.5 mm off its axis along its own X; the part shows 0.5 mm toward gantry +Y of the axis.
    void machineWorldToPictures()
    {
        sim::MachineState m;
        sim::applySeedMachine(m);
        const sim::CameraRig rig;
        const auto cam = sim::SeedGeometry::nozzleFromCamera[1];
        // Puts nozzle 1 over the bottom camera: the origin in counts plus the camera position less
        // the nozzle's offset, converted with counts per mm.
        m.gantry.fromX = m.gantry.toX =
            sim::SeedGeometry::originCountsX + (rig.dcamX - cam[0]) * m.countsPerMmX;
        m.gantry.fromY = m.gantry.toY =
            sim::SeedGeometry::originCountsY + (rig.dcamY - cam[1]) * m.countsPerMmY;
        // 9000 gives the quarter turn: the part angle reads 90.0 below.
        m.head[1].angle = 9000;
        // Zero runout leaves the part offset as the only shift from the nozzle axis.
        m.head[1].runoutX = m.head[1].runoutY = 0;
        sim::HeldPart part;
        part.length = 160;
        part.width = 80;
        // A cx of 50 is the 0.5 mm offset along the part's own X.
        part.cx = 50;
        m.head[1].part = part;
        m.dcamLight = 40;
        const sim::CameraWorld w = sim::cameraWorldOf(m);
        sim::CameraControls ctl;
        ctl.exposureAbsolute = rig.nominalExposure[1];
        const cv::Mat raw = sim::renderFrame(sim::Cam::Dcam, w, rig, ctl);
        const auto geometry = vision::axes::dcamGeometry(raw.size(), 0);
        const cv::Point2d seen = geometry.toPicture(brightCentre(raw, 140));
        const cv::Point2d centre = vision::axes::pictureCentre(geometry.picture);
        // After the quarter turn the offset shows only along gantry +Y: about 0 in x and 0.5 mm in
        // y.
        QVERIFY(std::abs((seen.x - centre.x) * rig.dcamMmPerPx) < 0.01);
        QVERIFY(std::abs((seen.y - centre.y) * rig.dcamMmPerPx - 0.5) < 0.01);
        // The part's long side now runs along gantry Y.
        QCOMPARE(w.nozzles[0].part.angle, 90.0);
    }
};

// GUI-less main still creates an event loop for the QTRY waits and the simulator server.
QTEST_GUILESS_MAIN(TestCameraDevice)
#include "test_camera.moc"
