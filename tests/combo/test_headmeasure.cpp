// Head initialisation and the line-sensor measurements: the axis a reset finds with the tip's
// runout cancelled, the nozzle tip's radii and runout, the full initialisation with a head disabled,
// and parts at known offsets and turns measured in the scan's sign conventions.
//
// The simulated line sensor reads along the gantry's X with the nozzle axis at 1100 counts; a point
// at x in the turned nozzle frame is seen at 1100 + x (the sensor's frame is the gantry's turned by
// half a turn, which the view direction of 180 degrees turns back).

#include "headinit.h"
#include "headnode.h"
#include "motionrig.h"
#include "rigsuite.h"
#include "runpy.h"
#include "scan.h"

#include <canmsg.h>

#include <QtTest>

Q_DECLARE_METATYPE(sim::HeldPart)

using motiontest::commandsTo;
using motiontest::nozzleCommands;
using testkit::StepRun;

namespace {
constexpr int SimAxis = sim::MachineState::CcdAxis;

bool near(QPointF a, QPointF b, double tol) { return std::abs(a.x() - b.x()) <= tol && std::abs(a.y() - b.y()) <= tol; }
QByteArray str(QPointF p) { return QByteArray::number(p.x(), 'f', 4) + ", " + QByteArray::number(p.y(), 'f', 4); }
}

class TestHeadMeasure : public testkit::RigSuite<motiontest::MotionRig>
{
    Q_OBJECT

private slots:
    // The computations on given readings.
    void coaxialityOutput_data();
    void coaxialityOutput();
    void scanOutput_data();
    void scanOutput();
    void scanRangeAllowed_data();
    void scanRangeAllowed();

    // On the simulated head.
    void resetFindsTheAxis_data();
    void resetFindsTheAxis();
    void resetWithoutNozzleKeepsTheAxis();
    void resetHalvesTheSumTruncated();
    void coaxialityMeasuresTipAndRunout();
    void coaxialityBeforeResetIsNotValid();
    void seededNozzlesMeasureAsTheirTypes();
    void fullInitWithOneHeadDisabled_data();
    void fullInitWithOneHeadDisabled();
    void scanMeasuresHeldPart_data();
    void scanMeasuresHeldPart();
    void scanSlowSpeed();
    void scanOutsideRangeIsNeverSent_data();
    void scanOutsideRangeIsNeverSent();
};

void TestHeadMeasure::coaxialityOutput_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<QPointF>("deviation");
    QTest::addColumn<bool>("valid");
    QTest::newRow("known axis") << 1000 << QPointF(0.10, 0.30) << true;
    QTest::newRow("axis not measured") << 0 << QPointF(-9.90, 10.30) << false;
}

void TestHeadMeasure::coaxialityOutput()
{
    QFETCH(int, axis);
    QFETCH(QPointF, deviation);
    QFETCH(bool, valid);
    QState parent;
    HeadGetCoaxiality m(&parent);
    m.in.chl = 2;
    headAxis[2] = axis;
    m.mdlV = 1030;
    m.mdlH = 990;
    m.spnV = 80;
    m.spnH = 82;
    m.output();
    QCOMPARE(m.out.nozzleRadiusV, 0.80);
    QCOMPARE(m.out.nozzleRadiusH, 0.82);
    QVERIFY2(near(m.out.deviation, deviation, 1e-12), str(m.out.deviation));
    QVERIFY2(near(m.view.deviation, -deviation, 1e-12), str(m.view.deviation));
    QCOMPARE(m.view.nozzleRadiusH, 0.82);
    QCOMPARE(m.out.valid, valid);
}

void TestHeadMeasure::scanOutput_data()
{
    QTest::addColumn<int>("mdlV");
    QTest::addColumn<double>("aglH");
    QTest::addColumn<QPointF>("centre");
    QTest::newRow("beside the axis") << 1000 << 10.0 << QPointF(0.0985, -0.0174);
    QTest::newRow("off both ways") << 1020 << 10.0 << QPointF(0.1332, 0.1796);
    QTest::newRow("on the axis") << 1000 << 37.0 << QPointF(0, 0);
}

void TestHeadMeasure::scanOutput()
{
    QFETCH(int, mdlV);
    QFETCH(double, aglH);
    QFETCH(QPointF, centre);
    QState parent;
    HeadScanOrthogonal m(&parent);
    m.in.chl = 1;
    headAxis[1] = 1000;
    m.aglH = aglH;
    m.mdlH = centre.isNull() ? 1000 : 990;
    m.mdlV = centre.isNull() ? 1000 : mdlV;
    m.spnH = 120;
    m.spnV = 250;
    m.output();
    m.outputView();
    QCOMPARE(m.out.sizeH, 1.20);
    QCOMPARE(m.out.sizeV, 2.50);
    QCOMPARE(m.out.rotationDeviation, -aglH);
    QVERIFY2(near(m.out.centerDeviation, centre, 5e-5), str(m.out.centerDeviation));
    QCOMPARE(m.view.rotationDeviation, 180 - aglH);
    QVERIFY2(near(m.view.centerDeviation, -centre, 5e-5), str(m.view.centerDeviation));
    QCOMPARE(m.view.sizeV, 2.50);
    QVERIFY(m.out.valid);
}

void TestHeadMeasure::scanRangeAllowed_data()
{
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("base");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("default") << 90.0 << 0 << true;
    QTest::newRow("widest") << 379.98 << 0 << true;
    QTest::newRow("start on the limit") << 380.0 << 0 << false;
    QTest::newRow("reversed wide") << -400.0 << 0 << false;
    QTest::newRow("base 90") << 90.0 << 90 << true;
    QTest::newRow("base 90 too wide") << 200.0 << 90 << false;
    QTest::newRow("other base") << 90.0 << 45 << false;
    QTest::newRow("no number") << qQNaN() << 0 << false;
}

void TestHeadMeasure::scanRangeAllowed()
{
    QFETCH(double, range);
    QFETCH(int, base);
    QFETCH(bool, allowed);
    QCOMPARE(HeadScanOrthogonal::scanAllowed(range, base), allowed);
}

void TestHeadMeasure::resetFindsTheAxis_data()
{
    QTest::addColumn<int>("chl");
    QTest::addColumn<QPointF>("runout");   // 0.01 mm
    QTest::newRow("head1 centred tip") << 1 << QPointF(0, 0);
    QTest::newRow("head1 runout") << 1 << QPointF(7, -4);
    QTest::newRow("head2 large runout") << 2 << QPointF(-12, 9);
}

void TestHeadMeasure::resetFindsTheAxis()
{
    QFETCH(int, chl);
    QFETCH(QPointF, runout);
    rig->machine().setTip(chl, 41, 39, runout.x(), runout.y());
    rig->machine().with([chl](sim::MachineState& m) {
        m.head[size_t(chl)].angle = 4500;
        m.head[size_t(chl)].height = -700;
        m.head[size_t(chl)].valve = -1;
    });
    SecurityEvent::SecurityEventSolo->nozzle1SafeSet(false);
    SecurityEvent::SecurityEventSolo->nozzle2SafeSet(false);
    StepRun run;
    auto* reset = run.add<HeadReset>();
    reset->in.chl = chl;
    QVERIFY(run.run(5000));
    QCOMPARE(headAxis[chl], SimAxis);
    QCOMPARE(headAxis[3 - chl], 0);
    QVERIFY(reset->out.axisFound);
    // In order: the valve closed, the nozzle turned to 0 and lowered to height 0 at speed 100 before
    // it is homed, then the snapshots at -90 and +90 degrees 0.2 mm below home, turned back and homed
    // again; the other nozzle left alone.
    const QStringList sent{"valve close", "agl 0 150",     "hgh 0 100", "hgh home",
                           "hgh -20 150", "agl -9000 150", "snap",      "agl 9000 150",
                           "snap",        "agl 0 150",     "hgh home"};
    QCOMPARE(nozzleCommands(rig->core(), chl).join(", "), sent.join(", "));
    QCOMPARE(nozzleCommands(rig->core(), 3 - chl), QStringList());
    // Left closed, at angle 0, homed, and the channel's safety flag set.
    const sim::HeadChannel h = rig->machine().head(chl);
    QCOMPARE(h.valve, 0);
    QCOMPARE(h.angle, 0);
    QCOMPARE(h.height, 0);
    QVERIFY(h.homed);
    SecurityEvent* security = SecurityEvent::SecurityEventSolo;
    QVERIFY(chl == 1 ? security->nozzle1SafeGet() : security->nozzle2SafeGet());
}

// Snapshots of 1001 at -90 degrees and 1004 at +90 degrees: the axis is the sum 2005 halved and
// truncated. The tip is moved as each snapshot goes out, so that the two readings are not symmetric.
void TestHeadMeasure::resetHalvesTheSumTruncated()
{
    auto head = std::dynamic_pointer_cast<sim::HeadNode>(rig->core().nodeFor(Head1Cmd));
    QVERIFY(head);
    std::shared_ptr<sim::MachineState> state = head->shared();
    // Runs under the bridge's lock as the frame goes out, before the head node answers it.
    rig->core().setTraceSink([state](const sim::TraceEntry& e) {
        if (e.kind != sim::TraceEntry::BusOut || e.fid != Head1Cmd || e.data[0] != HeadCmd_CCD_SNAP)
            return;
        sim::HeadChannel& h = state->head[1];
        const int wanted = h.angle < 0 ? 1001 : 1004;   // at -90: axis + runoutY, at +90: axis - runoutY
        h.runoutX = 0;
        h.runoutY = h.angle < 0 ? wanted - SimAxis : SimAxis - wanted;
    });
    StepRun run;
    auto* reset = run.add<HeadReset>();
    reset->in.chl = 1;
    const bool ran = run.run(5000);
    rig->core().setTraceSink(nullptr);
    QVERIFY(ran);
    QVERIFY(reset->out.axisFound);
    QCOMPARE(headAxis[1], 1002);
}

void TestHeadMeasure::resetWithoutNozzleKeepsTheAxis()
{
    simtest::LogCapture log;
    headAxis[1] = 1093;
    rig->machine().setTip(1, 0, 0, 0, 0);
    StepRun run;
    auto* reset = run.add<HeadReset>();
    reset->in.chl = 1;
    QVERIFY(run.run(5000));
    QCOMPARE(headAxis[1], 1093);
    QVERIFY(!reset->out.axisFound);
    QVERIFY(log.has("HeadReset: no nozzle seen on channel 1"));
    QVERIFY(rig->machine().head(1).homed);
}

void TestHeadMeasure::coaxialityMeasuresTipAndRunout()
{
    rig->machine().setTip(2, 66, 64, 5, -3);
    StepRun run;
    auto* reset = run.add<HeadReset>();
    reset->in.chl = 2;
    auto* coax = run.add<HeadGetCoaxiality>();
    coax->in.chl = 2;
    HeadGetCoaxiality::Out measured;
    coax->summary([&]() { measured = coax->out; });
    QVERIFY(run.run(5000));
    // V is the width seen at 90 degrees, H at 0 degrees; the deviation is the runout in the sensor's
    // frame, the view shows it in the gantry's.
    QCOMPARE(measured.nozzleRadiusV, 0.64);
    QCOMPARE(measured.nozzleRadiusH, 0.66);
    QVERIFY2(near(measured.deviation, QPointF(-0.05, 0.03), 1e-9), str(measured.deviation));
    QVERIFY2(near(coax->view.deviation, QPointF(0.05, -0.03), 1e-9), str(coax->view.deviation));
    QVERIFY(measured.valid);
    QCOMPARE(coax->spnV, 64);
    QCOMPARE(coax->aglV, 90.0);
    QCOMPARE(coax->aglH, 0.0);
    QCOMPARE(rig->machine().head(2).height, -20);
}

void TestHeadMeasure::coaxialityBeforeResetIsNotValid()
{
    simtest::LogCapture log;
    StepRun run;
    auto* coax = run.add<HeadGetCoaxiality>();
    coax->in.chl = 1;
    QVERIFY(run.run(5000));
    QVERIFY(!coax->out.valid);
    QVERIFY(log.has("head axis of channel 1 not measured yet"));
    // The radii are measured all the same (the nozzle type needs no axis).
    QVERIFY(coax->out.nozzleRadiusV > 0);
}

void TestHeadMeasure::seededNozzlesMeasureAsTheirTypes()
{
    StepRun run;
    HeadGetCoaxiality* coax[3] = {};
    for (int chl : {1, 2}) {
        coax[chl] = run.add<HeadGetCoaxiality>();
        coax[chl]->in.chl = chl;
    }
    QVERIFY(run.run(5000));
    const DatabaseEvent* db = DatabaseEvent::dbEventSolo;
    const QString fitted[3] = {QString(), db->nozzleHead1Get(), db->nozzleHead2Get()};
    for (int chl : {1, 2}) {
        const QVariant type = RunPy::callFunc("database.nozzle_type", {coax[chl]->out.nozzleRadiusV, coax[chl]->out.nozzleRadiusH});
        QCOMPARE(type.toString(), fitted[chl]);
    }
}

void TestHeadMeasure::fullInitWithOneHeadDisabled_data()
{
    QTest::addColumn<bool>("head1");
    QTest::addColumn<bool>("head2");
    QTest::newRow("both") << true << true;
    QTest::newRow("head2 disabled") << true << false;
    QTest::newRow("head1 disabled") << false << true;
    QTest::newRow("none") << false << false;
}

void TestHeadMeasure::fullInitWithOneHeadDisabled()
{
    QFETCH(bool, head1);
    QFETCH(bool, head2);
    DatabaseEvent::dbEventSolo->head1EnableSet(head1);
    DatabaseEvent::dbEventSolo->head2EnableSet(head2);
    rig->machine().with([](sim::MachineState& m) {
        for (int chl : {1, 2}) {
            m.head[size_t(chl)].angle = 3000;
            m.head[size_t(chl)].height = -500;
        }
        m.needle = -1800;
    });
    SecurityEvent::SecurityEventSolo->needleSafeSet(false);
    StepRun run;
    run.add<HeadFullInit>();
    QVERIFY(run.run(5000));
    const bool enabled[3] = {false, head1, head2};
    for (int chl : {1, 2}) {
        const sim::HeadChannel h = rig->machine().head(chl);
        QCOMPARE(headAxis[chl], enabled[chl] ? SimAxis : 0);
        QCOMPARE(h.homed, enabled[chl]);
        QCOMPARE(h.angle, enabled[chl] ? 0 : 3000);
        QCOMPARE(h.height, enabled[chl] ? 0 : -500);
        QCOMPARE(commandsTo(rig->core(), chl == 1 ? Head1Cmd : Head2Cmd, HeadCmd_CCD_SNAP).size(),
                 size_t(enabled[chl] ? 2 : 0));
    }
    // The needle follows in every case, after the heads.
    QCOMPARE(rig->machine().needle(), 0);
    QVERIFY(rig->machine().snapshot().needleHomed);
    QVERIFY(SecurityEvent::SecurityEventSolo->needleSafeGet());
    const auto needle = commandsTo(rig->core(), Head2Cmd, HeadCmd_NEEDLE_RST);
    QCOMPARE(needle.size(), size_t(1));
    for (const auto& c : commandsTo(rig->core(), Head1Cmd))
        QVERIFY(c.tUs < needle.front().tUs);
}

void TestHeadMeasure::scanMeasuresHeldPart_data()
{
    QTest::addColumn<int>("chl");
    QTest::addColumn<sim::HeldPart>("part");
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("rotation");   // expected out.rotationDeviation
    QTest::addColumn<double>("sizeH");
    QTest::addColumn<double>("sizeV");

    auto part = [](double length, double width, double cx, double cy, double rotation) {
        sim::HeldPart p;
        p.length = length;
        p.width = width;
        p.cx = cx;
        p.cy = cy;
        p.rotation = rotation;
        return p;
    };
    // A part square to the nozzle within the scan has its narrowest side across the sensor at the
    // scan's minimum: its length lies along the sensor at the turn that cancels the part's own.
    QTest::newRow("centred, square to the nozzle") << 1 << part(200, 100, 0, 0, 0) << 90.0 << 0.0 << 2.0 << 1.0;
    QTest::newRow("off centre, turned ccw") << 1 << part(200, 150, 30, -20, 12) << 90.0 << 12.0 << 2.0 << 1.5;
    QTest::newRow("turned cw, head 2") << 2 << part(160, 120, -25, 15, -20) << 90.0 << -20.0 << 1.6 << 1.2;
    // Turned beyond the scan: the narrow side is found, sizes swap and the turn is the rest.
    QTest::newRow("turned 70 degrees") << 1 << part(200, 100, 10, 40, 70) << 90.0 << -20.0 << 1.0 << 2.0;
    QTest::newRow("wide scan finds the narrow side") << 2 << part(200, 100, -15, -35, -30) << 180.0 << 60.0 << 1.0 << 2.0;
}

void TestHeadMeasure::scanMeasuresHeldPart()
{
    QFETCH(int, chl);
    QFETCH(sim::HeldPart, part);
    QFETCH(double, range);
    QFETCH(double, rotation);
    QFETCH(double, sizeH);
    QFETCH(double, sizeV);
    StepRun run;
    auto* reset = run.add<HeadReset>();
    reset->in.chl = chl;
    reset->endWith([&]() { rig->machine().placePart(chl, part); });
    auto* scan = run.add<HeadScanOrthogonal>();
    scan->in.chl = chl;
    scan->in.scanRange = range;
    QVERIFY(run.run(10000));
    QVERIFY(scan->out.valid);
    // The narrowest reading is taken in the middle of its plateau, to the node's 0.01 degree.
    QVERIFY2(std::abs(scan->out.rotationDeviation - rotation) <= 0.02, qPrintable(QString::number(scan->out.rotationDeviation)));
    QCOMPARE(scan->out.sizeH, sizeH);
    QCOMPARE(scan->out.sizeV, sizeV);
    // The centre at nozzle angle 0, whatever the angle it was measured at: in the sensor's frame in
    // `out`, in the gantry's in `view`.
    const QPointF centre(part.cx / 100.0, part.cy / 100.0);
    QVERIFY2(near(scan->out.centerDeviation, -centre, 0.015), str(scan->out.centerDeviation));
    QVERIFY2(near(scan->view.centerDeviation, centre, 0.015), str(scan->view.centerDeviation));
    QCOMPARE(scan->view.rotationDeviation, 180 + scan->out.rotationDeviation);
    // The part still hangs on the nozzle, at the second reading's angle and the scan height.
    const sim::HeadChannel h = rig->machine().head(chl);
    QVERIFY(h.part.has_value());
    QCOMPARE(h.height, 10);
    QVERIFY(std::abs(h.angle - qRound((scan->aglH + 90) * 100)) <= 1);
    const auto scans = commandsTo(rig->core(), chl == 1 ? Head1Cmd : Head2Cmd, HeadCmd_AGL_SCAN);
    QCOMPARE(scans.size(), size_t(1));
    QCOMPARE(int(canGetS16(&scans.front().data[2])), qRound(range * 50));
    QCOMPARE(int(canGetS16(&scans.front().data[4])), -qRound(range * 50));
    QCOMPARE(int(scans.front().data[1]), 100);
}

void TestHeadMeasure::scanSlowSpeed()
{
    rig->machine().placePart(1, sim::HeldPart());
    StepRun run;
    auto* scan = run.add<HeadScanOrthogonal>();
    scan->in = {1, 30, 0.25, 60.0};
    QVERIFY(run.run(10000));
    const auto scans = commandsTo(rig->core(), Head1Cmd, HeadCmd_AGL_SCAN);
    QCOMPARE(scans.size(), size_t(1));
    QCOMPARE(int(scans.front().data[1]), 40);
    QCOMPARE(int(canGetS16(&scans.front().data[2])), 3000);
    for (int id : {HeadCmd_HGH_SET, HeadCmd_AGL_SET})
        for (const auto& c : commandsTo(rig->core(), Head1Cmd, id))
            QCOMPARE(int(c.data[1]), 30);
    QCOMPARE(rig->machine().head(1).height, 25);
    // No reset since start: the readings are there, the centre is not to be trusted.
    QVERIFY(!scan->out.valid);
    QVERIFY(scan->out.sizeH > 0);
}

void TestHeadMeasure::scanOutsideRangeIsNeverSent_data()
{
    QTest::addColumn<int>("chl");
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("base");
    QTest::newRow("range too wide") << 1 << 380.0 << 0;
    QTest::newRow("base not 0 or 90") << 1 << 90.0 << 30;
    QTest::newRow("channel 0") << 0 << 90.0 << 0;
}

void TestHeadMeasure::scanOutsideRangeIsNeverSent()
{
    QFETCH(int, chl);
    QFETCH(double, range);
    QFETCH(int, base);
    simtest::LogCapture log;
    headAxis[1] = SimAxis;
    StepRun run;
    auto* scan = run.add<HeadScanOrthogonal>();
    scan->in.chl = chl;
    scan->in.scanRange = range;
    scan->behavior.scanBase = base;
    scan->out.valid = true;
    scan->out.sizeH = 9;
    bool summed = false;
    scan->summary([&]() { summed = true; });
    QVERIFY(run.run(5000));
    QVERIFY(summed);
    QVERIFY(!scan->out.valid);
    QCOMPARE(scan->out.sizeH, 0.0);
    QVERIFY(commandsTo(rig->core(), Head1Cmd).empty());
    QVERIFY(commandsTo(rig->core(), Head2Cmd).empty());
    QVERIFY(log.has("HeadScanOrthogonal: refused"));
}

QTEST_GUILESS_MAIN(TestHeadMeasure)
#include "test_headmeasure.moc"
