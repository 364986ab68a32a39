// A machine whose platform lies off the seeded origin: the origin search finds the printed mark, and
// from then on everything fixed to the platform is where the program expects it. A part fed from a
// tape, picked, aligned on the platform camera and placed lands on its target, measured from the
// mark: the feeders, the bottom camera and the board moved with it; a nozzle change finds the
// nozzle bank's slots.

#include "handlingrig.h"
#include "visionrig.h"

#include "dcamalign.h"
#include "nozzlebank.h"
#include "nozzlechange.h"
#include "origin.h"

#include <QtTest>

using handlingtest::angleOff;
using handlingtest::partOf;
using handlingtest::record;
using testkit::StepRun;
using visiontest::VisionRig;

class TestOriginShift : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        rig = std::make_unique<VisionRig>();
        parts = sim::PartsWorld::install(rig->motion.core());
        QVERIFY(rig->ok() && parts);
        QVERIFY(rig->camerasReady());
    }
    void init()
    {
        QVERIFY(rig->reset());
        TapeFeed::resetPhases();
    }
    void cleanupTestCase()
    {
        parts.reset();
        rig.reset();
    }

    void cycleAfterTheSearchLandsOnTarget_data();
    void cycleAfterTheSearchLandsOnTarget();
    void nozzleChangeAfterTheSearchFindsTheSlots();

private:
    std::unique_ptr<VisionRig> rig;
    std::shared_ptr<sim::PartsWorld> parts;
};

void TestOriginShift::cycleAfterTheSearchLandsOnTarget_data()
{
    QTest::addColumn<QPointF>("platformMm");   // where the platform lies off the seeded origin
    QTest::addColumn<int>("chl");
    QTest::addColumn<QString>("stack");
    QTest::addColumn<double>("rotation");
    QTest::newRow("a few tenths, head 1") << QPointF(0.37, -0.26) << 1 << "LeftStack04" << 30.0;
    QTest::newRow("farther than a nozzle's pick reach, head 2") << QPointF(-0.64, 0.55) << 2 << "RightStack02" << -90.0;
}

void TestOriginShift::cycleAfterTheSearchLandsOnTarget()
{
    QFETCH(QPointF, platformMm);
    QFETCH(int, chl);
    QFETCH(QString, stack);
    QFETCH(double, rotation);
    rig->mark.setOffset(platformMm.x(), platformMm.y());
    QVERIFY(parts->loadTape(stack.toStdString(), partOf(), 5, 4));
    sim::PartPlay play;
    play.seed = uint32_t(qHash(stack));
    parts->setPlay(play);
    const QPointF target(210.5, 160.25);
    QVariantMap values = handlingtest::component(stack, target.x(), target.y(), rotation);
    values["AligmentMethod"] = "Camera";
    values["Camera"] = "@Threshold;P1=0;P2=0;P3=0;";
    const QSqlRecord comp = record(values);

    StepRun run;
    auto* init = run.add<CoordinateInit>();
    auto* feed = run.add<Feed>(CtrlFlow::Scene::None);
    feed->startWith([feed, comp]() { feed->fillIn(comp); });
    auto* pick = run.add<Pick>(CtrlFlow::Scene::None);
    pick->startWith([pick, chl, comp]() { pick->fillIn(chl, comp); });
    auto* align = run.add<DcamAlign>(CtrlFlow::Scene::None);
    align->startWith([align, chl, comp]() { align->fillIn(chl, comp); });
    auto* place = run.add<Place>(CtrlFlow::Scene::None);
    place->startWith([place, align, chl, comp]() {
        place->fillIn(chl, comp);
        place->in.placeOffset += align->out.placeDeviation;
    });
    QVERIFY(run.run(60000));

    QVERIFY(!init->out.failed);
    QCOMPARE(parts->tape(stack.toStdString()).misses, 0);
    QCOMPARE(parts->picks(), 1);
    QCOMPARE(parts->emptySucks(), 0);
    QCOMPARE(align->view.state, QStringLiteral("CompOK"));
    QVERIFY(!place->out.refused);
    QVERIFY(!rig->motion.machine().holdsPart(chl));
    const auto landed = parts->landed();
    QCOMPARE(int(landed.size()), 1);
    const auto& l = landed.front();
    const QByteArray seen = QByteArray("landed at (") + QByteArray::number(l.x, 'f', 4) + ", "
        + QByteArray::number(l.y, 'f', 4) + ") turned " + QByteArray::number(l.part.angle, 'f', 3) + " on the " + l.where.c_str()
        + ", offset (" + QByteArray::number(align->out.placeDeviation.x(), 'f', 4) + ", "
        + QByteArray::number(align->out.placeDeviation.y(), 'f', 4) + ")";
    QCOMPARE(QString::fromStdString(l.where), QStringLiteral("board"));
    QVERIFY2(std::hypot(l.x - target.x(), l.y - target.y()) <= 0.05, seen);
    QVERIFY2(std::fabs(angleOff(l.part.angle, rotation)) <= 0.5, seen);
}

// The seeded bank (slot 3 free, slot 4 holding CN220) on a platform lying farther off than a slot's
// reach: head 1 puts its CN040 into slot 3 and takes the CN220 of slot 4.
void TestOriginShift::nozzleChangeAfterTheSearchFindsTheSlots()
{
    rig->mark.setOffset(0.58, -0.71);
    sim::NozzleBank bank(rig->motion.core());
    bank.setSlots(sim::NozzleBank::seededSlots({"CN100", "CN140", "Empty", "CN220", "Empty"}));

    StepRun run;
    auto* init = run.add<CoordinateInit>();
    auto* change = run.add<ChangeNozzle>(CtrlFlow::Scene::None);
    change->in = {QStringLiteral("CN220"), 1};
    QVERIFY(run.run(60000));

    QVERIFY(!init->out.failed);
    QVERIFY(!change->out.failed);
    QCOMPARE(QString::fromStdString(bank.fitted(1)), QStringLiteral("CN220"));
    const auto rack = bank.contents();
    QCOMPARE(QString::fromStdString(rack[2].nozzle), QStringLiteral("CN040"));
    QVERIFY(rack[3].nozzle.empty());
    QCOMPARE(bank.exchanges(), 2);
    QCOMPARE(bank.collisions(), 0);
}

QTEST_MAIN(TestOriginShift)
#include "test_originshift.moc"
