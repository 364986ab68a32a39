// The seven machine objects: each opened and closed through its own Event object only.
#include "eventobjects.h"
#include "boot.h"
#include "machines.h"
#include "videosrv.h"

#include <QtTest>

class TestMachines : public QObject
{
    Q_OBJECT
    static MachineObjects& objects()
    {
        static MachineObjects machines;
        return machines;
    }

private slots:
    // The start-up machine hosts the one live-video service under Boot and SysService, both parallel.
    void bootHostsTheVideoService()
    {
        auto* boot = qobject_cast<Boot*>(objects().boot_machine.root);
        QVERIFY(boot);
        QCOMPARE(boot->childMode(), QState::ParallelStates);
        QCOMPARE(boot->service->objectName(), QString("SysService"));
        QCOMPARE(boot->service->childMode(), QState::ParallelStates);
        QCOMPARE(VideoSrv::videoSrvSolo, boot->service->video);
        QCOMPARE(boot->service->findChildren<VideoSrv*>().size(), 1);
        BootEvent::BootEventSolo->cppMsg({{"machine", "open"}});
        QTRY_VERIFY_WITH_TIMEOUT(objects().boot_machine.machine->isRunning() && boot->service->video->active(), 2000);
        BootEvent::BootEventSolo->cppMsg({{"machine", "close"}});
        QTRY_VERIFY_WITH_TIMEOUT(!objects().boot_machine.machine->isRunning(), 2000);
    }

    void eachMachineFollowsItsEvent_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rootName");
        const char* rows[][2] = {{"boot_machine", "Boot"}, {"manual_machine", ""}, {"setting_machine", "Setting"},
                                 {"tools_machine", "Tools"}, {"edit_machine", ""}, {"work_machine", ""},
                                 {"loginfo_machine", "Loginfo"}};
        for (int i = 0; i < 7; ++i)
            QTest::newRow(rows[i][0]) << i << rows[i][0] << rows[i][1];
    }

    void eachMachineFollowsItsEvent()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, rootName);
        MachineObjects& machines = objects();
        Machine* all[] = {&machines.boot_machine, &machines.manual_machine, &machines.setting_machine,
                          &machines.tools_machine, &machines.edit_machine, &machines.work_machine,
                          &machines.loginfo_machine};
        using Send = std::function<void(const QVariantMap&)>;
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
        QVERIFY(!m->machine->parent());
        senders[index]({{"machine", "open"}});
        // A stopped machine leaves its states marked active, so wait for the start itself.
        QTRY_VERIFY_WITH_TIMEOUT(m->machine->isRunning() && m->root->active(), 2000);
        for (Machine* other : all)
            QCOMPARE(other->machine->isRunning(), other == m);
        // The library page's messages reach no machine.
        LibraryEvent::LibraryEventSolo->cppMsg({{"machine", "close"}});
        QVERIFY(m->machine->isRunning());
        senders[index]({{"machine", "close"}});
        QTRY_VERIFY_WITH_TIMEOUT(!m->machine->isRunning(), 2000);
    }
};

QTEST_GUILESS_MAIN(TestMachines)
#include "test_machines.moc"
