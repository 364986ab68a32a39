// Part handling end to end on the simulated machine: parts fed, picked, aligned on the line sensor
// and placed land where the job wants them despite the feeders' play and the nozzles' runout; dumps,
// the alignment's verdicts, the post-placement check, cancelled starts, refused names and targets,
// and the tape feed's half-step phases against the simulated tape.

#include "handlingrig.h"
#include "rigsuite.h"

#include "headinit.h"

#include <canmsg.h>

#include <QElapsedTimer>
#include <QtTest>

Q_DECLARE_METATYPE(sim::FaultKind)

using namespace handlingtest;

namespace {
uint32_t headFid(int chl) { return chl == 1 ? Head1Cmd : Head2Cmd; }

QList<int> valveOptions(sim::BridgeCore& core, int chl)
{
    QList<int> out;
    for (const auto& c : motiontest::commandsTo(core, Valve1Cmd, ValveCmd_SET))
        if (c.data[2] == chl)
            out << int(int8_t(c.data[3]));
    return out;
}

int homings(sim::BridgeCore& core, int chl) { return int(motiontest::commandsTo(core, headFid(chl), HeadCmd_HGH_RST).size()); }

std::vector<sim::PartsWorld::Landed> landedAt(sim::PartsWorld& parts, const std::string& where)
{
    std::vector<sim::PartsWorld::Landed> out;
    for (const auto& l : parts.landed())
        if (l.where == where)
            out.push_back(l);
    return out;
}

QByteArray describe(const sim::PartsWorld::Landed& l)
{
    return QByteArray("landed at (") + QByteArray::number(l.x, 'f', 4) + ", " + QByteArray::number(l.y, 'f', 4)
        + ") turned " + QByteArray::number(l.part.angle, 'f', 3) + " (" + l.where.c_str() + ")";
}

// Head reset first: the line sensor's axis is measured by it.
HeadReset* addReset(StepRun& run, int chl)
{
    auto* reset = run.add<HeadReset>();
    reset->in.chl = chl;
    return reset;
}
}

class TestHandling : public testkit::RigSuite<HandlingRig>
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        RigSuite::initTestCase();
        if (QTest::currentTestFailed())
            return;
        bulk = std::make_unique<BulkSearch>(rig->parts.get());
    }
    void cleanupTestCase()
    {
        bulk.reset();
        RigSuite::cleanupTestCase();
    }

    void placesParts_data();
    void placesParts();
    void dump_data();
    void dump();
    void dumpTellsOfAStuckPart();
    void alignVerdicts_data();
    void alignVerdicts();
    void alignsTurnedParts_data();
    void alignsTurnedParts();
    void noHeadResetNoPlacement();
    void noHeadResetNoCheck();
    void checkSafe_data();
    void checkSafe();
    void cancelBeforeStart_data();
    void cancelBeforeStart();
    void refusedNames_data();
    void refusedNames();
    void trayWithoutCell_data();
    void trayWithoutCell();
    void heldTargetsDoNothing_data();
    void heldTargetsDoNothing();
    void placeAfterAStand_data();
    void placeAfterAStand();
    void bulkSearchFindsNothing();
    void pickSettlesAndTurnsLate_data();
    void pickSettlesAndTurnsLate();
    void feedPhasesAgainstTheTape_data();
    void feedPhasesAgainstTheTape();
    void feedLeavesPauseAlone();
    void feedWithPeelUnsure_data();
    void feedWithPeelUnsure();
    void feedTest();

private:
    void loadFeeder(const QString& stack, int pitch, int parts);

    std::unique_ptr<BulkSearch> bulk;
};

void TestHandling::loadFeeder(const QString& stack, int pitch, int parts)
{
    const std::string name = stack.toStdString();
    sim::PartsWorld& world = *rig->parts;
    if (stack.contains("Stack"))
        QVERIFY(world.loadTape(name, partOf(), parts, pitch));
    else if (stack.startsWith("VibrationFeeder"))
        QVERIFY(world.loadVibrationFeeder(name, partOf(), parts));
    else if (stack.startsWith("Tray"))
        QVERIFY(world.loadTray(name, partOf()));
    else
        QVERIFY(world.loadBulk(name, partOf(), {{1.5, -0.8, 37}, {-2.0, 1.2, -64}, {0.4, 2.5, 120}}));
}

void TestHandling::placesParts_data()
{
    QTest::addColumn<int>("chl");
    QTest::addColumn<QString>("stack");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<bool>("noisy");
    // Three feeds of a 2 mm tape go through both half-step phases and back.
    QTest::newRow("left stack, 2 mm pitch") << 1 << "LeftStack07" << 2 << 3 << 30.0 << false;
    QTest::newRow("right stack, 4 mm pitch") << 2 << "RightStack03" << 4 << 2 << -90.0 << false;
    QTest::newRow("tray, head 1") << 1 << "Tray01" << 4 << 2 << 0.0 << false;
    QTest::newRow("tray, head 2") << 2 << "Tray02" << 4 << 2 << 45.0 << false;
    QTest::newRow("vibration feeder") << 2 << "VibrationFeeder04" << 4 << 2 << 180.0 << false;
    QTest::newRow("bulk feeder") << 1 << "Bulk05" << 4 << 2 << -30.0 << false;
    // In machine time, with answers of the gantry and the head garbled now and then on the way.
    QTest::newRow("tape, time scale 1, busy bytes garbled") << 1 << "LeftStack07" << 4 << 2 << 30.0 << true;
}

namespace {
// Garbles the busy byte of every `every`-th read of the gantry's and the head's answers, `reads`
// times each: a busy node read as idle, now and then an idle one as busy.
void garbleBusyBytes(sim::BridgeCore& core, int every, int reads)
{
    for (uint32_t fid : {uint32_t(DriverxyCmdRsp), uint32_t(Head1CmdRsp), uint32_t(Head2CmdRsp)})
        for (int i = 1; i <= reads; ++i) {
            sim::Fault noise{sim::FaultKind::Garble};
            noise.fid = fid;
            noise.opt = MSG_R;
            noise.skip = i * every;
            core.addFault(noise);
        }
}
}

void TestHandling::placesParts()
{
    QFETCH(int, chl);
    QFETCH(QString, stack);
    QFETCH(int, pitch);
    QFETCH(int, cycles);
    QFETCH(double, rotation);
    QFETCH(bool, noisy);
    loadFeeder(stack, pitch, 10);
    const auto instant = qScopeGuard([this]() { rig->core().setTimeScale(0); });
    if (noisy) {
        rig->core().setTimeScale(1);
        garbleBusyBytes(rig->core(), 7, 60);
    }
    sim::PartPlay play;
    play.offset = 0.12;
    play.turn = 4;
    play.seed = uint32_t(qHash(stack));
    rig->parts->setPlay(play);

    StepRun run;
    addReset(run, chl);
    std::vector<std::unique_ptr<Cycle>> done;
    std::vector<QPointF> targets;
    QList<int> heights;
    for (int i = 0; i < cycles; ++i) {
        const QPointF target(180.0 + 7.5 * i, 140.25 - 3.3 * i);
        targets.push_back(target);
        QVariantMap values = component(stack, target.x(), target.y(), rotation);
        values["Pitch"] = pitch;
        values["HoldingHeight"] = 3.0;   // carried high, but after placing the nozzle rises to 0 only
        done.push_back(std::make_unique<Cycle>(run, chl, record(values)));
        done.back()->place->summary([this, chl, &heights]() { heights << rig->machine().head(chl).height; });
    }
    QVERIFY(run.run(30000));
    if (noisy)
        QVERIFY(rig->core().faultsArmed() < 3 * 60);

    const auto board = landedAt(*rig->parts, "board");
    QCOMPARE(int(board.size()), cycles);
    for (int i = 0; i < cycles; ++i) {
        const Cycle& c = *done[size_t(i)];
        QCOMPARE(c.picked.count, 1);
        QCOMPARE(c.verdict, QString("CompOK"));
        QVERIFY(!c.deviation.isNull());   // the play shows: there was something to correct
        QCOMPARE(c.placed.count, 1);
        QCOMPARE(c.checked.count, 1);
        QVERIFY(c.check->out.safe);
        const auto& l = board[size_t(i)];
        QVERIFY2(std::hypot(l.x - targets[size_t(i)].x(), l.y - targets[size_t(i)].y()) <= 0.05, describe(l));
        QVERIFY2(std::fabs(angleOff(l.part.angle, rotation)) <= 0.5, describe(l));
        QVERIFY2(std::fabs(l.part.heightMm - (-16 + 0.35)) < 1e-6, describe(l));
    }
    QCOMPARE(heights, QList<int>(QVector<int>(cycles, 0).toList()));
    QVERIFY(!rig->machine().holdsPart(chl));
    QCOMPARE(rig->parts->emptySucks(), 0);
    if (stack.contains("Stack")) {
        const auto tape = rig->parts->tape(stack.toStdString());
        QCOMPARE(tape.misses, 0);
        QCOMPARE(tape.advance, double(pitch * cycles));
        QCOMPARE(tape.partsLeft, 10 - cycles);
    }
}

void TestHandling::dump_data()
{
    QTest::addColumn<int>("chl");
    QTest::addColumn<QString>("stack");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("height");
    // Blown off at -5 mm over the dump point; a tray part released 1 mm above its pick height over
    // the cell it came from (the first of Tray01).
    QTest::newRow("tape part, head 1") << 1 << "LeftStack05" << "dump" << QPointF(20, -25) << -5.0;
    QTest::newRow("vibration feeder part, head 2") << 2 << "VibrationFeeder02" << "dump" << QPointF(20, -25) << -5.0;
    QTest::newRow("tray part, head 2") << 2 << "Tray01" << "tray" << QPointF(160, 395) << -14.0;
}

void TestHandling::dump()
{
    QFETCH(int, chl);
    QFETCH(QString, stack);
    QFETCH(QString, where);
    QFETCH(QPointF, point);
    QFETCH(double, height);
    loadFeeder(stack, 4, 3);
    const QSqlRecord comp = record(component(stack, 200, 150, 0));
    StepRun run;
    addReset(run, chl);
    auto* pick = run.add<Pick>(CtrlFlow::Scene::None);
    pick->startWith([&]() { pick->fillIn(chl, comp); });
    auto* dump = run.add<Dump>(CtrlFlow::Scene::None);
    dump->startWith([&]() { dump->fillIn(chl, comp); });
    Sums dumped;
    dumped.watch(dump);
    int dumpFrom = -1;
    dump->startWith([&]() { dumpFrom = int(rig->core().trace().size()); });
    QVERIFY(run.run(20000));

    QCOMPARE(dumped.count, 1);
    QVERIFY(dump->out.free);
    QVERIFY(!rig->machine().holdsPart(chl));
    const auto there = landedAt(*rig->parts, where.toStdString());
    QCOMPARE(int(there.size()), 1);
    QVERIFY2(std::hypot(there[0].x - point.x(), there[0].y - point.y()) <= 0.5, describe(there[0]));
    QCOMPARE(there[0].part.heightMm, height);
    // The nozzle turned to 0 degrees at speed 70 before the gantry moved; no height reset.
    const auto trace = rig->core().trace();
    bool turnedFirst = false;
    for (size_t i = size_t(dumpFrom); i < trace.size(); ++i) {
        const sim::TraceEntry& e = trace[i];
        if (e.kind != sim::TraceEntry::BusOut)
            continue;
        if (e.fid == DriverxyCmd)
            break;
        if (e.fid == headFid(chl) && e.data[0] == HeadCmd_AGL_SET)
            turnedFirst = canGetS16(&e.data[2]) == 0 && e.data[1] == 70;
    }
    QVERIFY(turnedFirst);
    QCOMPARE(homings(rig->core(), chl), 2);   // the two of the head reset
}

// A part that does not leave the nozzle: the height axis is reset and the caller told.
void TestHandling::dumpTellsOfAStuckPart()
{
    simtest::LogCapture log;
    loadFeeder("VibrationFeeder03", 4, 2);
    rig->parts->setSticky(1, true);
    const QSqlRecord comp = record(component("VibrationFeeder03", 200, 150, 0));
    StepRun run;
    addReset(run, 1);
    auto* pick = run.add<Pick>(CtrlFlow::Scene::None);
    pick->startWith([&]() { pick->fillIn(1, comp); });
    auto* dump = run.add<Dump>(CtrlFlow::Scene::None);
    dump->startWith([&]() { dump->fillIn(1, comp); });
    Sums dumped;
    dumped.watch(dump);
    QVERIFY(run.run(20000));
    QCOMPARE(dumped.count, 1);
    QVERIFY(!dump->out.free);
    QVERIFY(rig->machine().holdsPart(1));
    QCOMPARE(homings(rig->core(), 1), 3);
    QVERIFY(log.has("not free after the dump"));
}

void TestHandling::alignVerdicts_data()
{
    QTest::addColumn<double>("length");   // of the part in the feeder; 0: the feeder is empty
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("state");
    QTest::newRow("the component's part") << 1.0 << 0.5 << "CompOK";
    QTest::newRow("nothing picked") << 0.0 << 0.0 << "NoComp";
    QTest::newRow("a larger part") << 1.6 << 0.8 << "CompErr";
    QTest::newRow("a smaller part") << 0.6 << 0.3 << "CompErr";
}

void TestHandling::alignVerdicts()
{
    QFETCH(double, length);
    QFETCH(double, width);
    QFETCH(QString, state);
    if (length > 0)
        QVERIFY(rig->parts->loadVibrationFeeder("VibrationFeeder01", partOf(length, width), 1));
    const QSqlRecord comp = record(component("VibrationFeeder01", 200, 150, 90));
    StepRun run;
    addReset(run, 2);
    auto* pick = run.add<Pick>(CtrlFlow::Scene::None);
    pick->startWith([&]() { pick->fillIn(2, comp); });
    auto* align = run.add<CcdAlign>();
    align->startWith([&]() { align->fillIn(2, comp); });
    QString verdict;
    align->summary([&]() { verdict = align->state(1.0, 0.5, 0.1); });
    QVERIFY(run.run(20000));
    QCOMPARE(verdict, state);
    QVERIFY(!align->out.failed);
    if (state == "NoComp")
        QVERIFY(align->view.sizeH < CcdAlign::EmptySize && align->view.sizeV < CcdAlign::EmptySize);
    if (state != "NoComp") {
        // Turned to the target: the part's own rotation corrected to the component's 90 degrees.
        const sim::HeadChannel h = rig->machine().head(2);
        QVERIFY(h.part.has_value());
        QVERIFY(std::fabs(angleOff(h.part->rotation + h.angle / 100.0, 90)) <= 0.05);
        QCOMPARE(h.height, 35);   // holding height: "HoldingHeight" + "Thickness"
    }
}

// A part held turned well off the nozzle's zero, inside the scan range: the narrowest shadow over
// the sweep may lie at the sweep's end, or show the part's short side; either way the part must
// be placed at its target angle, its centre where the job wants it.
void TestHandling::alignsTurnedParts_data()
{
    QTest::addColumn<QString>("scan");
    QTest::addColumn<double>("held");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<int>("sweeps");
    const QString range90 = "@Top=0.1;Range=90;", range180 = "@Top=0.1;Range=180;";
    for (double rotation : {0.0, 90.0, -30.0}) {
        for (double held : {20.0, -20.0, 35.0, -35.0, 2.0}) {
            // A part held well off shadows narrowest at the sweep's end: a half turn follows.
            QTest::addRow("range 90, held %g, placed at %g", held, rotation)
                << range90 << held << rotation << (std::fabs(held) > 10 ? 2 : 1);
            QTest::addRow("range 180, held %g, placed at %g", held, rotation) << range180 << held << rotation << 1;
        }
        // Held nearly a quarter turn off: only a half-turn sweep reaches the long side.
        QTest::addRow("range 180, held 88, placed at %g", rotation) << range180 << 88.0 << rotation << 1;
    }
    QTest::newRow("range 45, held -3") << "@Top=0.1;Range=45;" << -3.0 << 45.0 << 1;
}

void TestHandling::alignsTurnedParts()
{
    QFETCH(QString, scan);
    QFETCH(double, held);
    QFETCH(double, rotation);
    QFETCH(int, sweeps);
    const int chl = 1;
    const QPointF target(180.0, 140.25);
    QVariantMap values = component("Tray01", target.x(), target.y(), rotation);
    values["3DSensor"] = scan;
    const QSqlRecord comp = record(values);

    StepRun run;
    addReset(run, chl);
    auto* align = run.add<CcdAlign>();
    auto* place = run.add<Place>(CtrlFlow::Scene::Work);
    align->startWith([&]() {
        sim::HeldPart part;
        part.cx = 8;
        part.cy = -5;
        part.rotation = held;
        part.thickness = 35;
        rig->machine().placePart(chl, part);
        align->fillIn(chl, comp);
    });
    place->startWith([&]() {
        place->fillIn(chl, comp);
        place->in.placeOffset += align->out.placeDeviation;
    });
    QVERIFY(run.run(20000));

    QVERIFY(!align->out.failed);
    QCOMPARE(int(motiontest::commandsTo(rig->core(), headFid(chl), HeadCmd_AGL_SCAN).size()), sweeps);
    const auto board = landedAt(*rig->parts, "board");
    QCOMPARE(int(board.size()), 1);
    const auto& l = board.front();
    // The sensor cannot tell a part from the same part turned half a turn.
    QVERIFY2(std::fabs(angleOff(l.part.angle, rotation)) <= 0.5
                 || std::fabs(angleOff(l.part.angle, rotation + 180)) <= 0.5,
             describe(l));
    QVERIFY2(std::hypot(l.x - target.x(), l.y - target.y()) <= 0.05, describe(l));
}

// Without a head reset since start the axis is unknown: the scan's centre is no measurement, the
// part is not aligned and not placed.
void TestHandling::noHeadResetNoPlacement()
{
    simtest::LogCapture log;
    QVERIFY(rig->parts->loadVibrationFeeder("VibrationFeeder01", partOf(), 1));
    headAxis[2] = 0;
    StepRun run;
    Cycle cycle(run, 2, record(component("VibrationFeeder01", 200, 150, 0)), false);
    QVERIFY(run.run(20000));
    QCOMPARE(cycle.picked.count, 1);
    QCOMPARE(cycle.aligned.count, 1);
    QVERIFY(cycle.align->out.failed);
    QCOMPARE(cycle.verdict, QString("CompErr"));
    QCOMPARE(cycle.align->out.placeDeviation, QPointF(0, 0));
    QCOMPARE(cycle.placed.count, 0);
    QVERIFY(landedAt(*rig->parts, "board").empty());
    QVERIFY(rig->machine().holdsPart(2));
    QVERIFY(log.has("CcdAlign: channel 2 has had no HeadReset since start"));
}

// The same for the part check once its zero test leaves the nozzle in doubt: no verdict, never "Safe".
void TestHandling::noHeadResetNoCheck()
{
    simtest::LogCapture log;
    headAxis[1] = 0;
    rig->machine().setZero(1, 3, false);
    StepRun run;
    auto* check = run.add<CheckSafe>();
    check->startWith([&]() { check->fillIn(1, record(component("LeftStack01", 200, 150, 0))); });
    Sums checked;
    checked.watch(check);
    QVERIFY(run.run(20000));
    QCOMPARE(checked.count, 1);
    QVERIFY(check->out.failed);
    QVERIFY(!check->out.safe);
    QVERIFY(log.has("CheckSafe: channel 1 has had no HeadReset since start"));
}

void TestHandling::checkSafe_data()
{
    QTest::addColumn<double>("length");   // of a part left on the nozzle; 0: none
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("zeroFound");
    QTest::addColumn<double>("deviation");
    QTest::addColumn<QString>("sensor");   // the scan parameter string (Thickness 0.35)
    QTest::addColumn<bool>("tipMeasured");  // the settings hold the fitted tip's radii
    QTest::addColumn<bool>("safe");
    QTest::addColumn<bool>("scanned");
    QTest::addColumn<bool>("heightReset");
    const QString top = "@Top=0.1;Range=45;", bottom = "@Bottom=0.35;Range=45;";
    QTest::newRow("empty nozzle") << 0.0 << 0.0 << true << 0.1 << top << true << true << false << false;
    QTest::newRow("part retained") << 1.0 << 0.5 << true << 0.1 << top << true << false << true << false;
    // Something else held is still held: never an empty nozzle.
    QTest::newRow("other part retained") << 2.0 << 1.2 << true << 0.1 << top << true << false << true << false;
    QTest::newRow("part retained, no deviation") << 1.0 << 0.5 << true << 0.0 << top << true << false << true << false;
    QTest::newRow("no zero, nothing seen") << 0.0 << 0.0 << false << 0.1 << top << true << true << true << true;
    // Scanned at height 0 the sensor sees the bare tip: that is the nozzle, not a part.
    QTest::newRow("no zero, scan at the tip") << 0.0 << 0.0 << false << 0.1 << bottom << true << true << true << true;
    QTest::newRow("part retained, scan at the tip") << 1.0 << 0.5 << true << 0.1 << bottom << true << false << true
                                                    << false;
    QTest::newRow("small part retained, scan at the tip")
        << 0.6 << 0.3 << true << 0.1 << bottom << true << false << true << false;
    // Without a measured tip any shadow counts as held.
    QTest::newRow("no zero, tip unmeasured") << 0.0 << 0.0 << false << 0.1 << bottom << false << false << true
                                             << false;
}

void TestHandling::checkSafe()
{
    QFETCH(double, length);
    QFETCH(double, width);
    QFETCH(bool, zeroFound);
    QFETCH(double, deviation);
    QFETCH(QString, sensor);
    QFETCH(bool, tipMeasured);
    QFETCH(bool, safe);
    QFETCH(bool, scanned);
    QFETCH(bool, heightReset);
    rig->machine().setZero(1, 3, zeroFound);
    // As the nozzle scan measured the tip the harness fits (0.41 x 0.39 mm).
    DatabaseEvent::dbEventSolo->nozzleRadiusH1Set(tipMeasured ? 0.41 : 0.0);
    DatabaseEvent::dbEventSolo->nozzleRadiusV1Set(tipMeasured ? 0.39 : 0.0);
    QVariantMap values = component("LeftStack01", 200, 150, 0);
    values["Deviation"] = deviation;
    values["3DSensor"] = sensor;
    const QSqlRecord comp = record(values);
    StepRun run;
    auto* reset = addReset(run, 1);
    reset->endWith([&]() {
        if (length <= 0)
            return;
        sim::HeldPart p;
        p.length = length * 100;
        p.width = width * 100;
        p.thickness = 35;
        p.cx = 4;
        p.cy = -3;
        p.rotation = 2;
        p.sticky = true;   // still on the nozzle after the blow that placed it
        rig->machine().placePart(1, p);
    });
    auto* check = run.add<CheckSafe>();
    check->startWith([&]() { check->fillIn(1, comp); });
    Sums checked;
    checked.watch(check);
    int from = 0;
    check->startWith([&]() { from = homings(rig->core(), 1); });
    QVERIFY(run.run(20000));
    QCOMPARE(checked.count, 1);
    QCOMPARE(check->out.safe, safe);
    QVERIFY(!check->out.failed);
    QCOMPARE(check->out.matched, length == 1.0 && deviation > 0);
    QCOMPARE(!motiontest::commandsTo(rig->core(), Head1Cmd, HeadCmd_AGL_SCAN).empty(), scanned);
    QCOMPARE(homings(rig->core(), 1) > from, heightReset);
}

void TestHandling::cancelBeforeStart_data()
{
    QTest::addColumn<QString>("motion");
    for (const char* m : {"Pick", "Place", "Dump", "Feed_1", "Feed_2", "Feed", "CcdAlign", "CheckSafe"})
        QTest::newRow(m) << m;
}

// A record without fields: the next start ends at once, emitting only end and sending nothing;
// the start after it runs.
void TestHandling::cancelBeforeStart()
{
    QFETCH(QString, motion);
    loadFeeder("LeftStack02", 4, 3);
    const QSqlRecord comp = record(component("LeftStack02", 200, 150, 0));
    bool empty = true;
    StepRun run;
    Action* step = nullptr;
    const auto fill = [&](auto* m, auto f) {
        m->startWith([&empty, m, f, comp]() { f(m, empty ? QSqlRecord() : comp); });
        step = m;
    };
    if (motion == "Pick")
        fill(run.add<Pick>(CtrlFlow::Scene::None), [](Pick* m, const QSqlRecord& r) { m->fillIn(1, r); });
    else if (motion == "Place")
        fill(run.add<Place>(CtrlFlow::Scene::None), [](Place* m, const QSqlRecord& r) { m->fillIn(1, r); });
    else if (motion == "Dump")
        fill(run.add<Dump>(CtrlFlow::Scene::None), [](Dump* m, const QSqlRecord& r) { m->fillIn(1, r); });
    else if (motion == "Feed_1")
        fill(run.add<Feed_1>(CtrlFlow::Scene::None), [](Feed_1* m, const QSqlRecord& r) { m->fillIn(r); });
    else if (motion == "Feed_2")
        fill(run.add<Feed_2>(CtrlFlow::Scene::None), [](Feed_2* m, const QSqlRecord& r) { m->fillIn(r); });
    else if (motion == "Feed")
        fill(run.add<Feed>(CtrlFlow::Scene::None), [](Feed* m, const QSqlRecord& r) { m->fillIn(r); });
    else if (motion == "CcdAlign")
        fill(run.add<CcdAlign>(), [](CcdAlign* m, const QSqlRecord& r) { m->fillIn(1, r); });
    else
        fill(run.add<CheckSafe>(), [](CheckSafe* m, const QSqlRecord& r) { m->fillIn(1, r); });
    Sums sums;
    sums.watch(step);
    int ends = 0;
    step->endWith([&]() { ++ends; });
    // After the cancelled start the same motion starts again, now with the component.
    auto* again = run.add<Action>(QString());
    again->next(step, again, &Action::loop);
    int cancelledCommands = -1, cancelledSums = -1;
    again->bind([&]() {
        if (!empty) {
            emit again->end();
            return;
        }
        cancelledCommands = rig->busCommands();
        cancelledSums = sums.count;
        empty = false;
        emit again->loop();
    });

    rig->core().clearTrace();
    QVERIFY(run.run(20000));
    QCOMPARE(cancelledSums, 0);
    QCOMPARE(cancelledCommands, 0);
    QCOMPARE(ends, 2);
    QCOMPARE(sums.count, 1);
    QVERIFY(rig->busCommands() > 0);
}

void TestHandling::refusedNames_data()
{
    QTest::addColumn<QString>("motion");
    QTest::addColumn<QString>("stack");
    QTest::addColumn<bool>("reported");
    QTest::newRow("pick, empty name") << "Pick" << "" << true;
    QTest::newRow("pick, left stack 30") << "Pick" << "LeftStack30" << true;
    QTest::newRow("pick, unknown kind") << "Pick" << "Feeder01" << true;
    QTest::newRow("pick, tray 91") << "Pick" << "Tray91" << true;
    QTest::newRow("pick, bulk 0") << "Pick" << "Bulk00" << true;
    QTest::newRow("pick, pasted text") << "Pick" << "LeftStack01' OR '1'='1" << true;
    QTest::newRow("feed 1, left stack 30") << "Feed_1" << "LeftStack30" << true;
    QTest::newRow("feed 2, right stack 0") << "Feed_2" << "RightStack00" << true;
    QTest::newRow("feed test, vibration feeder") << "Feed_Test" << "VibrationFeeder01" << true;
    QTest::newRow("feed test, tray") << "Feed_Test" << "Tray01" << true;
    // Other feeders are no tape: nothing to feed, nothing to report.
    QTest::newRow("feed 1, vibration feeder") << "Feed_1" << "VibrationFeeder01" << false;
    QTest::newRow("feed 2, tray") << "Feed_2" << "Tray02" << false;
}

void TestHandling::refusedNames()
{
    QFETCH(QString, motion);
    QFETCH(QString, stack);
    QFETCH(bool, reported);
    StepRun run;
    Action* step = nullptr;
    std::function<bool()> refused;
    if (motion == "Pick") {
        auto* m = run.add<Pick>(CtrlFlow::Scene::None);
        m->startWith([m, stack]() { m->fillIn(1, record(component(stack, 200, 150, 0))); });
        refused = [m]() { return m->out.refused; };
        step = m;
    } else if (motion == "Feed_1") {
        auto* m = run.add<Feed_1>(CtrlFlow::Scene::None);
        m->startWith([m, stack]() { m->fillIn(record(component(stack, 200, 150, 0))); });
        refused = [m]() { return m->out.refused; };
        step = m;
    } else if (motion == "Feed_2") {
        auto* m = run.add<Feed_2>(CtrlFlow::Scene::None);
        m->startWith([m, stack]() { m->fillIn(record(component(stack, 200, 150, 0))); });
        refused = [m]() { return m->out.refused; };
        step = m;
    } else {
        auto* m = run.add<Feed_Test>(CtrlFlow::Scene::None);
        m->in.stack = stack;
        m->in.offset = QPointF(20, 23.5);
        refused = [m]() { return m->out.refused; };
        step = m;
    }
    Sums sums;
    sums.watch(step);
    rig->core().clearTrace();
    QVERIFY(run.run(5000));
    QCOMPARE(sums.count, 0);
    QCOMPARE(rig->busCommands(), 0);
    QCOMPARE(refused(), reported);
    QCOMPARE(rig->rig->dialogs.count("tips") > 0, reported);
}

void TestHandling::trayWithoutCell_data()
{
    QTest::addColumn<QString>("answer");   // what "database.tray_chip" is made to answer
    QTest::newRow("a text") << "lambda *a: 'no tray'";
    QTest::newRow("one number") << "lambda *a: [12.0]";
    QTest::newRow("texts") << "lambda *a: ['1', '2']";
    QTest::newRow("an exception") << "lambda *a: 1 / 0";
}

// Without a cell to go to, neither a pick nor a dump of a tray part moves.
void TestHandling::trayWithoutCell()
{
    QFETCH(QString, answer);
    QVERIFY(RunPy::evalScript("import database\n_tray_chip = database.tray_chip\ndatabase.tray_chip = " + answer));
    const QSqlRecord comp = record(component("Tray01", 200, 150, 0));
    StepRun run;
    auto* pick = run.add<Pick>(CtrlFlow::Scene::None);
    pick->startWith([&]() { pick->fillIn(1, comp); });
    auto* dump = run.add<Dump>(CtrlFlow::Scene::None);
    dump->startWith([&]() { dump->fillIn(2, comp); });
    Sums sums;
    sums.watch(pick);
    sums.watch(dump);
    rig->core().clearTrace();
    const bool ran = run.run(5000);
    RunPy::evalScript("import database\ndatabase.tray_chip = _tray_chip");
    HandlingRig::pointPythonAtInstall();   // a failed call imports the modules again
    QVERIFY(ran);
    QCOMPARE(sums.count, 0);
    QVERIFY(pick->out.refused);
    QVERIFY(dump->out.refused);
    QVERIFY(!dump->out.free);
    QCOMPARE(rig->busCommands(), 0);
    QCOMPARE(rig->rig->dialogs.count("tips"), 2);
}

void TestHandling::heldTargetsDoNothing_data()
{
    QTest::addColumn<QString>("motion");
    QTest::newRow("pick") << "Pick";
    QTest::newRow("place") << "Place";
    QTest::newRow("dump") << "Dump";
}

// A target held at a travel limit: a pick or place is refused before the gantry leaves, the part
// named to the operator; a dump (a machine point, not a part's place) stops at the limit, and its
// nozzle does nothing there.
void TestHandling::heldTargetsDoNothing()
{
    QFETCH(QString, motion);
    loadFeeder("VibrationFeeder06", 4, 3);
    QVariantMap values = component("VibrationFeeder06", 200, 150, 0);
    values.insert("Designator", "R5");
    values.insert("Panel", "2");
    values.insert("Panels", 2);
    const QSqlRecord comp = record(values);
    StepRun run;
    addReset(run, 1);
    auto* pick = run.add<Pick>(CtrlFlow::Scene::None);
    pick->startWith([&]() { pick->fillIn(1, comp); });
    Action* last = pick;
    std::function<bool()> refused = [pick]() { return pick->out.refused; };
    if (motion == "Pick") {
        QVERIFY(motiontest::InstallCopy::set("VibrationFeeder", "VibrationFeeder06", "X", 1000));
    } else if (motion == "Place") {
        auto* place = run.add<Place>(CtrlFlow::Scene::None);
        place->startWith([&]() {
            place->fillIn(1, comp);
            place->in.placeOffset = QPointF(700, 150);
        });
        refused = [place]() { return place->out.refused; };
        last = place;
    } else {
        QVERIFY(motiontest::InstallCopy::set("Platform", "Dump", "X", -100));
        auto* dump = run.add<Dump>(CtrlFlow::Scene::None);
        dump->startWith([&]() { dump->fillIn(1, comp); });
        refused = [dump]() { return dump->out.refused && !dump->out.free; };
        last = dump;
    }
    last->startWith([this]() { rig->core().clearTrace(); });
    Sums sums;
    sums.watch(last);
    QVERIFY(run.run(20000));
    QCOMPARE(sums.count, 0);
    QVERIFY(refused());
    const int gantryMoves = motiontest::gantryMoves(rig->core());
    if (motion == "Dump") {
        QVERIFY(rig->rig->dialogs.count("tips", QString::fromUtf8("移动超出范围")) > 0);
        QVERIFY(gantryMoves > 0);
    } else {
        QCOMPARE(rig->rig->dialogs.count("tips", QString::fromUtf8("R5 (拼板 2) 移动超出范围")), 1);
        QCOMPARE(gantryMoves, 0);
    }
    if (motion == "Pick") {
        QVERIFY(!valveOptions(rig->core(), 1).contains(-1));
        QCOMPARE(rig->parts->partsLeft("VibrationFeeder06"), 3);
    } else {
        QVERIFY(!valveOptions(rig->core(), 1).contains(1));   // never blown
        QVERIFY(rig->machine().holdsPart(1));
        QVERIFY(rig->parts->landed().empty());
    }
}

void TestHandling::placeAfterAStand_data()
{
    QTest::addColumn<QString>("anchored"); // when the marks carrying the place were found
    QTest::addColumn<bool>("placed");
    QTest::newRow("carried by no marks") << "none" << true;
    QTest::newRow("marks found since the last stand") << "since" << true;
    QTest::newRow("marks found before the last stand") << "before" << false;
}

// The one check where parts go down: a part whose place was carried by marks found before the machine
// last stood is held back right before its nozzle would go down (nothing blown, the part still on the
// nozzle, the motion refused for the stand); one carried by marks found since, or by none, goes down.
void TestHandling::placeAfterAStand()
{
    QFETCH(QString, anchored);
    QFETCH(bool, placed);
    const int chl = 1;
    const QSqlRecord comp = record(component("Tray01", 200, 150, 0));
    const int found = CheckPoint::stands();
    // a stand of a running job: the operator's Pause, then Run
    WorkEvent* work = WorkEvent::workEventSolo;
    const QString state = work->workStateGet();
    const bool paused = work->pauseGet();
    work->pauseSet(false);
    work->workStateSet("active");
    work->pauseSet(true);
    work->pauseSet(false);
    work->workStateSet(state);
    work->pauseSet(paused);
    QCOMPARE(CheckPoint::stands(), found + 1);

    StepRun run;
    addReset(run, chl);
    auto* place = run.add<Place>(CtrlFlow::Scene::Work);
    place->startWith([&]() {
        sim::HeldPart part;
        part.thickness = 35;
        rig->machine().placePart(chl, part);
        place->fillIn(chl, comp);
        place->in.anchoredAt = anchored == "none" ? Place::NoMarks : anchored == "since" ? found + 1 : found;
        rig->core().clearTrace();
    });
    Sums sums;
    sums.watch(place);
    QVERIFY(run.run(20000));
    QCOMPARE(sums.count, placed ? 1 : 0);
    QCOMPARE(place->out.refused, !placed);
    QCOMPARE(place->out.stood, !placed);
    QCOMPARE(int(landedAt(*rig->parts, "board").size()), placed ? 1 : 0);
    QCOMPARE(rig->machine().holdsPart(chl), !placed);
    QCOMPARE(valveOptions(rig->core(), chl).contains(1), placed);
}

// An empty bulk feeder: the pick ends without moving anything.
void TestHandling::bulkSearchFindsNothing()
{
    QVERIFY(rig->parts->loadBulk("Bulk05", partOf(), {}));
    StepRun run;
    auto* pick = run.add<Pick>(CtrlFlow::Scene::None);
    pick->startWith([&]() { pick->fillIn(1, record(component("Bulk05", 200, 150, 0))); });
    Sums sums;
    sums.watch(pick);
    const int asked = bulk->requests;
    rig->core().clearTrace();
    QVERIFY(run.run(5000));
    QCOMPARE(bulk->requests, asked + 1);
    QCOMPARE(SpecialEvent::SpecialEventSolo->bulkNameGet(), QString("Bulk05"));
    QCOMPARE(sums.count, 0);
    QVERIFY(!pick->out.refused);
    QCOMPARE(rig->busCommands(), 0);
}

void TestHandling::pickSettlesAndTurnsLate_data()
{
    QTest::addColumn<QString>("stack");
    QTest::addColumn<bool>("settles");
    QTest::newRow("vibration feeder") << "VibrationFeeder07" << true;
    QTest::newRow("tape stack") << "LeftStack07" << false;
}

// The nozzle turn begins 4 ms after the gantry move; a vibration feeder's part gets 500 ms to settle
// once the head stands over it, a tape's none.
void TestHandling::pickSettlesAndTurnsLate()
{
    QFETCH(QString, stack);
    QFETCH(bool, settles);
    loadFeeder(stack, 4, 2);
    const QSqlRecord comp = record(component(stack, 200, 150, 0));
    StepRun run;
    auto* pick = run.add<Pick>(CtrlFlow::Scene::None);
    pick->startWith([&]() { pick->fillIn(1, comp); });
    const QList<Locate*> moves = pick->findChildren<Locate*>();
    const QList<NzlSetAgl*> turns = pick->findChildren<NzlSetAgl*>();
    QCOMPARE(moves.size(), 1);
    QCOMPARE(turns.size(), 1);
    QElapsedTimer clock;
    clock.start();
    qint64 moveAt = -1, turnAt = -1;
    moves[0]->startWith([&]() { moveAt = clock.nsecsElapsed(); });
    turns[0]->startWith([&]() { turnAt = clock.nsecsElapsed(); });
    QVERIFY(run.run(20000));
    QVERIFY(rig->machine().holdsPart(1));
    // Both branches are entered at once; the turn's own wait is a precise 4 ms timer.
    QVERIFY(moveAt >= 0 && turnAt >= 0);
    QVERIFY2(turnAt - moveAt >= 3900000, qPrintable(QString::number(turnAt - moveAt)));

    int64_t lowered = -1, ready = -1;
    for (const sim::TraceEntry& e : rig->core().trace()) {
        if (e.kind != sim::TraceEntry::BusOut || lowered >= 0)
            continue;
        const bool head = e.fid == Head1Cmd;
        if (head && e.data[0] == HeadCmd_HGH_SET)
            lowered = e.tUs;
        else if (head || e.fid == DriverxyCmd)
            ready = e.tUs;   // the last word with the gantry or the head before the nozzle goes down
    }
    QVERIFY(lowered >= 0 && ready >= 0);
    if (settles)
        QVERIFY2(lowered - ready >= 500000, qPrintable(QString::number(lowered - ready)));
    QList<int> waits;
    for (const Delay* d : pick->findChildren<Delay*>(QString(), Qt::FindDirectChildrenOnly))
        waits << d->time;
    QCOMPARE(waits, QList<int>{settles ? 500 : 0});
}

void TestHandling::feedPhasesAgainstTheTape_data()
{
    QTest::addColumn<QString>("stack");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<int>("cnt");
    QTest::addColumn<int>("feeds");
    QTest::addColumn<int>("phase");       // before the first feed
    QTest::addColumn<double>("advance");  // of the tape afterwards
    QTest::addColumn<int>("misses");
    QTest::addColumn<int>("phaseAfter");
    QTest::newRow("left 2 mm, three feeds") << "LeftStack07" << 2 << 1 << 3 << 0 << 6.0 << 0 << 1;
    QTest::newRow("right 2 mm, two feeds") << "RightStack07" << 2 << 1 << 2 << 0 << 4.0 << 0 << 0;
    QTest::newRow("2 mm, two pitches at once") << "LeftStack11" << 2 << 2 << 1 << 0 << 4.0 << 0 << 0;
    QTest::newRow("4 mm clears the phase") << "RightStack12" << 4 << 1 << 1 << 1 << 4.0 << 0 << 0;
    QTest::newRow("8 mm") << "LeftStack13" << 8 << 1 << 2 << 0 << 16.0 << 0 << 0;
    // A phase out of step with the tape: the needle comes down between two sprocket holes.
    QTest::newRow("phase out of step") << "LeftStack08" << 2 << 1 << 1 << 1 << 0.0 << 1 << 0;
}

void TestHandling::feedPhasesAgainstTheTape()
{
    QFETCH(QString, stack);
    QFETCH(int, pitch);
    QFETCH(int, cnt);
    QFETCH(int, feeds);
    QFETCH(int, phase);
    QFETCH(double, advance);
    QFETCH(int, misses);
    QFETCH(int, phaseAfter);
    QVERIFY(rig->parts->loadTape(stack.toStdString(), partOf(), 20, pitch));
    const Stack::Name name = Stack::parse(stack);
    TapeFeed::phase(name) = phase;
    QVariantMap values = component(stack, 200, 150, 0);
    values["Pitch"] = pitch;
    const QSqlRecord comp = record(values);
    StepRun run;
    for (int i = 0; i < feeds; ++i) {
        auto* f1 = run.add<Feed_1>(CtrlFlow::Scene::None);
        f1->startWith([f1, comp]() { f1->fillIn(comp); });
        auto* f2 = run.add<Feed_2>(CtrlFlow::Scene::None);
        f2->startWith([f2, comp, cnt]() {
            f2->fillIn(comp);
            f2->in.cnt = cnt;
        });
    }
    QVERIFY(run.run(20000));
    const auto tape = rig->parts->tape(stack.toStdString());
    QCOMPARE(tape.advance, advance);
    QCOMPARE(tape.misses, misses);
    QCOMPARE(tape.peeled, double(pitch * cnt * feeds));
    QVERIFY(!tape.engaged);
    QCOMPARE(TapeFeed::phase(name), phaseAfter);
    QCOMPARE(rig->machine().needle(), 0);
    const auto peels = rig->machine().peelLog();
    QCOMPARE(int(peels.size()), feeds);
    QCOMPARE(peels.front().left, stack.startsWith("Left"));
    QCOMPARE(peels.front().port, name.number);
}

// Feeding never touches the run's pause: a paused run stays paused, a running one runs on.
void TestHandling::feedLeavesPauseAlone()
{
    QVERIFY(rig->parts->loadTape("LeftStack09", partOf(), 5, 4));
    WorkEvent::workEventSolo->pauseSet(true);
    int writes = 0;
    const auto c = WorkEvent::workEventSolo->pauseChangedWith([&]() { ++writes; });
    const QSqlRecord comp = record(component("LeftStack09", 200, 150, 0));
    StepRun run;
    auto* f1 = run.add<Feed_1>(CtrlFlow::Scene::Work);
    f1->startWith([&]() { f1->fillIn(comp); });
    auto* f2 = run.add<Feed_2>(CtrlFlow::Scene::Work);
    f2->startWith([&]() { f2->fillIn(comp); });
    const bool ran = run.run(20000);
    QObject::disconnect(c);
    QVERIFY(ran);
    QCOMPARE(writes, 0);
    QVERIFY(WorkEvent::workEventSolo->pauseGet());
    QCOMPARE(rig->parts->tape("LeftStack09").advance, 4.0);
}

void TestHandling::feedWithPeelUnsure_data()
{
    QTest::addColumn<sim::FaultKind>("kind");
    QTest::addColumn<int>("peels");
    QTest::newRow("write's reply lost") << sim::FaultKind::NoReply << 1;
    QTest::newRow("TX_ERR") << sim::FaultKind::TxError << 0;
}

// A peel whose fate the bridge leaves open is not sent again: the feed fails (the pick's failure
// path), the needle comes out of the tape without pulling it.
void TestHandling::feedWithPeelUnsure()
{
    QFETCH(sim::FaultKind, kind);
    QFETCH(int, peels);
    QVERIFY(rig->parts->loadTape("LeftStack09", partOf(), 5, 4));
    sim::Fault fault{kind};
    fault.fid = PeelLCmd;
    if (kind == sim::FaultKind::NoReply)
        fault.opt = MSG_W;
    rig->core().addFault(fault);
    const QSqlRecord comp = record(component("LeftStack09", 200, 150, 0));
    StepRun run;
    auto* f1 = run.add<Feed_1>(CtrlFlow::Scene::None);
    f1->startWith([&]() { f1->fillIn(comp); });
    auto* f2 = run.add<Feed_2>(CtrlFlow::Scene::None);
    f2->startWith([&]() { f2->fillIn(comp); });
    QVERIFY(run.run(20000));
    QVERIFY(f2->out.refused);
    QCOMPARE(int(rig->machine().peelLog().size()), peels);
    QCOMPARE(rig->parts->tape("LeftStack09").advance, 0.0);
    QCOMPARE(rig->machine().needle(), 0);
}

// The settings pages' peel test: the whole feed at the needle point they pass, the top camera
// over it at the end.
void TestHandling::feedTest()
{
    QVERIFY(rig->parts->loadTape("RightStack05", partOf(), 5, 2));
    StepRun run;
    auto* test = run.add<Feed_Test>(CtrlFlow::Scene::None);
    test->in.stack = "RightStack05";
    test->in.offset = QPointF(530, 63.5);   // the stack's needle point
    test->in.pitch = 2;
    test->in.needleFix = 0.5;
    test->in.needleBack = 0.3;
    auto* again = run.add<Feed_Test>(CtrlFlow::Scene::None);
    again->in = test->in;
    Sums sums;
    sums.watch(test);
    sums.watch(again);
    QVERIFY(run.run(20000));
    QCOMPARE(sums.count, 2);
    const auto tape = rig->parts->tape("RightStack05");
    QCOMPARE(tape.advance, 4.0);
    QCOMPARE(tape.misses, 0);
    QCOMPARE(right2mm[5], 0);
    const auto camera = rig->machine().with([](sim::MachineState& m) { return sim::cameraAt(m); });
    QVERIFY(std::hypot(camera[0] - 530, camera[1] - 63.5) < 0.02);
}

QTEST_GUILESS_MAIN(TestHandling)
#include "test_handling.moc"
