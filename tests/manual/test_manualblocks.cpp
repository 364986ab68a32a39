// The two pieces the page machines share, on their own: the follow loop (with a stand-in action that
// takes a set time, so no bridge is needed) and the nozzle-change point on a private settings copy.

#include "motionrig.h"

#include "changepoint.h"
#include "follow.h"

#include <QElapsedTimer>
#include <QStateMachine>
#include <QtTest>

namespace {

// Waits in 1 ms steps that process events, so timers, queued posts and state changes run during
// the wait instead of being held back.
void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QTest::qWait(1);
}

// A follow loop whose lanes run a Delay of `actionMs`, each run recorded with its lane, its target
// and when it started and ended (milliseconds of one clock).
struct FollowHost
{
    // endMs stays -1 until the action's summary runs, so a run with -1 has started but not ended.
    struct Run
    {
        int lane;
        double target;
        qint64 startMs, endMs = -1;
    };

    explicit FollowHost(int lanes, int actionMs = 0)
    {
        clock.start();
        // Each lane's action is a Delay that reads targets[lane] only when it starts, so a send
        // made after a run has started changes only a later run.
        follow = new Follow(&machine, lanes, [this, actionMs](QState* parent, int lane) {
            auto* act = new Delay(actionMs, parent, QString());
            act->startWith([this, lane]() { runs.push_back({lane, targets[lane], clock.elapsed()}); });
            // The end is marked on the last run recorded, the one most recently started.
            act->summary([this]() { runs.back().endMs = clock.elapsed(); });
            return act;
        });
        // As the initial state, the follow loop is entered as soon as the machine starts.
        machine.setInitialState(follow);
    }
    ~FollowHost() { machine.stop(); }

    void send(int lane, double target)
    {
        // The target is stored before the post, so when several sends come before a pass, the run
        // that follows sees only the newest value.
        targets[lane] = target;
        follow->post(lane);
    }
    void open()
    {
        machine.start();
        // QStateMachine::start() enters its states only once events are processed, hence the wait
        // of up to a second.
        QTRY_VERIFY_WITH_TIMEOUT(follow->active(), 1000);
    }
    QList<double> targetsOf(int lane) const
    {
        QList<double> out;
        for (const Run& r : runs)
            if (r.lane == lane)
                out << r.target;
        return out;
    }

    QStateMachine machine;
    Follow* follow = nullptr;
    double targets[2] = {0, 0};
    std::vector<Run> runs;
    QElapsedTimer clock;
};

// Runs the statement through SettingDB::query and returns only its success flag; the results are
// dropped.
bool exec(const QString& sql)
{
    bool ok = false;
    SettingDB::query(sql, &ok);
    return ok;
}

// With scaleX 100 and scaleY 1000: (60000 - 5000 - 100) / 100 = 549 and (0 - 40000 + 100) / 1000 =
// -39.9.
QPointF expectedPoint(double scaleX, double scaleY)
{
    return {(60000.0 - 5000 - 100) / scaleX, (0.0 - 40000 + 100) / scaleY};
}

}

class TestManualBlocks : public QObject
{
    Q_OBJECT

private slots:
    // The private settings copy is made once for the whole case.
    void initTestCase() { QVERIFY(install.setUp()); }
    // Reloading before each function undoes the previous function's scale changes and SQL edits,
    // so rows deleted or spoiled in one data row are back in the next.
    void init() { QVERIFY(install.reload()); }

    // ---- follow loop ----

    void aTargetStoredBeforeTheLoopRunsIsNeverSent()
    {
        FollowHost host(1);
        host.send(0, 1);
        // The post comes before the machine runs, so the loop must discard it rather than keep it
        // pending.
        host.open();
        spin(300);
        QVERIFY(host.runs.empty());
        QVERIFY(!host.follow->pending(0));
    }

    void manyTargetsInOnePassGiveOneRunWithTheNewest()
    {
        FollowHost host(1);
        host.open();
        spin(30);
        // All five sends fall in one pass of the loop, so they must give a single run carrying 5.
        for (int i = 1; i <= 5; ++i)
            host.send(0, i);
        spin(300);
        QCOMPARE(host.targetsOf(0), (QList<double>{5}));
    }

    void nothingIsSentWithoutANewTarget()
    {
        FollowHost host(2);
        host.open();
        host.send(0, 1);
        spin(500);
        // Lane 1 never got a target, and lane 0 must not repeat its one target while waiting.
        QCOMPARE(int(host.runs.size()), 1);
    }

    void eachLaneSendsItsOwnNewestTarget()
    {
        FollowHost host(2);
        host.open();
        host.send(1, 2);
        spin(250);
        QCOMPARE(host.targetsOf(0), QList<double>{});
        QCOMPARE(host.targetsOf(1), (QList<double>{2}));
        host.send(0, 3);
        host.send(1, 4);
        spin(250);
        QCOMPARE(host.targetsOf(0), (QList<double>{3}));
        QCOMPARE(host.targetsOf(1), (QList<double>{2, 4}));
    }

    // The flag is cleared before the action: a target during it goes out in the next pass, a pause
    // after the action ended.
    void aTargetDuringTheActionGoesOutAfterThePause()
    {
        // Each action lasts 200 ms, long enough for the sends below to land while it runs.
        FollowHost host(1, 200);
        host.open();
        host.send(0, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!host.runs.empty(), 1000);
        // 50 ms into the first run, well inside its 200 ms.
        spin(50);
        host.send(0, 2);
        host.send(0, 3);
        QTRY_VERIFY_WITH_TIMEOUT(host.runs.size() == 2, 2000);
        QCOMPARE(host.targetsOf(0), (QList<double>{1, 3}));
        // One millisecond is allowed because both times are whole milliseconds of elapsed().
        QVERIFY(host.runs[1].startMs - host.runs[0].endMs >= Follow::PauseMs - 1);
        // Targets 2 and 3 are served by the one second run, so no third run may follow.
        spin(400);
        QCOMPARE(int(host.runs.size()), 2);
    }

    // ---- nozzle-change point ----

    void theChangePointTakesEachAxisItsScale_data()
    {
        QTest::addColumn<double>("scaleX");
        QTest::addColumn<double>("scaleY");
        QTest::addColumn<bool>("reorder");
        QTest::newRow("seeded scales") << 100.0 << 1000.0 << false;
        QTest::newRow("rows in another order") << 100.0 << 1000.0 << true;
        QTest::newRow("equal scales") << 100.0 << 100.0 << false;
        QTest::newRow("finer X") << 400.0 << 1000.0 << false;
    }
    void theChangePointTakesEachAxisItsScale()
    {
        QFETCH(double, scaleX);
        QFETCH(double, scaleY);
        QFETCH(bool, reorder);
        // Origin and Min are written back in another order, so compute must find rows by Name and
        // not by position.
        if (reorder) {
            QVERIFY(exec("DELETE FROM [LinerEncoder] WHERE [Name] IN ('Origin', 'Min')"));
            QVERIFY(exec("INSERT INTO [LinerEncoder] ([Name], [X], [Y]) VALUES ('Min', 0, 0), ('Origin', 5000, 40000)"));
        }
        // compute() takes its scales from dbEventSolo, so they are set before it runs.
        DatabaseEvent::dbEventSolo->linScaleXSet(scaleX);
        DatabaseEvent::dbEventSolo->linScaleYSet(scaleY);
        const ChangePoint::Point p = ChangePoint::compute();
        QVERIFY2(p.ok(), qPrintable(p.fault));
        QCOMPARE(p.offset, expectedPoint(scaleX, scaleY));
        const LocateIn move = ChangePoint::move(p);
        // Apart from the offset, the move must keep every field of a default LocateIn.
        const LocateIn defaults;
        QCOMPARE(move.offset, p.offset);
        QCOMPARE(move.head, defaults.head);
        QCOMPARE(move.table, defaults.table);
        QCOMPARE(move.name, defaults.name);
        QCOMPARE(move.accuracy, defaults.accuracy);
        QCOMPARE(move.speed, defaults.speed);
    }

    void aChangePointWithoutItsNumbersIsAFault_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("fault");
        // Each row spoils one LinerEncoder row, and the fault text must name that row and how it
        // is spoiled.
        QTest::newRow("no Origin") << "DELETE FROM [LinerEncoder] WHERE [Name] = 'Origin'" << "no LinerEncoder row 'Origin'";
        QTest::newRow("no Max") << "DELETE FROM [LinerEncoder] WHERE [Name] = 'Max'" << "no LinerEncoder row 'Max'";
        QTest::newRow("text in Min") << "UPDATE [LinerEncoder] SET [Y] = 'abc' WHERE [Name] = 'Min'"
                                     << "LinerEncoder row 'Min' holds no numbers";
        QTest::newRow("empty Max") << "UPDATE [LinerEncoder] SET [X] = NULL WHERE [Name] = 'Max'"
                                   << "LinerEncoder row 'Max' holds no numbers";
    }
    void aChangePointWithoutItsNumbersIsAFault()
    {
        QFETCH(QString, sql);
        QFETCH(QString, fault);
        QVERIFY(exec(sql));
        const ChangePoint::Point p = ChangePoint::compute();
        QVERIFY(!p.ok());
        QCOMPARE(p.fault, fault);
    }

private:
    motiontest::InstallCopy install;
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so the state machines and timers run without a
// GUI.
QTEST_GUILESS_MAIN(TestManualBlocks)
#include "test_manualblocks.moc"
