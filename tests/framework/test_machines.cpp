// The seven machine objects: each opened and closed through its own Event object only.
// No bridge runs here: the start-up machine's watchers, while it is open, try the bridge connection
// and fail; those lines are dropped so the suite's output stays readable.
#include "assemble.h"
#include "eventobjects.h"
#include "boot.h"
#include "findbulk.h"
#include "machines.h"
#include "partcheck.h"
#include "resource.h"
#include "spaffine.h"
#include "sprepair.h"
#include "stackfix.h"
#include "securitysrv.h"
#include "specialsrv.h"
#include "videosrv.h"

#include <QtTest>

namespace {
// Keeps the handler that was in place before dropBridgeLines was installed; every message that is
// not dropped goes on to it, so initTestCase must set it before any machine logs anything.
QtMessageHandler passOn = nullptr;

// Only debug-level messages are ever dropped: those containing the fragment "ocket" or starting
// with "sig[" or "bind local ip". Warnings, criticals and every other debug line reach the
// previous handler unchanged.
void dropBridgeLines(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (type == QtDebugMsg && msg.contains(QLatin1String("ocket")))
        return;
    if (type == QtDebugMsg && (msg.startsWith(QLatin1String("sig[")) || msg.startsWith(QLatin1String("bind local ip"))))
        return;
    passOn(type, context, msg);
}
}

// All slots share one MachineObjects instance, so every test closes each machine it opens and the
// next test finds all machines stopped.
class TestMachines : public QObject
{
    Q_OBJECT
    static MachineObjects& objects()
    {
        // A function-local static is built on the first call and lives for the whole run, so the
        // states checked in one slot are the same objects the other slots open and close.
        static MachineObjects machines;
        return machines;
    }

private slots:
    // Installed before any machine is opened, so the failed bridge attempts of the start-up
    // machine's watchers are already filtered.
    void initTestCase() { passOn = qInstallMessageHandler(dropBridgeLines); }

    // The start-up machine hosts the services under Boot and SysService, both parallel, in their
    // order; none of them ever finishes, and a second "open" changes nothing.
    void bootHostsTheServices()
    {
        // qobject_cast gives null when root is not a Boot, and QVERIFY then ends the test before
        // boot is dereferenced.
        auto* boot = qobject_cast<Boot*>(objects().boot_machine.root);
        QVERIFY(boot);
        SysService* host = boot->service;
        QCOMPARE(boot->childMode(), QState::ParallelStates);
        QCOMPARE(host->objectName(), QString("SysService"));
        QCOMPARE(host->childMode(), QState::ParallelStates);
        QCOMPARE(VideoSrv::videoSrvSolo, host->video);
        QCOMPARE(SecuritySrv::securitySrvSolo, host->security);
        QCOMPARE(host->findChildren<VideoSrv*>().size(), 1);
        QCOMPARE(host->findChildren<SecuritySrv*>().size(), 1);
        // Direct children only, in creation order, so the comparison on the next line checks both
        // which four services sit under the host and their order.
        const QList<QAbstractState*> children = host->findChildren<QAbstractState*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(children, (QList<QAbstractState*>{host->video, host->security, host->special, host->assemble}));
        QCOMPARE(host->special->objectName(), QString("SpecialSrv"));
        QCOMPARE(host->special->childMode(), QState::ParallelStates);
        QCOMPARE(host->assemble->objectName(), QString("Assemble"));

        // The spies count only from here on: after two "open" messages the host must have been
        // entered exactly once and never finished.
        QSignalSpy finished(host, &QState::finished);
        QSignalSpy entered(host, &QState::entered);
        BootEvent::BootEventSolo->cppMsg({{"machine", "open"}});
        // Both conditions are polled because a stopped machine can still show its states as
        // active; waiting for the video state as well makes sure the start has reached the
        // services.
        QTRY_VERIFY_WITH_TIMEOUT(objects().boot_machine.machine->isRunning() && host->video->active(), 2000);
        for (QAbstractState* child : children)
            QVERIFY(child->active());
        BootEvent::BootEventSolo->cppMsg({{"machine", "open"}});
        // Gives the second "open" 300 ms of event processing, so any extra entry or finish would
        // already show in the spy counts.
        QTest::qWait(300);
        QCOMPARE(entered.count(), 1);
        QCOMPARE(finished.count(), 0);
        for (QAbstractState* child : children)
            QVERIFY(child->active());
        BootEvent::BootEventSolo->cppMsg({{"machine", "close"}});
        QTRY_VERIFY_WITH_TIMEOUT(!objects().boot_machine.machine->isRunning(), 2000);
    }

    // Each service (each region of one that runs side by side) runs its steps in a machine that holds
    // nothing else, so what one of its steps costs does not grow with the services beside it. It opens
    // and closes with the start-up machine.
    void servicesRunInMachinesOfTheirOwn()
    {
        auto* boot = qobject_cast<Boot*>(objects().boot_machine.root);
        QVERIFY(boot);
        SysService* host = boot->service;
        QList<QState*> services;
        // The five services under SpecialSrv and Assemble each own their steps machine, and their
        // wait state belongs to that machine and not to the start-up machine.
        for (SpecialService* special : QList<SpecialService*>{host->special->affine, host->special->rplNzl,
                                                              host->special->originFix, host->special->stackFix,
                                                              host->special->findBulk, host->assemble}) {
            QCOMPARE(special->steps->parent(), special);
            QCOMPARE(special->wait->machine(), special->steps);
            services << special->steps;
        }
        // For these three parallel states each direct child state is a region, and each region
        // must itself be one of the machine steps.
        for (QState* parallel : QList<QState*>{host->special->ccdAlign, host->special->chkSafe, host->security->resource})
            services << parallel->findChildren<QState*>(QString(), Qt::FindDirectChildrenOnly);
        for (SecurityRequest* request : host->security->findChildren<SecurityRequest*>())
            services << request;
        // Every service collected above has to appear in this list; on failure the service's
        // objectName is printed.
        const QList<MachineStep*> all = host->findChildren<MachineStep*>();
        for (QState* service : services)
            QVERIFY2(all.contains(qobject_cast<MachineStep*>(service)), qPrintable(service->objectName()));
        for (MachineStep* service : all) {
            // Each step machine is nested in the start-up machine, while every state inside it
            // reports the step machine as its own.
            QCOMPARE(service->machine(), objects().boot_machine.machine);
            for (QAbstractState* step : service->findChildren<QAbstractState*>())
                QCOMPARE(step->machine(), service);
        }
        BootEvent::BootEventSolo->cppMsg({{"machine", "open"}});
        // Waits for Assemble's step machine as well as the start-up machine, so the nested
        // machines have been started by the outer open.
        QTRY_VERIFY_WITH_TIMEOUT(objects().boot_machine.machine->isRunning() && host->assemble->steps->isRunning(), 2000);
        for (MachineStep* service : all)
            QVERIFY(service->isRunning());
        QCOMPARE(host->assemble->steps->configuration().size(), 1);   // its wait, nothing beside it
        BootEvent::BootEventSolo->cppMsg({{"machine", "close"}});
        QTRY_VERIFY_WITH_TIMEOUT(!objects().boot_machine.machine->isRunning(), 2000);
        // Closing the start-up machine stops every nested step machine with it.
        for (MachineStep* service : all)
            QVERIFY(!service->isRunning());
    }

    // Each row gives the index into the Machine and sender arrays of the test, the Machine's
    // expected objectName and its root's objectName; an empty root name expects a root with no
    // objectName.
    void eachMachineFollowsItsEvent_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rootName");
        const char* rows[][2] = {{"boot_machine", "Boot"}, {"manual_machine", ""}, {"setting_machine", "Setting"},
                                 {"tools_machine", "Tools"}, {"edit_machine", ""}, {"work_machine", ""},
                                 {"loginfo_machine", "Loginfo"}};
        // Seven rows, matching the seven Machine pointers and seven senders in
        // eachMachineFollowsItsEvent.
        for (int i = 0; i < 7; ++i)
            QTest::newRow(rows[i][0]) << i << rows[i][0] << rows[i][1];
    }

    void eachMachineFollowsItsEvent()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, rootName);
        MachineObjects& machines = objects();
        // The order must match the data rows, since index picks from this array and from senders
        // alike.
        Machine* all[] = {&machines.boot_machine, &machines.manual_machine, &machines.setting_machine,
                          &machines.tools_machine, &machines.edit_machine, &machines.work_machine,
                          &machines.loginfo_machine};
        using Send = std::function<void(const QVariantMap&)>;
        // One sender per machine, in the same order, each handing the map to that machine's own
        // Event singleton.
        Send senders[] = {[](auto& m) { BootEvent::BootEventSolo->cppMsg(m); },
                          [](auto& m) { ManualEvent::ManualEventSolo->cppMsg(m); },
                          [](auto& m) { SettingEvent::SettingEventSolo->cppMsg(m); },
                          [](auto& m) { ToolsEvent::ToolsEventSolo->cppMsg(m); },
                          [](auto& m) { EditEvent::editEventSolo->cppMsg(m); },
                          [](auto& m) { WorkEvent::workEventSolo->cppMsg(m); },
                          [](auto& m) { LogEvent::LogEventSolo->cppMsg(m); }};
        Machine* m = all[index];
        QCOMPARE(m->objectName(), name);
        QCOMPARE(m->root->objectName(), rootName);
        // The state machine has no QObject parent.
        QVERIFY(!m->machine->parent());
        senders[index]({{"machine", "open"}});
        // A stopped machine leaves its states marked active, so wait for the start itself.
        QTRY_VERIFY_WITH_TIMEOUT(m->machine->isRunning() && m->root->active(), 2000);
        // Only the machine just opened runs; an Event object must never start another machine.
        for (Machine* other : all)
            QCOMPARE(other->machine->isRunning(), other == m);
        // The library page's messages reach no machine.
        LibraryEvent::LibraryEventSolo->cppMsg({{"machine", "close"}});
        // Checked at once without waiting: the message sent to the library page has left this
        // machine running.
        QVERIFY(m->machine->isRunning());
        senders[index]({{"machine", "close"}});
        QTRY_VERIFY_WITH_TIMEOUT(!m->machine->isRunning(), 2000);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a core application, with an event loop for the machines
// and no GUI.
QTEST_GUILESS_MAIN(TestMachines)
#include "test_machines.moc"
