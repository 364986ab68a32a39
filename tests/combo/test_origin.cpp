// The machine origin: the correction rule of the search, the search on the simulated machine whose
// printed mark lies a few tenths of a millimetre off the stored origin, a hidden mark, a missing
// template, the motion gate, and the video when the search is left early.
//
// Geometry: 100 counts per mm in X, 1000 in Y; the top camera 0.015 mm per pixel, so a pixel is 1.5
// counts in X and 15 in Y.

#include "rigsuite.h"
#include "visionrig.h"

#include "locate.h"
#include "origin.h"

#include <canmsg.h>

#include <QFile>
#include <QtTest>

using testkit::StepRun;
using simtest::LogCapture;
using visiontest::Interruptible;

Q_DECLARE_METATYPE(GetCoorOrigin::Verdict)

namespace {

int driveCommands(sim::BridgeCore& core, int id) { return int(motiontest::commandsTo(core, DriverxyCmd, id).size()); }

} // namespace

class TestOrigin : public testkit::RigSuite<visiontest::VisionRig>
{
    Q_OBJECT

private slots:
    void correctionRule_data();
    void correctionRule();
    void findsTheTrueOrigin_data();
    void findsTheTrueOrigin();
    void hiddenMarkKeepsTheOriginAndFails();
    void missingTemplateMovesNothing();
    void homingWaitsForTheCover();
    void leavingTheSearchClosesTheVideo();
};

void TestOrigin::correctionRule_data()
{
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<GetCoorOrigin::Verdict>("verdict");
    QTest::addColumn<QPointF>("next");
    using V = GetCoorOrigin::Verdict;
    // From (5000, 40000) at (1.5, 15) counts per pixel.
    QTest::newRow("under two pixels: accepted with the rest") << QPointF(1.5, -1.9) << V::Accept << QPointF(5002.25, 39971.5);
    QTest::newRow("three on x: one count on x") << QPointF(3, 0.5) << V::Nudge << QPointF(5001, 40000);
    QTest::newRow("both between two and four") << QPointF(-2.5, 3.5) << V::Nudge << QPointF(4999, 40001);
    QTest::newRow("exactly two: neither accepted nor moved") << QPointF(2.0, 0.5) << V::Nudge << QPointF(5000, 40000);
    QTest::newRow("five on x: full correction") << QPointF(-5, 1) << V::Correct << QPointF(4992.5, 40015);
    QTest::newRow("exactly four: full correction") << QPointF(0, 4) << V::Correct << QPointF(5000, 40060);
}

void TestOrigin::correctionRule()
{
    QFETCH(QPointF, offset);
    QFETCH(GetCoorOrigin::Verdict, verdict);
    QFETCH(QPointF, next);
    QCOMPARE(GetCoorOrigin::judge(offset), verdict);
    const QPointF got = GetCoorOrigin::next(QPointF(5000, 40000), offset, QPointF(1.5, 15));
    QVERIFY2(qFuzzyCompare(got.x(), next.x()) && qFuzzyCompare(got.y(), next.y()),
             qPrintable(QStringLiteral("(%1, %2)").arg(got.x()).arg(got.y())));
}

void TestOrigin::findsTheTrueOrigin_data()
{
    QTest::addColumn<QPointF>("markOffsetMm");
    QTest::addColumn<int>("maxFrames");
    QTest::newRow("a few tenths off") << QPointF(0.27, -0.31) << 3;
    QTest::newRow("other way, fractions of a count") << QPointF(-0.4133, 0.2571) << 3;
    // Found under two pixels at once: one move, one frame, the corrected position written.
    QTest::newRow("already on the mark") << QPointF(0, 0) << 1;
}

// Homing, then the top camera centred on the mark: the stored origin ends within a count of the
// truth on both axes, and the next move over the origin goes there.
void TestOrigin::findsTheTrueOrigin()
{
    QFETCH(QPointF, markOffsetMm);
    QFETCH(int, maxFrames);
    rig->mark.setOffset(markOffsetMm.x(), markOffsetMm.y());
    const auto truth = rig->trueOrigin();
    LogCapture log;

    StepRun run;
    auto* init = run.add<CoordinateInit>();
    QSignalSpy failures(init, &CoordinateInit::originFailed);
    auto* back = run.add<Locate>();
    QVERIFY(run.run(30000));

    QVERIFY(!init->out.failed);
    QCOMPARE(failures.count(), 0);
    const QPointF origin = motiontest::storedOrigin();
    QVERIFY2(std::abs(origin.x() - truth[0]) <= 1 && std::abs(origin.y() - truth[1]) <= 1,
             qPrintable(QStringLiteral("stored (%1, %2), true (%3, %4)").arg(origin.x()).arg(origin.y()).arg(truth[0]).arg(truth[1])));
    // Homed before the search moved.
    const auto commands = motiontest::commandsTo(rig->motion.core(), DriverxyCmd);
    QVERIFY(!commands.empty());
    QCOMPARE(int(commands.front().data[0]), int(DriverxyCmd_RST));
    QVERIFY(log.count(QStringLiteral("match_temp: ")) <= maxFrames);
    QVERIFY(!rig->videoOn(QStringLiteral("Ucam")));
    // The next move over the origin uses the new row.
    QCOMPARE(back->out.position, QPointF(origin.x(), origin.y()));
    const auto at = rig->gantry();
    QCOMPARE(at[0], std::trunc(origin.x()));
    QCOMPARE(at[1], std::trunc(origin.y()));
}

// Ten frames without the mark: the search fails, the stored origin stays as it was (not the last
// position tried), and the re-initialisation says so.
void TestOrigin::hiddenMarkKeepsTheOriginAndFails()
{
    rig->mark.setOffset(0.3, 0.2);
    rig->mark.setHidden(true);
    const QPointF before = motiontest::storedOrigin();
    LogCapture log;

    StepRun run;
    auto* init = run.add<CoordinateInit>();
    QSignalSpy failures(init, &CoordinateInit::originFailed);
    QVERIFY(run.run(30000));

    QVERIFY(init->out.failed);
    QCOMPARE(failures.count(), 1);
    QCOMPARE(motiontest::storedOrigin(), before);
    // Eleven frames taken and evaluated, the last one not used; every move to the same place.
    QCOMPARE(log.count(QStringLiteral("match_temp: ")), 11);
    QCOMPARE(driveCommands(rig->motion.core(), DriverxyCmd_HIGH_MODE), 11);
    QCOMPARE(log.count(QStringLiteral("new pos: ")), 0);
    QVERIFY(!rig->videoOn(QStringLiteral("Ucam")));
}

void TestOrigin::missingTemplateMovesNothing()
{
    const QString file = GetCoorOrigin::templatePath();
    QVERIFY(QFile::rename(file, file + QStringLiteral(".off")));
    struct Restore
    {
        QString file;
        ~Restore() { QFile::rename(file + QStringLiteral(".off"), file); }
    } restore{file};
    const QPointF before = motiontest::storedOrigin();
    StepRun run;
    auto* search = run.add<GetCoorOrigin>();
    bool summed = false;
    search->summary([&]() { summed = true; });
    QVERIFY(run.run(5000));
    QVERIFY(summed);
    QVERIFY(search->out.failed);
    QCOMPARE(search->cnt, 0);
    QCOMPARE(driveCommands(rig->motion.core(), -1), 0);
    QCOMPARE(motiontest::storedOrigin(), before);
    QVERIFY(!rig->videoOn(QStringLiteral("Ucam")));
}

// The gate comes first: with the cover open nothing moves, not even the homing.
void TestOrigin::homingWaitsForTheCover()
{
    SecurityEvent::SecurityEventSolo->safeCoverSet(false);
    StepRun run;
    run.add<CoordinateInit>();
    QVERIFY(!run.run(600));
    QCOMPARE(driveCommands(rig->motion.core(), -1), 0);
    SecurityEvent::SecurityEventSolo->safeCoverSet(true);
    QSignalSpy done(run.root, &Action::end);
    QVERIFY(done.wait(30000));
    QVERIFY(driveCommands(rig->motion.core(), DriverxyCmd_RST) >= 1);
}

// A caller that stops while the search waits for a frame leaves the video off and the origin as it
// was.
void TestOrigin::leavingTheSearchClosesTheVideo()
{
    rig->mark.setHidden(true);
    const QPointF before = motiontest::storedOrigin();
    Interruptible<GetCoorOrigin> caller;
    caller.start();
    QTRY_VERIFY_WITH_TIMEOUT(rig->videoOn(QStringLiteral("Ucam")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(caller.motion->cnt >= 1, 5000);
    caller.stop();
    QVERIFY(caller.waitLeft(2000));
    QVERIFY(!rig->videoOn(QStringLiteral("Ucam")));
    QCOMPARE(motiontest::storedOrigin(), before);
}

QTEST_MAIN(TestOrigin)
#include "test_origin.moc"
