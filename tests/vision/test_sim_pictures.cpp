// The simulated top camera's pictures through the installed procedures: what the simulator draws at
// a bulk feeder, a tape stack and the scale target is what the procedures measure, in the same
// units and directions as the machine's own geometry.
#include <QtTest>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "camerascene.h"
#include "cameraworld.h"
#include "partsworld.h"
#include "vision/procedure.h"
#include "world.h"

using namespace vision;

namespace {

constexpr double kMmPerPx = 0.015;  // the seeded top camera's scale

double turnApart(double a, double b)
{
    const double d = std::fmod(a - b, 180.0);
    return std::min(std::abs(d), 180 - std::abs(d));
}

}  // namespace

class TestSimPictures : public QObject
{
    Q_OBJECT

    Engine engine;
    sim::BridgeCore core{0};
    sim::World world{core};
    std::shared_ptr<sim::PartsWorld> parts;

    ProcedureCall call(const std::string& name)
    {
        return Procedure(engine, name).createCall();
    }

    // The processed picture of the top camera standing over (x, y) of the platform.
    Image pictureAt(double x, double y)
    {
        sim::CameraWorld w = world.with([](sim::MachineState& m) { return sim::cameraWorldOf(m); });
        w.cameraX = x;
        w.cameraY = y;
        w.ucamLight = true;  // as the program turns it on for every search
        const sim::CameraRig rig;
        sim::CameraControls controls;
        controls.exposureAbsolute = rig.nominalExposure[0];
        cv::Mat rgb;
        cv::cvtColor(sim::renderFrame(sim::Cam::Ucam, w, rig, controls), rgb, cv::COLOR_BGR2RGB);
        ProcedureCall turn = call("ucam_rotate");
        turn.setInputIconic("ImgIn", Image(rgb));
        turn.setInputCtrl("Rotation", Tuple(0.0));
        turn.execute();
        return turn.outputIconic("ImgOut");
    }

private slots:
    void initTestCase()
    {
        const QByteArray appDir = qgetenv("DAVADI_APP_DIR");
        QVERIFY2(!appDir.isEmpty(), "DAVADI_APP_DIR names the assembled install directory");
        engine.addProcedurePath(appDir.toStdString());
        parts = sim::PartsWorld::install(core);
    }

    // Three parts loose on "Bulk03" (444, 320), the camera a little off the feeder's point.
    void bulkPartsFoundWhereTheyLie()
    {
        const std::vector<sim::BulkPart> loose{{0.3, -0.2, 12}, {-2.5, 1.5, -40}, {3.0, -2.0, 75}};
        QVERIFY(parts->loadBulk("Bulk03", sim::PartKind{}, loose));
        const double cameraX = 444.2, cameraY = 319.9;
        ProcedureCall find = call("find_bulk");
        find.setInputIconic("ImgIn", pictureAt(cameraX, cameraY));
        find.setInputCtrl("RoiX", Tuple(800.0));
        find.setInputCtrl("RoiY", Tuple(600.0));
        find.setInputCtrl("Bulk", Tuple("R0402"));
        find.setInputCtrl("Max", Tuple(10));
        find.setInputCtrl("Args", Tuple("0.7"));
        find.execute();
        const Tuple x = find.outputCtrl("MidX"), y = find.outputCtrl("MidY"), r = find.outputCtrl("Rotation");
        QCOMPARE(x.length(), loose.size());
        QCOMPARE(r.length(), loose.size());
        for (std::size_t i = 0; i < loose.size(); ++i) {
            // Reported nearest the picture's centre first, which is the order they were laid.
            const double wantX = 444 + loose[i].dx - cameraX, wantY = 320 + loose[i].dy - cameraY;
            const QByteArray got = QString("part %1: %2, %3 mm turned %4").arg(i).arg(x.toReal(i) * kMmPerPx)
                                       .arg(y.toReal(i) * kMmPerPx).arg(r.toReal(i)).toUtf8();
            QVERIFY2(std::abs(x.toReal(i) * kMmPerPx - wantX) < kMmPerPx, got);
            QVERIFY2(std::abs(y.toReal(i) * kMmPerPx - wantY) < kMmPerPx, got);
            QVERIFY2(turnApart(r.toReal(i), loose[i].angle) < 1, got);
        }
        core.reset();  // the feeders empty again for the other cases
    }

    void stackMarkFound_data()
    {
        QTest::addColumn<double>("cameraX");
        QTest::addColumn<double>("cameraY");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<double>("markX");  // the mark the offset leads to
        QTest::addColumn<double>("markY");
        QTest::newRow("LeftStack05, camera off") << 30.25 << 59.6 << true << 30.0 << 60.0;
        QTest::newRow("RightStack12, camera off") << 519.7 << 130.35 << true << 520.0 << 130.0;
        QTest::newRow("nearer LeftStack07 than 06") << 30.0 << 77.0 << true << 30.0 << 80.0;
        QTest::newRow("no stack in sight") << 250.0 << 200.0 << false << 0.0 << 0.0;
    }

    void stackMarkFound()
    {
        QFETCH(double, cameraX);
        QFETCH(double, cameraY);
        QFETCH(bool, matched);
        QFETCH(double, markX);
        QFETCH(double, markY);
        ProcedureCall fix = call("fix_stack");
        fix.setInputIconic("ImageIn", pictureAt(cameraX, cameraY));
        fix.execute();
        QCOMPARE(fix.outputCtrl("Matched").toInt(), matched ? 1 : 0);
        if (!matched)
            return;
        const double x = cameraX + fix.outputCtrl("CenterX").toReal() * kMmPerPx;
        const double y = cameraY + fix.outputCtrl("CenterY").toReal() * kMmPerPx;
        QVERIFY2(std::abs(x - markX) < kMmPerPx && std::abs(y - markY) < kMmPerPx,
                 qPrintable(QString("%1, %2").arg(x).arg(y)));
    }

    void scaleTargetGivesTheCameraScale()
    {
        ProcedureCall scale = call("ucam_pix_scale");
        scale.setInputIconic("Image", pictureAt(sim::ScaleTarget::x + 0.37, sim::ScaleTarget::y - 0.21));
        scale.execute();
        const double factor = 200 / scale.outputCtrl("Scale").toReal();
        QVERIFY2(std::abs(factor - 100 * kMmPerPx) < 0.005 * 100 * kMmPerPx, qPrintable(QString::number(factor)));
    }
};

QTEST_GUILESS_MAIN(TestSimPictures)
#include "test_sim_pictures.moc"
