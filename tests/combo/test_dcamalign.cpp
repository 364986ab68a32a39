// Alignment on the platform camera: reading the component record and the camera parameter string,
// the size check, the whole motion on the simulated machine (a part held off-centre and turned lands
// on its target when placed with the reported offset), its outcomes, and the rotation correction
// driven by a scripted procedure.

#include "records.h"
#include "rigsuite.h"
#include "visionrig.h"

#include "dcamalign.h"
#include "headgeometry.h"
#include "headmotions.h"
#include "locate.h"

#include <vision/builtin.h>

#include <canmsg.h>

#include <QFile>
#include <QtTest>

#include <cmath>
#include <limits>

using testkit::StepRun;
using visiontest::Interruptible;

namespace {

constexpr double NotFound = std::numeric_limits<double>::quiet_NaN();

// A 1.0 x 0.5 mm part aligned by the camera, placed with the given rotations.
QVariantMap chip(double rotation = 0, double stackRotation = 0, const QString& camera = QStringLiteral("@Threshold;P1=0;P2=0;P3=0;"))
{
    return {{QStringLiteral("AligmentMethod"), QStringLiteral("Camera")},
            {QStringLiteral("Thickness"), 0.5},
            {QStringLiteral("HoldingHeight"), 1.0},
            {QStringLiteral("Accuracy"), QStringLiteral("High")},
            {QStringLiteral("MovingSpeed"), 100},
            {QStringLiteral("Camera"), camera},
            {QStringLiteral("StackRotation"), stackRotation},
            {QStringLiteral("Rotation"), rotation},
            {QStringLiteral("Width"), 0.5},
            {QStringLiteral("Length"), 1.0},
            {QStringLiteral("Deviation"), 0.1}};
}

// What the scripted procedure answers: the photographs at 0 and 180 degrees find a 1.0 x 0.5 mm part
// at `mid0` and `mid180` (pixels; the middle unless a case moves it); each frame of the correction
// finds it at `midLoop`, `corrections[i]` degrees short of Ref (NaN: no part). It records the Ref of
// every call.
struct Script
{
    QPointF mid0{767.5, 767.5}, mid180{767.5, 767.5}, midLoop{767.5, 767.5};
    QList<double> corrections;
    QList<double> refs;
    int calls = 0;
};
Script script;

void scriptBody(vision::Context& ctx)
{
    const double ref = ctx.real("Ref", 0);
    script.refs << ref;
    const int call = script.calls++;
    double correction = 0;
    if (call >= 2)
        correction = call - 2 < script.corrections.size() ? script.corrections.at(call - 2) : 0.0;
    const bool found = !std::isnan(correction);
    ctx.setIconic("ImgOut", ctx.byteImage("ImgIn"));
    ctx.setControl("Result", vision::Tuple(found ? 1 : 0));
    const QPointF mid = call == 0 ? script.mid0 : call == 1 ? script.mid180 : script.midLoop;
    ctx.setControl("MidX", vision::Tuple(found ? mid.x() : 0.0));
    ctx.setControl("MidY", vision::Tuple(found ? mid.y() : 0.0));
    ctx.setControl("Hsize", vision::Tuple(found ? 125.0 : 0.0));
    ctx.setControl("Vsize", vision::Tuple(found ? 62.5 : 0.0));
    ctx.setControl("Rotation", vision::Tuple(found ? -correction : 0.0));
    ctx.setControl("RefFix", vision::Tuple(found ? ref - correction : 0.0));
}

const char* ScriptProc = R"(procedure dcam_chip_Script
input  iconic  ImgIn
input  control RoiX RoiY Radius Ref
output iconic  ImgOut
output control Result MidX MidY Hsize Vsize Rotation RefFix
)";

double angleGap(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return std::abs(d);
}

} // namespace

class TestDcamAlign : public testkit::RigSuite<visiontest::VisionRig>
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        RigSuite::initTestCase();
        if (QTest::currentTestFailed())
            return;
        vision::registerBuiltin({"dcam_chip_Script",
                                 {{"ImgIn"}, {"RoiX", "RoiY", "Radius", "Ref"}, {"ImgOut"},
                                  {"Result", "MidX", "MidY", "Hsize", "Vsize", "Rotation", "RefFix"}},
                                 scriptBody});
        QFile proc(rig->motion.install.app + QStringLiteral("dcam_chip_Script.proc"));
        QVERIFY(proc.open(QIODevice::WriteOnly));
        proc.write(ScriptProc);
    }
    void init()
    {
        RigSuite::init();
        script = Script();
    }

    void cameraString_data();
    void cameraString();
    void sizeCheck_data();
    void sizeCheck();
    void speedsByAccuracy_data();
    void speedsByAccuracy();
    void fillInFromRecord();
    void otherAlignmentCancels_data();
    void otherAlignmentCancels();
    void alignedPartLandsOnTarget_data();
    void alignedPartLandsOnTarget();
    void outcomes_data();
    void outcomes();
    void correctionLoop_data();
    void correctionLoop();
    void lastTurnMovesTheReportedOffset();
    void leavingTheAlignmentClosesTheVideo();
    void unreachableCameraTakesNoPhotograph();
};

void TestDcamAlign::cameraString_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("procedure");
    const QString fallback = QStringLiteral("dcam_chip_Threshold");
    QTest::newRow("new footprint") << "@Threshold;P1=0;P2=0;P3=0;" << true << "Threshold" << fallback;
    QTest::newRow("another installed") << "@Script;P1=3;P2=40;P3=10;" << true << "Script" << "dcam_chip_Script";
    QTest::newRow("not installed") << "@Edge;P1=3;P2=40;P3=10;" << false << "Edge" << fallback;
    QTest::newRow("every @ before the first ;") << "@@Sc@ript;P1=@" << true << "Script" << "dcam_chip_Script";
    QTest::newRow("no terminator") << "@Script" << true << "Script" << "dcam_chip_Script";
    QTest::newRow("no algorithm") << "" << true << "" << fallback;
    QTest::newRow("a path is no name") << "@../../tmp/x;P1=0;" << true << "../../tmp/x" << fallback;
    QTest::newRow("spaces are no name") << "@Edge 2;P1=0;" << true << "Edge 2" << fallback;
}

void TestDcamAlign::cameraString()
{
    QFETCH(QString, camera);
    QFETCH(bool, installed);
    QFETCH(QString, name);
    QFETCH(QString, procedure);
    QCOMPARE(DcamAlign::algorithmName(camera), name);
    QCOMPARE(DcamAlign::procedureFor(name, installed), procedure);
}

void TestDcamAlign::sizeCheck_data()
{
    QTest::addColumn<double>("h");
    QTest::addColumn<double>("v");
    QTest::addColumn<bool>("fits");
    // The library chip: 1.0 x 0.5 mm, deviation 0.1.
    QTest::newRow("turned a quarter") << 0.52 << 0.98 << true;
    QTest::newRow("too wide") << 1.0 << 0.7 << false;
    QTest::newRow("within on both") << 1.09 << 0.41 << true;
    QTest::newRow("short") << 0.85 << 0.5 << false;
    QTest::newRow("nothing") << 0.0 << 0.0 << false;
}

void TestDcamAlign::sizeCheck()
{
    QFETCH(double, h);
    QFETCH(double, v);
    QFETCH(bool, fits);
    QCOMPARE(DcamAlign::sizeFits(h, v, 1.0, 0.5, 0.1), fits);
}

void TestDcamAlign::speedsByAccuracy_data()
{
    QTest::addColumn<QString>("accuracy");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("turn");
    QTest::addColumn<int>("hold");
    QTest::newRow("Low") << "Low" << 70 << 70 << 30;
    QTest::newRow("Normal") << "Normal" << 50 << 50 << 50;
    QTest::newRow("High") << "High" << 30 << 20 << 70;
    QTest::newRow("other") << "high" << 70 << 70 << 50;
}

void TestDcamAlign::speedsByAccuracy()
{
    QFETCH(QString, accuracy);
    QFETCH(int, lower);
    QFETCH(int, turn);
    QFETCH(int, hold);
    QCOMPARE(DcamAlign::lowerSpeed(accuracy), lower);
    QCOMPARE(DcamAlign::turnSpeed(accuracy), turn);
    QCOMPARE(DcamAlign::holdSpeed(accuracy), hold);
}

void TestDcamAlign::fillInFromRecord()
{
    DcamAlign align(nullptr);
    align.fillIn(2, testkit::record(chip(270, 90)));
    QVERIFY(!align.behavior.cancel);
    QCOMPARE(align.in.chl, 2);
    QCOMPARE(align.in.shootingHeight, 0.5 + DatabaseEvent::dbEventSolo->shootingHeightBaseGet());
    QCOMPARE(align.in.holdingHeight, 1.5);
    QCOMPARE(align.in.accuracy, QStringLiteral("High"));
    QCOMPARE(align.in.movingSpeed, 100);
    QCOMPARE(align.in.algorithm, QStringLiteral("@Threshold;P1=0;P2=0;P3=0;"));
    QCOMPARE(align.in.stackRotation, 90.0);
    QCOMPARE(align.in.targetRotation, 270.0);
    QCOMPARE(align.in.chipLength, 1.0);
    QCOMPARE(align.in.chipWidth, 0.5);
    QCOMPARE(align.in.deviation, 0.1);
    QCOMPARE(DcamAlign::normalised(270), -90.0);
    QCOMPARE(DcamAlign::normalised(-180), 180.0);
    QCOMPARE(DcamAlign::normalised(180), 180.0);
}

void TestDcamAlign::otherAlignmentCancels_data()
{
    QTest::addColumn<QVariantMap>("record");
    QVariantMap sensor = chip();
    sensor[QStringLiteral("AligmentMethod")] = QStringLiteral("3DSensor");
    QTest::newRow("line sensor") << sensor;
    QTest::newRow("empty record") << QVariantMap();
}

// A cancelled alignment does nothing at all: no video, no move, no sumUp; the switch is cleared.
void TestDcamAlign::otherAlignmentCancels()
{
    QFETCH(QVariantMap, record);
    int requests = 0;
    QObject scope; // the handlers go with it, however the test ends
    auto c = connect(ImgEvent::imgEventSolo.get(), &ImgEvent::cppMsgChanged, &scope, [&]() { ++requests; });
    StepRun run;
    auto* align = run.add<DcamAlign>(CtrlFlow::Scene::None);
    align->startWith([align, record]() { align->fillIn(1, testkit::record(record)); });
    bool summed = false;
    align->summary([&]() { summed = true; });
    QVERIFY(run.run(3000));
    disconnect(c);
    QVERIFY(!summed);
    QCOMPARE(requests, 0);
    QVERIFY(!align->behavior.cancel);
    QCOMPARE(int(motiontest::commandsTo(rig->motion.core(), DriverxyCmd).size()), 0);
}

void TestDcamAlign::alignedPartLandsOnTarget_data()
{
    QTest::addColumn<QPointF>("offsetMm");       // the part's centre off the nozzle axis
    QTest::addColumn<double>("partRotation");    // as picked, degrees
    QTest::addColumn<double>("stackRotation");
    QTest::addColumn<double>("rotation");        // placing rotation of the record
    QTest::addColumn<QString>("accuracy");
    QTest::newRow("off centre, turned a little") << QPointF(0.12, -0.08) << 3.0 << 0.0 << 0.0 << "High";
    QTest::newRow("placed at a quarter turn") << QPointF(-0.2, 0.15) << -7.0 << 0.0 << 90.0 << "Normal";
    QTest::newRow("270 from a turned stack") << QPointF(0.05, 0.1) << 2.5 << 90.0 << 270.0 << "Low";
}

// The whole way: the part held off-centre and turned is photographed, turned to its rotation and
// placed at the target plus the reported offset; it lands on the target.
void TestDcamAlign::alignedPartLandsOnTarget()
{
    QFETCH(QPointF, offsetMm);
    QFETCH(double, partRotation);
    QFETCH(double, stackRotation);
    QFETCH(double, rotation);
    QFETCH(QString, accuracy);
    sim::HeldPart part;
    part.cx = offsetMm.x() * 100;
    part.cy = offsetMm.y() * 100;
    part.rotation = partRotation + stackRotation;
    rig->motion.machine().placePart(1, part);
    const QPointF targetMm(200, 150);

    StepRun run;
    auto* align = run.add<DcamAlign>(CtrlFlow::Scene::None);
    QVariantMap record = chip(rotation, stackRotation);
    record[QStringLiteral("Accuracy")] = accuracy;
    align->startWith([align, record]() { align->fillIn(1, testkit::record(record)); });
    int heightAfter = -1;
    bool videoAfter = true;
    align->summary([&]() {
        heightAfter = rig->motion.machine().head(1).height;
        videoAfter = rig->videoOn(QStringLiteral("Dcam"));
    });
    auto* move = run.add<Locate>();
    move->startWith([move, align, targetMm]() {
        move->in.head = QStringLiteral("Head1");
        move->in.name = QStringLiteral("Origin");
        move->in.offset = targetMm + align->out.placeDeviation;
    });
    auto* place = run.add<HeadPlace>(CtrlFlow::Scene::None);
    place->in = {1, -16, 0, 0.05, 150};
    QVERIFY(run.run(30000));

    QCOMPARE(align->view.state, QStringLiteral("CompOK"));
    QCOMPARE(heightAfter, 150);
    QVERIFY(!videoAfter);
    // Sizes as seen at nozzle angle 0, where the part may lie across.
    QVERIFY(std::abs(std::max(align->view.sizeH, align->view.sizeV) - 1.0) < 0.05);
    QVERIFY(std::abs(std::min(align->view.sizeH, align->view.sizeV) - 0.5) < 0.05);
    const auto placed = rig->motion.machine().placed();
    QCOMPARE(int(placed.size()), 1);
    const double dx = placed[0].xMm - (50 + targetMm.x()), dy = placed[0].yMm - (40 + targetMm.y());
    QVERIFY2(std::hypot(dx, dy) <= 0.05, qPrintable(QStringLiteral("landed (%1, %2) mm off, offset (%3, %4), moved to (%5, %6)")
                                                       .arg(dx).arg(dy)
                                                       .arg(align->out.placeDeviation.x()).arg(align->out.placeDeviation.y())
                                                       .arg(move->out.position.x()).arg(move->out.position.y())));
    QVERIFY2(angleGap(placed[0].angle, rotation) <= 0.5, qPrintable(QStringLiteral("landed at %1 degrees").arg(placed[0].angle)));
}

void TestDcamAlign::outcomes_data()
{
    QTest::addColumn<QString>("nozzle");
    QTest::addColumn<bool>("holding");
    QTest::addColumn<double>("lengthMm");
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<QString>("state");
    QTest::newRow("no part") << "CN040" << false << 1.0 << 0.5 << "NoComp";
    QTest::newRow("no part, no nozzle") << "Empty" << false << 1.0 << 0.5 << "NoComp";
    QTest::newRow("wrong size") << "CN040" << true << 1.0 << 0.7 << "CompErr";
    QTest::newRow("held across") << "CN040" << true << 0.5 << 1.0 << "CompOK";
}

// Whatever was found, the nozzle goes back to its holding height beside the camera and the video
// goes off; only an aligned part has an offset.
void TestDcamAlign::outcomes()
{
    QFETCH(QString, nozzle);
    QFETCH(bool, holding);
    QFETCH(double, lengthMm);
    QFETCH(double, widthMm);
    QFETCH(QString, state);
    rig->motion.machine().with([nozzle](sim::MachineState& m) { return sim::fitNozzle(m, 1, nozzle.toStdString()); });
    if (holding) {
        sim::HeldPart part;
        part.length = lengthMm * 100;
        part.width = widthMm * 100;
        part.cx = 10;
        rig->motion.machine().placePart(1, part);
    }
    QSignalSpy published(rig->video, &VideoSrv::published);
    StepRun run;
    auto* align = run.add<DcamAlign>(CtrlFlow::Scene::None);
    align->startWith([align]() { align->fillIn(1, testkit::record(chip())); });
    QVERIFY(run.run(30000));

    QCOMPARE(align->view.state, state);
    if (state != QLatin1String("CompOK"))
        QCOMPARE(align->out.placeDeviation, QPointF(0, 0));
    if (state == QLatin1String("CompErr")) {
        QVERIFY(std::abs(std::max(align->view.sizeH, align->view.sizeV) - 1.0) < 0.05);
        QVERIFY(std::abs(std::min(align->view.sizeH, align->view.sizeV) - 0.7) < 0.05);
    }
    QCOMPARE(rig->motion.machine().head(1).height, 150);
    const auto at = rig->gantry();
    QCOMPARE(at[0], 7000.0);    // Head1 over the camera (60, -10) + (0, 40) mm
    QCOMPARE(at[1], 70000.0);
    QVERIFY(!rig->videoOn(QStringLiteral("Dcam")));
    for (const QList<QVariant>& p : published)
        if (p.at(0).toString() == QLatin1String("Dcam"))
            QCOMPARE(p.at(1).toString(), QStringLiteral("DcamPreview"));
}

void TestDcamAlign::correctionLoop_data()
{
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QList<double>>("corrections");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("state");
    QTest::addColumn<double>("finalAngle");
    QTest::addColumn<double>("ref");
    QTest::newRow("small at once") << 10.0 << QList<double>{0.04} << 1 << "CompOK" << 10.04 << 10.0;
    QTest::newRow("settles on the second") << 10.0 << QList<double>{2.0, 0.0} << 2 << "CompOK" << 12.0 << 10.0;
    // The fourth correction still exceeds the limit: it is turned before the part counts as aligned.
    QTest::newRow("beyond the correction limit") << 0.0 << QList<double>{1.0, 0.5, 0.2, 0.1, 0.05} << 4 << "CompOK" << 1.8 << 0.0;
    QTest::newRow("lost in the loop") << 30.0 << QList<double>{1.0, NotFound} << 2 << "NoComp" << 31.0 << 30.0;
    QTest::newRow("270 is -90") << 270.0 << QList<double>{0.0} << 1 << "CompOK" << -90.0 << -90.0;
}

// The correction with a scripted procedure: how many frames, what the nozzle's final angle is, and the
// frames published under the camera's own channel for an algorithm other than the threshold.
void TestDcamAlign::correctionLoop()
{
    QFETCH(double, rotation);
    QFETCH(QList<double>, corrections);
    QFETCH(int, frames);
    QFETCH(QString, state);
    QFETCH(double, finalAngle);
    QFETCH(double, ref);
    script.corrections = corrections;
    QSignalSpy published(rig->video, &VideoSrv::published);

    StepRun run;
    auto* align = run.add<DcamAlign>(CtrlFlow::Scene::None);
    align->startWith([align, rotation]() {
        align->fillIn(1, testkit::record(chip(rotation, 0, QStringLiteral("@Script;P1=0;P2=0;P3=0;"))));
    });
    QVERIFY(run.run(30000));

    QCOMPARE(align->algo, QStringLiteral("dcam_chip_Script"));
    QCOMPARE(align->alignCnt, state == QLatin1String("NoComp") ? frames - 1 : frames);
    QCOMPARE(script.calls, 2 + frames);
    QCOMPARE(align->view.state, state);
    QCOMPARE(script.refs.size(), 2 + frames);
    for (int i = 2; i < script.refs.size(); ++i)
        QCOMPARE(script.refs.at(i), ref);
    QCOMPARE(rig->motion.machine().head(1).angle, int(std::lround(finalAngle * 100)));
    if (state == QLatin1String("NoComp"))
        QCOMPARE(align->out.placeDeviation, QPointF(0, 0));
    int dcamFrames = 0;
    for (const QList<QVariant>& p : published) {
        if (p.at(0).toString() != QLatin1String("Dcam"))
            continue;
        ++dcamFrames;
        QCOMPARE(p.at(1).toString(), VideoFrame::defaultChannel(QStringLiteral("Dcam")));
    }
    QVERIFY(dcamFrames >= 2 + frames);
}

// A part held off the nozzle axis whose last correction (the fourth, about 2 degrees) is turned after
// the last photograph: the reported offset is where its centre lies after that turn, not where the
// photograph saw it.
void TestDcamAlign::lastTurnMovesTheReportedOffset()
{
    script.mid0 = QPointF(800, 767.5);     // at 0 and 180 degrees: the axis in the middle
    script.mid180 = QPointF(735, 767.5);
    script.midLoop = QPointF(767.5, 800);  // at the target: 32.5 pixels off the axis in Y
    script.corrections = {1.0, 0.5, 0.2, 2.0};
    StepRun run;
    auto* align = run.add<DcamAlign>(CtrlFlow::Scene::None);
    align->startWith([align]() { align->fillIn(1, testkit::record(chip(0, 0, QStringLiteral("@Script;P1=0;P2=0;P3=0;")))); });
    QVERIFY(run.run(30000));
    QCOMPARE(align->view.state, QStringLiteral("CompOK"));
    QCOMPARE(align->alignCnt, 4);
    QCOMPARE(align->recoup, 2.0);
    QCOMPARE(rig->motion.machine().head(1).angle, 370);   // 1 + 0.5 + 0.2 + 2 degrees: the last turn made
    // The centre (0, r) from the axis, turned 2 degrees counter-clockwise, and the offset its negative.
    const double s = DatabaseEvent::dbEventSolo->dcamScaleGet() / 100, r = 32.5 * s;
    const double a = 2.0 * M_PI / 180;
    const QPointF expected(r * std::sin(a), -r * std::cos(a));
    QVERIFY2(std::hypot(align->out.placeDeviation.x() - expected.x(), align->out.placeDeviation.y() - expected.y()) < 1e-9,
             qPrintable(QStringLiteral("(%1, %2)").arg(align->out.placeDeviation.x()).arg(align->out.placeDeviation.y())));
    QVERIFY(std::fabs(align->out.placeDeviation.x()) > 0.03 * r);   // the turn shows
}

// A caller that stops while the part is photographed leaves the platform camera off.
void TestDcamAlign::leavingTheAlignmentClosesTheVideo()
{
    script.corrections = {1, 1, 1, 1};
    Interruptible<DcamAlign> caller(CtrlFlow::Scene::None);
    caller.motion->fillIn(1, testkit::record(chip(0, 0, QStringLiteral("@Script;"))));
    caller.start();
    QTRY_VERIFY_WITH_TIMEOUT(script.calls >= 1, 10000);
    QVERIFY(rig->videoOn(QStringLiteral("Dcam")));
    caller.stop();
    QVERIFY(caller.waitLeft(2000));
    QVERIFY(!rig->videoOn(QStringLiteral("Dcam")));
}

// Without the camera's point the part is never lowered over a place nobody knows.
void TestDcamAlign::unreachableCameraTakesNoPhotograph()
{
    bool ok = false;
    SettingDB::query(QStringLiteral("DELETE FROM [Platform] WHERE [Name] = 'Dcam'"), &ok);
    QVERIFY(ok);
    rig->motion.machine().placePart(1, sim::HeldPart());
    StepRun run;
    auto* align = run.add<DcamAlign>(CtrlFlow::Scene::None);
    align->startWith([align]() { align->fillIn(1, testkit::record(chip())); });
    QVERIFY(run.run(10000));
    QCOMPARE(align->view.state, QStringLiteral("NoComp"));
    QCOMPARE(align->out.placeDeviation, QPointF(0, 0));
    for (const motiontest::BusCommand& cmd : motiontest::commandsTo(rig->motion.core(), Head1Cmd, HeadCmd_HGH_SET))
        QVERIFY(canGetS16(&cmd.data[2]) >= 0);
    QCOMPARE(int(motiontest::commandsTo(rig->motion.core(), Head1Cmd, HeadCmd_AGL_SET).size()), 0);
    QVERIFY(!rig->videoOn(QStringLiteral("Dcam")));
}

QTEST_MAIN(TestDcamAlign)
#include "test_dcamalign.moc"
