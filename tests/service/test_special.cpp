// The special services' part checks, nozzle change and origin correction in the running start-up
// machine: started through "specialEvent", measured by the simulated line sensors and cameras, and
// answered in the order the callers rely on (result, then flag, then dialog).

#include "specialrig.h"

#include "assemble.h"
#include "ccdalign.h"
#include "database.h"
#include "headinit.h"
#include "nozzlebank.h"
#include "partcheck.h"
#include "protection.h"
#include "specialsrv.h"
#include "sprepair.h"

#include <QMetaProperty>

#include <cmath>

using motiontest::MotionRun;
using servicetest::ProtectionCount;
using servicetest::PublishLog;
using servicetest::SpecialRig;
using servicetest::record;
using servicetest::special;
using servicetest::spin;
using servicetest::waitUntil;

namespace {
// Raw pointer to the shared database event; every nozzle slot and head type read or write in these
// tests goes through it.
DatabaseEvent* db() { return DatabaseEvent::dbEventSolo.get(); }

// Tip texts the nozzle change is expected to show once in a "tips" dialog, for a type already on
// the head and for a type absent from the bank; they are compared verbatim.
const QString Same = QStringLiteral("吸嘴型号相同!");
const QString NotFound = QStringLiteral("吸嘴库中没有找到指定吸嘴!");

// Slots 1 to 4 map to their own setters, and any other number falls to slot 5, so callers pass 1
// to 5, as bankLayout does.
void setSlotType(int n, const QString& type)
{
    switch (n) {
    case 1: db()->nozzleBank1Set(type); break;
    case 2: db()->nozzleBank2Set(type); break;
    case 3: db()->nozzleBank3Set(type); break;
    case 4: db()->nozzleBank4Set(type); break;
    default: db()->nozzleBank5Set(type); break;
    }
}

// A 1.0 x 0.5 x 0.35 mm component aligned on the line sensor, placed turned by `rotation`.
QVariantMap component(double rotation = 0, const QString& method = "3DSensor", const QString& scan = "@Top=0.1;Range=45;")
{
    // The sizes here are what heldPart(1.0, 0.5) produces, so that held part measures as right and
    // heldPart(1.6, 0.8) as wrong; the keys are the columns the alignment reads from the record.
    return {{"AligmentMethod", method}, {"3DSensor", scan}, {"Thickness", 0.35}, {"HoldingHeight", 0},
            {"Accuracy", "Normal"},     {"StackRotation", 0}, {"Rotation", rotation}, {"Length", 1.0},
            {"Width", 0.5},             {"Deviation", 0.1}};
}

// Scales millimetres by 100 into simulator units, e.g. 1.0 x 0.5 mm becomes 100 x 50; the fixed
// thickness 35 is the record's 0.35 mm on the same scale.
sim::HeldPart heldPart(double length, double width)
{
    sim::HeldPart p;
    p.length = length * 100;
    p.width = width * 100;
    p.thickness = 35;
    return p;
}

// Signed difference folded into (-180, 180]: a=350, b=10 gives fmod 340, then -20; a=10, b=350
// gives -340, then 20; a difference of -180 becomes 180.
double angleOff(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d <= -180)
        d += 360;
    return d;
}

}

// Sets a busy flag true again from inside its first clearing, as a caller that starts the next run
// from the service's answer does.
class Restarter : public QObject
{
    Q_OBJECT
public:
    // Looks the property up by name and links its notify signal to changed() by slot index; a name
    // without a notifying property leaves no working link, and the test would see no restart.
    Restarter(QObject* event, const char* flag)
        : event(event),
          property(event->metaObject()->property(event->metaObject()->indexOfProperty(flag)))
    {
        connection = connect(event, property.notifySignal(), this,
                             metaObject()->method(metaObject()->indexOfSlot("changed()")));
    }
    // Drops the link when the object leaves the test's scope, so later flag changes reach no
    // handler.
    ~Restarter() override { disconnect(connection); }
    // Number of times the flag was set again; changed() stops at one.
    int restarts = 0;

public slots:
    void changed()
    {
        // The notification of the set itself reads true and is skipped; after one restart every
        // later clearing is skipped too, so exactly one extra run is asked for.
        if (property.read(event).toBool() || restarts > 0)
            return;
        ++restarts;
        // Writing from inside the notify handler sets the flag while the service is still clearing
        // it.
        property.write(event, true);
    }

private:
    QObject* event;
    QMetaProperty property;
    QMetaObject::Connection connection;
};

// One rig serves all tests, built once and reset before each test.
class TestSpecial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Built and opened once; a failure here fails every test that follows.
        rig = std::make_unique<SpecialRig>();
        QVERIFY(rig->ok());
        QVERIFY(rig->services.open());
    }
    void init()
    {
        // The previous simulated bank goes before the rig resets, and a new one is made on the
        // reset core.
        bank.reset();
        QVERIFY(rig->reset());
        bank = std::make_unique<sim::NozzleBank>(rig->services.core());
        // A board turn left by an earlier test would otherwise be added to this test's rotations.
        AssembleEvent::AssembleEventSolo->affineAngleSet(0);
        // Both tips get the same fixed geometry in each test, so changes made by an earlier test
        // do not carry over.
        world().setTip(1, 41, 39, 9, -6);
        world().setTip(2, 66, 64, -7, 8);
    }
    void cleanup() { bank.reset(); }
    void cleanupTestCase()
    {
        bank.reset();
        rig.reset();
    }

    void hostHoldsTheServicesInOrder();
    void startFromTheOwnClearingRuns_data();
    void startFromTheOwnClearingRuns();

    void alignmentOnTheLineSensor_data();
    void alignmentOnTheLineSensor();
    void recordsThatStartNoAlignment_data();
    void recordsThatStartNoAlignment();
    void cancelledAlignmentAnswersCompErr();
    void bothHeadsAlignAtOnce();
    void flagSetBeforeTheChainMovesOn();

    void checkSafeOnlyFromThisRun();
    void waitHeadsOver_data();
    void waitHeadsOver();
    void waitEndsAtOnceAndWaitsForBoth();

    void nozzleChange_data();
    void nozzleChange();
    void secondStartDuringTheWaitChangesOnce();
    void noSuchHeadFailsWithoutMoving_data();
    void noSuchHeadFailsWithoutMoving();
    void originFix();
    void hiddenOriginMarkKeepsTheRow();

private:
    sim::World& world() { return rig->services.world(); }
    sim::BridgeCore& core() { return rig->services.core(); }
    // Writes the five slot types to the database, with slots past the list's end left as empty
    // strings, and mirrors the same layout into the simulated rack, so both describe one bank,
    // with CN040 on head 1 and CN065 on head 2.
    void bankLayout(const QStringList& layout)
    {
        for (int n = 1; n <= 5; ++n)
            setSlotType(n, layout.value(n - 1));
        db()->nozzleHead1Set("CN040");
        db()->nozzleHead2Set("CN065");
        std::vector<std::string> rack;
        for (const QString& t : layout)
            rack.push_back(t.toStdString());
        bank->setSlots(sim::NozzleBank::seededSlots(rack));
        bank->fit(1, "CN040");
        bank->fit(2, "CN065");
    }
    std::unique_ptr<sim::NozzleBank> bank;
    // Resets a head so its axis is measured, then waits for the services to be idle.
    void resetHead(int chl)
    {
        // Gives the head reset 10 s; the head axis is then measured for the moves that follow.
        MotionRun run;
        run.add<HeadReset>()->in.chl = chl;
        QVERIFY(run.run(10000));
    }
    std::unique_ptr<SpecialRig> rig;
};

void TestSpecial::hostHoldsTheServicesInOrder()
{
    SpecialSrv* host = rig->services.root()->service->special;
    QCOMPARE(host->objectName(), QString("SpecialSrv"));
    QCOMPARE(host->childMode(), QState::ParallelStates);
    QStringList names;
    // Only Action children count, in the host's child order, so other children do not change the
    // expected list.
    for (QObject* c : host->children())
        if (auto* a = qobject_cast<Action*>(c))
            names << a->objectName();
    QCOMPARE(names, QStringList({"SpCcdAlign", "SpChkSafe", "SpAffine", "SpRplNzl", "SpOriginFix", "SpStackFix", "SpFindBulk"}));
    // Exactly one host exists under the root, so no service is started twice.
    QCOMPARE(rig->services.root()->findChildren<SpecialSrv*>().size(), 1);
    QVERIFY(host->active());
}

void TestSpecial::startFromTheOwnClearingRuns_data()
{
    QTest::addColumn<QString>("service");
    // The flag is set on the object that holds it, so each row names its service and that
    // service's busy flag.
    QTest::addColumn<bool>("assembly"); // the flag is on "assembleEvent", else on "specialEvent"
    QTest::addColumn<QString>("flag");
    QTest::newRow("cycle") << "Assemble" << true << "busy";
    QTest::newRow("fiducials") << "SpAffine" << false << "affineBusy";
    QTest::newRow("nozzle change") << "SpRplNzl" << false << "rplNzlBusy";
    QTest::newRow("origin") << "SpOriginFix" << false << "originFixBusy";
    QTest::newRow("stacks") << "SpStackFix" << false << "fixStackBusy";
    QTest::newRow("bulk") << "SpFindBulk" << false << "findBulkBusy";
}

// A caller that starts the next run from the clearing of the flag gets that run, and its flag
// cleared again after it.
void TestSpecial::startFromTheOwnClearingRuns()
{
    QFETCH(QString, service);
    QFETCH(bool, assembly);
    QFETCH(QString, flag);
    auto* srv = rig->services.root()->findChild<SpecialService*>(service);
    QVERIFY(srv && srv->wait->active());
    // Head 0 makes a nozzle change fail at once, and the empty stack list and bulk name leave
    // those runs nothing to do, so every row runs quickly.
    special()->rplNzlChlSet(0);   // a change that fails at once
    special()->stackListSet({});
    special()->bulkNameSet(QString());
    QObject* event = assembly ? static_cast<QObject*>(AssembleEvent::AssembleEventSolo.get()) : special();
    const QByteArray name = flag.toLatin1();
    auto busy = [&]() { return event->property(name).toBool(); };
    int runs = 0;
    // Each exit of the wait state is one run started.
    auto count = QObject::connect(srv->wait, &QState::exited, [&runs]() { ++runs; });
    // Made before the flag is set, so its handler sees the set, reads true and does nothing.
    Restarter again(event, name);
    event->setProperty(name, true);
    // Expected trace: set true, run 1 (runs 1), service clears, Restarter sets true, run 2 (runs
    // 2), service clears, Restarter skips, and the wait is active with the flag false.
    const bool done = waitUntil([&]() { return runs == 2 && srv->wait->active() && !busy(); }, 30000);
    QObject::disconnect(count);
    QVERIFY2(done, qPrintable(QStringLiteral("%1 runs, flag %2").arg(runs).arg(busy())));
    QCOMPARE(again.restarts, 1);
    // A third run would show up within this spin.
    spin(50);
    QCOMPARE(runs, 2);
}

// A right part, an empty nozzle and a wrong part as the simulated line sensor measures them; the board's
// turn is added to the record's rotation.
void TestSpecial::alignmentOnTheLineSensor_data()
{
    QTest::addColumn<double>("length");   // of the part on the nozzle; 0: none
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("boardAngle");
    QTest::addColumn<QString>("state");
    QTest::newRow("right part") << 1.0 << 0.5 << 0.0 << "CompOK";
    QTest::newRow("right part, board turned 2 degrees") << 1.0 << 0.5 << 2.0 << "CompOK";
    QTest::newRow("empty nozzle") << 0.0 << 0.0 << 0.0 << "NoComp";
    QTest::newRow("wrong part") << 1.6 << 0.8 << 0.0 << "CompErr";
}

void TestSpecial::alignmentOnTheLineSensor()
{
    QFETCH(double, length);
    QFETCH(double, width);
    QFETCH(double, boardAngle);
    QFETCH(QString, state);
    resetHead(1);
    // With no part placed the nozzle is empty, which gives the NoComp row.
    if (length > 0)
        world().placePart(1, heldPart(length, width));
    AssembleEvent::AssembleEventSolo->affineAngleSet(boardAngle);
    // Records in order the result changes and the busy flag's rises and falls.
    PublishLog log(&SpecialEvent::comp1OutChanged, &SpecialEvent::ccd1BusyChanged);
    // Setting the record starts the alignment; the part is to be placed turned 30 degrees.
    special()->ccd1CompSet(record(component(30)));
    QVERIFY(waitUntil([]() { return !special()->ccd1BusyGet(); }, 20000));
    // The result is published before the flag falls, so a caller woken by the falling flag reads
    // this run's answer.
    QCOMPARE(log.events, QStringList({"busy", "out", "idle"}));
    const QVariantMap out = special()->comp1OutGet();
    QCOMPARE(out.value("state").toString(), state);
    // QVariantMap keys come sorted, so the seven keys appear in this order whatever the state.
    QCOMPARE(out.keys(), QStringList({"centerDeviationX", "centerDeviationY", "placeDeviation", "rotation", "sizeH", "sizeV"})
                             + QStringList() << "state");
    if (state == "NoComp")
        QVERIFY(out.value("sizeH").toDouble() < 0.01 && out.value("sizeV").toDouble() < 0.01);
    if (length > 0) {
        const sim::HeadChannel h = world().head(1);
        QVERIFY(h.part.has_value());
        // Head angle is in hundredths of a degree; part turn plus head turn must reach 30 plus the
        // board angle, e.g. 32 degrees for the turned board, within 0.05.
        QVERIFY2(std::fabs(angleOff(h.part->rotation + h.angle / 100.0, 30 + boardAngle)) <= 0.05,
                 qPrintable(QString::number(h.part->rotation + h.angle / 100.0)));
    }
}

void TestSpecial::recordsThatStartNoAlignment_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::newRow("camera") << component(0, "Camera");
    QTest::newRow("none") << component(0, "None");
    QTest::newRow("3dsensor in lower case") << component(0, "3dsensor");
    QTest::newRow("empty record") << QVariantMap();
}

// Only the exact method "3DSensor" starts an alignment; the lower-case row shows the match is
// case-sensitive.
void TestSpecial::recordsThatStartNoAlignment()
{
    QFETCH(QVariantMap, values);
    const QVariantMap before{{"state", "before"}};
    special()->comp1OutSet(before);
    PublishLog log(&SpecialEvent::comp1OutChanged, &SpecialEvent::ccd1BusyChanged);
    special()->ccd1CompSet(record(values));
    spin(50);
    QVERIFY(log.events.isEmpty());
    // The earlier answer stays untouched, with neither result nor flag published.
    QCOMPARE(special()->comp1OutGet(), before);
    MotionRun run;
    run.add<WaitCCD>()->in.chl = 1;
    // No busy flag was raised, so the wait ends well within 200 ms.
    QVERIFY(run.run(200));
}

// An alignment that cancels itself (no range in the scan string) still answers and frees the cycle.
void TestSpecial::cancelledAlignmentAnswersCompErr()
{
    // Preset to CompOK, so the CompErr read later must come from this run.
    special()->comp1OutSet({{"state", "CompOK"}});
    PublishLog log(&SpecialEvent::comp1OutChanged, &SpecialEvent::ccd1BusyChanged);
    special()->ccd1CompSet(record(component(0, "3DSensor", "@Top=0.1;")));
    QVERIFY(waitUntil([]() { return !special()->ccd1BusyGet(); }, 2000));
    QCOMPARE(log.events, QStringList({"busy", "out", "idle"}));
    QCOMPARE(special()->comp1OutGet().value("state").toString(), QString("CompErr"));
    // A cancelled run answers with the same seven keys as a measured one.
    QCOMPARE(special()->comp1OutGet().size(), 7);
    // The head's alignment state has been left, so the next record can start it.
    QVERIFY(rig->services.root()->service->special->ccdAlign->align(1)->active() == false);
}

void TestSpecial::bothHeadsAlignAtOnce()
{
    resetHead(1);
    resetHead(2);
    world().placePart(1, heldPart(1.0, 0.5));
    // Moves take real time, so both alignments are still running when the second record for head 1
    // arrives.
    core().setTimeScale(1.0);
    special()->ccd1CompSet(record(component(0)));
    special()->ccd2CompSet(record(component(90)));
    QVERIFY(special()->ccd1BusyGet() && special()->ccd2BusyGet());
    // A second record for a running head is not queued.
    special()->ccd1CompSet(record(component(45)));
    QVERIFY(waitUntil([]() { return !special()->ccd1BusyGet() && !special()->ccd2BusyGet(); }, 20000));
    // Head 1's answer comes from its first record; head 2 held no part, hence NoComp.
    QCOMPARE(special()->comp1OutGet().value("state").toString(), QString("CompOK"));
    QCOMPARE(special()->comp2OutGet().value("state").toString(), QString("NoComp"));
    spin(50);
    // No queued run raises the flag again after the first one ends.
    QVERIFY(!special()->ccd1BusyGet());
}

// A step that sets the record finds the flag set at its chain's next step.
void TestSpecial::flagSetBeforeTheChainMovesOn()
{
    resetHead(1);
    // Moves that take time: the alignment is still under way when the chain goes on.
    core().setTimeScale(1.0);
    MotionRun run;
    // Sets both records in one step, then ends it, so the chain's next step runs right after.
    auto* set = run.add<Action>(QString());
    set->bind([set]() {
        special()->ccd1CompSet(record(component(0)));
        special()->safe2CompSet(record(component(0)));
        emit set->end();
    });
    auto* next = run.add<Action>(QString());
    bool busyThen = false;
    // Both flags must already be true when the next step runs, so a wait placed there cannot pass
    // early.
    next->bind([&]() {
        busyThen = special()->ccd1BusyGet() && special()->safe2BusyGet();
        emit next->end();
    });
    auto* wait = run.add<WaitCCD>();
    // The WaitCCD with head 0 waits for both alignment flags; the safety check has its own flag,
    // waited on below.
    wait->in.chl = 0;
    QVERIFY(run.run(20000));
    QVERIFY(busyThen);
    QVERIFY(!special()->ccd1BusyGet());
    QVERIFY(waitUntil([]() { return !special()->safe2BusyGet(); }, 20000));
}

// "Safe" comes only from a check that looked and found the nozzle empty in this very run.
void TestSpecial::checkSafeOnlyFromThisRun()
{
    resetHead(1);
    PublishLog log(&SpecialEvent::safe1OutChanged, &SpecialEvent::safe1BusyChanged);
    special()->safe1CompSet(record(component(0)));
    QVERIFY(waitUntil([]() { return !special()->safe1BusyGet(); }, 20000));
    // An empty nozzle, actually scanned in this run, is the only way to get Safe.
    QCOMPARE(special()->safe1OutGet(), QVariantMap({{"state", "Safe"}}));
    QCOMPARE(log.events, QStringList({"busy", "out", "idle"}));

    // A check that cannot scan (no range) did not look: never "Safe" from the earlier finding.
    special()->safe1CompSet(record(component(0, "3DSensor", "@Top=0.1;")));
    QVERIFY(waitUntil([]() { return !special()->safe1BusyGet(); }, 2000));
    // Although the previous check found Safe, a check without a range did not look and answers
    // Retention.
    QCOMPARE(special()->safe1OutGet(), QVariantMap({{"state", "Retention"}}));

    // A part that stays on when the valve closes.
    sim::HeldPart stuck = heldPart(1.0, 0.5);
    // A sticky part stays on the nozzle when the valve closes, so the check must not report Safe.
    stuck.sticky = true;
    world().placePart(1, stuck);
    special()->safe1CompSet(record(component(0)));
    QVERIFY(waitUntil([]() { return !special()->safe1BusyGet(); }, 20000));
    QCOMPARE(special()->safe1OutGet(), QVariantMap({{"state", "Retention"}}));

    // An empty record starts nothing.
    PublishLog second(&SpecialEvent::safe2OutChanged, &SpecialEvent::safe2BusyChanged);
    // An empty record starts no check: no result, no flag change.
    special()->safe2CompSet(QSqlRecord());
    spin(30);
    QVERIFY(second.events.isEmpty() && !special()->safe2BusyGet());
}

void TestSpecial::waitHeadsOver_data()
{
    QTest::addColumn<int>("chl");
    QTest::addColumn<bool>("busy1");
    QTest::addColumn<bool>("busy2");
    QTest::addColumn<bool>("over");
    // Head 1 waits only on busy1, head 2 only on busy2, and 0 or any other number waits on both.
    const struct
    {
        int chl;
        bool busy1, busy2, over;
    } rows[] = {
        {0, false, false, true}, {0, false, true, false}, {0, true, false, false}, {0, true, true, false},
        {1, false, false, true}, {1, false, true, true},  {1, true, false, false}, {1, true, true, false},
        {2, false, false, true}, {2, false, true, false}, {2, true, false, true},  {2, true, true, false},
        {3, false, false, true}, {3, false, true, false}, {3, true, false, false}, // no such head: both
    };
    for (const auto& r : rows)
        QTest::addRow("chl %d, busy %d %d", r.chl, r.busy1, r.busy2) << r.chl << r.busy1 << r.busy2 << r.over;
}

void TestSpecial::waitHeadsOver()
{
    QFETCH(int, chl);
    QFETCH(bool, busy1);
    QFETCH(bool, busy2);
    QFETCH(bool, over);
    // The decision is a static function, checked here without running a wait.
    QCOMPARE(WaitHeads::over(chl, busy1, busy2), over);
}

// The wait tests on entry (a finished check costs no poll) and with chl 0 waits for both heads.
void TestSpecial::waitEndsAtOnceAndWaitsForBoth()
{
    // Head 2 is idle, so a wait on head 2 must end even while head 1 is busy.
    special()->safe1BusySet(true);
    {
        MotionRun run;
        auto* wait = run.add<WaitSafe>();
        wait->in.chl = 2;
        // Still waiting when the event loop next turns: no test before the first poll's end.
        bool waitingAfterEntry = true;
        // At entry a zero-delay timer is scheduled; if the wait only tested its heads after a
        // first poll, it would still be active when that timer fires.
        wait->enterWith(
            [&]() { QTimer::singleShot(0, wait, [&]() { waitingAfterEntry = wait->active(); }); });
        QVERIFY(run.run(1000));
        spin(10);
        QVERIFY(!waitingAfterEntry);
    }
    {
        MotionRun run;
        run.add<WaitSafe>()->in.chl = 0;
        // Head 0 waits for both heads; head 1 becomes idle after 100 ms, and the 95 ms bound
        // leaves room for timer slack.
        QTimer::singleShot(100, []() { special()->safe1BusySet(false); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(run.run(2000));
        QVERIFY(clock.elapsed() >= 95);
    }
    special()->ccd2BusySet(true);
    {
        MotionRun run;
        run.add<WaitCCD>()->in.chl = 2;
        // Head 2 is busy, so the wait has not ended within 60 ms; once it is idle, the same run is
        // given another 1000 ms.
        QVERIFY(!run.run(60));
        special()->ccd2BusySet(false);
        QVERIFY(run.run(1000));
    }
}

void TestSpecial::nozzleChange_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("tips");
    QTest::addColumn<int>("exchanges");
    // Slots 2 and 4 are empty; a type found in the bank counts two bank exchanges in these rows,
    // the other rows none.
    const QStringList layout{"CN100", "Empty", "CN140", "Empty", "CN220"};
    QTest::newRow("type in the bank") << layout << "CN220" << true << QString() << 2;
    QTest::newRow("type already fitted") << layout << "CN040" << true << Same << 0;
    QTest::newRow("type missing") << layout << "CN030" << false << NotFound << 0;
}

// After the wait and the protection, the change as the bank allows it; outcome, flag, dialog in order.
void TestSpecial::nozzleChange()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, wanted);
    QFETCH(bool, ok);
    QFETCH(QString, tips);
    QFETCH(int, exchanges);
    bankLayout(layout);
    // Preset to the opposite of the expected answer, so the checked value must have been written
    // by this run.
    special()->rplNzlOKSet(!ok);
    PublishLog log(&SpecialEvent::rplNzlOKChanged, &SpecialEvent::rplNzlBusyChanged);
    ProtectionCount protections(rig->services.security());
    special()->rplNzlChlSet(1);
    special()->rplNzlTypeSet(wanted);
    QElapsedTimer clock;
    clock.start();
    // Set last: chl and type are already in place when the flag starts the change.
    special()->rplNzlBusySet(true);
    QVERIFY(waitUntil([]() { return !special()->rplNzlBusyGet(); }, 60000));
    // The service waits WaitMs before it protects and moves.
    QVERIFY(clock.elapsed() >= SpRplNzl::WaitMs);
    QCOMPARE(special()->rplNzlOKGet(), ok);
    // The blocking dialog opens before the flag rises and closes only after it falls.
    QCOMPARE(log.events, QStringList({"block open 更换吸嘴...", "busy", "out", "idle", "block close"}));
    QCOMPARE(protections.count, 1);
    QCOMPARE(bank->exchanges(), exchanges);
    if (!tips.isEmpty())
        QCOMPARE(rig->services.motion.dialogs.count("tips", tips), 1);
    if (ok)
        QCOMPARE(db()->nozzleHead1Get(), wanted);
}

void TestSpecial::secondStartDuringTheWaitChangesOnce()
{
    bankLayout({"CN100", "Empty", "CN140", "Empty", "CN220"});
    ProtectionCount protections(rig->services.security());
    special()->rplNzlChlSet(1);
    special()->rplNzlTypeSet("CN220");
    special()->rplNzlBusySet(true);
    // Still inside the service's wait, the flag is set again and then cleared.
    spin(300);
    special()->rplNzlBusySet(true);
    // Nor does clearing the flag stop the change.
    special()->rplNzlBusySet(false);
    // Waits until protection has begun, proving the run continued past the clearing.
    QVERIFY(waitUntil([&]() { return rig->services.security()->busy || protections.count > 0; }, 5000));
    QVERIFY(waitUntil([&]() { return !rig->services.root()->service->special->rplNzl->run->active(); }, 60000));
    QVERIFY(special()->rplNzlOKGet());
    QCOMPARE(protections.count, 1);
    QCOMPARE(bank->exchanges(), 2);
    // Long enough for a queued second run to begin; the protection count staying at 1 shows none
    // was queued.
    spin(1200);
    QCOMPARE(protections.count, 1);
}

void TestSpecial::noSuchHeadFailsWithoutMoving_data()
{
    QTest::addColumn<int>("chl");
    // 0 is what the head number holds before any caller sets it.
    QTest::newRow("0, as it starts") << 0;
    QTest::newRow("3") << 3;
    QTest::newRow("-1") << -1;
}

void TestSpecial::noSuchHeadFailsWithoutMoving()
{
    QFETCH(int, chl);
    special()->rplNzlOKSet(true);
    ProtectionCount protections(rig->services.security());
    special()->rplNzlChlSet(chl);
    special()->rplNzlTypeSet("CN220");
    special()->rplNzlBusySet(true);
    QVERIFY(waitUntil([]() { return !special()->rplNzlBusyGet(); }, 5000));
    QVERIFY(!special()->rplNzlOKGet());
    QCOMPARE(protections.count, 0);
    // A refused head sends no command to the gantry driver or head 1.
    QVERIFY(motiontest::commandsTo(core(), DriverxyCmd).empty());
    QVERIFY(motiontest::commandsTo(core(), Head1Cmd).empty());
}

void TestSpecial::originFix()
{
    // Offsets the origin mark, in mm, from the simulated origin; truth is the same point in axis
    // counts, computed from the machine state.
    rig->mark.setOffset(0.3, -0.2);
    const auto truth = world().with([this](sim::MachineState& m) { return rig->mark.trueCounts(m); });
    PublishLog log(&SpecialEvent::originFixOKChanged, &SpecialEvent::originFixBusyChanged);
    ProtectionCount protections(rig->services.security());
    special()->originFixBusySet(true);
    QVERIFY(waitUntil([]() { return !special()->originFixBusyGet(); }, 60000));
    QVERIFY(special()->originFixOKGet());
    // Same order as the nozzle change: dialog open, flag up, answer, flag down, dialog closed.
    QCOMPARE(log.events, QStringList({"block open 原点校正...", "busy", "out", "idle", "block close"}));
    QCOMPARE(protections.count, 1);
    const QPointF origin = motiontest::storedOrigin();
    // Stored origin must lie within one count of the true one on each axis.
    QVERIFY2(std::abs(origin.x() - truth[0]) <= 1 && std::abs(origin.y() - truth[1]) <= 1,
             qPrintable(QStringLiteral("stored (%1, %2), true (%3, %4)").arg(origin.x()).arg(origin.y()).arg(truth[0]).arg(truth[1])));
    // The camera is off again after the run.
    QVERIFY(!rig->videoOn("Ucam"));
}

void TestSpecial::hiddenOriginMarkKeepsTheRow()
{
    rig->mark.setOffset(0.3, -0.2);
    rig->mark.setHidden(true);
    const QPointF before = motiontest::storedOrigin();
    // Preset to true, so the false below must come from this run.
    special()->originFixOKSet(true);
    special()->originFixBusySet(true);
    QVERIFY(waitUntil([]() { return !special()->originFixBusyGet(); }, 60000));
    QVERIFY(!special()->originFixOKGet());
    // A mark that cannot be found leaves the stored origin as it was.
    QCOMPARE(motiontest::storedOrigin(), before);
}

// The moc include is needed because Q_OBJECT classes are declared in this .cpp.
QTEST_MAIN(TestSpecial)
#include "test_special.moc"
