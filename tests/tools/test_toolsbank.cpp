// The nozzle-bank test end to end: the tools machine's change request served by the safety
// service's nozzle change on the simulated machine with its nozzle bank and cameras.

#include "camerarig.h"

#include "nozzlebank.h"
#include "tools.h"

using servicetest::ServiceRig;
using servicetest::waitUntil;

class TestToolsBank : public QObject
{
    Q_OBJECT

    servicetest::CameraRig cameras;
    std::unique_ptr<ServiceRig>& rig = cameras.rig;
    std::unique_ptr<Machine> machine;

private slots:
    void initTestCase()
    {
        QVERIFY(cameras.setUp());
        machine = std::make_unique<Machine>(QStringLiteral("tools_machine"), ToolsEvent::ToolsEventSolo.get(),
                                            [](QState* parent) { return new Tools(parent); });
        ToolsEvent::ToolsEventSolo->cppMsg({{"machine", "open"}});
        QVERIFY(waitUntil([this]() { return machine->root->active(); }, 2000));
    }
    void cleanupTestCase()
    {
        machine.reset();
        cameras.tearDown();
    }

    // A change asked on the page fits the asked type in the machine, through the bank.
    void changeFitsTheAskedType()
    {
        sim::NozzleBank bank(rig->core());
        bank.setSlots(sim::NozzleBank::seededSlots({"CN100", "CN140", "Empty", "CN220", "Empty"}));
        QCOMPARE(bank.fitted(2), std::string("CN065"));
        ToolsEvent::ToolsEventSolo->cppMsg({{"nozzleBank", "replace"}, {"chl", 2}, {"type", "CN140"}});
        QVERIFY(waitUntil([this]() { return rig->motion.dialogs.count("block") == 2; }, 60000));
        QCOMPARE(rig->motion.dialogs.count("block", "更换吸嘴..."), 1);
        QCOMPARE(bank.fitted(2), std::string("CN140"));
        QCOMPARE(bank.fitted(1), std::string("CN040"));
        QCOMPARE(DatabaseEvent::dbEventSolo->nozzleHead2Get(), QStringLiteral("CN140"));
        QCOMPARE(bank.collisions(), 0);
        QCOMPARE(rig->motion.dialogs.count("tips"), 0);
    }
};

QTEST_MAIN(TestToolsBank)
#include "test_toolsbank.moc"
