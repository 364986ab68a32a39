// The safety service's nozzle scan and nozzle replace, and the start-up module check that drives the
// service, in the running start-up machine against the simulated machine with its nozzle bank and
// cameras (time scale 0).

#include "camerarig.h"

#include "bootnode.h"
#include "btinit.h"
#include "database.h"
#include "headgeometry.h"
#include "headinit.h"
#include "nozzlebank.h"
#include "nozzleservice.h"

#include <canmsg.h>

#include <QSignalSpy>

using motiontest::MotionRun;
using motiontest::nozzleCommands;
using servicetest::ServiceRig;
using servicetest::spin;
using servicetest::waitUntil;

namespace {
DatabaseEvent* db() { return DatabaseEvent::dbEventSolo.get(); }
SecurityEvent* security() { return SecurityEvent::SecurityEventSolo; }

QString storedNozzle(int chl)
{
    const QVariantList rows = SettingDB::query(QStringLiteral("SELECT [Value] FROM [SystemOptions] WHERE [Name] = ?"),
                                               {QStringLiteral("Head%1Nozzle").arg(chl)});
    return rows.isEmpty() ? QStringLiteral("<none>") : rows.first().toMap().value(QStringLiteral("Value")).toString();
}

// The keys a scan answers besides "srv" and the tag, sorted.
QStringList answerKeys(QVariantMap answer)
{
    // Only the per-head keys are left, so the comparison does not depend on the echoed service
    // name or on whichever tag the request carried.
    answer.remove(QStringLiteral("srv"));
    answer.remove(SecuritySync::TagKey);
    QStringList keys = answer.keys();
    keys.sort();
    return keys;
}

// Builds the sorted key set one scanned head answers, to match answerKeys; e.g. chl 1 gives h1,
// head1, offset1, v1, and without offset just h1, head1, v1.
QStringList headKeys(int chl, bool offset = true)
{
    const QString n = QString::number(chl);
    QStringList keys{"h" + n, "head" + n, "v" + n};
    if (offset)
        keys << "offset" + n;
    keys.sort();
    return keys;
}

// What a scan sends for a nozzle it measures, step by step: the valve closed, the nozzle to height 0
// at speed 100, the height homed, the line-sensor measure (into the sensor, a reading at 90 degrees
// and one at 0), the head's reset (which finds the rotation axis again).
QStringList scanned()
{
    // The measure raises the nozzle, turns it to 9000 and back to 0 with a snap at each angle, so
    // each measured nozzle takes two readings here.
    const QStringList measure{"hgh -20 150", "agl 9000 150", "snap", "agl 0 150", "snap"};
    const QStringList reset{"valve close", "agl 0 150",     "hgh 0 100", "hgh home",
                            "hgh -20 150", "agl -9000 150", "snap",      "agl 9000 150",
                            "snap",        "agl 0 150",     "hgh home"};
    // 3 opening commands, 5 of the measure and 11 of the reset: 19 commands per measured nozzle,
    // compared joined in this exact order.
    return QStringList{"valve close", "hgh 0 100", "hgh home"} + measure + reset;
}

void knownAxes()
{
    // Every test that calls this expects offset keys in the answer, while
    // scanBeforeTheFirstResetHasNoOffset skips it and expects none; both heads get the same value.
    headAxis[1] = headAxis[2] = sim::MachineState::CcdAxis * 2;
}

// Replaces the installed classification by one that raises, or puts the installed one back.
bool breakNozzleType(bool broken)
{
    // The hasattr guard saves the installed function only once, so breaking it twice never
    // overwrites the saved function with _broken; %1 becomes the Python literal True or False, and
    // the result is whether the script ran.
    return RunPy::evalScript(QStringLiteral("import database\n"
                                            "if not hasattr(database, '_installed_nozzle_type'):\n"
                                            "    database._installed_nozzle_type = database.nozzle_type\n"
                                            "def _broken(v, h):\n"
                                            "    raise RuntimeError('probe failure')\n"
                                            "database.nozzle_type = _broken if %1 else database._installed_nozzle_type\n")
                                 .arg(broken ? "True" : "False"));
}
}

class TestScanReplace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(fx.setUp()); }
    void init()
    {
        // The old bank is dropped before the rig resets, and a fresh one is built on the reset
        // core; tests rely on its defaults, CN040 on head 1 and CN065 on head 2, when they fit
        // nothing.
        bank.reset();
        QVERIFY(fx.reset());
        // failedClassificationStoresError breaks the classification, so each test puts the
        // installed one back first.
        QVERIFY(breakNozzleType(false));
        // scanSelectsHeads disables heads per row; both are enabled again so later tests start
        // from two live heads.
        db()->head1EnableSet(true);
        db()->head2EnableSet(true);
        bank = std::make_unique<sim::NozzleBank>(fx.rig->core());
    }
    void cleanup() { bank.reset(); }
    void cleanupTestCase() { fx.tearDown(); }

    void scanSelectsHeads_data();
    void scanSelectsHeads();
    void scanNamesEachBankType_data();
    void scanNamesEachBankType();
    void failedClassificationStoresError();
    void scanBeforeTheFirstResetHasNoOffset();
    void clientFindsItsTaggedAnswer();
    void requestDuringAScanIsNotTaken();

    void replaceFromTheBank();
    void replaceWithATypeNotInTheBank();
    void replaceWithoutAHead_data();
    void replaceWithoutAHead();

    void moduleCheckRunsTheStartUp();
    void moduleCheckGoesOnWithoutAModule();
    void moduleCheckStartsOnceOnStartOnly();

private:
    // The BtInit is parented to the root Action and the root to host, so host.reset() at a test's
    // end removes all of it; the wait loop returns once the check stands in its wait state, ready
    // for an "init start".
    void hostModuleCheck()
    {
        host = std::make_unique<QStateMachine>();
        auto* root = new Action(host.get(), QString());
        check = new BtInit(root);
        *root << *check;
        host->setInitialState(root);
        host->start();
        QVERIFY(waitUntil([this]() { return check->wait->active(); }, 1000));
    }
    // The service names in the order the module check posted them, taken from the messages
    // gathered in posted.
    QStringList postedServices()
    {
        QStringList out;
        for (const QVariantMap& m : posted)
            out << m.value("srv").toString();
        return out;
    }

    servicetest::CameraRig fx;
    std::unique_ptr<sim::NozzleBank> bank;
    std::unique_ptr<QStateMachine> host;
    BtInit* check = nullptr;
    // Filled by the cppMsgChanged handlers of the module-check tests and cleared at their start.
    QList<QVariantMap> posted;
};

void TestScanReplace::scanSelectsHeads_data()
{
    QTest::addColumn<QString>("srv");
    QTest::addColumn<bool>("head1");
    QTest::addColumn<bool>("head2");
    QTest::addColumn<QStringList>("commands1");   // the commands for each nozzle, in order
    QTest::addColumn<QStringList>("commands2");

    const QStringList none;
    // A disabled head is skipped even under the plain "ScanNozzle", and a name that only contains
    // a service name scans nothing.
    QTest::newRow("both, both enabled") << "ScanNozzle" << true << true << scanned() << scanned();
    QTest::newRow("both, head 1 disabled") << "ScanNozzle" << false << true << none << scanned();
    QTest::newRow("both, none enabled") << "ScanNozzle" << false << false << none << none;
    QTest::newRow("head 1") << "ScanNozzle1" << true << true << scanned() << none;
    QTest::newRow("head 2") << "ScanNozzle2" << true << true << none << scanned();
    QTest::newRow("head 2 disabled") << "ScanNozzle2" << true << false << none << none;
    QTest::newRow("contains the name") << "xScanNozzle1" << true << true << none << none;
}

void TestScanReplace::scanSelectsHeads()
{
    QFETCH(QString, srv);
    QFETCH(bool, head1);
    QFETCH(bool, head2);
    QFETCH(QStringList, commands1);
    QFETCH(QStringList, commands2);
    db()->head1EnableSet(head1);
    db()->head2EnableSet(head2);
    // Stale names and radius -1 make any head the scan leaves alone visible: it must keep exactly
    // these values.
    db()->nozzleHead1Set("stale");
    db()->nozzleHead2Set("stale");
    db()->nozzleRadiusH1Set(-1);
    db()->nozzleRadiusH2Set(-1);
    knownAxes();
    // Only this scan's commands stay in the trace for nozzleCommands and commandsTo below.
    fx.rig->core().clearTrace();

    const QVariantMap answer = fx.serve({{"srv", srv}});
    QCOMPARE(answer.value("srv").toString(), srv);
    // Index 0 stays empty so chl 1 and 2 index the array directly.
    const QStringList commands[3] = {{}, commands1, commands2};
    QStringList keys;
    for (int chl = 1; chl <= 2; ++chl)
        if (!commands[chl].isEmpty())
            keys << headKeys(chl);
    keys.sort();
    QCOMPARE(answerKeys(answer), keys);
    // A scan sends nothing to DriverxyCmd; all its work goes through the nozzle commands checked
    // per head.
    QCOMPARE(int(motiontest::commandsTo(fx.rig->core(), DriverxyCmd).size()), 0);
    const QString fitted[3] = {"", "CN040", "CN065"};
    for (int chl = 1; chl <= 2; ++chl) {
        const bool scanned = !commands[chl].isEmpty();
        QCOMPARE(nozzleCommands(fx.rig->core(), chl).join(", "), commands[chl].join(", "));
        QCOMPARE(storedNozzle(chl), scanned ? fitted[chl] : QStringLiteral("stale"));
        const double radiusH = chl == 1 ? db()->nozzleRadiusH1Get() : db()->nozzleRadiusH2Get();
        if (!scanned) {
            QCOMPARE(radiusH, -1.0);
            continue;
        }
        QCOMPARE(answer.value("head" + QString::number(chl)).toString(), fitted[chl]);
        QCOMPARE(answer.value("h" + QString::number(chl)).toDouble(), radiusH);
        // The expected value is in hundredths of a mm and the stored one in mm: a diameter of,
        // say, 40 gives 41, compared with 0.41 within 0.03.
        const double tipH = sim::nozzleDiameter(fitted[chl].toStdString()) + 1;   // 0.01 mm
        QVERIFY2(std::abs(radiusH - tipH / 100) < 0.03, qPrintable(QString::number(radiusH)));
        QCOMPARE(answer.value("offset" + QString::number(chl)).userType(), int(QMetaType::QPointF));
    }
    // The service must be free again once the answer is in, whichever heads were scanned.
    QVERIFY(!fx.rig->security()->busy);
}

void TestScanReplace::scanNamesEachBankType_data()
{
    QTest::addColumn<QString>("type");
    // "Empty" is answered and stored under that name just like a nozzle type.
    for (const char* t : {"CN030", "CN040", "CN065", "CN100", "CN140", "CN220", "Empty"})
        QTest::newRow(t) << QString::fromLatin1(t);
}

void TestScanReplace::scanNamesEachBankType()
{
    QFETCH(QString, type);
    bank->fit(2, type.toStdString());
    knownAxes();
    const QVariantMap answer = fx.serve({{"srv", "ScanNozzle2"}});
    QCOMPARE(answer.value("head2").toString(), type);
    QCOMPARE(db()->nozzleHead2Get(), type);
    QCOMPARE(storedNozzle(2), type);
}

// The engine's failure text is no nozzle type: "Error" is stored and answered.
void TestScanReplace::failedClassificationStoresError()
{
    QVERIFY(breakNozzleType(true));
    simtest::LogCapture log;
    knownAxes();
    const QVariantMap answer = fx.serve({{"srv", "ScanNozzle1"}});
    QCOMPARE(answer.value("head1").toString(), SecurityNozzleScan::ErrorType);
    QCOMPARE(storedNozzle(1), QStringLiteral("Error"));
    QVERIFY(log.has("SecurityNozzleScan: head 1's nozzle could not be classified"));
}

// Before the head's first reset its axis is unknown: no deviation is answered, the scan's own reset
// finds the axis and the next scan answers it.
void TestScanReplace::scanBeforeTheFirstResetHasNoOffset()
{
    // No knownAxes() here, so head 1's axis is still unknown from init's reset.
    QVERIFY(!HeadAxis::known(1));
    simtest::LogCapture log;
    const QVariantMap first = fx.serve({{"srv", "ScanNozzle1"}});
    QCOMPARE(answerKeys(first), (QStringList{"h1", "head1", "v1"}));
    QCOMPARE(first.value("head1").toString(), QStringLiteral("CN040"));
    QVERIFY(log.has("answered without offset1"));
    QVERIFY(HeadAxis::known(1));
    const QVariantMap second = fx.serve({{"srv", "ScanNozzle1"}});
    QCOMPARE(answerKeys(second), headKeys(1));
    // The second scan repeats h1 and v1 unchanged; it only adds offset1.
    QCOMPARE(second.value("h1"), first.value("h1"));
    QCOMPARE(second.value("v1"), first.value("v1"));
    // The simulated tip's runout (5, -3) hundredths, as the scan's view direction turns it.
    const QPointF offset = second.value("offset1").toPointF();
    // Absolute values, since the turn may flip either sign; each component is allowed 0.03 around
    // 0.05 and 0.03.
    QVERIFY2(std::abs(std::abs(offset.x()) - 0.05) <= 0.03 && std::abs(std::abs(offset.y()) - 0.03) <= 0.03,
             qPrintable(QStringLiteral("(%1, %2)").arg(offset.x()).arg(offset.y())));
}

// Through SecuritySync: the answer is in place, with the request's tag, before `busy` is cleared.
void TestScanReplace::clientFindsItsTaggedAnswer()
{
    knownAxes();
    // A stale answer with the same service but tag -1 is put in place, so the sync must wait for
    // the answer carrying its own tag and not take this one.
    security()->srvResultSet({{"srv", "ScanNozzle"}, {SecuritySync::TagKey, -1}});
    bool busyWhenAnswered = false;
    QVariantMap request;
    QObject scope; // the handlers go with it, however the test ends
    const auto seen = connect(security(), &SecurityEvent::srvResultChanged, &scope,
                              [&]() { busyWhenAnswered = fx.rig->security()->busy; });
    const auto sent = connect(security(), &SecurityEvent::cppMsgChanged, &scope,
                              [&](const QVariantMap& m) { request = m; });
    MotionRun run;
    auto* sync = run.add<SecuritySync>();
    sync->in.msg = {{"srv", "ScanNozzle"}};
    QVERIFY(run.run(30000));
    disconnect(seen);
    disconnect(sent);
    QVERIFY(busyWhenAnswered);
    // The answer carries the same tag as the request SecuritySync sent through cppMsgChanged.
    QCOMPARE(sync->out.msg.value(SecuritySync::TagKey), request.value(SecuritySync::TagKey));
    QStringList keys = headKeys(1) + headKeys(2);
    keys.sort();
    QCOMPARE(answerKeys(sync->out.msg), keys);
    // What the sync returns is exactly the answer held in srvResult.
    QCOMPARE(sync->out.msg, security()->srvResultGet());
}

// A second request during a scan starts nothing and leaves the running scan's answer alone.
void TestScanReplace::requestDuringAScanIsNotTaken()
{
    knownAxes();
    // On entering the scan's first get state a ScanNozzle2 request with tag 99 is posted while the
    // scan is still running.
    const auto during = connect(fx.rig->security()->nozzleScan->get[0], &QState::entered, this,
                                []() { ServiceRig::post({{"srv", "ScanNozzle2"}, {SecuritySync::TagKey, 99}}); });
    QSignalSpy answers(security(), &SecurityEvent::srvResultChanged);
    const QVariantMap answer = fx.serve({{"srv", "ScanNozzle"}, {SecuritySync::TagKey, 7}});
    disconnect(during);
    // Gives a wrongly taken second request time to start or answer before the checks.
    spin(50);
    QVERIFY(fx.rig->idle());
    // Only the running scan answered; the second request changed nothing.
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answer.value("srv").toString(), QStringLiteral("ScanNozzle"));
    QCOMPARE(answer.value(SecuritySync::TagKey).toInt(), 7);
    QStringList keys = headKeys(1) + headKeys(2);
    keys.sort();
    QCOMPARE(answerKeys(answer), keys);
}

// Seeded bank: CN100, CN140, Empty, CN220, Empty; head 1 carries CN040.
void TestScanReplace::replaceFromTheBank()
{
    // An empty string seeds an empty slot.
    bank->setSlots(sim::NozzleBank::seededSlots({"CN100", "CN140", "", "CN220", ""}));
    bank->fit(1, "CN040");
    const QVariantMap answer = fx.serve({{"srv", "ReplaceNozzle"}, {"chl", 1}, {"type", "CN100"}, {SecuritySync::TagKey, 5}});
    QCOMPARE(answer, (QVariantMap{{"srv", "ReplaceNozzle"}, {"failed", false}, {SecuritySync::TagKey, 5}}));
    QCOMPARE(QString::fromStdString(bank->fitted(1)), QStringLiteral("CN100"));
    QCOMPARE(db()->nozzleHead1Get(), QStringLiteral("CN100"));
    // The exchange must reach CN100 in the bank without hitting anything.
    QCOMPARE(bank->collisions(), 0);
    // The Ucam video must be off again once the exchange is done.
    QVERIFY(!servicetest::CameraRig::videoOn("Ucam"));
}

void TestScanReplace::replaceWithATypeNotInTheBank()
{
    bank->setSlots(sim::NozzleBank::seededSlots({"CN100", "CN140", "", "CN220", ""}));
    const QVariantMap answer = fx.serve({{"srv", "ReplaceNozzle"}, {"chl", 2}, {"type", "CN030"}});
    QCOMPARE(answer.value("failed"), QVariant(true));
    // Exactly one tips dialog with this text, and no gantry move or exchange follows.
    QCOMPARE(fx.rig->motion.dialogs.count("tips", QStringLiteral("吸嘴库中没有找到指定吸嘴!")), 1);
    QCOMPARE(int(motiontest::commandsTo(fx.rig->core(), DriverxyCmd).size()), 0);
    // Head 2 keeps its default CN065.
    QCOMPARE(QString::fromStdString(bank->fitted(2)), QStringLiteral("CN065"));
}

void TestScanReplace::replaceWithoutAHead_data()
{
    QTest::addColumn<QVariantMap>("request");
    // A channel outside 1..2, missing or not a number is refused alike.
    QTest::newRow("chl 0") << QVariantMap{{"srv", "ReplaceNozzle"}, {"chl", 0}, {"type", "CN100"}};
    QTest::newRow("chl 3") << QVariantMap{{"srv", "ReplaceNozzle"}, {"chl", 3}, {"type", "CN100"}};
    QTest::newRow("chl missing") << QVariantMap{{"srv", "ReplaceNozzle"}, {"type", "CN100"}};
    QTest::newRow("chl no number") << QVariantMap{{"srv", "ReplaceNozzle"}, {"chl", "one"}, {"type", "CN100"}};
}

// Answered at once: no frame at all, not even the protection's (every safety flag cleared, so a
// protection would move both nozzles and the needle).
void TestScanReplace::replaceWithoutAHead()
{
    QFETCH(QVariantMap, request);
    // With every safety flag cleared any protection would move, so no frame at all shows that the
    // refusal came before anything was sent.
    ServiceRig::safeFlags(false, false, false);
    simtest::LogCapture log;
    const QVariantMap answer = fx.serve(request);
    QCOMPARE(answer.value("failed"), QVariant(true));
    QCOMPARE(answer.value("srv").toString(), QStringLiteral("ReplaceNozzle"));
    QCOMPARE(fx.machineFrames(), 0);
    QVERIFY(log.has("SecurityNozzleReplace: no head 1 or 2"));
}

void TestScanReplace::moduleCheckRunsTheStartUp()
{
    hostModuleCheck();
    posted.clear();
    // The gantry counts each time the block dialog closes; exactly one close is expected.
    QList<std::array<double, 2>> gantryAtClose;
    const auto sent = connect(security(), &SecurityEvent::cppMsgChanged, this, [this](const QVariantMap& m) { posted << m; });
    QObject scope; // the handlers go with it, however the test ends
    const auto closed = connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, &scope,
                                [&](const QVariantMap& m) {
                                    if (m.value("dialog") == "block" && m.value("opt") == "close")
                                        gantryAtClose << fx.rig->world().gantryCounts();
                                });
    // The pump is set on here and must be off once the start-up is done.
    security()->airPumSet(true);
    BootEvent::BootEventSolo->cppMsg({{"init", "start"}});
    // First the check must leave its wait state (the run began), then get back to it within 60 s
    // (the run ended).
    QVERIFY(waitUntil([this]() { return !check->wait->active(); }, 1000));
    QVERIFY(waitUntil([this]() { return check->wait->active(); }, 60000));
    disconnect(sent);
    disconnect(closed);

    // The start-up's services in this order, the last one a Locate for Max in LinerEncoder.
    QCOMPARE(postedServices(), (QStringList{"InitHead", "ScanNozzle", "InitCoordinate", "Locate"}));
    QCOMPARE(posted.last().value("name").toString(), QStringLiteral("Max"));
    QCOMPARE(posted.last().value("table").toString(), QStringLiteral("LinerEncoder"));
    QStringList shown;
    for (const QVariantMap& m : fx.rig->motion.dialogs.requests)
        shown << m.value("dialog").toString() + ":" + m.value("opt").toString() + ":" + m.value("content").toString();
    shown.removeAll("tips::");   // none expected; a tips dialog would show as itself
    QCOMPARE(shown, (QStringList{"block:open:初始化...", "block:open:贴装头初始化...", "scan::", "block:open:坐标初始化...",
                                 "block:close:"}));
    QVERIFY(!security()->airPumGet());
    QCOMPARE(gantryAtClose.size(), 1);
    // The gantry position, in counts, when the block dialog closed at the end of the start-up.
    QCOMPARE(gantryAtClose.first(), (std::array<double, 2>{60000, 450000}));
    // Removes the host machine and its BtInit, so the next test builds its own.
    host.reset();
}

void TestScanReplace::moduleCheckGoesOnWithoutAModule()
{
    hostModuleCheck();
    posted.clear();
    const auto sent = connect(security(), &SecurityEvent::cppMsgChanged, this, [this](const QVariantMap& m) { posted << m; });
    // NadPeelL is made silent so the module is not found; the start-up shows one info dialog and
    // still posts every service.
    sim::bootControl(fx.rig->core(), NadPeelL, [](sim::BootTarget& t) { t.silent = true; });
    BootEvent::BootEventSolo->cppMsg({{"init", "start"}});
    QVERIFY(waitUntil([this]() { return !check->wait->active(); }, 1000));
    QVERIFY(waitUntil([this]() { return check->wait->active(); }, 60000));
    disconnect(sent);
    QCOMPARE(fx.rig->motion.dialogs.count("info"), 1);
    QCOMPARE(fx.rig->motion.dialogs.count("info", QStringLiteral("未检测到左侧飞达模块!")), 1);
    QCOMPARE(postedServices(), (QStringList{"InitHead", "ScanNozzle", "InitCoordinate", "Locate"}));
    host.reset();
}

// A second "start" during the run and any other "init" value start nothing.
void TestScanReplace::moduleCheckStartsOnceOnStartOnly()
{
    hostModuleCheck();
    posted.clear();
    const auto sent = connect(security(), &SecurityEvent::cppMsgChanged, this, [this](const QVariantMap& m) { posted << m; });
    // A wrong value, a different case, another key and an empty message: none of them leaves the
    // wait state.
    for (const QVariantMap& other : {QVariantMap{{"init", "stop"}}, QVariantMap{{"init", "Start"}}, QVariantMap{{"machine", "start"}}, QVariantMap{}})
        BootEvent::BootEventSolo->cppMsg(other);
    spin(100);
    QVERIFY(check->wait->active());
    QVERIFY(posted.isEmpty());
    QCOMPARE(fx.rig->motion.dialogs.requests.size(), 0);

    // A "start" posted on entering headReset falls inside the running start-up and must not begin
    // a second one, so InitHead is posted once.
    const auto again = connect(check->headReset, &QState::entered, this,
                               []() { BootEvent::BootEventSolo->cppMsg({{"init", "start"}}); });
    BootEvent::BootEventSolo->cppMsg({{"init", "start"}});
    QVERIFY(waitUntil([this]() { return !check->wait->active(); }, 1000));
    QVERIFY(waitUntil([this]() { return check->wait->active(); }, 60000));
    disconnect(again);
    // Leaves time for a wrongly started second run to post before the count.
    spin(100);
    disconnect(sent);
    QVERIFY(check->wait->active());
    QCOMPARE(postedServices().count("InitHead"), 1);
    host.reset();
}

QTEST_GUILESS_MAIN(TestScanReplace)
#include "test_scanreplace.moc"
