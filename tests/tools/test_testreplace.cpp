// The nozzle-bank step test under a machine of its own, against the in-process simulator: each
// request's gantry or nozzle move, heights read from the settings at every press.

#include "servicerig.h"

#include "machine.h"
#include "testreplace.h"

#include <QtTest>

#include <cmath>

using servicetest::waitUntil;

namespace {
// Posts a {"test": name} message to the manual-event object that the Machine below was built on;
// the TestReplace step reacts to it as to a button press.
void press(const QString& name) { ManualEvent::ManualEventSolo->cppMsg({{"test", name}}); }
}

// Runs the TestReplace step as the root of its own Machine against the in-process motion rig, and
// checks each press's gantry or nozzle move against the heights and positions the settings give.
class TestTestReplace : public QObject
{
    Q_OBJECT

    std::unique_ptr<motiontest::MotionRig> rig;
    // Built in initTestCase after the rig, and destroyed before it in cleanupTestCase.
    std::unique_ptr<Machine> machine;

    // True once every direct child state of the root has its first direct Action child active
    // within 5 s. A child without an Action counts as busy, because value(0) gives null. Each case
    // waits for this so that no move from an earlier press lands after the simulator is reset.
    bool idle()
    {
        return waitUntil([this]() {
            for (QAbstractState* child : machine->root->findChildren<QAbstractState*>(QString(), Qt::FindDirectChildrenOnly)) {
                auto* wait = child->findChildren<Action*>(QString(), Qt::FindDirectChildrenOnly).value(0);
                if (!wait || !wait->active())
                    return false;
            }
            return true;
        }, 5000);
    }

private slots:
    void initTestCase()
    {
        rig = std::make_unique<motiontest::MotionRig>();
        QVERIFY(rig->ok());
        // The factory makes a TestReplace the machine's root, so root below is that step; the
        // following "open" message starts it.
        machine = std::make_unique<Machine>(QStringLiteral("test_machine"), ManualEvent::ManualEventSolo.get(),
                                            [](QState* parent) { return new TestReplace(parent); });
        ManualEvent::ManualEventSolo->cppMsg({{"machine", "open"}});
        QVERIFY(waitUntil([this]() { return machine->root->active(); }, 2000));
        QCOMPARE(machine->root->objectName(), QStringLiteral("TestReplace"));
        // A parallel root runs every branch at once, which is why idle() checks each direct child
        // separately.
        QCOMPARE(machine->root->childMode(), QState::ParallelStates);
    }
    void init()
    {
        // Waits for idle before the reset, so a late move from the previous row cannot undo the
        // reset state.
        QVERIFY(idle());
        QVERIFY(rig->reset());
        // Head 1 height 555 serves as a marker: any nozzle move changes it. Gantry speed 0 makes
        // the speed compared afterwards come from this press alone.
        rig->machine().with([](sim::MachineState& m) {
            m.head[1].height = 555;
            m.gantry.speed = 0;
        });
    }
    void cleanupTestCase()
    {
        // The machine goes first, while the rig it was built against still exists.
        machine.reset();
        rig.reset();
    }

    void messageTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("gantry");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("height");   // hundredths, for a nozzle move
        // The seeded row NozzleBank1 holds -10, -12, -11, -12.5 in [Unused1] .. [Unused4].
        QTest::newRow("putmove1") << "putmove1" << true << QPointF(0, 18) << 100 << 0;
        // Unused1 holds -10 and heights travel in hundredths, so -10 × 100 gives -1000.
        QTest::newRow("putdown1") << "putdown1" << false << QPointF() << 150 << -1000;
        QTest::newRow("putmove2") << "putmove2" << true << QPointF(0, 12) << 30 << 0;
        // From Unused2: -12 × 100 gives -1200.
        QTest::newRow("putdown2") << "putdown2" << false << QPointF() << 150 << -1200;
        QTest::newRow("putmove3") << "putmove3" << true << QPointF(0, 0) << 30 << 0;
        QTest::newRow("putup") << "putup" << false << QPointF() << 150 << 0;
        QTest::newRow("pickmove1") << "pickmove1" << true << QPointF(0, 0) << 100 << 0;
        // The pick moves read Unused3 and Unused4: -11 gives -1100 here, and -12.5 gives -1250
        // below.
        QTest::newRow("pickdown1") << "pickdown1" << false << QPointF() << 150 << -1100;
        QTest::newRow("pickmove2") << "pickmove2" << true << QPointF(0, 12) << 30 << 0;
        QTest::newRow("pickdown2") << "pickdown2" << false << QPointF() << 150 << -1250;
        QTest::newRow("pickmove3") << "pickmove3" << true << QPointF(0, 18) << 30 << 0;
    }
    void messageTable()
    {
        QFETCH(QString, name);
        QFETCH(bool, gantry);
        QFETCH(QPointF, offset);
        QFETCH(int, speed);
        QFETCH(int, height);
        press(QStringLiteral("nothing"));
        press(name);
        // A gantry row waits for any gantry move, a nozzle row for head 1 to leave the 555 marker.
        QVERIFY(waitUntil([&]() {
            const sim::MachineState m = rig->machine().snapshot();
            return gantry ? m.gantry.moves > 0 : m.head[1].height != 555;
        }, 3000));
        QVERIFY(idle());
        const sim::MachineState m = rig->machine().snapshot();
        if (gantry) {
            LocateIn in;
            in.head = "Head1";
            in.name = "NozzleBank1";
            in.offset = offset;
            // The expected gantry target comes from the same locate cache, given head, bank row
            // and the row's offset. The gantry receives it truncated, so for example 123.9 is
            // compared as 123.
            const LocateTarget expected = LocateCaches::target(in);
            QVERIFY(expected.ok());
            QCOMPARE(QPointF(m.gantry.toX, m.gantry.toY),
                     QPointF(std::trunc(expected.position.x()), std::trunc(expected.position.y())));
            QCOMPARE(m.gantry.speed, speed);
            QCOMPARE(m.gantry.accuracy, int(DriverxyCmd_HIGH_MODE));
            // A gantry row must leave head 1 where init put it.
            QCOMPARE(m.head[1].height, 555);
        } else {
            QCOMPARE(m.head[1].height, height);
            QCOMPARE(m.gantry.moves, 0);
            // A nozzle row sends exactly one height command to head 1, and its data[1] carries the
            // speed (150 in every nozzle row).
            const auto sent = motiontest::commandsTo(rig->core(), Head1Cmd, HeadCmd_HGH_SET);
            QCOMPARE(int(sent.size()), 1);
            QCOMPARE(int(sent[0].data[1]), speed);
        }
        // Every row leaves head 2 at the reset value of 0.
        QCOMPARE(m.head[2].height, 0);
    }

    // A height changed in the settings counts at the next press; without the row nothing moves.
    void heightsReadAtEveryPress()
    {
        // Unused1 set to -9.5, so the next putdown1 must move to -950 hundredths, which shows the
        // value is read again at this press.
        QVERIFY(motiontest::InstallCopy::set("SystemOptions", "NozzleBank1", "Unused1", "-9.5"));
        press("putdown1");
        QVERIFY(waitUntil([this]() { return rig->machine().snapshot().head[1].height == -950; }, 3000));
        QVERIFY(idle());

        simtest::LogCapture log;
        bool ok = false;
        // With the NozzleBank1 row deleted, putdown2 finds no heights. Head 1 stays at -950, a log
        // line names the press, and the height commands still number only the one from putdown1.
        SettingDB::query("DELETE FROM [SystemOptions] WHERE [Name] = 'NozzleBank1'", {}, &ok);
        QVERIFY(ok);
        press("putdown2");
        QVERIFY(idle());
        // Leaves time for a late command to arrive before the checks that nothing moved.
        QTest::qWait(100);
        QCOMPARE(rig->machine().snapshot().head[1].height, -950);
        QVERIFY(log.has("TestReplace: putdown2 moves nothing"));
        QVERIFY(motiontest::commandsTo(rig->core(), Head1Cmd, HeadCmd_HGH_SET).size() == 1);
    }
};

QTEST_MAIN(TestTestReplace)
#include "test_testreplace.moc"
