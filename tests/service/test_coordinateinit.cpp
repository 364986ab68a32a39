// The coordinate initialisation service in the running start-up machine, with the simulated cameras
// watching the machine and its origin mark: the live-video service it needs is the start-up
// machine's own.

#include "camerarig.h"

#include "database.h"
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

private:
    servicetest::CameraRig cameras;
    std::unique_ptr<ServiceRig>& rig = cameras.rig;
    sim::OriginMark& mark = cameras.mark;
};

QTEST_GUILESS_MAIN(TestCoordinateInit)
#include "test_coordinateinit.moc"
