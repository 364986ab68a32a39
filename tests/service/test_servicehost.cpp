// The service host's handlers and the safety service's machine watchers: what the operator sees of
// the cover, the lamp and the start key, and what the machine is sent and read, against the
// simulated extension and valve nodes.

#include "servicerig.h"

#include <QSignalSpy>

using servicetest::ServiceRig;
using servicetest::spin;
using servicetest::waitUntil;

namespace {
SecurityEvent* security() { return SecurityEvent::SecurityEventSolo; }

void showPage(const QString& current, const QString& file)
{
    PageEvent::pageEventSolo->currentPageSet(current);
    PageEvent::pageEventSolo->filePageSet(file);
}

const QVariantMap coverOpen{{"dialog", "warning"}, {"opt", "open"}, {"content", "舱门打开..."}};
const QVariantMap coverClosed{{"dialog", "warning"}, {"opt", "close"}};

// Commands of one id on the extension node, as their data byte.
QList<int> extCommands(sim::BridgeCore& core, int id)
{
    QList<int> out;
    for (const motiontest::BusCommand& c : motiontest::commandsTo(core, ExtCmd, id))
        out << c.data[2];
    return out;
}
}

class TestServiceHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        rig = std::make_unique<ServiceRig>();
        QVERIFY(rig->ok());
    }
    void init()
    {
        QVERIFY(rig->reset());
        showPage("manual", "manual");
    }
    void cleanupTestCase() { rig.reset(); }

    void coverHandler_data();
    void coverHandler();
    void lampHandler_data();
    void lampHandler();
    void startKeyHandler_data();
    void startKeyHandler();

    void coverAtTheMachine_data();
    void coverAtTheMachine();
    void keyPressNeedsTheCoverClosed();
    void withoutCoverSwitchTheCoverIsNeverRead();

    void settingDuringAnExchangeIsSentAfterIt_data();
    void settingDuringAnExchangeIsSentAfterIt();
    void sameLampTwiceSendsTwice();
    void settingReturnsBeforeItsCommand_data();
    void settingReturnsBeforeItsCommand();

    void pressuresAtTheirPeriod_data();
    void pressuresAtTheirPeriod();
    void refreshZeroStopsTheReadings();
    void newPeriodAfterTheRunningDelay();

private:
    std::unique_ptr<ServiceRig> rig;
};

// The handlers are live with the machine stopped (they are not states): cover value and page ->
// dialog request, lamp and buzzer flag, all within the one setting.
void TestServiceHost::coverHandler_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("filePage");
    QTest::addColumn<QVariantMap>("dialog");
    QTest::addColumn<QString>("lamp");
    QTest::addColumn<bool>("beep");

    QTest::newRow("open, manual page") << false << "manual" << "manual" << coverOpen << "Red" << false;
    QTest::newRow("open, work page") << false << "file" << "work" << coverOpen << "Red" << true;
    QTest::newRow("open, file page not work") << false << "file" << "edit" << coverOpen << "Red" << false;
    QTest::newRow("open, work file page elsewhere") << false << "setting" << "work" << coverOpen << "Red" << false;
    QTest::newRow("closed, manual page") << true << "manual" << "manual" << coverClosed << "Yellow" << false;
    QTest::newRow("closed, work page") << true << "file" << "work" << coverClosed << "Yellow" << false;
}

void TestServiceHost::coverHandler()
{
    QFETCH(bool, closed);
    QFETCH(QString, page);
    QFETCH(QString, filePage);
    QFETCH(QVariantMap, dialog);
    QFETCH(QString, lamp);
    QFETCH(bool, beep);
    QVERIFY(rig->close());
    showPage(page, filePage);
    security()->beepSet(!beep);
    rig->motion.dialogs.clear();
    security()->safeCoverSet(closed);
    QCOMPARE(rig->motion.dialogs.requests, QList<QVariantMap>{dialog});
    QCOMPARE(security()->lampGet(), lamp);
    QCOMPARE(security()->beepGet(), beep);
    // Every setting runs it, also of an unchanged value.
    rig->motion.dialogs.clear();
    security()->safeCoverSet(closed);
    QCOMPARE(rig->motion.dialogs.requests.size(), 1);
}

void TestServiceHost::lampHandler_data()
{
    QTest::addColumn<QString>("lamp");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("filePage");
    QTest::addColumn<bool>("beep");

    QTest::newRow("red on the work page") << "Red" << "file" << "work" << true;
    QTest::newRow("red elsewhere") << "Red" << "manual" << "work" << false;
    QTest::newRow("red, other file page") << "Red" << "file" << "edit" << false;
    QTest::newRow("yellow on the work page") << "Yellow" << "file" << "work" << false;
    QTest::newRow("green on the work page") << "Green" << "file" << "work" << false;
    QTest::newRow("lower-case red") << "red" << "file" << "work" << false;
}

void TestServiceHost::lampHandler()
{
    QFETCH(QString, lamp);
    QFETCH(QString, page);
    QFETCH(QString, filePage);
    QFETCH(bool, beep);
    QVERIFY(rig->close());
    showPage(page, filePage);
    QSignalSpy beeps(security(), &SecurityEvent::beepChanged);
    security()->beepSet(!beep);
    security()->lampSet(lamp);
    security()->lampSet(lamp);
    QCOMPARE(security()->beepGet(), beep);
    QCOMPARE(beeps.count(), 3);   // set every time, changed or not
}

void TestServiceHost::startKeyHandler_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("filePage");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<QString>("workOpt");   // empty: no message

    QTest::newRow("work page, paused") << "file" << "work" << true << "run";
    QTest::newRow("work page, running") << "file" << "work" << false << "pause";
    QTest::newRow("manual page") << "manual" << "work" << true << "";
    QTest::newRow("file page, edit") << "file" << "edit" << false << "";
}

void TestServiceHost::startKeyHandler()
{
    QFETCH(QString, page);
    QFETCH(QString, filePage);
    QFETCH(bool, pause);
    QFETCH(QString, workOpt);
    QVERIFY(rig->close());
    showPage(page, filePage);
    WorkEvent::workEventSolo->pauseSet(pause);
    QSignalSpy work(WorkEvent::workEventSolo.get(), &WorkEvent::qmlMsgChanged);
    security()->keyStartSet(true);
    security()->keyStartSet(true);
    if (workOpt.isEmpty()) {
        QCOMPARE(work.count(), 0);
        return;
    }
    QCOMPARE(work.count(), 2);
    QCOMPARE(work.first().first().toMap(), (QVariantMap{{"workOpt", workOpt}}));
}

// The cover opened and closed at the machine: the warning, the lamp at the machine red then yellow,
// the buzzer on only while the work page is shown.
void TestServiceHost::coverAtTheMachine_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("filePage");
    QTest::addColumn<bool>("buzzer");

    QTest::newRow("work page") << "file" << "work" << true;
    QTest::newRow("manual page") << "manual" << "manual" << false;
}

void TestServiceHost::coverAtTheMachine()
{
    QFETCH(QString, page);
    QFETCH(QString, filePage);
    QFETCH(bool, buzzer);
    QVERIFY(rig->open());
    showPage(page, filePage);
    spin(400);   // past the first reading after the start
    rig->motion.dialogs.clear();
    sim::World& world = rig->world();
    world.setCover(false);
    QVERIFY(waitUntil([&]() { return !security()->safeCoverGet() && world.lampColour() == "Red"; }, 2000));
    QVERIFY(waitUntil([&]() { return world.beep() == buzzer; }, 1000));
    QCOMPARE(rig->motion.dialogs.requests.last(), coverOpen);
    world.setCover(true);
    QVERIFY(waitUntil([&]() { return security()->safeCoverGet() && world.lampColour() == "Yellow" && !world.beep(); }, 2000));
    QCOMPARE(rig->motion.dialogs.requests.last(), coverClosed);
    QCOMPARE(rig->motion.dialogs.count("warning"), 2);
}

void TestServiceHost::keyPressNeedsTheCoverClosed()
{
    QVERIFY(rig->open());
    QSignalSpy key(security(), &SecurityEvent::keyStartChanged);
    rig->world().setCover(false);
    QVERIFY(waitUntil([]() { return !security()->safeCoverGet(); }, 2000));
    rig->world().pressStartKey();
    spin(600);
    QCOMPARE(key.count(), 0);
    rig->world().setCover(true);
    QVERIFY(waitUntil([]() { return security()->safeCoverGet(); }, 2000));
    rig->world().pressStartKey();
    QVERIFY(waitUntil([&]() { return key.count() == 1; }, 1000));
    QCOMPARE(key.first().first().toBool(), true);
}

// The decision is taken when the machine starts: with doorHave 0 the cover is never read, it stays
// closed for the program, and the start key still works.
void TestServiceHost::withoutCoverSwitchTheCoverIsNeverRead()
{
    QVERIFY(rig->close());
    DatabaseEvent::dbEventSolo->doorHaveSet(0);
    QVERIFY(rig->open());
    rig->core().clearTrace();
    rig->world().setCover(false);
    QSignalSpy key(security(), &SecurityEvent::keyStartChanged);
    rig->world().pressStartKey();
    QVERIFY(waitUntil([&]() { return key.count() == 1; }, 1000));
    spin(400);
    QCOMPARE(rig->core().countRequests(MSG_R, ExtState), 0);
    QVERIFY(security()->safeCoverGet());
    QCOMPARE(rig->motion.dialogs.count("warning"), 0);

    // Opened again with the switch fitted: the first reading is reported though nothing changed.
    QVERIFY(rig->close());
    rig->world().setCover(true);
    DatabaseEvent::dbEventSolo->doorHaveSet(1);
    QSignalSpy cover(security(), &SecurityEvent::safeCoverChanged);
    QVERIFY(rig->open());
    QVERIFY(waitUntil([&]() { return cover.count() == 1; }, 1000));
    spin(700);
    QCOMPARE(cover.count(), 1);
    QCOMPARE(rig->motion.dialogs.requests.last(), coverClosed);
}

// A setting made while the previous command of that output is still under way (the extension node
// busy for 300 ms) is sent right after it: the machine ends in the state the property holds.
void TestServiceHost::settingDuringAnExchangeIsSentAfterIt_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");

    QTest::newRow("lamp red, then yellow") << int(ExtCmd_RGB_LIGHT) << int(RGB_RED) << int(RGB_YELLOW);
    QTest::newRow("buzzer on, then off") << int(ExtCmd_BEEP) << 1 << 0;
    QTest::newRow("pump on, then off") << int(ExtCmd_AIR_PUMP) << 1 << 0;
}

void TestServiceHost::settingDuringAnExchangeIsSentAfterIt()
{
    QFETCH(int, command);
    QFETCH(int, first);
    QFETCH(int, second);
    QVERIFY(rig->open());
    spin(100);
    auto set = [command](int value) {
        if (command == ExtCmd_RGB_LIGHT)
            security()->lampSet(value == RGB_RED ? "Red" : "Yellow");
        else if (command == ExtCmd_BEEP)
            security()->beepSet(value != 0);
        else
            security()->airPumSet(value != 0);
    };
    rig->core().clearTrace();
    rig->core().addFault({sim::FaultKind::BusyFor, ExtCmd, sim::AnyOpt, 1, 0, 300});
    set(first);
    QVERIFY(waitUntil([&]() { return !extCommands(rig->core(), command).isEmpty(); }, 1000));
    set(second);
    QVERIFY(waitUntil([&]() { return extCommands(rig->core(), command).size() == 2; }, 2000));
    QCOMPARE(extCommands(rig->core(), command), (QList<int>{first, second}));
    spin(100);
    QCOMPARE(extCommands(rig->core(), command).size(), 2);
    sim::World& world = rig->world();
    if (command == ExtCmd_RGB_LIGHT)
        QCOMPARE(world.lamp(), second);
    else if (command == ExtCmd_BEEP)
        QCOMPARE(world.beep(), second != 0);
    else
        QCOMPARE(world.airPump(), second != 0);
}

void TestServiceHost::sameLampTwiceSendsTwice()
{
    QVERIFY(rig->open());
    spin(100);
    rig->core().clearTrace();
    security()->lampSet("Red");
    QVERIFY(waitUntil([&]() { return extCommands(rig->core(), ExtCmd_RGB_LIGHT).size() == 1; }, 1000));
    security()->lampSet("Red");
    QVERIFY(waitUntil([&]() { return extCommands(rig->core(), ExtCmd_RGB_LIGHT).size() == 2; }, 1000));
    QCOMPARE(extCommands(rig->core(), ExtCmd_RGB_LIGHT), (QList<int>{RGB_RED, RGB_RED}));
    QCOMPARE(rig->world().lampColour(), std::string("Red"));
}

// Whoever sets an output goes on at once (a refused run shows its warning right after its red lamp):
// the command goes out from the event loop, not inside the setting, however slowly the bridge answers.
void TestServiceHost::settingReturnsBeforeItsCommand_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("value");

    QTest::newRow("lamp red") << int(ExtCmd_RGB_LIGHT) << int(RGB_RED);
    QTest::newRow("buzzer on") << int(ExtCmd_BEEP) << 1;
    QTest::newRow("pump on") << int(ExtCmd_AIR_PUMP) << 1;
}

void TestServiceHost::settingReturnsBeforeItsCommand()
{
    QFETCH(int, command);
    QFETCH(int, value);
    QVERIFY(rig->open());
    spin(100);
    sim::BridgeCore& core = rig->core();
    core.setTimeScale(1.0);
    for (uint32_t fid : {uint32_t(ExtCmd), uint32_t(ExtCmdRsp)})
        core.addFault({sim::FaultKind::LateReply, fid, sim::AnyOpt, sim::Forever, 0, 30});
    core.clearTrace();
    if (command == ExtCmd_RGB_LIGHT)
        security()->lampSet("Red");
    else if (command == ExtCmd_BEEP)
        security()->beepSet(true);
    else
        security()->airPumSet(true);
    QCOMPARE(simtest::requestsOf(core, ExtCmd).size() + simtest::requestsOf(core, ExtCmdRsp).size(),
             size_t(0));
    sim::World& world = rig->world();
    auto atMachine = [&]() {
        return command == ExtCmd_RGB_LIGHT ? world.lamp()
                                           : int(command == ExtCmd_BEEP ? world.beep() : world.airPump());
    };
    QVERIFY(waitUntil([&]() { return atMachine() == value; }, 3000));
    core.clearFaults();
}

// Readings follow `refresh`: p1 and p2 as the valve node reports them, never closer together than
// the period (the exchange comes on top).
void TestServiceHost::pressuresAtTheirPeriod_data()
{
    QTest::addColumn<int>("refresh");
    QTest::newRow("100 ms") << 100;
    QTest::newRow("250 ms") << 250;
}

void TestServiceHost::pressuresAtTheirPeriod()
{
    QFETCH(int, refresh);
    QVERIFY(rig->open());
    // Valve 1 sucks on a blocked nozzle, valve 2 blows.
    rig->world().with([](sim::MachineState& m) {
        m.head[1].valve = -1;
        m.head[2].valve = 1;
    });
    rig->world().setBlocked(1, true);
    security()->refreshSet(refresh);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> times;
    QObject scope; // the handlers go with it, however the test ends
    const auto watch =
        connect(security(), &SecurityEvent::p2Changed, &scope, [&]() { times << clock.elapsed(); });
    QVERIFY(waitUntil([&]() { return times.size() >= 4; }, 4 * refresh + 1000));
    disconnect(watch);
    // The first reading may be the one the earlier period had scheduled.
    for (int i = 2; i < times.size(); ++i)
        QVERIFY2(times[i] - times[i - 1] >= refresh - 1, qPrintable(QString("%1 ms").arg(times[i] - times[i - 1])));
    const auto p = rig->world().pressures();
    QCOMPARE(security()->p1Get(), int(p[0]));
    QCOMPARE(security()->p2Get(), int(p[1]));
    QCOMPARE(int(p[0]), -70);
    QCOMPARE(int(p[1]), 30);
    security()->refreshSet(1000);
}

// 0 stops the readings after the running delay; a new setting while stopped, 0 included, makes one
// more reading; any other value starts them again.
void TestServiceHost::refreshZeroStopsTheReadings()
{
    QVERIFY(rig->open());
    security()->refreshSet(50);
    QSignalSpy readings(security(), &SecurityEvent::p1Changed);
    QVERIFY(waitUntil([&]() { return readings.count() >= 2; }, 1000));
    security()->refreshSet(0);
    spin(150);
    readings.clear();
    spin(400);
    QCOMPARE(readings.count(), 0);
    security()->refreshSet(0);
    QVERIFY(waitUntil([&]() { return readings.count() == 1; }, 500));
    spin(300);
    QCOMPARE(readings.count(), 1);
    security()->refreshSet(50);
    QVERIFY(waitUntil([&]() { return readings.count() >= 4; }, 1000));
    security()->refreshSet(1000);
}

void TestServiceHost::newPeriodAfterTheRunningDelay()
{
    QVERIFY(rig->open());
    security()->refreshSet(50);
    QSignalSpy readings(security(), &SecurityEvent::p1Changed);
    QVERIFY(waitUntil([&]() { return readings.count() >= 1; }, 1000));
    security()->refreshSet(700);
    readings.clear();
    QVERIFY(waitUntil([&]() { return readings.count() >= 1; }, 1000));
    QElapsedTimer clock;
    clock.start();
    spin(100);
    security()->refreshSet(50);
    QVERIFY(waitUntil([&]() { return readings.count() >= 2; }, 1500));
    QVERIFY2(clock.elapsed() >= 690, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(waitUntil([&]() { return readings.count() >= 5; }, 1000));
    security()->refreshSet(1000);
}

QTEST_GUILESS_MAIN(TestServiceHost)
#include "test_servicehost.moc"
