// The camera steps and the live-video service against the simulated machine and its cameras:
// setting keys, lights, frame waits and time-outs, video requests, previews, the frame grab.
#include "simfixture.h"

#include "camerasteps.h"
#include "eventobjects.h"
#include "runhal.h"
#include "v4l2camera.h"
#include "videosrv.h"

#include "cameraserver.h"
#include "cameraworld.h"
#include "headgeometry.h"
#include "world.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTransform>
#include <QtTest>

#include <functional>
#include <memory>

using sim::Cam;
using simtest::LogCapture;
using testkit::StepHost;
using testkit::StepRun;

namespace {

DatabaseEvent* db() { return DatabaseEvent::dbEventSolo.get(); }
ImgEvent* img() { return ImgEvent::imgEventSolo.get(); }

// The simulated machine (bridge at time scale 0) with its cameras on an ephemeral port; the
// cameras send frames only when triggered unless a rate is given.
struct Machine
{
    simtest::SimFixture sim;
    sim::World world{sim.core()};
    sim::CameraServer cams;
    bool ok = false;

    explicit Machine(double fps = 0)
    {
        cams.setFrameRate(Cam::Ucam, fps);
        cams.setFrameRate(Cam::Dcam, fps);
        ok = sim.ok() && cams.start(0);
        qputenv("DAVADI_CAMERA_PORT", QByteArray::number(cams.port()));
        sim::watchWorld(cams, world);
        // The seeded machine, its top camera over the origin mark.
        world.with([](sim::MachineState& s) {
            sim::applySeedMachine(s);
            s.gantry.fromX = s.gantry.toX = 5000;
            s.gantry.fromY = s.gantry.toY = 40000;
            return 0;
        });
        db()->ucamNameSet(QStringLiteral("sim:ucam"));
        db()->dcamNameSet(QStringLiteral("sim:dcam"));
        db()->ucamRotationSet(0);
        db()->dcamRotationSet(0);
        db()->dcamLightSet(40);
    }
    ~Machine() { cams.stop(); }

    // Triggers one frame and waits until it has been published under `chl`, at most `ms`.
    bool frameTo(Cam cam, VideoSrv* srv, int ms = 3000)
    {
        QSignalSpy spy(srv, &VideoSrv::published);
        cams.trigger(cam, 1);
        return spy.wait(ms);
    }
};

// The live-video service in a parallel state of a machine, as the start-up machine hosts it.
struct Service
{
    QStateMachine machine;
    Action* root;
    VideoSrv* srv;
    Service() : root(new Action(QState::ParallelStates, &machine, QString())), srv(new VideoSrv(root))
    {
        machine.setInitialState(root);
    }
    ~Service()
    {
        VideoSrv::close();
        machine.stop();
        delete root;
    }
    void start(Machine& m)
    {
        machine.start();
        // Both branches have initialised and closed their camera.
        QTRY_VERIFY_WITH_TIMEOUT(m.cams.greetings(Cam::Ucam) >= 1 && m.cams.greetings(Cam::Dcam) >= 1, 5000);
    }
};

// Grabs run in machines of their own, started at once; several may run at once.
struct Grab : StepHost<VideoFrame>
{
    explicit Grab(const QString& cam, int dump = 0)
    {
        step->in.cam = cam;
        step->in.dump = dump;
        start();
    }
};

VideoSrv::Camera rec(QString chl, int delay, bool enable)
{
    VideoSrv::Camera c;
    c.chl = chl;
    c.delay = delay;
    c.enable = enable;
    return c;
}

bool same(const VideoSrv::Camera& a, const VideoSrv::Camera& b)
{
    return a.chl == b.chl && a.chl.isNull() == b.chl.isNull() && a.delay == b.delay && a.enable == b.enable;
}

QImage frameOf(QSize size, QColor colour)
{
    QImage f(size, QImage::Format_RGB32);
    f.fill(colour);
    return f;
}

} // namespace

Q_DECLARE_METATYPE(VideoSrv::Camera)

class TestVideo : public QObject
{
    Q_OBJECT
    QTemporaryDir procedures;

    void setProcedure(const char* name, bool present)
    {
        const QString file = procedures.filePath(QStringLiteral("%1.proc").arg(QLatin1String(name)));
        if (present)
            QFile::rename(file + QStringLiteral(".off"), file);
        else
            QFile::rename(file, file + QStringLiteral(".off"));
    }

private slots:
    void initTestCase()
    {
        // The rotate procedures from a directory of the test's own, so one can be taken away.
        for (const char* name : {"ucam_rotate.proc", "dcam_rotate.proc"})
            QVERIFY(QFile::copy(QStringLiteral(DAVADI_INSTALL_SOURCE) + QLatin1String(name),
                                procedures.filePath(QLatin1String(name))));
        RunHal::loadExtLib(procedures.path() + QLatin1Char('/'));
    }

    void keyTranslation_data()
    {
        QTest::addColumn<QString>("cfg");
        QTest::addColumn<QString>("key");
        QTest::newRow("focus half") << "Focus_50"
                                    << "FocusAbsolute_511.5";
        QTest::newRow("focus over") << "Focus_120"
                                    << "FocusAbsolute_1023";
        QTest::newRow("focus under") << "Focus_-5"
                                     << "FocusAbsolute_0";
        QTest::newRow("exposure none") << "Exposure_0"
                                       << "ExposureAbsolute_3";
        QTest::newRow("exposure tiny") << "Exposure_0.1"
                                       << "ExposureAbsolute_3";
        QTest::newRow("exposure full") << "Exposure_100"
                                       << "ExposureAbsolute_2047";
        QTest::newRow("exposure over") << "Exposure_150"
                                       << "ExposureAbsolute_2047";
        QTest::newRow("exposure fifth") << "Exposure_20"
                                        << "ExposureAbsolute_409.4";
        QTest::newRow("six digits") << "Exposure_1.66"
                                    << "ExposureAbsolute_33.9802";
        QTest::newRow("roi") << "ROI_640_480"
                             << "Pix_640_480";
        QTest::newRow("first row wins") << "ROIFocus_64_48"
                                        << "Pix_64_48";
        QTest::newRow("case") << "focus_50"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void keyTranslation()
    {
        QFETCH(QString, cfg);
        QFETCH(QString, key);
        QCOMPARE(DcamConfig::cameraKey(cfg), key);
        QCOMPARE(UcamConfig::cameraKey(cfg), key);
    }

    void configStepReachesTheCamera()
    {
        Machine m;
        QVERIFY(m.ok);
        LogCapture log;
        StepRun chain;
        chain.add<DcamInit>()->in.deviceName = QStringLiteral("sim:dcam");
        chain.add<DcamConfig>()->in.cfg = QStringLiteral("Focus_50");
        chain.add<DcamConfig>()->in.cfg = QString();
        QVERIFY(chain.run(5000));
        QCOMPARE(m.cams.controls(Cam::Dcam).focusAbsolute, 511);
        QVERIFY(log.has(QStringLiteral("config camera[sim:dcam] fail! unsupport []")));
    }

    // Open switches the light on and streams; close stops both. The bottom light takes the stored
    // level as it is when the step runs.
    void openAndCloseDriveTheLights()
    {
        Machine m;
        QVERIFY(m.ok);
        db()->dcamLightSet(37);
        {
            StepRun chain;
            chain.add<UcamInit>()->in.deviceName = QStringLiteral("sim:ucam");
            chain.add<DcamInit>()->in.deviceName = QStringLiteral("sim:dcam");
            chain.add<UcamOpen>();
            chain.add<DcamOpen>();
            QVERIFY(chain.run(5000));
        }
        QVERIFY(m.world.ucamLight());
        QCOMPARE(m.world.dcamLight(), 37);
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.streaming(Cam::Ucam), 1, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.streaming(Cam::Dcam), 1, 2000);
        {
            StepRun chain;
            chain.add<UcamClose>();
            chain.add<DcamClose>();
            QVERIFY(chain.run(5000));
        }
        QVERIFY(!m.world.ucamLight());
        QCOMPARE(m.world.dcamLight(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.streaming(Cam::Ucam) + m.cams.streaming(Cam::Dcam), 0, 2000);
    }

    // A waiting frame ends the wait at its first read; without frames the wait signals time-out
    // after at least 3 s and again after every further read; entering again counts from 0.
    void frameWaitAndTimeout()
    {
        Machine m;
        QVERIFY(m.ok);
        StepRun open;
        open.add<UcamInit>()->in.deviceName = QStringLiteral("sim:ucam");
        open.add<UcamOpen>();
        QVERIFY(open.run(5000));
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.streaming(Cam::Ucam), 1, 2000);

        LogCapture log;
        QStateMachine machine;
        auto* root = new Action(&machine, QString());
        auto* get = new UcamGetImg(root, QString());
        auto* idle = new Action(root, QString());
        *root << *get ^ *idle ^ *get; // leaving idle (its end, emitted by the test) enters get again
        machine.setInitialState(root);
        QSignalSpy timeouts(get, &Action::timeout);
        QSignalSpy frames(get, &Action::sumUp);
        QElapsedTimer t;
        t.start();
        machine.start();
        QVERIFY(timeouts.wait(5000));
        QVERIFY2(t.elapsed() >= 2990, qPrintable(QString::number(t.elapsed())));
        QVERIFY(log.has(QStringLiteral("UcamGetImg timeout!")));
        QVERIFY(timeouts.wait(1000));
        QVERIFY(get->cnt > 101);
        QCOMPARE(frames.count(), 0);

        m.cams.trigger(Cam::Ucam, 1);
        QVERIFY(frames.wait(2000));
        QVERIFY(idle->active());
        QCOMPARE(get->out.frame.decode().size(), QSize(2048, 1536));

        // A frame already waiting: the first read on entry takes it.
        m.cams.trigger(Cam::Ucam, 1);
        QTest::qWait(300);
        emit idle->end();
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 2, 2000);
        QCOMPARE(get->cnt, 1);
        machine.stop();
    }

    void requestsToRecords_data()
    {
        QTest::addColumn<QVariantList>("requests");
        QTest::addColumn<VideoSrv::Camera>("ucam");
        QTest::addColumn<VideoSrv::Camera>("dcam");
        const auto map = [](std::initializer_list<std::pair<QString, QVariant>> l) {
            return QVariant(QVariantMap(l));
        };
        const VideoSrv::Camera initial = rec(QString(), 100, false);
        QTest::newRow("open defaults")
            << QVariantList{map({{"srv", "OpenVideo"}})} << rec(QString(), 200, true) << initial;
        QTest::newRow("open with all")
            << QVariantList{map(
                   {{"srv", "OpenVideo"}, {"cam", "Dcam"}, {"chl", "DcamPreview"}, {"delay", 40}})}
            << initial << rec("DcamPreview", 40, true);
        QTest::newRow("negative delay")
            << QVariantList{map({{"srv", "OpenVideo"}, {"cam", "Ucam"}, {"delay", -5}})}
            << rec(QString(), 0, true) << initial;
        QTest::newRow("other camera")
            << QVariantList{map({{"srv", "OpenVideo"}, {"cam", "Xcam"}, {"chl", "A"}})} << initial << initial;
        QTest::newRow("no srv") << QVariantList{map({{"cam", "Ucam"}, {"chl", "A"}})} << initial << initial;
        QTest::newRow("other srv") << QVariantList{map({{"srv", "Open"}, {"cam", "Ucam"}})} << initial
                                   << initial;
        const QVariant both1 =
            map({{"srv", "OpenVideo"}, {"cam", "Ucam"}, {"chl", "UcamPreview"}, {"delay", 150}});
        const QVariant both2 = map({{"srv", "OpenVideo"}, {"cam", "Dcam"}, {"chl", "DcamPreview"}});
        QTest::newRow("close one") << QVariantList{both1, both2,
                                                   map({{"srv", "CloseVideo"}, {"cam", "Ucam"}})}
                                   << rec("UcamPreview", 150, false) << rec("DcamPreview", 200, true);
        QTest::newRow("close both") << QVariantList{both1, both2, map({{"srv", "CloseVideo"}})}
                                    << rec("UcamPreview", 150, false) << rec("DcamPreview", 200, false);
        QTest::newRow("close empty name")
            << QVariantList{both1, both2, map({{"srv", "CloseVideo"}, {"cam", ""}})}
            << rec("UcamPreview", 150, false) << rec("DcamPreview", 200, false);
        QTest::newRow("init changes no record")
            << QVariantList{both1, map({{"srv", "InitVideo"}, {"cam", "Ucam"}, {"chl", "X"}})}
            << rec("UcamPreview", 150, true) << initial;
    }
    void requestsToRecords()
    {
        QFETCH(QVariantList, requests);
        QFETCH(VideoSrv::Camera, ucam);
        QFETCH(VideoSrv::Camera, dcam);
        Service service; // not started: requests only change the records
        QSignalSpy inits(service.srv, &VideoSrv::init);
        for (const QVariant& r : requests)
            img()->cppMsg(r.toMap());
        QVERIFY2(same(service.srv->ucam, ucam), qPrintable(service.srv->ucam.chl));
        QVERIFY2(same(service.srv->dcam, dcam), qPrintable(service.srv->dcam.chl));
        const bool init = requests.last().toMap().value("srv") == QLatin1String("InitVideo");
        QCOMPARE(inits.count(), init ? 1 : 0);
        if (init)
            QCOMPARE(inits.first().first().toString(), QStringLiteral("Ucam"));
    }

    void pictureOfAChannel_data()
    {
        QTest::addColumn<QString>("cam");
        QTest::addColumn<QString>("chl");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QSize>("size");
        QTest::newRow("top preview") << "Ucam"
                                     << "UcamPreview" << 0.0 << QSize(1400, 1400);
        QTest::newRow("top preview turned") << "Ucam"
                                            << "UcamPreview" << 33.0 << QSize(1400, 1400);
        QTest::newRow("bottom preview") << "Dcam"
                                        << "DcamPreview" << 0.0 << QSize(1536, 1536);
        QTest::newRow("bottom preview turned") << "Dcam"
                                               << "DcamPreview" << -71.5 << QSize(1536, 1536);
        QTest::newRow("top preview quarter turn") << "Ucam"
                                                  << "UcamPreview" << 90.0 << QSize(1400, 1400);
        QTest::newRow("bottom preview quarter turn") << "Dcam"
                                                     << "DcamPreview" << 90.0 << QSize(1536, 1536);
        QTest::newRow("top other channel") << "Ucam"
                                           << "Work" << 12.0 << QSize(1400, 1400);
        QTest::newRow("top with bottom's preview") << "Ucam"
                                                   << "DcamPreview" << 0.0 << QSize(1400, 1400);
        QTest::newRow("bottom default") << "Dcam"
                                        << "DcamDefault" << 5.0 << QSize(1536, 1536);
    }
    void pictureOfAChannel()
    {
        QFETCH(QString, cam);
        QFETCH(QString, chl);
        QFETCH(double, rotation);
        QFETCH(QSize, size);
        db()->ucamRotationSet(rotation);
        db()->dcamRotationSet(rotation);
        QImage frame(2048, 1536, QImage::Format_RGB32);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                frame.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x >> 8) * 16 + (y >> 8)));
        // A decoded camera frame carries the density its JPEG names.
        frame.setDotsPerMeterX(11811);
        frame.setDotsPerMeterY(11811);
        frame.setOffset(QPoint(3, 4));
        frame.setText(QStringLiteral("Comment"), QStringLiteral("camera"));
        const QImage pic = VideoSrv::picture(cam, chl, frame);
        QCOMPARE(pic.size(), size);
        // A preview is the frame (mirrored for the bottom camera) turned and cut to its centred
        // square, pixels and properties alike, whichever way it is made.
        if (chl == cam + QLatin1String("Preview")) {
            QTransform turn;
            turn.rotate(cam == QLatin1String("Ucam") ? -rotation - 180 : -rotation);
            const QImage whole =
                (cam == QLatin1String("Ucam") ? frame : frame.mirrored(false, true)).transformed(turn);
            const int side = size.width();
            const QImage expected =
                whole.copy(whole.width() / 2 - side / 2, whole.height() / 2 - side / 2, side, side);
            QVERIFY(pic == expected);
            QCOMPARE(pic.format(), expected.format());
            QCOMPARE(pic.dotsPerMeterX(), expected.dotsPerMeterX());
            QCOMPARE(pic.dotsPerMeterY(), expected.dotsPerMeterY());
            QCOMPARE(pic.devicePixelRatio(), expected.devicePixelRatio());
            QCOMPARE(pic.offset(), expected.offset());
            QCOMPARE(pic.text(), expected.text());
        }
        if (rotation != 0 && rotation != 90)
            return;
        // Without rotation: the top preview is the frame turned half round, the bottom one mirrored.
        // A setting of 90 turns the picture a quarter counter-clockwise on screen (the top preview
        // three quarters in all): frame column x comes out as row x in the top preview and as row
        // 2047 - x in the bottom one.
        const auto source = [&](QPoint p) {
            if (cam == QLatin1String("Ucam"))
                return rotation == 0 ? QPoint(2047 - (p.x() + 324), 1535 - (p.y() + 68))
                                     : QPoint(p.y() + 324, 1535 - (p.x() + 68));
            return rotation == 0 ? QPoint(p.x() + 256, 1535 - p.y())
                                 : QPoint(2047 - (p.y() + 256), 1535 - p.x());
        };
        for (QPoint p : {QPoint(0, 0), QPoint(700, 10), QPoint(1399, 1399), QPoint(3, 1200)}) {
            const QPoint from = source(p);
            QCOMPARE(pic.pixel(p) & 0xFFFFFF, frame.pixel(from) & 0xFFFFFF);
        }
    }

    // Published pictures per channel, seen through the image queue.
    void servicePublishes()
    {
        Machine m(10);
        QVERIFY(m.ok);
        Service service;
        service.start(m);
        QSignalSpy published(service.srv, &VideoSrv::published);
        img()->cppMsg({{"srv", "OpenVideo"}, {"cam", "Ucam"}, {"chl", "UcamPreview"}, {"delay", 10}});
        img()->cppMsg({{"srv", "OpenVideo"}, {"cam", "Dcam"}, {"chl", "DcamPreview"}, {"delay", 10}});
        const auto seen = [&published](const char* chl) {
            for (const QList<QVariant>& p : published)
                if (p.at(1).toString() == QLatin1String(chl))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(seen("UcamPreview") && seen("DcamPreview"), 5000);
        QCOMPARE(img()->dequeue("UcamPreview").size(), QSize(1400, 1400));
        QCOMPARE(img()->dequeue("DcamPreview").size(), QSize(1536, 1536));
        QVERIFY(m.world.ucamLight());
        QCOMPARE(m.world.dcamLight(), 40);
        // Switched off: the branch closes the camera and the light goes off.
        img()->cppMsg({{"srv", "CloseVideo"}});
        QTRY_VERIFY_WITH_TIMEOUT(!m.world.ucamLight() && m.world.dcamLight() == 0, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.streaming(Cam::Ucam) + m.cams.streaming(Cam::Dcam), 0, 2000);
    }

    // dump n: the frames before the (n+1)th fresh one are passed over undecoded; the grab gets the
    // full-size picture of that one, the only frame decoded and published; the page's stream comes
    // back as it was.
    void grabTakesTheFrameAfterTheSkippedOnes_data()
    {
        QTest::addColumn<int>("dump");
        QTest::newRow("none skipped") << 0;
        QTest::newRow("two skipped") << 2;
    }
    void grabTakesTheFrameAfterTheSkippedOnes()
    {
        QFETCH(int, dump);
        Machine m;
        QVERIFY(m.ok);
        Service service;
        service.start(m);
        img()->cppMsg({{"srv", "OpenVideo"}, {"cam", "Ucam"}, {"chl", "UcamPreview"}, {"delay", 150}});
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.streaming(Cam::Ucam), 1, 3000);
        QVERIFY(m.frameTo(Cam::Ucam, service.srv));

        QSignalSpy published(service.srv, &VideoSrv::published);
        const qint64 decodes = CameraFrame::fullDecodes();
        Grab grab(QStringLiteral("Ucam"), dump);
        QTRY_COMPARE_WITH_TIMEOUT(service.srv->ucam.chl, QStringLiteral("UcamDefault"), 2000);
        QCOMPARE(service.srv->ucam.delay, 1);
        for (int i = 1; i <= dump + 1; ++i) {
            QVERIFY(!grab.finished());
            m.world.with([i](sim::MachineState& s) {
                s.gantry.toX = s.gantry.fromX = 5000 + 40 * i;
                return 0;
            });
            QCOMPARE(m.cams.trigger(Cam::Ucam, 1), 1);
            QTRY_COMPARE_WITH_TIMEOUT(grab.step->cnt, i, 2000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(grab.finished(), 2000);
        QCOMPARE(CameraFrame::fullDecodes() - decodes, qint64(1));
        QCOMPARE(published.count(), 1);
        QVERIFY(published.at(0).at(2).toLongLong() >= grab.step->since);
        QCOMPARE(grab.step->out.img.size(), QSize(1400, 1400));
        QVERIFY(grab.step->out.img == img()->dequeue(QStringLiteral("UcamDefault")));
        QVERIFY(same(service.srv->ucam, rec(QStringLiteral("UcamPreview"), 150, true)));
        QCOMPARE(service.srv->ucam.skip, 0);
        QCOMPARE(service.srv->ucam.freshSince, qint64(0));
    }

    // A frame taken before the grab began but handled after it shows the machine from before the
    // caller's move: the grab passes it over, undecoded, and takes the next one taken after it began.
    void grabPassesOverAFrameTakenBeforeIt()
    {
        Machine m;
        QVERIFY(m.ok);
        Service service;
        service.start(m);
        // A long pause between reads: the next frame waits in the driver's buffers.
        img()->cppMsg({{"srv", "OpenVideo"}, {"cam", "Ucam"}, {"chl", "UcamPreview"}, {"delay", 2000}});
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.streaming(Cam::Ucam), 1, 3000);
        QVERIFY(m.frameTo(Cam::Ucam, service.srv));
        const qint64 first = service.srv->ucam.captureUs;
        QSignalSpy published(service.srv, &VideoSrv::published);
        QCOMPARE(m.cams.trigger(Cam::Ucam, 1), 1); // taken now, read after the pause

        const qint64 decodes = CameraFrame::fullDecodes();
        Grab grab(QStringLiteral("Ucam"));
        QTRY_VERIFY_WITH_TIMEOUT(service.srv->ucam.captureUs != first, 5000);
        QVERIFY(service.srv->ucam.captureUs < grab.step->since);
        QTest::qWait(100);
        QVERIFY(!grab.finished());
        QCOMPARE(grab.step->cnt, 0);
        QCOMPARE(published.count(), 0);
        QCOMPARE(CameraFrame::fullDecodes(), decodes);

        m.world.with([](sim::MachineState& s) {
            s.gantry.toX = s.gantry.fromX = 5400;
            return 0;
        });
        QVERIFY(m.frameTo(Cam::Ucam, service.srv));
        QTRY_VERIFY_WITH_TIMEOUT(grab.finished(), 3000);
        QCOMPARE(published.count(), 1);
        QVERIFY(published.last().at(2).toLongLong() >= grab.step->since);
        QVERIFY(grab.step->out.img == img()->dequeue(QStringLiteral("UcamDefault")));
        QCOMPARE(CameraFrame::fullDecodes() - decodes, qint64(1));
    }

    // A camera found off stays on after the grab, publishing nothing, its light on.
    void grabLeavesAnOffCameraStreaming()
    {
        Machine m(15);
        QVERIFY(m.ok);
        Service service;
        service.start(m);
        Grab grab(QStringLiteral("Dcam"));
        QTRY_VERIFY_WITH_TIMEOUT(grab.finished(), 5000);
        QCOMPARE(grab.step->out.img.size(), QSize(1536, 1536));
        QVERIFY(same(service.srv->dcam, rec(QString(), 100, true)));
        QCOMPARE(m.world.dcamLight(), 40);
        QCOMPARE(m.cams.streaming(Cam::Dcam), 1);
    }

    // No frames for 3 s: the service switches the video off and closes the camera. A grab waiting
    // on it switches it on again and ends once frames come.
    void timeoutClosesAndFramesReopen()
    {
        Machine m;
        QVERIFY(m.ok);
        Service service;
        service.start(m);
        img()->cppMsg({{"srv", "OpenVideo"}, {"cam", "Ucam"}, {"chl", "UcamPreview"}});
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.streaming(Cam::Ucam), 1, 3000);
        QVERIFY(m.world.ucamLight());
        QTRY_VERIFY_WITH_TIMEOUT(!service.srv->ucam.enable, 6000);
        QTRY_VERIFY_WITH_TIMEOUT(!m.world.ucamLight(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.streaming(Cam::Ucam), 0, 2000);

        Grab grab(QStringLiteral("Ucam"));
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.streaming(Cam::Ucam), 1, 3000);
        QVERIFY(m.world.ucamLight());
        QVERIFY(!grab.finished());
        m.cams.setFrameRate(Cam::Ucam, 15);
        QTRY_VERIFY_WITH_TIMEOUT(grab.finished(), 5000);
        QCOMPARE(grab.step->out.img.size(), QSize(1400, 1400));
        // The record found (off, after the time-out) comes back as on without a channel.
        QVERIFY(same(service.srv->ucam, rec(QString(), 200, true)));
    }

    // Two grabs at once, one per camera, both on their default channel: each gets its own camera's
    // picture.
    void bothCamerasGrabAtOnce()
    {
        Machine m(15);
        QVERIFY(m.ok);
        Service service;
        service.start(m);
        for (int round = 0; round < 3; ++round) {
            Grab top(QStringLiteral("Ucam"), 1);
            Grab bottom(QStringLiteral("Dcam"), 1);
            QTRY_VERIFY_WITH_TIMEOUT(top.finished() && bottom.finished(), 8000);
            QCOMPARE(top.step->out.img.size(), QSize(1400, 1400));
            QCOMPARE(bottom.step->out.img.size(), QSize(1536, 1536));
        }
    }

    // A frame whose picture cannot be made is not fresh: the grab waits for one that can.
    void failedPictureIsNotFresh()
    {
        Machine m(15);
        QVERIFY(m.ok);
        Service service;
        service.start(m);
        setProcedure("dcam_rotate", false);
        LogCapture log;
        Grab grab(QStringLiteral("Dcam"));
        QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("Video(Dcam): no picture for chl[DcamDefault]")),
                                 5000);
        QTest::qWait(300);
        QVERIFY(!grab.finished());
        QCOMPARE(grab.step->cnt, 0);
        setProcedure("dcam_rotate", true);
        QTRY_VERIFY_WITH_TIMEOUT(grab.finished(), 5000);
        QCOMPARE(grab.step->out.img.size(), QSize(1536, 1536));
    }

    // "InitVideo" while the camera streams: initialised again with the stored name, opened again
    // with its channel and pause. A live focus change reaches the camera at once.
    void initAndLiveSettings()
    {
        Machine m(15);
        QVERIFY(m.ok);
        Service service;
        service.start(m);
        img()->cppMsg({{"srv", "OpenVideo"}, {"cam", "Dcam"}, {"chl", "DcamPreview"}, {"delay", 20}});
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.streaming(Cam::Dcam), 1, 3000);
        LogCapture log;
        QSignalSpy published(service.srv, &VideoSrv::published);
        img()->cppMsg({{"srv", "InitVideo"}, {"cam", "Dcam"}});
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("init camera[sim:dcam] success!")), 1, 3000);
        published.clear();
        QVERIFY(published.wait(3000));
        QCOMPARE(published.last().at(1).toString(), QStringLiteral("DcamPreview"));
        QVERIFY(same(service.srv->dcam, rec(QStringLiteral("DcamPreview"), 20, true)));

        img()->dcamFocusSet(20);
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.controls(Cam::Dcam).focusAbsolute, 204, 2000);
        img()->ucamExpSet(10);
        QTRY_COMPARE_WITH_TIMEOUT(m.cams.controls(Cam::Ucam).exposureAbsolute, 204, 2000);
    }
};

QTEST_MAIN(TestVideo)
#include "test_video.moc"
