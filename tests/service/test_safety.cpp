// The safety service's requests in the running start-up machine: routing, the one-at-a-time frame,
// the client step SecuritySync, the head protection, the Locate service and the head initialisation,
// against the simulated machine (time scale 0; a node kept busy where a request must meet a move).

#include "servicerig.h"

#include "headinit.h"
#include "locate.h"
#include "needleactions.h"
#include "nozzleactions.h"
#include "protection.h"
#include "securityinit.h"
#include "securitylocate.h"

#include "logcapture.h"
#include "movewatch.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <cmath>

Q_DECLARE_METATYPE(LocateIn)

using motiontest::MotionRun;
using servicetest::ServiceRig;
using servicetest::spin;
using servicetest::waitUntil;

namespace {
SecurityEvent* security() { return SecurityEvent::SecurityEventSolo; }

// The command ids on one frame id, in order.
QList<int> ids(sim::BridgeCore& core, uint32_t fid)
{
    QList<int> out;
    for (const motiontest::BusCommand& c : motiontest::commandsTo(core, fid))
        out << c.data[0];
    return out;
}

QPointF gantryTarget(sim::World& world)
{
    const sim::MachineState m = world.snapshot();
    return {m.gantry.toX, m.gantry.toY};
}

// Records entries and exits of the request services' bodies, in order ("+Locate", "-Locate").
class BodyLog
{
public:
    explicit BodyLog(SecuritySrv* srv)
    {
        watch(srv->protection->safe, "Protection");
        watch(srv->locate->loop, "Locate");
        watch(srv->headInit->init, "InitHead");
        watch(srv->coordinateInit->init, "InitCoordinate");
    }
    ~BodyLog()
    {
        for (const auto& c : connections)
            QObject::disconnect(c);
    }
    QStringList events;
    QStringList entered() const { return events.filter(QRegularExpression("^\\+")); }

private:
    void watch(QState* body, const QString& name)
    {
        connections << QObject::connect(body, &QState::entered, [this, name]() { events << "+" + name; });
        connections << QObject::connect(body, &QState::exited, [this, name]() { events << "-" + name; });
    }
    QList<QMetaObject::Connection> connections;
};

// A Python stand-in for the tray cell: records its arguments; answers `answer` when set, else the
// installed function's answer.
bool recordTrayCells(const QString& answer = QString())
{
    return RunPy::evalScript(QStringLiteral(
        "import database\n"
        "if not hasattr(database, '_installed_tray_chip'):\n"
        "    database._installed_tray_chip = database.tray_chip\n"
        "database._tray_calls = []\n"
        "database._tray_answer = %1\n"
        "def _recorded(stack, mode, chl=1):\n"
        "    database._tray_calls.append([stack, mode, chl])\n"
        "    if database._tray_answer is not None:\n"
        "        return database._tray_answer\n"
        "    return database._installed_tray_chip(stack, mode, chl)\n"
        "database.tray_chip = _recorded\n").arg(answer.isEmpty() ? QStringLiteral("None") : answer));
}

QVariantList trayCalls()
{
    return RunPy::callScript(QStringLiteral("database._tray_calls")).toList();
}

const sim::Fault slowDrive(int ms) { return {sim::FaultKind::BusyFor, DriverxyCmd, sim::AnyOpt, 1, 0, ms}; }
}

class TestSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        rig = std::make_unique<ServiceRig>();
        QVERIFY(rig->ok());
        QVERIFY(rig->open());
        QVERIFY(recordTrayCells());
    }
    void init()
    {
        QVERIFY(rig->reset());
        QVERIFY(recordTrayCells());
        DatabaseEvent::dbEventSolo->head1EnableSet(true);
        DatabaseEvent::dbEventSolo->head2EnableSet(true);
    }
    void cleanupTestCase() { rig.reset(); }

    void routing_data();
    void routing();
    void oneRunForRequestsWhileTaken();
    void protectionDuringAMoveRunsAfterIt();
    void pageRequestWaitsForAnotherClient_data();
    void pageRequestWaitsForAnotherClient();

    void syncWithoutRequestOnlyWaits();
    void syncRequestCostsTwoPolls();
    void syncTakesOnlyItsOwnAnswer_data();
    void syncTakesOnlyItsOwnAnswer();

    void protection_data();
    void protection();
    void cancelledProtectionProtectsNextTime();

    void locateKeys_data();
    void locateKeys();
    void locateStacks_data();
    void locateStacks();
    void locateRefused_data();
    void locateRefused();
    void requestsDuringAMoveRunOnce();
    void requestDuringTheProtectionIsTheFirstMove_data();
    void requestDuringTheProtectionIsTheFirstMove();
    void chainedMoveIsProtected_data();
    void chainedMoveIsProtected();
    void streamIsFollowed_data();
    void streamIsFollowed();
    void moveHeldAtTheGateIsProtectedAsItLeaves_data();
    void moveHeldAtTheGateIsProtectedAsItLeaves();
    void loweringThatOvertakesTheMoveIsHomedFirst_data();
    void loweringThatOvertakesTheMoveIsHomedFirst();
    void locateProtection_data();
    void locateProtection();

    void initHeadWithBothHeadsDisabled();
    void reopenedDuringABodyServesAgain();

private:
    std::unique_ptr<ServiceRig> rig;
};

// "srv" -> the body that ran (none for a request no service takes), and frames on the bus only then.
void TestSafety::routing_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<QString>("body");

    QTest::newRow("Protection") << QVariantMap{{"srv", "Protection"}} << "Protection";
    QTest::newRow("Locate") << QVariantMap{{"srv", "Locate"}, {"name", "Dcam"}} << "Locate";
    QTest::newRow("InitHead") << QVariantMap{{"srv", "InitHead"}} << "InitHead";
    QTest::newRow("equals, not contains") << QVariantMap{{"srv", "InitHeads"}} << "";
    QTest::newRow("case counts") << QVariantMap{{"srv", "protection"}} << "";
    QTest::newRow("no srv") << QVariantMap{{"name", "Locate"}} << "";
    QTest::newRow("unknown") << QVariantMap{{"srv", "Elsewhere"}} << "";
    QTest::newRow("affine without tmp") << QVariantMap{{"srv", "Affine"}, {"pts", QVariantList{}}} << "";
}

void TestSafety::routing()
{
    QFETCH(QVariantMap, request);
    QFETCH(QString, body);
    BodyLog log(rig->security());
    ServiceRig::post(request);
    spin(60);
    QVERIFY(rig->idle());
    QCOMPARE(log.entered(), body.isEmpty() ? QStringList() : QStringList{"+" + body});
    const int frames = motiontest::commandsTo(rig->core(), Head1Cmd).size() + motiontest::commandsTo(rig->core(), Head2Cmd).size();
    QCOMPARE(frames > 0, !body.isEmpty());
    QVERIFY(!rig->security()->busy);
}

// Requests for a service already past its wait start nothing: two posted in one pass, and one posted
// from a handler on the body's entry, each give one run.
void TestSafety::oneRunForRequestsWhileTaken()
{
    BodyLog log(rig->security());
    ServiceRig::post({{"srv", "InitHead"}});
    ServiceRig::post({{"srv", "InitHead"}});
    spin(30);
    QVERIFY(rig->idle(10000));
    QCOMPARE(log.entered(), QStringList{"+InitHead"});
    QCOMPARE(ids(rig->core(), Head2Cmd).count(HeadCmd_NEEDLE_RST), 1);

    log.events.clear();
    const auto again = connect(rig->security()->headInit->init, &QState::entered, this,
                               []() { ServiceRig::post({{"srv", "InitHead"}}); });
    ServiceRig::post({{"srv", "InitHead"}});
    spin(30);
    QVERIFY(rig->idle(10000));
    disconnect(again);
    spin(30);
    QVERIFY(rig->idle(10000));
    QCOMPARE(log.entered(), QStringList{"+InitHead"});
}

void TestSafety::protectionDuringAMoveRunsAfterIt()
{
    BodyLog log(rig->security());
    rig->core().addFault(slowDrive(300));
    ServiceRig::post({{"srv", "Locate"}, {"name", "Dcam"}});
    QVERIFY(waitUntil([&]() { return rig->world().gantryMoving() || rig->security()->locate->lct->active(); }, 1000));
    ServiceRig::post({{"srv", "Protection"}});
    spin(30);
    QVERIFY(rig->idle());
    QCOMPARE(log.events, (QStringList{"+Locate", "-Locate", "+Protection", "-Protection"}));
}

// A page's request posted while the service serves another client's request (through SecuritySync)
// starts only once that one is done.
void TestSafety::pageRequestWaitsForAnotherClient_data()
{
    QTest::addColumn<QVariantMap>("client");
    QTest::addColumn<QVariantMap>("page");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("InitHead during Locate") << QVariantMap{{"srv", "Locate"}, {"name", "Dcam"}}
                                            << QVariantMap{{"srv", "InitHead"}}
                                            << QStringList{"+Locate", "-Locate", "+InitHead", "-InitHead"};
    QTest::newRow("Locate during Protection") << QVariantMap{{"srv", "Protection"}}
                                              << QVariantMap{{"srv", "Locate"}, {"name", "Dump"}}
                                              << QStringList{"+Protection", "-Protection", "+Locate", "-Locate"};
}

void TestSafety::pageRequestWaitsForAnotherClient()
{
    QFETCH(QVariantMap, client);
    QFETCH(QVariantMap, page);
    QFETCH(QStringList, order);
    // The client's work takes a while: the drive and the head busy for 300 ms at their first command.
    rig->core().addFault(slowDrive(300));
    rig->core().addFault({sim::FaultKind::BusyFor, Head1Cmd, sim::AnyOpt, 1, 0, 300});
    BodyLog log(rig->security());
    motiontest::MotionRun run;
    auto* sync = run.add<SecuritySync>();
    sync->in.msg = client;
    sync->startWith([this, page]() {
        QTimer::singleShot(100, this, [page]() { ServiceRig::post(page); });
    });
    QVERIFY(run.run(5000));
    QVERIFY(rig->idle(10000));
    QCOMPARE(log.events, order);
}

// An empty request is a pure wait: nothing posted, done once the running body has ended.
void TestSafety::syncWithoutRequestOnlyWaits()
{
    rig->core().addFault(slowDrive(300));
    ServiceRig::post({{"srv", "Locate"}, {"name", "Dcam"}});
    QVERIFY(waitUntil([&]() { return rig->security()->busy; }, 1000));
    QSignalSpy posted(security(), &SecurityEvent::cppMsgChanged);
    bool busyAtEnd = true;
    MotionRun run;
    auto* sync = run.add<SecuritySync>();
    sync->out.msg = {{"left", "over"}};
    sync->endWith([&]() { busyAtEnd = rig->security()->busy; });
    QVERIFY(run.run(3000));
    QVERIFY(!busyAtEnd);
    QVERIFY(rig->security()->locate->wait->active());
    QCOMPARE(posted.count(), 0);
    QVERIFY(sync->out.msg.isEmpty());
}

// Two polls of 20 ms at least: one before posting, one after.
void TestSafety::syncRequestCostsTwoPolls()
{
    BodyLog log(rig->security());
    MotionRun run;
    auto* sync = run.add<SecuritySync>();
    sync->in.msg = {{"srv", "Protection"}};
    QElapsedTimer clock;
    clock.start();
    QVERIFY(run.run(3000));
    QVERIFY2(clock.elapsed() >= 40, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(log.entered(), QStringList{"+Protection"});
}

// Only the answer given to this very request counts: one that repeats its tag. A stand-in service
// answers requests whose "srv" is "Echo" as the nozzle and affine services do.
void TestSafety::syncTakesOnlyItsOwnAnswer_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<QString>("answering");   // "own": the answer with the request's tag
    QTest::addColumn<bool>("taken");

    QTest::newRow("own answer") << QVariantMap{{"srv", "Echo"}} << "own" << true;
    QTest::newRow("answer with another tag") << QVariantMap{{"srv", "Echo"}} << "other" << false;
    QTest::newRow("answer without tag") << QVariantMap{{"srv", "Echo"}} << "untagged" << false;
    QTest::newRow("nobody takes it, an earlier answer stands") << QVariantMap{{"srv", "Affine"}, {"pts", QVariantList{}}}
                                                               << "none" << false;
}

void TestSafety::syncTakesOnlyItsOwnAnswer()
{
    QFETCH(QVariantMap, request);
    QFETCH(QString, answering);
    QFETCH(bool, taken);
    security()->srvResultSet({{"srv", request.value("srv")}, {"ok", true}, {SecuritySync::TagKey, 0}});
    const auto echo = connect(security(), &SecurityEvent::cppMsgChanged, this, [answering](const QVariantMap& msg) {
        if (msg.value("srv") != "Echo")
            return;
        QVariantMap answer = SecuritySrv::answerFor(msg);
        answer.insert("ok", true);
        if (answering == "other")
            answer.insert(SecuritySync::TagKey, msg.value(SecuritySync::TagKey).toLongLong() + 1);
        else if (answering == "untagged")
            answer.remove(SecuritySync::TagKey);
        security()->srvResultSet(answer);
    });
    QVariantMap posted;
    QObject scope; // the handlers go with it, however the test ends
    const auto seen =
        connect(security(), &SecurityEvent::cppMsgChanged, &scope, [&](const QVariantMap& m) { posted = m; });
    MotionRun run;
    auto* sync = run.add<SecuritySync>();
    sync->in.msg = request;
    QVERIFY(run.run(3000));
    disconnect(echo);
    disconnect(seen);
    QVERIFY(posted.contains(SecuritySync::TagKey));
    QCOMPARE(posted.value("srv"), request.value("srv"));
    if (taken)
        QCOMPARE(sync->out.msg, security()->srvResultGet());
    else
        QVERIFY(sync->out.msg.isEmpty());
}

// HeadProtection: the rows that change the ordered commands. Heads: command ids of nozzle 1 and of
// nozzle 2 (the needle shares its frames); valves: "channel:option" of each valve command.
void TestSafety::protection_data()
{
    QTest::addColumn<QList<bool>>("flags");    // nozzle1Safe, nozzle2Safe, needleSafe
    QTest::addColumn<QList<bool>>("enabled");  // head1Enable, head2Enable
    QTest::addColumn<bool>("valve");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QList<int>>("head1");
    QTest::addColumn<QList<int>>("head2");
    QTest::addColumn<QStringList>("valves");

    const QList<bool> allSafe{true, true, true};
    const QList<bool> both{true, true};
    const int agl = HeadCmd_AGL_SET, down = HeadCmd_HGH_SET, home = HeadCmd_HGH_RST;
    const int pull = HeadCmd_NEEDLE_SET, reset = HeadCmd_NEEDLE_RST;
    const QStringList closed{"1:0", "2:0"};
    QTest::newRow("all safe") << allSafe << both << true << false << QList<int>{agl} << QList<int>{agl} << closed;
    QTest::newRow("nozzle 1 unsafe") << QList<bool>{false, true, true} << both << true << false
                                     << QList<int>{agl, down, home} << QList<int>{agl} << closed;
    QTest::newRow("nozzle 2 unsafe") << QList<bool>{true, false, true} << both << true << false
                                     << QList<int>{agl} << QList<int>{agl, down, home} << closed;
    QTest::newRow("needle unsafe") << QList<bool>{true, true, false} << both << true << false
                                   << QList<int>{agl} << QList<int>{agl, pull, reset} << closed;
    QTest::newRow("nothing safe") << QList<bool>{false, false, false} << both << true << false
                                  << QList<int>{agl, down, home} << QList<int>{agl, down, home, pull, reset} << closed;
    QTest::newRow("head 1 disabled and unsafe") << QList<bool>{false, true, true} << QList<bool>{false, true} << true
                                                << false << QList<int>{agl} << QList<int>{agl} << closed;
    QTest::newRow("valves left alone") << allSafe << both << false << false << QList<int>{agl} << QList<int>{agl}
                                       << QStringList();
    QTest::newRow("cancelled") << QList<bool>{false, false, false} << both << true << true << QList<int>{}
                               << QList<int>{} << QStringList();
}

void TestSafety::protection()
{
    QFETCH(QList<bool>, flags);
    QFETCH(QList<bool>, enabled);
    QFETCH(bool, valve);
    QFETCH(bool, cancel);
    QFETCH(QList<int>, head1);
    QFETCH(QList<int>, head2);
    QFETCH(QStringList, valves);
    ServiceRig::safeFlags(flags[0], flags[1], flags[2]);
    DatabaseEvent::dbEventSolo->head1EnableSet(enabled[0]);
    DatabaseEvent::dbEventSolo->head2EnableSet(enabled[1]);
    MotionRun run;
    auto* safe = run.add<HeadProtection>();
    safe->startWith([safe, valve, cancel]() {
        safe->in.valve = valve;
        safe->behavior.cancel = cancel;
    });
    QSignalSpy summed(safe, &Action::sumUp);
    QVERIFY(run.run(5000));
    QCOMPARE(ids(rig->core(), Head1Cmd), head1);
    QCOMPARE(ids(rig->core(), Head2Cmd), head2);
    QStringList valveLog;
    for (const motiontest::BusCommand& c : motiontest::commandsTo(rig->core(), Valve1Cmd))
        valveLog << QStringLiteral("%1:%2").arg(c.data[2]).arg(int(qint8(c.data[3])));
    QCOMPARE(valveLog, valves);
    QCOMPARE(summed.count(), cancel ? 0 : 1);
    QVERIFY(!safe->behavior.cancel);
    // The needle only after both heads are done.
    const auto h1 = motiontest::commandsTo(rig->core(), Head1Cmd);
    const auto needle = motiontest::commandsTo(rig->core(), Head2Cmd, HeadCmd_NEEDLE_SET);
    if (!needle.empty() && !h1.empty())
        QVERIFY(needle.front().tUs > h1.back().tUs);
    if (!cancel)
        QVERIFY(SecurityEvent::SecurityEventSolo->needleSafeGet());
}

// `cancel` holds for one entry only.
void TestSafety::cancelledProtectionProtectsNextTime()
{
    ServiceRig::safeFlags(true, true, true);
    MotionRun run;
    auto* first = run.add<HeadProtection>();
    first->behavior.cancel = true;
    QVERIFY(run.run(3000));
    QVERIFY(ids(rig->core(), Head1Cmd).isEmpty());
    QVERIFY(!first->behavior.cancel);
    // Entered again without a new setting.
    run.machine.stop();
    QVERIFY(waitUntil([&]() { return !run.machine.isRunning(); }, 1000));
    QVERIFY(run.run(3000));
    QCOMPARE(ids(rig->core(), Head1Cmd), QList<int>{HeadCmd_AGL_SET});
}

// The request's keys and their defaults -> the gantry's target, speed and accuracy. Seeded geometry
// (counts): Origin (5000, 40000), 100 and 1000 counts per mm; tools Head1 (-40, 0); Platform Dcam
// (60, -10); the moving speed 80.
void TestSafety::locateKeys_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<QPointF>("target");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("mode");

    const int high = DriverxyCmd_HIGH_MODE;
    QTest::newRow("defaults") << QVariantMap{{"srv", "Locate"}} << QPointF(5000, 40000) << 80 << high;
    QTest::newRow("tool and row") << QVariantMap{{"srv", "Locate"}, {"head", "Head1"}, {"name", "Dcam"}}
                                  << QPointF(7000, 30000) << 80 << high;
    QTest::newRow("offset") << QVariantMap{{"srv", "Locate"}, {"offset", QPointF(1.5, -2.25)}} << QPointF(5150, 37750)
                            << 80 << high;
    QTest::newRow("offset as a map") << QVariantMap{{"srv", "Locate"}, {"offset", QVariantMap{{"x", 1.5}, {"y", "-2.25"}}}}
                                     << QPointF(5150, 37750) << 80 << high;
    QTest::newRow("offset as a list of texts")
        << QVariantMap{{"srv", "Locate"}, {"offset", QVariantList{"1.5", " -2.25 "}}} << QPointF(5150, 37750) << 80
        << high;
    QTest::newRow("speed cut toward zero") << QVariantMap{{"srv", "Locate"}, {"speed", 35.9}} << QPointF(5000, 40000)
                                           << 35 << high;
    QTest::newRow("speed as text") << QVariantMap{{"srv", "Locate"}, {"speed", "60"}} << QPointF(5000, 40000) << 60 << high;
    QTest::newRow("columns") << QVariantMap{{"srv", "Locate"}, {"head", "Needle"}, {"table", "LeftStackBank"},
                                            {"name", "LeftStack01"}, {"tagX", "NeedleX"}, {"tagY", "NeedleY"}}
                             << QPointF(5000, 88500) << 80 << high;
    QTest::newRow("encoder row") << QVariantMap{{"srv", "Locate"}, {"table", "LinerEncoder"}, {"name", "Max"}}
                                 << QPointF(60000, 450000) << 80 << high;
    QTest::newRow("accuracy") << QVariantMap{{"srv", "Locate"}, {"accuracy", "Low"}} << QPointF(5000, 40000) << 80
                              << int(DriverxyCmd_LOW_MODE);
}

void TestSafety::locateKeys()
{
    QFETCH(QVariantMap, request);
    QFETCH(QPointF, target);
    QFETCH(int, speed);
    QFETCH(int, mode);
    rig->world().with([](sim::MachineState& m) { m.gantry.fromX = m.gantry.toX = m.gantry.fromY = m.gantry.toY = 1; });
    ServiceRig::post(request);
    spin(10);
    QVERIFY(rig->idle());
    QCOMPARE(gantryTarget(rig->world()), target);
    const sim::MachineState m = rig->world().snapshot();
    QCOMPARE(m.gantry.speed, speed);
    QCOMPARE(m.gantry.accuracy, mode);
}

// Stack names choose table and row in the order LeftStack, RightStack, VibrationFeeder, Tray, Bulk;
// a tray is the platform origin plus the tray's current cell for the head's number.
void TestSafety::locateStacks_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<LocateIn>("same");        // the plain move to the same place
    QTest::addColumn<QVariantList>("trayCall");

    auto in = [](const QString& head, const QString& table, const QString& name, QPointF offset = {}) {
        LocateIn i;
        i.head = head;
        i.table = table;
        i.name = name;
        i.offset = offset;
        return i;
    };
    QTest::newRow("left stack over a requested table")
        << QVariantMap{{"srv", "Locate"}, {"stack", "LeftStack05"}, {"table", "Platform"}}
        << in("Ucam", "LeftStackBank", "LeftStack05") << QVariantList();
    QTest::newRow("right stack with an offset")
        << QVariantMap{{"srv", "Locate"}, {"stack", "RightStack29"}, {"head", "Head1"}, {"offset", QPointF(0.5, 0)}}
        << in("Head1", "RightStackBank", "RightStack29", {0.5, 0}) << QVariantList();
    QTest::newRow("vibration feeder") << QVariantMap{{"srv", "Locate"}, {"stack", "VibrationFeeder07"}}
                                      << in("Ucam", "VibrationFeeder", "VibrationFeeder07") << QVariantList();
    QTest::newRow("bulk") << QVariantMap{{"srv", "Locate"}, {"stack", "Bulk03"}} << in("Ucam", "BulkBank", "Bulk03")
                          << QVariantList();
    QTest::newRow("tray for head 2, table and row ignored")
        << QVariantMap{{"srv", "Locate"}, {"stack", "Tray01"}, {"head", "Head2"}, {"table", "BulkBank"},
                       {"name", "Bulk01"}, {"offset", QPointF(1, -1)}}
        << in("Head2", "Platform", "Origin", {161, 394}) << QVariantList{"Tray01", "Current", 2};
    QTest::newRow("tray for head 1") << QVariantMap{{"srv", "Locate"}, {"stack", "Tray01"}, {"head", "Head1"}}
                                     << in("Head1", "Platform", "Origin", {160, 395}) << QVariantList{"Tray01", "Current", 1};
    QTest::newRow("tray for the camera") << QVariantMap{{"srv", "Locate"}, {"stack", "Tray02"}}
                                         << in("Ucam", "Platform", "Origin", {290, 395}) << QVariantList{"Tray02", "Current", 1};
    QTest::newRow("no kind: the stack is the row") << QVariantMap{{"srv", "Locate"}, {"stack", "Dump"}, {"table", "Platform"}}
                                                   << in("Ucam", "Platform", "Dump") << QVariantList();
}

void TestSafety::locateStacks()
{
    QFETCH(QVariantMap, request);
    QFETCH(LocateIn, same);
    QFETCH(QVariantList, trayCall);
    const LocateTarget expected = LocateCaches::target(same);
    QVERIFY2(expected.ok(), qPrintable(expected.fault));
    ServiceRig::post(request);
    spin(10);
    QVERIFY(rig->idle());
    QCOMPARE(gantryTarget(rig->world()), QPointF(std::trunc(expected.position.x()), std::trunc(expected.position.y())));
    const QVariantList calls = trayCalls();
    QCOMPARE(calls, trayCall.isEmpty() ? QVariantList() : QVariantList{trayCall});
}

// No move where the target cannot be read: the operator is told, and the service is free again. What
// the service itself refuses (an offset given that is no pair of numbers, a tray's unknown cell)
// moves nothing at all, with a log line; a missing row or column is the gantry move's to refuse.
void TestSafety::locateRefused_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<QString>("trayAnswer");   // the Python stand-in's answer (a Python expression)
    QTest::addColumn<QString>("tips");
    QTest::addColumn<bool>("byService");

    auto locate = [](const QString& key, const QVariant& value, const QString& name = QString()) {
        QVariantMap request{{"srv", "Locate"}, {key, value}};
        if (!name.isEmpty())
            request.insert("name", name);
        return request;
    };
    const QString tray = QString::fromUtf8("料站无效");
    QTest::newRow("tray answer no list") << locate("stack", "Tray01") << "'busy'" << tray << true;
    QTest::newRow("tray answer one number") << locate("stack", "Tray01") << "[3.0]" << tray << true;
    QTest::newRow("tray answer no numbers") << locate("stack", "Tray01") << "['a', 'b']" << tray << true;
    const QString offset = QString::fromUtf8("Platform/Origin 的偏移不是有效数字, 无法移动!");
    QTest::newRow("offset abc") << locate("offset", "abc") << "" << offset << true;
    QTest::newRow("offset [null, 40]") << locate("offset", QVariantList{QVariant(), 40}) << "" << offset
                                       << true;
    QTest::newRow("offset a text of two numbers") << locate("offset", "1.5, 2") << "" << offset << true;
    QTest::newRow("offset x no number") << locate("offset", QPointF(qQNaN(), 3)) << "" << offset << true;
    QTest::newRow("offset x empty text") << locate("offset", QVariantMap{{"x", ""}, {"y", 3}}) << "" << offset
                                         << true;
    QTest::newRow("offset null") << locate("offset", QVariant()) << "" << offset << true;
    QTest::newRow("offset of a row named") << locate("offset", "abc", "Dcam") << ""
                                           << QString::fromUtf8("Platform/Dcam 的偏移不是有效数字, 无法移动!") << true;
    QTest::newRow("missing row") << locate("name", "Nowhere") << "" << "移动目标无效: Platform/Nowhere" << false;
    QTest::newRow("missing column") << locate("tagX", "Nothing") << "" << "移动目标无效" << false;
}

void TestSafety::locateRefused()
{
    QFETCH(QVariantMap, request);
    QFETCH(QString, trayAnswer);
    QFETCH(QString, tips);
    QFETCH(bool, byService);
    QVERIFY(recordTrayCells(trayAnswer));
    ServiceRig::safeFlags(false, true, true);
    {
        testkit::LogCapture log;
        ServiceRig::post(request);
        spin(10);
        QVERIFY(rig->idle());
        QCOMPARE(log.lines().filter("SecurityLocate: refused:").size(), byService ? 1 : 0);
    }
    QCOMPARE(motiontest::gantryMoves(rig->core()), 0);
    QVERIFY(!rig->security()->busy);
    // Refused before the protection: the lowered nozzle is not even raised.
    QCOMPARE(ids(rig->core(), Head1Cmd).isEmpty(), byService);
    bool told = false;
    for (const QVariantMap& m : rig->motion.dialogs.requests)
        told = told || (m.value("dialog") == "tips" && m.value("content").toString().startsWith(tips));
    QVERIFY2(told, qPrintable(tips));
    // Free for the next request.
    ServiceRig::post({{"srv", "Locate"}, {"name", "Dcam"}});
    spin(10);
    QVERIFY(rig->idle());
    QCOMPARE(motiontest::gantryMoves(rig->core()), 1);
}

// Requests during a move are kept, the newest replacing the others: one more move, to the last.
void TestSafety::requestsDuringAMoveRunOnce()
{
    rig->core().addFault(slowDrive(300));
    BodyLog log(rig->security());
    ServiceRig::post({{"srv", "Locate"}, {"name", "Dcam"}});
    QVERIFY(waitUntil([&]() { return motiontest::gantryMoves(rig->core()) == 1; }, 1000));
    ServiceRig::post({{"srv", "Locate"}, {"name", "Dump"}});
    ServiceRig::post({{"srv", "Locate"}, {"name", "NozzleBank1"}});
    ServiceRig::post({{"srv", "Locate"}, {"offset", QPointF(2, 3)}});
    spin(10);
    QVERIFY(rig->idle());
    QCOMPARE(motiontest::gantryMoves(rig->core()), 2);
    QCOMPARE(gantryTarget(rig->world()), QPointF(5200, 43000));
    QCOMPARE(log.entered(), QStringList{"+Locate"});
    // A protection before each move.
    QCOMPARE(ids(rig->core(), Head1Cmd), (QList<int>{HeadCmd_AGL_SET, HeadCmd_AGL_SET}));
}

// A request that arrives during the protection is the first move, once, behind that protection (not
// a new one) as long as it asks for no other: one asking for the valves to be closed has them closed.
// Refused, it moves nothing: the request it replaced is not carried out either.
void TestSafety::requestDuringTheProtectionIsTheFirstMove_data()
{
    QTest::addColumn<QVariantMap>("first");  // keys of the request that starts the protection
    QTest::addColumn<QVariantMap>("second"); // keys of the one posted during it, to "Dump"
    QTest::addColumn<int>("moves");
    QTest::addColumn<int>("protections");    // angle commands to nozzle 1: one a protection
    QTest::addColumn<int>("valves");         // valve commands (two a protection that closes them)

    QTest::newRow("the same protection asked") << QVariantMap{} << QVariantMap{} << 1 << 1 << 2;
    QTest::newRow("valves closed after valve 0") << QVariantMap{{"valve", "0"}} << QVariantMap{} << 1 << 2 << 2;
    QTest::newRow("refused") << QVariantMap{} << QVariantMap{{"offset", "abc"}} << 0 << 1 << 2;
}

void TestSafety::requestDuringTheProtectionIsTheFirstMove()
{
    QFETCH(QVariantMap, first);
    QFETCH(QVariantMap, second);
    QFETCH(int, moves);
    QFETCH(int, protections);
    QFETCH(int, valves);
    ServiceRig::safeFlags(false, true, true);
    rig->core().addFault({sim::FaultKind::BusyFor, Head1Cmd, sim::AnyOpt, 1, 0, 300});
    first.insert("srv", "Locate");
    first.insert("name", "Dcam");
    ServiceRig::post(first);
    QVERIFY(waitUntil([&]() { return rig->security()->locate->safe->active(); }, 1000));
    second.insert("srv", "Locate");
    second.insert("name", "Dump");
    ServiceRig::post(second);
    spin(10);
    QVERIFY(rig->idle());
    QCOMPARE(motiontest::gantryMoves(rig->core()), moves);
    if (moves > 0)
        QCOMPARE(gantryTarget(rig->world()), QPointF(7000, 15000));
    QCOMPARE(ids(rig->core(), Head1Cmd).count(HeadCmd_AGL_SET), protections);
    QCOMPARE(int(motiontest::commandsTo(rig->core(), Valve1Cmd).size()), valves);
}

// A request that arrives during a move is carried out after it (in the same run of the service) behind
// a protection of its own, as that request asks: a nozzle lowered by hand while the gantry moved is
// raised and homed before the gantry moves on; with every nozzle up the protection only sends the
// angles the nozzles already hold and, unless asked not to, closes the valves.
void TestSafety::chainedMoveIsProtected_data()
{
    QTest::addColumn<double>("timeScale");
    QTest::addColumn<bool>("lowered");       // nozzle 1 lowered by hand during the first move
    QTest::addColumn<QVariantMap>("extra");  // keys of the request posted during the move
    QTest::addColumn<bool>("guarded");       // the chained move has its protection
    QTest::addColumn<int>("valves");         // valve commands of both protections

    QTest::newRow("every nozzle up") << 0.0 << false << QVariantMap{} << true << 4;
    QTest::newRow("nozzle lowered during the first move") << 0.0 << true << QVariantMap{} << true << 4;
    QTest::newRow("nozzle lowered, time scale 1") << 1.0 << true << QVariantMap{} << true << 4;
    QTest::newRow("every nozzle up, time scale 1") << 1.0 << false << QVariantMap{} << true << 4;
    QTest::newRow("cancel on the chained request") << 0.0 << false << QVariantMap{{"cancel", true}} << false << 2;
    QTest::newRow("valve 0 on the chained request") << 0.0 << true << QVariantMap{{"valve", "0"}} << true << 2;
}

void TestSafety::chainedMoveIsProtected()
{
    QFETCH(double, timeScale);
    QFETCH(bool, lowered);
    QFETCH(QVariantMap, extra);
    QFETCH(bool, guarded);
    QFETCH(int, valves);
    rig->core().setTimeScale(timeScale);
    // Long enough for a hand on the slider: at time scale 1 the move across the platform itself.
    if (timeScale == 0)
        rig->core().addFault(slowDrive(300));
    BodyLog log(rig->security());
    // Where nozzle 1 is as each gantry move is set up.
    QList<int> heightAtMove;
    QList<bool> safeAtMove;
    QObject scope;
    connect(rig->security()->locate->lct, &QState::entered, &scope, [&]() {
        heightAtMove << rig->world().snapshot().head[1].height;
        safeAtMove << security()->nozzle1SafeGet();
    });
    ServiceRig::post({{"srv", "Locate"}, {"offset", QPointF(400, 300)}});
    QVERIFY(waitUntil([&]() { return motiontest::gantryMoves(rig->core()) == 1; }, 2000));
    if (lowered) {
        MotionRun slider;
        auto* down = slider.add<NzlSetHgh>();
        down->in = {1, 100, 5.0};
        QVERIFY(slider.run(3000));
        QVERIFY(!security()->nozzle1SafeGet());
    }
    const sim::MachineState before = rig->world().snapshot();
    QVERIFY2(rig->security()->locate->lct->active(), "the first move ended before the second request");
    QVariantMap chained{{"srv", "Locate"}, {"offset", QPointF(395, 295)}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        chained.insert(it.key(), it.value());
    ServiceRig::post(chained);
    QVERIFY(rig->idle(15000));

    QCOMPARE(log.entered(), QStringList{"+Locate"});
    QCOMPARE(motiontest::gantryMoves(rig->core()), 2);
    QCOMPARE(gantryTarget(rig->world()), QPointF(44500, 335000));
    const QList<int> head1 = ids(rig->core(), Head1Cmd);
    QCOMPARE(head1.count(HeadCmd_AGL_SET), guarded ? 2 : 1);
    QCOMPARE(int(motiontest::commandsTo(rig->core(), Valve1Cmd).size()), valves);
    const sim::MachineState after = rig->world().snapshot();
    if (lowered) {
        // Raised and homed, and only then the gantry moved on.
        QCOMPARE(head1, (QList<int>{HeadCmd_AGL_SET, HeadCmd_HGH_SET, HeadCmd_AGL_SET, HeadCmd_HGH_SET,
                                    HeadCmd_HGH_RST}));
        QCOMPARE(heightAtMove, (QList<int>{0, 0}));
        QCOMPARE(safeAtMove, (QList<bool>{true, true}));
        QCOMPARE(after.head[1].height, 0);
        return;
    }
    // Nothing moved but the gantry: the angles sent are those the nozzles hold, no height or needle.
    for (uint32_t fid : {Head1Cmd, Head2Cmd}) {
        for (const motiontest::BusCommand& c : motiontest::commandsTo(rig->core(), fid)) {
            QCOMPARE(int(c.data[0]), int(HeadCmd_AGL_SET));
            QCOMPARE(int(canGetS16(&c.data[2])), 0);
        }
    }
    for (int chl : {1, 2}) {
        QCOMPARE(after.head[size_t(chl)].angle, before.head[size_t(chl)].angle);
        QCOMPARE(after.head[size_t(chl)].height, before.head[size_t(chl)].height);
    }
}

// A stream of requests as a dragged slider sends them, at time scale 1: the gantry follows the stream
// (it moves before the stream ends, however the requests fall on the protection: a request that
// started the protection again would hold it still until the drag ended) and ends at the last point;
// a nozzle lowered by hand during the stream is home before every later move, also when it is lowered
// while the protection is homing a nozzle (the other one, or that one again). How closely it follows
// (moves a second) is bench_locate's figure, not a bound on this machine's wall clock.
namespace {
enum Lowering { NotLowered, DuringAMove, WhileNozzle1IsHomed };
}

void TestSafety::streamIsFollowed_data()
{
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<int>("lowering");
    QTest::addColumn<int>("chl"); // the nozzle lowered by hand during the stream

    QTest::newRow("a request every 20 ms") << 20 << int(NotLowered) << 1;
    QTest::newRow("a request every 60 ms") << 60 << int(NotLowered) << 1;
    QTest::newRow("nozzle 1 lowered during a move") << 20 << int(DuringAMove) << 1;
    QTest::newRow("nozzle 1 lowered again while the protection homes it") << 20 << int(WhileNozzle1IsHomed) << 1;
    QTest::newRow("nozzle 2 lowered while the protection homes nozzle 1") << 20 << int(WhileNozzle1IsHomed) << 2;
}

void TestSafety::streamIsFollowed()
{
    QFETCH(int, periodMs);
    QFETCH(int, lowering);
    QFETCH(int, chl);
    constexpr int StreamMs = 2400;
    constexpr int DragMm = 120;
    rig->core().setTimeScale(1.0);
    if (lowering == WhileNozzle1IsHomed) {
        MotionRun before;
        before.add<NzlSetHgh>()->in = {1, 100, 5.0};
        QVERIFY(before.run(3000));
    }
    MotionRun hand;
    hand.add<NzlSetHgh>()->in = {chl, 100, 5.0};
    // Where the nozzles are, and what their flags say, as each gantry move is set up.
    QList<int> heightsAtMove;
    QList<bool> flagsAtMove;
    QObject scope;
    connect(rig->security()->locate->lct, &QState::entered, &scope, [&]() {
        const sim::MachineState m = rig->world().snapshot();
        heightsAtMove << m.head[1].height << m.head[2].height;
        flagsAtMove << security()->nozzle1SafeGet() << security()->nozzle2SafeGet();
    });
    auto lowerNow = [&]() {
        switch (lowering) {
        case DuringAMove:
            return motiontest::gantryMoves(rig->core()) >= 2 && rig->security()->locate->lct->active();
        case WhileNozzle1IsHomed:
            return !motiontest::commandsTo(rig->core(), Head1Cmd, HeadCmd_HGH_RST).empty();
        default:
            return false;
        }
    };

    const int requests = StreamMs / periodMs;
    QPointF last;
    bool lowered = false;
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < requests; ++k) {
        QVERIFY(waitUntil([&]() {
            if (!lowered && lowerNow()) {
                lowered = true;
                hand.start();
            }
            return clock.elapsed() >= k * periodMs;
        }, StreamMs * 4));
        last = QPointF(std::trunc(double(DragMm) * (k + 1) / requests), 0);
        ServiceRig::post({{"srv", "Locate"}, {"offset", last}});
    }
    const qint64 streamMs = clock.elapsed();
    const int moves = motiontest::gantryMoves(rig->core());
    QVERIFY(rig->idle(5000));
    const qint64 settledMs = clock.elapsed() - streamMs;

    qInfo("%d moves in a stream of %d requests over %lld ms; at the last point %lld ms after it", moves,
          requests, streamMs, settledMs);
    QVERIFY2(moves >= 1, qPrintable(QStringLiteral("no move in a stream of %1 ms").arg(streamMs)));
    QVERIFY(motiontest::gantryMoves(rig->core()) <= requests);
    QCOMPARE(gantryTarget(rig->world()), QPointF(5000 + 100 * last.x(), 40000));
    if (lowering != NotLowered) {
        QVERIFY(hand.wait(3000));
        QCOMPARE(rig->world().snapshot().head[size_t(chl)].height, 0);
    }
    for (int height : heightsAtMove)
        QCOMPARE(height, 0);
    QVERIFY(!flagsAtMove.contains(false));
}

// A move held at the motion gate (the cover open, a paused run in step mode on screen) waits there
// after its protection; a nozzle lowered by hand meanwhile is raised and homed before the gantry
// leaves, not carried along to the point. Released, the move takes one step of the run.
void TestSafety::moveHeldAtTheGateIsProtectedAsItLeaves_data()
{
    QTest::addColumn<bool>("cover"); // held by the open cover, else by the paused run
    QTest::addColumn<int>("chl");    // the nozzle lowered while the move waits, 0 none
    QTest::addColumn<QList<int>>("head1");
    QTest::addColumn<double>("timeScale");

    const QList<int> guarded{HeadCmd_AGL_SET};
    const QList<int> homed{HeadCmd_AGL_SET, HeadCmd_HGH_SET, HeadCmd_AGL_SET, HeadCmd_HGH_SET, HeadCmd_HGH_RST};
    QTest::newRow("cover open, nothing lowered") << true << 0 << guarded << 0.0;
    QTest::newRow("cover open, nozzle 1 lowered") << true << 1 << homed << 0.0;
    QTest::newRow("cover open, nozzle 1 lowered, time scale 1") << true << 1 << homed << 1.0;
    QTest::newRow("cover open, nozzle 2 lowered") << true << 2 << QList<int>{HeadCmd_AGL_SET, HeadCmd_AGL_SET} << 0.0;
    QTest::newRow("run paused in step mode, nothing lowered") << false << 0 << guarded << 0.0;
    QTest::newRow("run paused in step mode, nozzle 1 lowered") << false << 1 << homed << 0.0;
}

void TestSafety::moveHeldAtTheGateIsProtectedAsItLeaves()
{
    QFETCH(bool, cover);
    QFETCH(int, chl);
    QFETCH(QList<int>, head1);
    QFETCH(double, timeScale);
    rig->core().setTimeScale(timeScale);
    WorkEvent* work = WorkEvent::workEventSolo;
    const auto release = qScopeGuard([&]() {
        rig->world().setCover(true);
        work->pauseSet(false);
        work->stepModeSet(false);
        work->workStateSet(QString());
    });
    if (cover) {
        rig->world().setCover(false);
        QVERIFY(waitUntil([]() { return !security()->safeCoverGet(); }, 2000));
    } else {
        PageEvent::pageEventSolo->currentPageSet("file");
        PageEvent::pageEventSolo->filePageSet("work");
        work->workStateSet("active");
        work->stepModeSet(true);
        work->pauseSet(true);
    }
    QList<int> heightsAtMove;
    QObject scope;
    connect(rig->security()->locate->lct, &QState::entered, &scope, [&]() {
        const sim::MachineState m = rig->world().snapshot();
        heightsAtMove << m.head[1].height << m.head[2].height;
    });
    ServiceRig::post({{"srv", "Locate"}, {"name", "Dump"}});
    // The protection done, the move waits at the gate.
    QVERIFY(waitUntil([&]() { return !ids(rig->core(), Head1Cmd).isEmpty() && !rig->security()->locate->safe->active(); }, 2000));
    spin(300);
    if (chl > 0) {
        MotionRun hand;
        hand.add<NzlSetHgh>()->in = {chl, 100, 5.0};
        QVERIFY(hand.run(3000));
    }
    QCOMPARE(motiontest::gantryMoves(rig->core()), 0);
    if (cover) {
        rig->world().setCover(true);
    } else {
        work->pauseSet(false);
    }
    QVERIFY(rig->idle(5000));

    QCOMPARE(motiontest::gantryMoves(rig->core()), 1);
    QCOMPARE(gantryTarget(rig->world()), QPointF(7000, 15000));
    QCOMPARE(heightsAtMove, (QList<int>{0, 0}));
    QCOMPARE(ids(rig->core(), Head1Cmd), head1);
    if (chl == 2)
        QCOMPARE(ids(rig->core(), Head2Cmd), (QList<int>{HeadCmd_AGL_SET, HeadCmd_HGH_SET, HeadCmd_AGL_SET,
                                                         HeadCmd_HGH_SET, HeadCmd_HGH_RST}));
    if (!cover)
        QVERIFY2(work->pauseGet(), "the move took no step of the run");
}

// A loaded machine answers late now and then, and the exchange after a long wait lets the event loop
// run first: the move judged safe and set up may still wait for its first exchanges while a hand on
// the manual page lowers a nozzle or the needle, whose frames then go out ahead of the move's. The
// move's frame is held to the protection as it is written: the lowered one is homed first, and the
// gantry leaves with everything up (the watch looks at the simulated heads as the move's frame
// reaches the bus).
void TestSafety::loweringThatOvertakesTheMoveIsHomedFirst_data()
{
    QTest::addColumn<int>("what"); // the nozzle lowered by hand, 0 the needle
    QTest::addColumn<double>("timeScale");

    QTest::newRow("nozzle 1") << 1 << 0.0;
    QTest::newRow("nozzle 2") << 2 << 0.0;
    QTest::newRow("needle") << 0 << 0.0;
    QTest::newRow("nozzle 1, time scale 1") << 1 << 1.0;
    QTest::newRow("needle, time scale 1") << 0 << 1.0;
}

void TestSafety::loweringThatOvertakesTheMoveIsHomedFirst()
{
    QFETCH(int, what);
    QFETCH(double, timeScale);
    rig->core().setTimeScale(timeScale);
    // Late: the valves' answers (the protection's last exchanges are the valves') and the gantry's first.
    rig->core().addFault({sim::FaultKind::LateReply, Valve1CmdRsp, MSG_R, sim::Forever, 0, 15});
    rig->core().addFault({sim::FaultKind::LateReply, DriverxyCmdRsp, MSG_R, 1, 0, 15});
    const auto punctual = qScopeGuard([this]() { rig->core().clearFaults(); });
    MotionRun hand;
    if (what == 0)
        hand.add<NeedleOut>();
    else
        hand.add<NzlSetHgh>()->in = {what, 100, 5.0};
    // The hand moves as the gantry's move is set up (its machine starts from the event loop).
    QList<bool> flagsAtSetUp;
    QObject scope;
    connect(rig->security()->locate->lct, &QState::entered, &scope, [&]() {
        flagsAtSetUp << security()->nozzle1SafeGet() << security()->nozzle2SafeGet() << security()->needleSafeGet();
        if (!hand.machine.isRunning() && !hand.finished())
            hand.start();
    });
    servicetest::MoveWatch watch(rig->core(), 40, 1);
    testkit::LogCapture log;
    ServiceRig::post({{"srv", "Locate"}, {"name", "Dump"}});
    QVERIFY(hand.wait(5000));
    QVERIFY(rig->idle(10000));

    // The fixture holds: nothing was lowered when the move was judged and set up.
    QCOMPARE(flagsAtSetUp.mid(0, 3), (QList<bool>{true, true, true}));
    // That move was not written; the next one, after the protection, was.
    QCOMPARE(log.lines().filter("SecurityLocate: move withheld").size(), 1);
    const servicetest::MoveWatch::Counts seen = watch.counts();
    QVERIFY2(seen.lowered == 0 && seen.midway == 0, watch.reports().c_str());
    QCOMPARE(seen.moves, 1L);
    QCOMPARE(gantryTarget(rig->world()), QPointF(7000, 15000));
    const sim::MachineState m = rig->world().snapshot();
    QCOMPARE(m.head[1].height, 0);
    QCOMPARE(m.head[2].height, 0);
    QCOMPARE(m.needle, 0);
}

// "cancel" and "valve" read as truth values: the protection runs unless "cancel" is true; the valves
// are closed unless "valve" is false.
void TestSafety::locateProtection_data()
{
    QTest::addColumn<QVariantMap>("extra");
    QTest::addColumn<bool>("guarded");
    QTest::addColumn<bool>("valvesClosed");

    QTest::newRow("plain") << QVariantMap{} << true << true;
    QTest::newRow("cancel true") << QVariantMap{{"cancel", true}} << false << false;
    QTest::newRow("cancel false") << QVariantMap{{"cancel", false}} << true << true;
    QTest::newRow("cancel text 0") << QVariantMap{{"cancel", "0"}} << true << true;
    QTest::newRow("cancel text true") << QVariantMap{{"cancel", "true"}} << false << false;
    QTest::newRow("valve text 0") << QVariantMap{{"valve", "0"}} << true << false;
    QTest::newRow("valve text FALSE") << QVariantMap{{"valve", "FALSE"}} << true << false;
    QTest::newRow("valve empty text") << QVariantMap{{"valve", ""}} << true << false;
    QTest::newRow("valve text 1") << QVariantMap{{"valve", "1"}} << true << true;
    QTest::newRow("valve true") << QVariantMap{{"valve", true}} << true << true;
}

void TestSafety::locateProtection()
{
    QFETCH(QVariantMap, extra);
    QFETCH(bool, guarded);
    QFETCH(bool, valvesClosed);
    QVariantMap request{{"srv", "Locate"}, {"name", "Dcam"}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        request.insert(it.key(), it.value());
    ServiceRig::post(request);
    spin(10);
    QVERIFY(rig->idle());
    QCOMPARE(motiontest::gantryMoves(rig->core()), 1);
    QCOMPARE(ids(rig->core(), Head1Cmd).contains(HeadCmd_AGL_SET), guarded);
    QCOMPARE(motiontest::commandsTo(rig->core(), Valve1Cmd).size(), valvesClosed ? size_t(2) : size_t(0));
}

void TestSafety::initHeadWithBothHeadsDisabled()
{
    DatabaseEvent::dbEventSolo->head1EnableSet(false);
    DatabaseEvent::dbEventSolo->head2EnableSet(false);
    ServiceRig::post({{"srv", "InitHead"}});
    spin(10);
    QVERIFY(rig->idle());
    QCOMPARE(ids(rig->core(), Head1Cmd), QList<int>{});
    QCOMPARE(ids(rig->core(), Head2Cmd), (QList<int>{HeadCmd_NEEDLE_SET, HeadCmd_NEEDLE_RST}));
    QVERIFY(motiontest::commandsTo(rig->core(), Valve1Cmd).empty());
}

// Stopped during a body and opened again, the service starts free and serves requests.
void TestSafety::reopenedDuringABodyServesAgain()
{
    rig->core().addFault(slowDrive(1000));
    ServiceRig::post({{"srv", "Locate"}, {"name", "Dcam"}});
    QVERIFY(waitUntil([&]() { return motiontest::gantryMoves(rig->core()) == 1; }, 1000));
    QVERIFY(rig->security()->busy);
    QVERIFY(rig->close());
    QVERIFY(rig->open());
    QVERIFY(!rig->security()->busy);
    BodyLog log(rig->security());
    ServiceRig::post({{"srv", "Protection"}});
    spin(10);
    QVERIFY(rig->idle(3000));
    QCOMPARE(log.entered(), QStringList{"+Protection"});
    MotionRun run;
    auto* sync = run.add<SecuritySync>();
    sync->in.msg = {{"srv", "Locate"}, {"name", "Dump"}};
    QVERIFY(run.run(3000));
    QCOMPARE(gantryTarget(rig->world()), QPointF(7000, 15000));
}

QTEST_GUILESS_MAIN(TestSafety)
#include "test_safety.moc"
