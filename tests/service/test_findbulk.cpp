// The bulk-part search in the running start-up machine: loose parts drawn by the simulated top camera
// on the feeders, found by "find_bulk", queued per feeder and handed out one per request, and picked
// by Pick where the search said; refused names, points and procedure answers hand out nothing.

#include "specialrig.h"

#include "findbulk.h"
#include "pick.h"
#include "specialsrv.h"

#include <cmath>

using motiontest::MotionRun;
using servicetest::SpecialRig;
using servicetest::record;
using servicetest::special;
using servicetest::VideoLog;
using servicetest::gantryMoves;
using servicetest::spin;
using servicetest::waitUntil;

namespace {
// The one part kind the bulk tests load: 1.0 by 0.5 mm and 0.35 thick, the same thickness
// bulkComponent gives Pick.
sim::PartKind chip()
{
    sim::PartKind k;
    k.name = "R0402";
    k.length = 1.0;
    k.width = 0.5;
    k.thickness = 0.35;
    return k;
}

// Three parts well apart about the feeder's point (mm, degrees), nearest the point first.
const std::vector<sim::BulkPart> Three{{1.2, -1.0, -35}, {-1.5, 0.8, 20}, {0.4, 2.2, 60}};

// The request as Pick makes it: name, start, wait for the flag.
QVariantMap request(const QString& name)
{
    special()->bulkNameSet(name);
    special()->findBulkBusySet(true);
    // A timeout answers a non-empty map, so a test that expects an empty answer fails on a hung
    // search instead of passing.
    if (!waitUntil([]() { return !special()->findBulkBusyGet(); }, 20000))
        return {{"timeout", true}};
    return special()->bulkOutGet();
}

// Angle difference folded into (-90, 90]: a chip looks the same turned half way round.
double halfTurnOff(double a, double b)
{
    // fmod keeps the sign of a - b, so d starts in (-180, 180) and one fold brings it into (-90,
    // 90]: a = 100, b = 0 gives -80; a = -100, b = 0 gives 80; a = 170, b = -10 gives 0.
    double d = std::fmod(a - b, 180.0);
    if (d > 90)
        d -= 180;
    if (d <= -90)
        d += 180;
    return d;
}

// The true part a handed-out part names, or -1.
int matching(const QVariantMap& out, const std::vector<sim::BulkPart>& parts)
{
    // A handed-out part names a true part when it lies within 0.02 mm of it and within 1 degree,
    // either way round; the first such part in the list wins.
    for (size_t i = 0; i < parts.size(); ++i)
        if (std::hypot(out.value("MidX").toDouble() - parts[i].dx, out.value("MidY").toDouble() - parts[i].dy) <= 0.02
            && std::fabs(halfTurnOff(out.value("Rotation").toDouble(), parts[i].angle)) <= 1.0)
            return int(i);
    return -1;
}

// A component row for Pick's fillIn on the named stack, with zero pick offsets and heights.
QSqlRecord bulkComponent(const QString& stack)
{
    return record({{"Stack", stack},        {"PickOffsetX", 0},    {"PickOffsetY", 0},
                   {"PickVacuumTime", 0.05}, {"PickHeight", 0},     {"HoldingHeight", 0},
                   {"Thickness", 0.35},      {"PickSpeed", 100},    {"MovingSpeed", 100},
                   {"Accuracy", "Normal"}});
}

int commands(sim::BridgeCore& core, uint32_t fid, int id)
{
    // Counts the commands with this id on this frame id, over the trace since it was last cleared.
    return int(motiontest::commandsTo(core, fid, id).size());
}
}

class TestFindBulk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One rig serves the whole test case; init resets it before each function.
        rig = std::make_unique<SpecialRig>();
        QVERIFY(rig->ok());
        QVERIFY(rig->services.open());
    }
    void init()
    {
        QVERIFY(rig->reset());
        // Every function starts outside an assembly cycle; protectionOnlyOutsideACycle sets a
        // cycle itself and clears it again.
        AssembleEvent::AssembleEventSolo->busySet(false);
        // "Bulk0" names no single queue, so this clears every queue (see clearedQueue_data), and
        // no part found by an earlier function is handed out.
        special()->bulkClearSet("Bulk0");
        rig->parts->setPlay({0, 0, 0.3, 7});
    }
    void cleanupTestCase() { rig.reset(); }

    void argText_data();
    void argText();
    void clearedQueue_data();
    void clearedQueue();
    void clearOneOrAll();
    void partsOfUnequalTuples_data();
    void partsOfUnequalTuples();

    void threePartsOneSearch();
    void eachPartPickedWhereHandedOut();
    void emptyFeeder();
    void touchingPartsLeftOut();
    void refusedNamesMoveNothing_data();
    void refusedNamesMoveNothing();
    void pointBeyondTheTravelLimits();
    void failedProcedureFindsNothing();
    void protectionOnlyOutsideACycle_data();
    void protectionOnlyOutsideACycle();

private:
    sim::BridgeCore& core() { return rig->services.core(); }
    std::unique_ptr<SpecialRig> rig;
};

void TestFindBulk::argText_data()
{
    QTest::addColumn<QVariant>("v1");
    QTest::addColumn<QVariant>("v2");
    QTest::addColumn<QVariant>("v3");
    QTest::addColumn<QString>("text");
    // An empty or null value ends the text: V1 empty gives "", V2 empty gives V1 alone even with
    // V3 set; values join with "_" at six significant digits (1234.5678 gives 1234.57), and stored
    // texts are read as numbers ("0.70" gives 0.7).
    QTest::newRow("V2 empty stops") << QVariant(0.5) << QVariant(QString()) << QVariant(2) << "0.5";
    QTest::newRow("two values") << QVariant(12) << QVariant(0.25) << QVariant() << "12_0.25";
    QTest::newRow("V1 empty") << QVariant(QString()) << QVariant(3) << QVariant(4) << "";
    QTest::newRow("V1 NULL") << QVariant() << QVariant(3) << QVariant(4) << "";
    QTest::newRow("three values") << QVariant(0.7) << QVariant(10) << QVariant(5) << "0.7_10_5";
    QTest::newRow("six significant digits") << QVariant(0.123456789) << QVariant(1234.5678) << QVariant() << "0.123457_1234.57";
    QTest::newRow("stored texts") << QVariant("0.70") << QVariant("8") << QVariant("") << "0.7_8";
}

void TestFindBulk::argText()
{
    QFETCH(QVariant, v1);
    QFETCH(QVariant, v2);
    QFETCH(QVariant, v3);
    QFETCH(QString, text);
    QCOMPARE(SpFindBulk::argText(v1, v2, v3), text);
}

void TestFindBulk::clearedQueue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("queue");
    // Only "Bulk" followed by a number from 1 to 99 names one queue; 0, 100, letters, a sign or
    // another prefix all clear every queue (-1).
    QTest::newRow("Bulk03") << "Bulk03" << 3;
    QTest::newRow("Bulk99") << "Bulk99" << 99;
    QTest::newRow("Bulk0: all") << "Bulk0" << -1;
    QTest::newRow("Bulk100: all") << "Bulk100" << -1;
    QTest::newRow("letters: all") << "Bulkxy" << -1;
    QTest::newRow("negative: all") << "Bulk-4" << -1;
    QTest::newRow("no Bulk: all") << "LeftStack03" << -1;
}

void TestFindBulk::clearedQueue()
{
    QFETCH(QString, text);
    QFETCH(int, queue);
    QCOMPARE(SpFindBulk::clearedQueue(text), queue);
}

void TestFindBulk::partsOfUnequalTuples_data()
{
    QTest::addColumn<HTuple>("x");
    QTest::addColumn<HTuple>("rotation");
    QTest::addColumn<int>("parts");
    // MidY always holds three values, so only the row whose MidX and Rotation also hold three has
    // parts.
    QTest::newRow("short MidX") << HTuple{10.0, 20.0} << HTuple{1.0, 2.0, 3.0} << 0;
    QTest::newRow("short Rotation") << HTuple{10.0, 20.0, 30.0} << HTuple{1.0, 2.0} << 0;
    QTest::newRow("equal") << HTuple{10.0, 20.0, 30.0} << HTuple{1.0, 2.0, 3.0} << 3;
}

// A procedure answer whose tuples disagree in length names no part at all.
void TestFindBulk::partsOfUnequalTuples()
{
    QFETCH(HTuple, x);
    QFETCH(HTuple, rotation);
    QFETCH(int, parts);
    const QVariantMap outputs{{"MidX", QVariant::fromValue(x)},
                              {"MidY", QVariant::fromValue(HTuple{5.0, 6.0, 7.0})},
                              {"Rotation", QVariant::fromValue(rotation)}};
    // The scale of 0.5 applies to the positions and not to the angle: the third part comes out as
    // MidX 30 * 0.5 = 15, MidY 7 * 0.5 = 3.5 and Rotation 3.
    const QList<QVariantMap> found = SpFindBulk::partsOf(outputs, 0.5);
    QCOMPARE(found.size(), parts);
    if (parts > 0)
        QCOMPARE(found.last(), (QVariantMap{{"MidX", 15.0}, {"MidY", 3.5}, {"Rotation", 3.0}}));
}

void TestFindBulk::clearOneOrAll()
{
    const QVariantMap part{{"MidX", 0.1}, {"MidY", 0.2}, {"Rotation", 3.0}};
    SpFindBulk::bulkMap[3] = {part, part};
    SpFindBulk::bulkMap[5] = {part};
    special()->bulkOutSet(part);
    // "Bulk03" clears queue 3 and the part last handed out, and leaves queue 5.
    special()->bulkClearSet("Bulk03");
    QVERIFY(SpFindBulk::bulkMap[3].isEmpty());
    QCOMPARE(SpFindBulk::bulkMap[5].size(), 1);
    QVERIFY(special()->bulkOutGet().isEmpty());
    // Setting the name selects which queue bulkListGet shows.
    special()->bulkNameSet("Bulk05");
    QCOMPARE(special()->bulkListGet(), QList<QVariantMap>({part}));
    // "Bulk100" is out of range and so clears all queues.
    special()->bulkClearSet("Bulk100");
    QVERIFY(SpFindBulk::bulkMap[5].isEmpty());
}

// One search serves three requests; the fourth searches again.
void TestFindBulk::threePartsOneSearch()
{
    QVERIFY(rig->parts->loadBulk("Bulk03", chip(), Three));
    VideoLog video;
    QList<int> found;
    const QVariantMap first = request("Bulk03");
    // The first request moves the camera once and opens and closes the top camera's video once, on
    // the preview channel with a delay of 30.
    QCOMPARE(gantryMoves(core()), 1);
    QCOMPARE(video.count("OpenVideo Ucam"), 1);
    QCOMPARE(video.count("CloseVideo Ucam"), 1);
    QCOMPARE(video.requests.first().value("chl").toString(), QString("UcamPreview"));
    QCOMPARE(video.requests.first().value("delay").toInt(), 30);
    found << matching(first, Three);
    special()->bulkNameSet("Bulk03");
    // One part handed out leaves the other two queued for the same feeder.
    QCOMPARE(special()->bulkListGet().size(), 2);
    for (int i = 0; i < 2; ++i)
        found << matching(request("Bulk03"), Three);
    QCOMPARE(gantryMoves(core()), 1);
    QCOMPARE(video.count("OpenVideo Ucam"), 1);
    // Nearest the feeder's point first.
    QCOMPARE(found, QList<int>({0, 1, 2}));
    QVERIFY2(matching(first, Three) == 0, qPrintable(QVariant(first).toString()));
    // The trace is cleared so that gantryMoves counts only the fourth request's search.
    core().clearTrace();
    // The simulated parts were never picked, so the new search finds the nearest one first again.
    QVERIFY(matching(request("Bulk03"), Three) == 0);
    QVERIFY(gantryMoves(core()) <= 1);   // the camera may already stand there
    QCOMPARE(video.count("OpenVideo Ucam"), 2);
    QVERIFY(!rig->videoOn("Ucam"));
}

// What the search hands out is where Pick takes the part, turned so that it hangs square.
void TestFindBulk::eachPartPickedWhereHandedOut()
{
    QVERIFY(rig->parts->loadBulk("Bulk03", chip(), Three));
    // Each pass picks with head 1 and then removes the part from the nozzle, so the next pick
    // starts with an empty head.
    for (int i = 0; i < 3; ++i) {
        MotionRun run;
        auto* pick = run.add<Pick>(CtrlFlow::Scene::None);
        pick->startWith([pick]() { pick->fillIn(1, bulkComponent("Bulk03")); });
        QVERIFY(run.run(20000));
        const sim::HeadChannel h = rig->services.world().head(1);
        QVERIFY2(h.part.has_value(), qPrintable(QString("part %1").arg(i)));
        // The part hangs within 5 of the nozzle's centre and at an angle of 0 or 180 degrees.
        QVERIFY2(std::hypot(h.part->cx, h.part->cy) <= 5, qPrintable(QString("%1, %2").arg(h.part->cx).arg(h.part->cy)));
        QVERIFY2(std::fabs(halfTurnOff(h.part->rotation, 0)) <= 1.0, qPrintable(QString::number(h.part->rotation)));
        rig->services.world().removePart(1);
    }
    // Three picks use up the three parts loaded.
    QCOMPARE(rig->parts->partsLeft("Bulk03"), 0);
}

void TestFindBulk::emptyFeeder()
{
    // No parts are loaded on this feeder, so the search finds nothing.
    const QVariantMap out = request("Bulk03");
    QVERIFY(out.isEmpty());
    MotionRun run;
    auto* pick = run.add<Pick>(CtrlFlow::Scene::None);
    pick->startWith([pick]() { pick->fillIn(1, bulkComponent("Bulk03")); });
    // The trace is cleared after the request, so the one gantry move counted below is the search
    // that Pick starts itself.
    core().clearTrace();
    QVERIFY(run.run(20000));
    // The search moved the camera; the pick itself did nothing.
    QCOMPARE(gantryMoves(core()), 1);
    // No valve is set and no empty suck is counted: the pick stops without lowering onto the
    // feeder.
    QCOMPARE(commands(core(), Valve1Cmd, ValveCmd_SET), 0);
    QCOMPARE(rig->parts->emptySucks(), 0);
    QVERIFY(!rig->videoOn("Ucam"));
}

void TestFindBulk::touchingPartsLeftOut()
{
    // Two chips side by side and one alone.
    QVERIFY(rig->parts->loadBulk("Bulk03", chip(), {{-1.0, 0.0, 0}, {-1.0, 0.52, 0}, {1.5, 1.0, 10}}));
    const QVariantMap out = request("Bulk03");
    QCOMPARE(matching(out, {{1.5, 1.0, 10}}), 0);
    special()->bulkNameSet("Bulk03");
    QVERIFY(special()->bulkListGet().isEmpty());
}

void TestFindBulk::refusedNamesMoveNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("number past the bulk range") << "Bulk150";
    QTest::newRow("no number") << "Bulk";
    QTest::newRow("a quote") << "Bulk03'";
    QTest::newRow("not a bulk feeder") << "LeftStack03";
    QTest::newRow("no row") << "Bulk42";
}

void TestFindBulk::refusedNamesMoveNothing()
{
    QFETCH(QString, name);
    // The parts lie on Bulk42, but its BulkBank row is deleted, so "Bulk42" has parts and no row.
    QVERIFY(rig->parts->loadBulk("Bulk42", chip(), Three));
    QVERIFY(SettingDB::db.execBound({{"DELETE FROM [BulkBank] WHERE [Name] = ?", QVariantList{"Bulk42"}}}));
    VideoLog video;
    QVERIFY(request(name).isEmpty());
    // Each name is refused before anything happens: no move, no video, nothing queued.
    QCOMPARE(gantryMoves(core()), 0);
    QVERIFY(video.events.isEmpty());
    QVERIFY(special()->bulkListGet().isEmpty());
}

void TestFindBulk::pointBeyondTheTravelLimits()
{
    QVERIFY(rig->parts->loadBulk("Bulk03", chip(), Three));
    // An X of 5000 lies beyond the gantry's travel, so the search neither moves nor fills queue 3.
    QVERIFY(motiontest::InstallCopy::set("BulkBank", "Bulk03", "X", 5000));
    VideoLog video;
    QVERIFY(request("Bulk03").isEmpty());
    QCOMPARE(gantryMoves(core()), 0);
    QVERIFY(video.events.isEmpty());
    QVERIFY(SpFindBulk::bulkMap[3].isEmpty());
}

// A template that is not there fails the procedure: nothing found, the video closed all the same.
void TestFindBulk::failedProcedureFindsNothing()
{
    QVERIFY(rig->parts->loadBulk("Bulk03", chip(), Three));
    // The template named in the row does not exist, so the procedure fails.
    QVERIFY(motiontest::InstallCopy::set("BulkBank", "Bulk03", "Bulk", "NoSuchChip"));
    VideoLog video;
    QVERIFY(request("Bulk03").isEmpty());
    QCOMPARE(video.count("CloseVideo Ucam"), 1);
    QVERIFY(!rig->videoOn("Ucam"));
    // The busy flag is cleared even though the procedure failed, which lets request() return.
    QVERIFY(!special()->findBulkBusyGet());
}

void TestFindBulk::protectionOnlyOutsideACycle_data()
{
    QTest::addColumn<bool>("cycle");
    QTest::newRow("outside a cycle") << false;
    QTest::newRow("during a cycle") << true;
}

// Outside a cycle the protection turns the nozzles but leaves the valves; during one, nothing of it.
void TestFindBulk::protectionOnlyOutsideACycle()
{
    QFETCH(bool, cycle);
    QVERIFY(rig->parts->loadBulk("Bulk03", chip(), Three));
    // A running head 2 check holds the cycle at its first wait, so it is still running at the request.
    special()->safe2BusySet(cycle);
    AssembleEvent::AssembleEventSolo->busySet(cycle);
    QVERIFY(!request("Bulk03").isEmpty());
    AssembleEvent::AssembleEventSolo->busySet(false);
    special()->safe2BusySet(false);
    QCOMPARE(gantryMoves(core()), 1);
    const int turns = commands(core(), Head1Cmd, HeadCmd_AGL_SET) + commands(core(), Head2Cmd, HeadCmd_AGL_SET);
    // Nozzle angle commands are sent only outside a cycle, and no valve command is sent in either
    // case.
    QCOMPARE(turns > 0, !cycle);
    QCOMPARE(commands(core(), Valve1Cmd, ValveCmd_SET) + commands(core(), Valve2Cmd, ValveCmd_SET), 0);
}

QTEST_MAIN(TestFindBulk)
#include "test_findbulk.moc"
