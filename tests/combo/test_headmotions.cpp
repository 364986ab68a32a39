// Nozzle pick, place, rotate and the safety test on the simulated head: the commands each motion
// sends, the vacuum wait, the gate holding a paused place, the zero window, and refused channels.

#include "headmotions.h"
#include "motionrig.h"
#include "rigsuite.h"
#include "motionsupport.h"

#include <canmsg.h>

#include <QtTest>

using motiontest::commandsTo;
using testkit::StepRun;

namespace {
// Channel 1 maps to the first head's frame id and every other value to the second's, so the
// helpers below are only called with 1 or 2.
uint32_t headFid(int chl) { return chl == 1 ? Head1Cmd : Head2Cmd; }

// The heights (hundredths) of the height moves sent to a channel, in order.
QList<int> heightMoves(sim::BridgeCore& core, int chl)
{
    QList<int> out;
    // Each height-set frame carries the target as a signed 16-bit value in bytes 2 and 3, in
    // hundredths of a millimetre: a pick height of -15.0 mm is read back as -1500.
    for (const auto& c : commandsTo(core, headFid(chl), HeadCmd_HGH_SET))
        out << canGetS16(&c.data[2]);
    return out;
}

// The valve options (-1 suck, 0 close, 1 blow) sent for a channel, in order.
QList<int> valveOptions(sim::BridgeCore& core, int chl)
{
    QList<int> out;
    // All valve frames go out on one id, so the channel in byte 2 picks this head's; the option in
    // byte 3 is read through int8_t, so a suck byte of 0xFF comes back as -1 and not 255.
    for (const auto& c : commandsTo(core, Valve1Cmd, ValveCmd_SET))
        if (c.data[2] == chl)
            out << int(int8_t(c.data[3]));
    return out;
}
}

// Each slot drives one or more motions through a StepRun on the rig's simulated machine, then
// checks both the frames the core recorded and the state the machine was left in.
class TestHeadMotions : public testkit::RigSuite<motiontest::MotionRig>
{
    Q_OBJECT

private slots:
    void vacuumMilliseconds_data();
    void vacuumMilliseconds();
    void pickLowersSucksWaitsAndLifts();
    void placeHeldByPausedRunUntilResumed();
    void rotateFoldsTheAngle();
    void chkSafe_data();
    void chkSafe();
    void chkSafeDefaultHoldingHeight();
    void refusedChannels_data();
    void refusedChannels();
};

// Seconds become whole milliseconds truncated toward zero, with zero, negative and NaN all giving
// 0: 0.0019 s is 1.9 ms, which truncates to 1.
void TestHeadMotions::vacuumMilliseconds_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("ms");
    QTest::newRow("quarter second") << 0.25 << 250;
    QTest::newRow("truncated") << 0.0019 << 1;
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("negative") << -0.5 << 0;
    QTest::newRow("no number") << qQNaN() << 0;
}

void TestHeadMotions::vacuumMilliseconds()
{
    QFETCH(double, seconds);
    QFETCH(int, ms);
    QCOMPARE(Motion::milliseconds(seconds), ms);
}

// The input reads as channel 2, pick height -15 mm, lift height -2.5 mm, vacuum 0.25 s and speed
// 80, as the asserts below trace: heights -1500 then -250, speed 80 in byte 1, and a wait of at
// least 250000 us.
void TestHeadMotions::pickLowersSucksWaitsAndLifts()
{
    StepRun run;
    auto* pick = run.add<HeadPick>(CtrlFlow::Scene::Work);
    // Filled as late as the motion's own start, as callers do.
    pick->startWith([pick]() { pick->in = {2, -15.0, -2.5, 0.25, 80}; });
    rig->machine().with([](sim::MachineState& m) {
        // Every pick finds a default part, so the nozzle holds one once it has sucked.
        m.pickSource = [](int, const sim::MachineState&) { return std::optional<sim::HeldPart>(sim::HeldPart()); };
    });
    QVERIFY(run.run(5000));
    QCOMPARE(heightMoves(rig->core(), 2), (QList<int>{-1500, -250}));
    QCOMPARE(valveOptions(rig->core(), 2), QList<int>{-1});
    for (const auto& c : commandsTo(rig->core(), Head2Cmd, HeadCmd_HGH_SET))
        QCOMPARE(int(c.data[1]), 80);
    // The lift follows the suck by the whole vacuum time: the wait's timer is a precise one.
    const auto suck = commandsTo(rig->core(), Valve1Cmd, ValveCmd_SET).front();
    const auto lift = commandsTo(rig->core(), Head2Cmd, HeadCmd_HGH_SET).back();
    // Frame times are in microseconds, so 0.25 s of vacuum must separate the suck from the lift by
    // at least 250000.
    QVERIFY2(lift.tUs - suck.tUs >= 250000, qPrintable(QString::number(lift.tUs - suck.tUs)));
    const sim::HeadChannel h = rig->machine().head(2);
    QVERIFY(h.part.has_value());
    QCOMPARE(h.valve, -1);
    QCOMPARE(h.height, -250);
    QVERIFY(!pick->out.refused);
    // The other head must neither move nor be sent a height.
    QVERIFY(rig->machine().head(1).height == 0 && heightMoves(rig->core(), 1).isEmpty());
}

// With the work page shown, work active and paused, the place stops at its gate after leaving the
// part; 600 ms is too short to finish, so run() must report false.
void TestHeadMotions::placeHeldByPausedRunUntilResumed()
{
    rig->machine().placePart(1, sim::HeldPart());
    PageEvent::pageEventSolo->currentPageSet("file");
    PageEvent::pageEventSolo->filePageSet("work");
    WorkEvent::workEventSolo->workStateSet("active");
    WorkEvent::workEventSolo->pauseSet(true);

    StepRun run;
    auto* place = run.add<HeadPlace>(CtrlFlow::Scene::Work);
    place->in = {1, -16.0, -1.0, 0.05, 150};
    QVERIFY(!run.run(600));
    // At the gate: down at the place height, blown and closed, the part left behind.
    QCOMPARE(valveOptions(rig->core(), 1), (QList<int>{1, 0}));
    sim::HeadChannel h = rig->machine().head(1);
    QCOMPARE(h.height, -1600);
    QCOMPARE(h.valve, 0);
    QVERIFY(!h.part);
    // The part is recorded where it was left, at the place height of -16 mm.
    QCOMPARE(rig->machine().placed().size(), size_t(1));
    QCOMPARE(rig->machine().placed().front().heightMm, -16.0);

    WorkEvent::workEventSolo->pauseSet(false);
    // Clearing pause lets the held place go on to its lift at -1 mm, which is -100 hundredths.
    QTRY_VERIFY_WITH_TIMEOUT(run.finished(), 5000);
    QCOMPARE(rig->machine().head(1).height, -100);
    QCOMPARE(heightMoves(rig->core(), 1), (QList<int>{-1600, -100}));
}

// The input reads as channel 1, speed 90, height -3 mm and angle 270 degrees; 270 is folded to
// -90, which is -9000 hundredths, and goes out in one angle frame with the speed in byte 1.
void TestHeadMotions::rotateFoldsTheAngle()
{
    StepRun run;
    auto* rotate = run.add<HeadRotate>();
    rotate->in = {1, 90, -3.0, 270.0};
    QVERIFY(run.run(5000));
    const sim::HeadChannel h = rig->machine().head(1);
    QCOMPARE(h.angle, -9000);
    QCOMPARE(h.height, -300);
    const auto turn = commandsTo(rig->core(), Head1Cmd, HeadCmd_AGL_SET);
    QCOMPARE(turn.size(), size_t(1));
    QCOMPARE(int(turn.front().data[1]), 90);
}

void TestHeadMotions::chkSafe_data()
{
    // Only a zero strictly inside 15 hundredths either way counts as safe; both bounds fail, and
    // so does a scan that finds no zero.
    QTest::addColumn<int>("zero");      // where the height scan finds the zero, hundredths
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("safe");
    QTest::newRow("inside above") << 14 << true << true;
    QTest::newRow("inside below") << -14 << true << true;
    QTest::newRow("on the upper bound") << 15 << true << false;
    QTest::newRow("on the lower bound") << -15 << true << false;
    QTest::newRow("far outside") << 40 << true << false;
    QTest::newRow("no zero at all") << 0 << false << false;
}

void TestHeadMotions::chkSafe()
{
    QFETCH(int, zero);
    QFETCH(bool, found);
    QFETCH(bool, safe);
    rig->machine().setZero(2, zero, found);
    StepRun run;
    auto* chk = run.add<HeadChkSafe>();
    // Holding height -4 mm, so a safe check ends at -400.
    chk->in = {2, -4.0};
    // Starting from the opposite of the expected value proves that the summary ran and wrote the
    // result.
    bool reported = !safe;
    chk->summary([&]() { reported = chk->out.safe; });
    QVERIFY(run.run(5000));
    QCOMPARE(reported, safe);
    QCOMPARE(chk->out.safe, safe);
    // Valve closed, the angle commanded to 0 three times, one scan from -0.5 to 0.5 mm at speed 60.
    QCOMPARE(valveOptions(rig->core(), 2), QList<int>{0});
    const auto angles = commandsTo(rig->core(), Head2Cmd, HeadCmd_AGL_SET);
    QCOMPARE(angles.size(), size_t(3));
    for (const auto& a : angles)
        QCOMPARE(int(canGetS16(&a.data[2])), 0);
    const auto scans = commandsTo(rig->core(), Head2Cmd, HeadCmd_HGH_SCAN);
    QCOMPARE(scans.size(), size_t(1));
    QCOMPARE(int(scans.front().data[1]), 60);
    QCOMPARE(int(canGetS16(&scans.front().data[2])), -50);
    QCOMPARE(int(canGetS16(&scans.front().data[4])), 50);
    // Safe lifts to the holding height; not safe stays where the scan ended.
    QCOMPARE(rig->machine().head(2).height, safe ? -400 : 50);
    QCOMPARE(heightMoves(rig->core(), 2), safe ? QList<int>{-400} : QList<int>{});
}

void TestHeadMotions::chkSafeDefaultHoldingHeight()
{
    // A zero at 3 hundredths, well inside the window.
    rig->machine().setZero(1, 3);
    StepRun run;
    auto* chk = run.add<HeadChkSafe>();
    chk->in.chl = 1;
    QVERIFY(run.run(5000));
    QVERIFY(chk->out.safe);
    QCOMPARE(rig->machine().head(1).height, 0);
    // With only the channel set, the holding height defaults to 0 and one move to 0 is still sent.
    QCOMPARE(heightMoves(rig->core(), 1), QList<int>{0});
}

void TestHeadMotions::refusedChannels_data()
{
    // Only channels 1 and 2 are accepted; 0, 3 and -1 must all be refused.
    QTest::addColumn<int>("chl");
    QTest::newRow("unset") << 0;
    QTest::newRow("three") << 3;
    QTest::newRow("negative") << -1;
}

void TestHeadMotions::refusedChannels()
{
    QFETCH(int, chl);
    simtest::LogCapture log;
    StepRun run;
    // Scene None keeps the work-state gate out of the test.
    auto* pick = run.add<HeadPick>(CtrlFlow::Scene::None);
    pick->in.chl = chl;
    auto* place = run.add<HeadPlace>(CtrlFlow::Scene::None);
    place->in.chl = chl;
    auto* rotate = run.add<HeadRotate>();
    rotate->in.chl = chl;
    auto* chk = run.add<HeadChkSafe>();
    chk->in.chl = chl;
    bool summed = false;
    // The summary runs for a refused check as well and reports it not safe.
    chk->summary([&]() { summed = true; });
    QVERIFY(run.run(5000));
    QVERIFY(pick->out.refused && place->out.refused && rotate->out.refused && chk->out.refused);
    QVERIFY(summed && !chk->out.safe);
    QVERIFY(commandsTo(rig->core(), Head1Cmd).empty());
    QVERIFY(commandsTo(rig->core(), Head2Cmd).empty());
    QVERIFY(commandsTo(rig->core(), Valve1Cmd).empty());
    // Each of the four motions logs its refusal once, with the channel it was given.
    QCOMPARE(log.count(QStringLiteral("refused, no head channel %1").arg(chl)), 4);
}

QTEST_GUILESS_MAIN(TestHeadMotions)
#include "test_headmotions.moc"
