// The manual coordinate reset end to end: the page's {"InitCoordinate": "start"} through the manual
// machine and the safety service, with the simulated cameras finding the origin mark.

#include "manualrig.h"

#include "cameraserver.h"
#include "database.h"
#include "originmark.h"
#include "runhal.h"
#include "securityinit.h"
#include "videosrv.h"

#include <QtTest>

#include <cmath>

using manualtest::ManualRig;
using manualtest::post;
using manualtest::spin;
using manualtest::waitUntil;

namespace {
int blockRequests(const motiontest::DialogLog& log, const QString& opt)
{
    int n = 0;
    for (const QVariantMap& m : log.requests)
        n += m.value("dialog") == "block" && m.value("opt") == opt;
    return n;
}
}

class TestManualOrigin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        rig = std::make_unique<ManualRig>();
        QVERIFY(rig->ok());
        QVERIFY(cams.start(0));
        qputenv("DAVADI_CAMERA_PORT", QByteArray::number(cams.port()));
        sim::watchWorld(cams, rig->world(), mark);
        RunHal::loadExtLib(rig->service.motion.install.app);
        QVERIFY(rig->reset());
        rig->world().with([](sim::MachineState& m) {
            m.gantry.fromX = m.gantry.toX = 5000;
            m.gantry.fromY = m.gantry.toY = 40000;
        });
        QVERIFY(rig->open());
    }
    // The cameras draw the simulated world: they stop before it goes.
    void cleanupTestCase()
    {
        VideoSrv::close();
        rig->close();
        rig->service.close();
        cams.stop();
        rig.reset();
    }

    // Two requests in one pass while the heads are still being initialised: one block dialog, shown
    // at once, closed once the service has found the origin where the mark really is.
    void theResetBlocksFromItsRequestUntilTheOriginIsFound()
    {
        mark.setOffset(0.4, -0.3);
        const auto truth = rig->world().with([this](sim::MachineState& m) { return mark.trueCounts(m); });
        SecuritySrv* security = rig->service.security();
        rig->core().addFault({sim::FaultKind::BusyFor, Head1Cmd, sim::AnyOpt, 1, 0, 600});
        servicetest::ServiceRig::post({{"srv", "InitHead"}});
        QVERIFY(waitUntil([&]() { return security->busy; }, 1000));
        motiontest::DialogLog dialogs;
        post({{"InitCoordinate", "start"}});
        post({{"InitCoordinate", "start"}});
        spin(30);
        QCOMPARE(dialogs.count("block", "坐标系统复位..."), 1);
        QCOMPARE(blockRequests(dialogs, "close"), 0);
        QVERIFY(!security->coordinateInit->init->active());
        QVERIFY(waitUntil([&]() { return security->coordinateInit->init->active(); }, 5000));
        QVERIFY(waitUntil([&]() { return rig->root()->initCoordinate->wait->active() && rig->service.idle(0); }, 30000));
        QCOMPARE(blockRequests(dialogs, "open"), 1);
        QCOMPARE(blockRequests(dialogs, "close"), 1);
        QCOMPARE(dialogs.requests.last().value("opt").toString(), QString("close"));
        const QPointF origin = motiontest::storedOrigin();
        QVERIFY2(std::abs(origin.x() - truth[0]) <= 1 && std::abs(origin.y() - truth[1]) <= 1,
                 qPrintable(QStringLiteral("stored (%1, %2), true (%3, %4)").arg(origin.x()).arg(origin.y()).arg(truth[0]).arg(truth[1])));
    }

private:
    std::unique_ptr<ManualRig> rig;
    sim::CameraServer cams;
    sim::OriginMark mark;
};

QTEST_GUILESS_MAIN(TestManualOrigin)
#include "test_manualorigin.moc"
