// The coordinate initialisation service in the running start-up machine, with the simulated cameras
// watching the machine and its origin mark: the live-video service it needs is the start-up
// machine's own.

#include "camerarig.h"

#include "database.h"
#include "nozzleactions.h"
#include "origin.h"
#include "protection.h"
#include "securityinit.h"
#include "videosrv.h"

#include <QtTest>

#include <cmath>

using servicetest::ServiceRig;
using servicetest::spin;
using servicetest::waitUntil;

class TestCoordinateInit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(cameras.setUp());
    }
    void init() { QVERIFY(cameras.reset()); }
    void cleanupTestCase() { cameras.tearDown(); }

    // With the cover open the request waits in the motion gate, holding the service; once the
    // cover closes the gantry is homed and the origin row rewritten to where the mark really is.
    void coverOpenHoldsTheServiceUntilClosed()
    {
        mark.setOffset(0.3, -0.2);
        const auto truth = rig->world().with([this](sim::MachineState& m) { return mark.trueCounts(m); });
        rig->world().setCover(false);
        QVERIFY(waitUntil([]() { return !SecurityEvent::SecurityEventSolo->safeCoverGet(); }, 2000));
        ServiceRig::post({{"srv", "InitCoordinate"}});
        spin(600);
        SecurityCoordinateInit* service = rig->security()->coordinateInit;
        QVERIFY(rig->security()->busy);
        QVERIFY(service->opt->active());
        QVERIFY(motiontest::commandsTo(rig->core(), DriverxyCmd).empty());
        // A page's head initialisation meanwhile waits its turn.
        QStringList order;
        QObject scope; // the handlers go with it, however the test ends
        const auto ended =
            connect(service->init, &QState::exited, &scope, [&]() { order << "coordinates done"; });
        const auto heads =
            connect(rig->security()->headInit->init, &QState::entered, &scope, [&]() { order << "heads"; });
        ServiceRig::post({{"srv", "InitHead"}});
        spin(100);
        QVERIFY(order.isEmpty());

        rig->world().setCover(true);
        QVERIFY(waitUntil([&]() { return rig->idle(0); }, 30000));
        const auto drive = motiontest::commandsTo(rig->core(), DriverxyCmd);
        QVERIFY(!drive.empty());
        QCOMPARE(int(drive.front().data[0]), int(DriverxyCmd_RST));
        const QPointF origin = motiontest::storedOrigin();
        QVERIFY2(std::abs(origin.x() - truth[0]) <= 1 && std::abs(origin.y() - truth[1]) <= 1,
                 qPrintable(QStringLiteral("stored (%1, %2), true (%3, %4)").arg(origin.x()).arg(origin.y()).arg(truth[0]).arg(truth[1])));
        disconnect(ended);
        disconnect(heads);
        QCOMPARE(order, (QStringList{"coordinates done", "heads"}));
    }

    // A nozzle left lowered (by hand, by a page) is raised and homed by the reset's protection before
    // the drive is homed: home when the homing starts, and its homing sent before the drive's first
    // command.
    void loweredNozzleRaisedBeforeTheHoming_data()
    {
        QTest::addColumn<int>("chl");
        QTest::addColumn<double>("timeScale");
        QTest::newRow("nozzle 1") << 1 << 0.0;
        QTest::newRow("nozzle 2") << 2 << 0.0;
        QTest::newRow("nozzle 1, time scale 1") << 1 << 1.0;
    }
    void loweredNozzleRaisedBeforeTheHoming()
    {
        QFETCH(int, chl);
        QFETCH(double, timeScale);
        rig->core().setTimeScale(timeScale);
        motiontest::MotionRun hand;
        hand.add<NzlSetHgh>()->in = {chl, 100, 5.0};
        QVERIFY(hand.run(3000));
        QVERIFY(rig->world().snapshot().head[size_t(chl)].height != 0);
        rig->core().clearTrace();
        QList<int> heightsAtHoming;
        QObject scope;
        connect(rig->security()->coordinateInit->opt, &QState::entered, &scope, [&]() {
            heightsAtHoming << rig->world().snapshot().head[size_t(chl)].height;
        });
        ServiceRig::post({{"srv", "InitCoordinate"}});
        QVERIFY(waitUntil([this]() { return rig->idle(0); }, 30000));
        rig->core().setTimeScale(0.0);

        QCOMPARE(heightsAtHoming, QList<int>{0});
        const uint32_t head = chl == 1 ? Head1Cmd : Head2Cmd;
        QStringList order;   // "home": the nozzle's homing; "drive": a run of commands to the drive
        for (const sim::TraceEntry& e : rig->core().trace()) {
            if (e.kind != sim::TraceEntry::BusOut)
                continue;
            if (e.fid == head && e.data[0] == HeadCmd_HGH_RST)
                order << "home";
            else if (e.fid == DriverxyCmd && (order.isEmpty() || order.last() != "drive"))
                order << "drive";
        }
        QVERIFY2(order.size() >= 2 && order.at(0) == "home" && order.at(1) == "drive", qPrintable(order.join(' ')));
        QVERIFY(!rig->security()->coordinateInit->opt->out.failed);
    }

private:
    servicetest::CameraRig cameras;
    std::unique_ptr<ServiceRig>& rig = cameras.rig;
    sim::OriginMark& mark = cameras.mark;
};

QTEST_GUILESS_MAIN(TestCoordinateInit)
#include "test_coordinateinit.moc"
