// The nozzle change on the simulated machine with its nozzle bank: the checks that refuse a change
// before anything moves, whole changes for several bank layouts (the nozzles really move between head
// and slots, and the settings follow), a bank whose bookkeeping disagrees with its slots, and a
// classification that fails.
//
// Seeded bank: slots NozzleBank1..5 at platform (440 + 15 (n - 1), -20) mm; put-down heights -10 and
// -12, pick-up -11 and -12.5. The origin stands at (50, 40) machine millimetres.

#include "rigsuite.h"
#include "visionrig.h"

#include "headgeometry.h"
#include "nozzlebank.h"
#include "nozzlechange.h"

#include <canmsg.h>

#include <QFile>
#include <QtTest>

#include <functional>

Q_DECLARE_METATYPE(LocateIn)

using testkit::StepRun;

namespace {

DatabaseEvent* db() { return DatabaseEvent::dbEventSolo.get(); }

const QString Same = QStringLiteral("吸嘴型号相同!");
const QString NotFound = QStringLiteral("吸嘴库中没有找到指定吸嘴!");
const QString NoSpace = QStringLiteral("吸嘴库中没有空余位置!");
const QString WrongType = QStringLiteral("吸嘴型号错误!");

QString slotType(int n)
{
    switch (n) {
    case 1: return db()->nozzleBank1Get();
    case 2: return db()->nozzleBank2Get();
    case 3: return db()->nozzleBank3Get();
    case 4: return db()->nozzleBank4Get();
    default: return db()->nozzleBank5Get();
    }
}

void setSlotType(int n, const QString& type)
{
    switch (n) {
    case 1: db()->nozzleBank1Set(type); break;
    case 2: db()->nozzleBank2Set(type); break;
    case 3: db()->nozzleBank3Set(type); break;
    case 4: db()->nozzleBank4Set(type); break;
    default: db()->nozzleBank5Set(type); break;
    }
}

// Head 1 at a slot point + (0, dy) mm.
LocateIn slotPoint(int slot, double dy)
{
    LocateIn in;
    in.head = QStringLiteral("Head1");
    in.name = QStringLiteral("NozzleBank%1").arg(slot);
    in.offset = QPointF(0, dy);
    return in;
}

// Sets one travel limit half way between two points, on the axis on which they lie apart, so that
// `from` stays reachable and `to` is held.
bool holdBeyond(const LocateIn& from, const LocateIn& to)
{
    const QPointF a = LocateCaches::target(from).position, b = LocateCaches::target(to).position;
    const bool alongY = std::fabs(a.y() - b.y()) > std::fabs(a.x() - b.x());
    const double p = alongY ? a.y() : a.x(), q = alongY ? b.y() : b.x();
    return motiontest::InstallCopy::set(QStringLiteral("LinerEncoder"), q < p ? QStringLiteral("Min") : QStringLiteral("Max"),
                                        alongY ? QStringLiteral("Y") : QStringLiteral("X"), qRound((p + q) / 2));
}

// What the settings call a bare head.
QString typeName(const std::string& fitted) { return fitted.empty() ? QStringLiteral("Empty") : QString::fromStdString(fitted); }

std::vector<std::string> physical(const QStringList& layout)
{
    std::vector<std::string> out;
    for (const QString& t : layout)
        out.push_back(t.toStdString());
    return out;
}

} // namespace

class TestNozzleChange : public testkit::RigSuite<visiontest::VisionRig>
{
    Q_OBJECT

private slots:
    void init()
    {
        bank.reset();
        RigSuite::init();
        if (QTest::currentTestFailed())
            return;
        bank = std::make_unique<sim::NozzleBank>(rig->motion.core());
    }
    void cleanup() { bank.reset(); }

    void slotNumbers();
    void refusals_data();
    void refusals();
    void cancelledStartKeepsTheLastResult();
    void bankLayouts_data();
    void bankLayouts();
    void measuredTypeWinsOverTheBookkeeping();
    void failedClassificationIsNoType();
    void unreachableSlotStopsBeforeTheNozzleGoesDown();
    void heldPointRefusedBeforeAnyMotion_data();
    void heldPointRefusedBeforeAnyMotion();
    void heldMidwayRaisesTheNozzle_data();
    void heldMidwayRaisesTheNozzle();
    void leavingTheSlotCheckClosesTheVideo();

private:
    // The bank and the heads as the settings and the machine both have them.
    void setUp(const QStringList& layout, const QString& head1, const QString& head2, const QStringList& actual = {})
    {
        for (int n = 1; n <= 5; ++n)
            setSlotType(n, layout.value(n - 1));
        db()->nozzleHead1Set(head1);
        db()->nozzleHead2Set(head2);
        bank->setSlots(sim::NozzleBank::seededSlots(physical(actual.isEmpty() ? layout : actual)));
        bank->fit(1, head1.toStdString());
        bank->fit(2, head2.toStdString());
    }
    // Nothing moved and the settings are as `layout` and head 1's CN040 had them.
    void untouched(const QStringList& layout)
    {
        QCOMPARE(int(motiontest::commandsTo(rig->motion.core(), DriverxyCmd).size()), 0);
        QCOMPARE(int(motiontest::commandsTo(rig->motion.core(), Head1Cmd).size()), 0);
        QCOMPARE(int(motiontest::commandsTo(rig->motion.core(), Head2Cmd).size()), 0);
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(slotType(n), layout.at(n - 1));
        QCOMPARE(db()->nozzleHead1Get(), QStringLiteral("CN040"));
    }
    // Runs one change; true when it ended in time. `summed`: it emitted sumUp.
    bool change(int chl, const QString& type, bool* summed, ChangeNozzle** out = nullptr,
                const std::function<void(ChangeNozzle*)>& prepare = {})
    {
        auto run = std::make_unique<StepRun>();
        auto* c = run->add<ChangeNozzle>(CtrlFlow::Scene::None);
        c->in = {type, chl};
        if (prepare)
            prepare(c);
        *summed = false;
        c->summary([summed]() { *summed = true; });
        const bool ended = run->run(60000);
        last = std::move(run);
        if (out)
            *out = c;
        return ended;
    }

    std::unique_ptr<sim::NozzleBank> bank;
    std::unique_ptr<StepRun> last;
};

void TestNozzleChange::slotNumbers()
{
    QCOMPARE(ChangeNozzle::slotNumber(QStringLiteral("NozzleBank1")), 1);
    QCOMPARE(ChangeNozzle::slotNumber(QStringLiteral("NozzleBank5")), 5);
    QCOMPARE(ChangeNozzle::slotNumber(QStringLiteral("NozzleBank6")), 0);
    QCOMPARE(ChangeNozzle::slotNumber(QStringLiteral("NozzleBankX")), 0);
    QCOMPARE(ChangeNozzle::slotNumber(QStringLiteral("Head1Nozzle")), 0);
}

void TestNozzleChange::refusals_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<int>("chl");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QStringList>("tips");
    QTest::addColumn<bool>("failed");
    const QStringList seeded{"CN100", "CN140", "Empty", "CN220", "Empty"};
    const QStringList full{"CN100", "CN140", "CN065", "CN220", "CN030"};
    QTest::newRow("already fitted") << seeded << 1 << "CN040" << QStringList{Same} << false;
    QTest::newRow("all slots empty") << QStringList{"Empty", "Empty", "Empty", "Empty", "Empty"} << 1 << "CN100" << QStringList{NotFound} << true;
    QTest::newRow("full and without it") << QStringList{"CN100", "CN140", "CN100", "CN220", "CN030"} << 1 << "CN065"
                                         << QStringList{NotFound, NoSpace} << true;
    QTest::newRow("full") << full << 2 << "CN100" << QStringList{NoSpace} << true;
    QTest::newRow("not in the bank") << seeded << 1 << "CN030" << QStringList{NotFound} << true;
    QTest::newRow("Empty is no type") << seeded << 1 << "Empty" << QStringList{NotFound} << true;
    QTest::newRow("a quote is part of the type") << seeded << 1 << "CN100' OR '1'='1" << QStringList{NotFound} << true;
    QTest::newRow("no head 3") << seeded << 3 << "CN100" << QStringList{} << true;
    QTest::newRow("no head 0") << seeded << 0 << "CN100" << QStringList{} << true;
}

// Refused changes post their tips in order, move nothing and end without sumUp.
void TestNozzleChange::refusals()
{
    QFETCH(QStringList, layout);
    QFETCH(int, chl);
    QFETCH(QString, wanted);
    QFETCH(QStringList, tips);
    QFETCH(bool, failed);
    setUp(layout, QStringLiteral("CN040"), QStringLiteral("CN065"));
    rig->motion.dialogs.clear();
    bool summed = true;
    ChangeNozzle* c = nullptr;
    QVERIFY(change(chl, wanted, &summed, &c));
    QVERIFY(!summed);
    QCOMPARE(c->out.failed, failed);
    QStringList shown;
    for (const QVariantMap& m : rig->motion.dialogs.requests)
        shown << m.value(QStringLiteral("content")).toString();
    QCOMPARE(shown, tips);
    untouched(layout);
}

void TestNozzleChange::cancelledStartKeepsTheLastResult()
{
    auto run = std::make_unique<StepRun>();
    auto* c = run->add<ChangeNozzle>(CtrlFlow::Scene::None);
    c->out.failed = true;
    c->behavior.cancel = true;
    QVERIFY(run->run(3000));
    QVERIFY(c->out.failed);
    QVERIFY(!c->behavior.cancel);
    QCOMPARE(int(motiontest::commandsTo(rig->motion.core(), DriverxyCmd).size()), 0);
}

void TestNozzleChange::bankLayouts_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<int>("chl");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("putInto");
    QTest::addColumn<int>("takenFrom");
    QTest::newRow("free 2 and 4, wanted in 5") << QStringList{"CN100", "Empty", "CN140", "Empty", "CN220"} << 1 << "CN220" << 2 << 5;
    QTest::newRow("the first of two") << QStringList{"CN220", "CN140", "Empty", "CN220", "Empty"} << 1 << "CN220" << 3 << 1;
    QTest::newRow("head 2") << QStringList{"CN100", "CN140", "Empty", "CN220", "Empty"} << 2 << "CN100" << 3 << 1;
}

// A whole change: the head's nozzle ends in the first free slot, the wanted one on the head, and the
// settings say so, with the new nozzle's measured widths.
void TestNozzleChange::bankLayouts()
{
    QFETCH(QStringList, layout);
    QFETCH(int, chl);
    QFETCH(QString, wanted);
    QFETCH(int, putInto);
    QFETCH(int, takenFrom);
    const QString fitted = chl == 1 ? QStringLiteral("CN040") : QStringLiteral("CN065");
    setUp(layout, QStringLiteral("CN040"), QStringLiteral("CN065"));
    bool summed = false;
    ChangeNozzle* c = nullptr;
    QVERIFY(change(chl, wanted, &summed, &c));
    QVERIFY(summed);
    QVERIFY(!c->out.failed);
    QCOMPARE(rig->motion.dialogs.count(QStringLiteral("tips")), 0);

    QCOMPARE(slotType(putInto), fitted);
    QCOMPARE(slotType(takenFrom), QStringLiteral("Empty"));
    QCOMPARE(chl == 1 ? db()->nozzleHead1Get() : db()->nozzleHead2Get(), wanted);
    // The fitted tips are a hundredth of a millimetre oval about the library's diameter.
    const double d = sim::nozzleDiameter(wanted.toStdString()) / 100;
    QCOMPARE(chl == 1 ? db()->nozzleRadiusH1Get() : db()->nozzleRadiusH2Get(), d + 0.01);
    QCOMPARE(chl == 1 ? db()->nozzleRadiusV1Get() : db()->nozzleRadiusV2Get(), d - 0.01);
    // The settings rows, not only the settings object.
    const QVariantList rows = SettingDB::query(QStringLiteral("SELECT [Value] FROM [SystemOptions] WHERE [Name] = ?"),
                                               {QStringLiteral("NozzleBank%1").arg(putInto)});
    QCOMPARE(rows.value(0).toMap().value(QStringLiteral("Value")).toString(), fitted);

    // The machine: the nozzles really moved.
    const auto rack = bank->contents();
    QCOMPARE(QString::fromStdString(rack[size_t(putInto - 1)].nozzle), fitted);
    QVERIFY(rack[size_t(takenFrom - 1)].nozzle.empty());
    QCOMPARE(QString::fromStdString(bank->fitted(chl)), wanted);
    QCOMPARE(bank->collisions(), 0);
    QCOMPARE(bank->exchanges(), 2);
    QVERIFY(!rig->videoOn(QStringLiteral("Ucam")));
}

// The settings say slot 4 holds CN220, the slot holds CN140: the measurement decides.
void TestNozzleChange::measuredTypeWinsOverTheBookkeeping()
{
    setUp({"CN100", "Empty", "CN140", "CN220", "Empty"}, QStringLiteral("CN040"), QStringLiteral("CN065"),
          {"CN100", "Empty", "CN140", "CN140", "Empty"});
    bool summed = false;
    ChangeNozzle* c = nullptr;
    QVERIFY(change(1, QStringLiteral("CN220"), &summed, &c));
    QVERIFY(summed);
    QVERIFY(c->out.failed);
    QCOMPARE(rig->motion.dialogs.count(QStringLiteral("tips"), WrongType), 1);
    QCOMPARE(db()->nozzleHead1Get(), QStringLiteral("CN140"));
    QCOMPARE(db()->nozzleBank2Get(), QStringLiteral("CN040"));
    QCOMPARE(db()->nozzleBank4Get(), QStringLiteral("Empty"));
}

// The classification itself fails (its library is gone): the change fails and the head keeps a
// nozzle type, never the engine's failure text.
void TestNozzleChange::failedClassificationIsNoType()
{
    setUp({"CN100", "CN140", "Empty", "CN220", "Empty"}, QStringLiteral("CN040"), QStringLiteral("CN065"));
    QVERIFY(QFile::remove(rig->motion.install.app + QStringLiteral("library.db")));
    bool summed = false;
    ChangeNozzle* c = nullptr;
    QVERIFY(change(1, QStringLiteral("CN140"), &summed, &c));
    QVERIFY(c->out.failed);
    QCOMPARE(rig->motion.dialogs.count(QStringLiteral("tips"), WrongType), 1);
    QCOMPARE(db()->nozzleHead1Get(), QStringLiteral("CN140"));
    const QVariantList rows = SettingDB::query(QStringLiteral("SELECT [Value] FROM [SystemOptions] WHERE [Name] = 'Head1Nozzle'"));
    QCOMPARE(rows.value(0).toMap().value(QStringLiteral("Value")).toString(), QStringLiteral("CN140"));
    QCOMPARE(QString::fromStdString(bank->fitted(1)), QStringLiteral("CN140"));
}

// The free slot's point is missing from the platform table: the head never goes down into the bank.
void TestNozzleChange::unreachableSlotStopsBeforeTheNozzleGoesDown()
{
    setUp({"CN100", "CN140", "Empty", "CN220", "Empty"}, QStringLiteral("CN040"), QStringLiteral("CN065"));
    bool ok = false;
    SettingDB::query(QStringLiteral("DELETE FROM [Platform] WHERE [Name] = 'NozzleBank3'"), &ok);
    QVERIFY(ok);
    bool summed = false;
    ChangeNozzle* c = nullptr;
    QVERIFY(change(1, QStringLiteral("CN100"), &summed, &c));
    QVERIFY(c->out.failed);
    for (const motiontest::BusCommand& cmd : motiontest::commandsTo(rig->motion.core(), Head1Cmd, HeadCmd_HGH_SET))
        QVERIFY(canGetS16(&cmd.data[2]) > sim::NozzleBank::GripHeight);
    QCOMPARE(bank->exchanges(), 0);
    QCOMPARE(db()->nozzleHead1Get(), QStringLiteral("CN040"));
    QCOMPARE(db()->nozzleBank3Get(), QStringLiteral("Empty"));
    QCOMPARE(db()->nozzleBank1Get(), QStringLiteral("CN100"));
}

// Head 1 changes CN040 for CN100: the put-down goes into NozzleBank3, the pick-up from NozzleBank1.
// A point of either phase beyond a travel limit refuses the change before anything moves.
void TestNozzleChange::heldPointRefusedBeforeAnyMotion_data()
{
    QTest::addColumn<LocateIn>("from");
    QTest::addColumn<LocateIn>("to");
    QTest::newRow("slot points") << slotPoint(3, 12) << slotPoint(3, 0);
    QTest::newRow("12 mm points") << slotPoint(3, 18) << slotPoint(3, 12);
    QTest::newRow("18 mm points") << slotPoint(3, 12) << slotPoint(3, 18);
    QTest::newRow("the wanted slot") << slotPoint(3, 0) << slotPoint(1, 0);
}

void TestNozzleChange::heldPointRefusedBeforeAnyMotion()
{
    QFETCH(LocateIn, from);
    QFETCH(LocateIn, to);
    const QStringList layout{"CN100", "CN140", "Empty", "CN220", "Empty"};
    setUp(layout, QStringLiteral("CN040"), QStringLiteral("CN065"));
    QVERIFY(holdBeyond(from, to));
    simtest::LogCapture log;
    bool summed = true;
    ChangeNozzle* c = nullptr;
    QVERIFY(change(1, QStringLiteral("CN100"), &summed, &c));
    QVERIFY(!summed);
    QVERIFY(c->out.failed);
    QVERIFY(log.has("ChangeNozzle: refused:"));
    untouched(layout);
}

// The limits change while the change runs, so that a later move is held short: the nozzle comes up
// to 0 before the change ends, and the settings say where each nozzle really is.
void TestNozzleChange::heldMidwayRaisesTheNozzle_data()
{
    QTest::addColumn<int>("move");   // the gantry moves of the change in order; 0 is the slot check's
    QTest::addColumn<LocateIn>("from");
    QTest::addColumn<LocateIn>("to");
    QTest::addColumn<QString>("head");   // the head's nozzle afterwards
    QTest::addColumn<QString>("freeSlot");
    QTest::addColumn<QString>("wantedSlot");
    QTest::newRow("put-down, 12 mm point") << 2 << slotPoint(3, 18) << slotPoint(3, 12) << "CN040" << "Empty" << "CN100";
    QTest::newRow("put-down, slot point") << 3 << slotPoint(3, 12) << slotPoint(3, 0) << "CN040" << "Empty" << "CN100";
    QTest::newRow("pick-up, slot point") << 4 << slotPoint(3, 0) << slotPoint(1, 0) << "Empty" << "CN040" << "CN100";
    QTest::newRow("pick-up, 12 mm point") << 5 << slotPoint(1, 0) << slotPoint(1, 12) << "CN100" << "CN040" << "Empty";
    QTest::newRow("pick-up, 18 mm point") << 6 << slotPoint(1, 12) << slotPoint(1, 18) << "CN100" << "CN040" << "Empty";
}

void TestNozzleChange::heldMidwayRaisesTheNozzle()
{
    QFETCH(int, move);
    QFETCH(LocateIn, from);
    QFETCH(LocateIn, to);
    QFETCH(QString, head);
    QFETCH(QString, freeSlot);
    QFETCH(QString, wantedSlot);
    setUp({"CN100", "CN140", "Empty", "CN220", "Empty"}, QStringLiteral("CN040"), QStringLiteral("CN065"));
    bool summed = false, limited = false;
    ChangeNozzle* c = nullptr;
    QVERIFY(change(1, QStringLiteral("CN100"), &summed, &c, [&](ChangeNozzle* m) {
        const QList<Locate*> moves = m->findChildren<Locate*>();
        QCOMPARE(moves.size(), 7);
        moves[move]->startWith([&]() { limited = holdBeyond(from, to); });
    }));
    QVERIFY(limited);
    QVERIFY(c->out.failed);
    QCOMPARE(rig->motion.machine().head(1).height, 0);
    QCOMPARE(db()->nozzleHead1Get(), head);
    QCOMPARE(db()->nozzleBank3Get(), freeSlot);
    QCOMPARE(db()->nozzleBank1Get(), wantedSlot);
    // The settings agree with the machine.
    const auto rack = bank->contents();
    QCOMPARE(typeName(bank->fitted(1)), head);
    QCOMPARE(typeName(rack[2].nozzle), freeSlot);
    QCOMPARE(typeName(rack[0].nozzle), wantedSlot);
    QCOMPARE(bank->collisions(), 0);
}

void TestNozzleChange::leavingTheSlotCheckClosesTheVideo()
{
    visiontest::Interruptible<GetNzlExist> caller(CtrlFlow::Scene::None);
    caller.motion->in.name = QStringLiteral("NozzleBank2");
    caller.start();
    QTRY_VERIFY_WITH_TIMEOUT(rig->videoOn(QStringLiteral("Ucam")), 5000);
    caller.stop();
    QVERIFY(caller.waitLeft(2000));
    QVERIFY(!rig->videoOn(QStringLiteral("Ucam")));
}

QTEST_MAIN(TestNozzleChange)
#include "test_nozzlechange.moc"
