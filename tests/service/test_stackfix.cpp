// The stack-position correction in the running start-up machine: tape stacks whose stored pick
// positions are off their true ones by a known teaching error, their reference marks drawn by the
// simulated top camera, found by "fix_stack" and written back; failures listed, refused stacks left
// unmoved, and a run stopped half way.

#include "specialrig.h"

#include "feed.h"
#include "pick.h"
#include "specialsrv.h"
#include "stackfix.h"

#include "dbvalue.h"

#include <cmath>

using motiontest::InstallCopy;
using motiontest::MotionRun;
using servicetest::SpecialRig;
using servicetest::record;
using servicetest::special;
using servicetest::VideoLog;
using servicetest::gantryMoves;
using servicetest::spin;
using servicetest::waitUntil;

namespace {
QPointF row(const QString& table, const QString& name)
{
    const QVariantMap r = SettingDB::query(QStringLiteral("SELECT [X], [Y] FROM [%1] WHERE [Name] = ?").arg(table), {name}).value(0).toMap();
    return QPointF(r.value("X").toDouble(), r.value("Y").toDouble());
}

QPointF truth(const QString& stack)
{
    const auto at = sim::PartsWorld::pickPoint(stack.toStdString());
    return at ? QPointF((*at)[0], (*at)[1]) : QPointF();
}

// The stored row off the true position by `error` mm.
bool teach(const QString& table, const QString& stack, QPointF error)
{
    const QPointF p = truth(stack) + error;
    return InstallCopy::set(table, stack, "X", p.x()) && InstallCopy::set(table, stack, "Y", p.y());
}

bool runFix(const QStringList& stacks)
{
    special()->stackListSet(stacks);
    special()->fixStackBusySet(true);
    return waitUntil([]() { return !special()->fixStackBusyGet(); }, 30000);
}

// One pixel of the top camera, mm.
constexpr double Pixel = 0.015;

// A part from a left-bank tape, fed and picked as the assembly cycle does.
QSqlRecord tapeComponent(const QString& stack)
{
    return record({{"Stack", stack},         {"Pitch", 4},           {"MovingSpeed", 100},
                   {"PeelSpeed", 80},        {"PeelForce", 10},      {"NeedleFix", 0.5},
                   {"NeedleBack", 0.3},      {"PickOffsetX", 0},     {"PickOffsetY", 0},
                   {"PickVacuumTime", 0.05}, {"PickHeight", 0},      {"HoldingHeight", 0},
                   {"Thickness", 0.35},      {"PickSpeed", 100},     {"Accuracy", "Normal"}});
}
}

class TestStackFix : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        rig = std::make_unique<SpecialRig>();
        QVERIFY(rig->ok());
        QVERIFY(rig->services.open());
    }
    void init()
    {
        QVERIFY(rig->reset());
        rig->parts->setPlay({0, 0, 0.3, 7});
    }
    void cleanupTestCase() { rig.reset(); }

    void threeStacksOneHidden();
    void correctedStackPicksOnCentre();
    void emptyList();
    void storedInSixDigits();
    void stopWhileMovingToTheSecond();
    void correctionBound_data();
    void correctionBound();
    void refusedStacksDoNotMove_data();
    void refusedStacksDoNotMove();
    void startDuringARun();

private:
    SpStackFix* service() { return rig->services.root()->service->special->stackFix; }
    std::unique_ptr<SpecialRig> rig;
};

void TestStackFix::threeStacksOneHidden()
{
    QVERIFY(teach("LeftStackBank", "LeftStack01", {0.12, -0.08}));
    QVERIFY(teach("LeftStackBank", "LeftStack02", {0.10, 0.10}));
    QVERIFY(teach("RightStackBank", "RightStack03", {-0.09, 0.15}));
    const QPointF second = row("LeftStackBank", "LeftStack02");
    rig->hideStackMark("LeftStack02");
    VideoLog video;
    QStringList order;
    QObject scope; // the handlers go with it, however the test ends
    const auto failed =
        connect(special(), &SpecialEvent::failListChanged, &scope, [&]() { order << "failList"; });
    const auto idle = connect(special(), &SpecialEvent::fixStackBusyChanged, &scope,
                              [&](bool b) { order << (b ? "busy" : "idle"); });
    QVERIFY(runFix({"LeftStack01", "LeftStack02", "RightStack03"}));
    disconnect(failed);
    disconnect(idle);

    for (const auto& [table, stack] : {std::pair<QString, QString>{"LeftStackBank", "LeftStack01"}, {"RightStackBank", "RightStack03"}}) {
        const QPointF d = row(table, stack) - truth(stack);
        QVERIFY2(std::hypot(d.x(), d.y()) <= Pixel, qPrintable(QString("%1 off by (%2, %3)").arg(stack).arg(d.x()).arg(d.y())));
    }
    QCOMPARE(row("LeftStackBank", "LeftStack02"), second);
    QCOMPARE(special()->failListGet(), QString("LeftStack02;\n"));
    QCOMPARE(gantryMoves(rig->services.core()), 3);
    QCOMPARE(order.mid(order.indexOf("failList"), 2), QStringList({"failList", "idle"}));
    QCOMPARE(video.count("OpenVideo Ucam"), 1);
    QCOMPARE(video.count("CloseVideo Ucam"), 1);
    QCOMPARE(rig->services.motion.dialogs.count("block", "料栈校正..."), 1);
    const QVariantMap last = rig->services.motion.dialogs.requests.last();
    QCOMPARE(last.value("opt").toString(), QString("close"));
    QVERIFY(!rig->videoOn("Ucam"));
}

// The corrected row is where the part really lies: the nozzle lands on its centre.
void TestStackFix::correctedStackPicksOnCentre()
{
    QVERIFY(teach("LeftStackBank", "LeftStack01", {0.15, -0.1}));
    QVERIFY(runFix({"LeftStack01"}));
    QVERIFY(special()->failListGet().isEmpty());
    QVERIFY(rig->parts->loadTape("LeftStack01", sim::PartKind(), 10, 4));
    const QSqlRecord comp = tapeComponent("LeftStack01");
    MotionRun run;
    auto* feed1 = run.add<Feed_1>(CtrlFlow::Scene::None);
    feed1->startWith([&]() { feed1->fillIn(comp); });
    auto* feed2 = run.add<Feed_2>(CtrlFlow::Scene::None);
    feed2->startWith([&]() { feed2->fillIn(comp); });
    auto* pick = run.add<Pick>(CtrlFlow::Scene::None);
    pick->startWith([&]() { pick->fillIn(1, comp); });
    QVERIFY(run.run(30000));
    const sim::HeadChannel h = rig->services.world().head(1);
    QVERIFY(h.part.has_value());
    // The landing tip pulls the part 30 % of the way toward itself: what is left is 70 % of the miss.
    const double miss = std::hypot(h.part->cx, h.part->cy) / 100 / 0.7;
    QVERIFY2(miss <= 0.05, qPrintable(QString::number(miss)));
}

void TestStackFix::emptyList()
{
    special()->failListSet("old;\n");
    VideoLog video;
    QVERIFY(runFix({}));
    QCOMPARE(gantryMoves(rig->services.core()), 0);
    QVERIFY(special()->failListGet().isEmpty());
    QCOMPARE(video.count("OpenVideo Ucam"), 1);
    QCOMPARE(video.count("CloseVideo Ucam"), 1);
    QCOMPARE(rig->services.motion.dialogs.count("block"), 2);
}

// The stored numbers carry six significant digits, as "123.4567" is stored as "123.457".
void TestStackFix::storedInSixDigits()
{
    QVERIFY(teach("LeftStackBank", "LeftStack03", {0.1234567, -0.0765432}));
    QVERIFY(runFix({"LeftStack03"}));
    const QVariantMap stored = SettingDB::query("SELECT CAST([X] AS TEXT) AS X, CAST([Y] AS TEXT) AS Y FROM [LeftStackBank] "
                                                "WHERE [Name] = 'LeftStack03'").value(0).toMap();
    for (const char* c : {"X", "Y"}) {
        const QString text = stored.value(c).toString();
        QCOMPARE(text, QString::number(text.toDouble(), 'g', 6));
        QVERIFY2(QString(text).remove('.').remove('-').size() <= 6, qPrintable(text));
    }
    QCOMPARE(DbValue::number(123.4567), QString("123.457"));
}

// Cleared during the move to the second stack: the run ends at once, the first keeps its correction.
void TestStackFix::stopWhileMovingToTheSecond()
{
    QVERIFY(teach("LeftStackBank", "LeftStack01", {0.12, -0.08}));
    QVERIFY(teach("LeftStackBank", "LeftStack05", {0.1, 0.1}));
    const QPointF fifth = row("LeftStackBank", "LeftStack05");
    rig->services.core().setTimeScale(1.0);
    int moves = 0;
    QObject scope; // the handlers go with it, however the test ends
    const auto stop = connect(service()->loc, &QState::entered, &scope, [&]() {
        if (++moves == 2)
            QTimer::singleShot(20, []() { special()->fixStackBusySet(false); });
    });
    VideoLog video;
    special()->failListSet("old;\n");
    special()->stackListSet({"LeftStack01", "LeftStack05", "LeftStack07"});
    special()->fixStackBusySet(true);
    QVERIFY(waitUntil([this]() { return service()->wait->active(); }, 30000));
    disconnect(stop);
    QCOMPARE(moves, 2);
    QVERIFY(!special()->fixStackBusyGet());
    QVERIFY(special()->failListGet().isEmpty());
    const QPointF d = row("LeftStackBank", "LeftStack01") - truth("LeftStack01");
    QVERIFY(std::hypot(d.x(), d.y()) <= Pixel);
    QCOMPARE(row("LeftStackBank", "LeftStack05"), fifth);
    QCOMPARE(video.count("CloseVideo Ucam"), 1);
    QCOMPARE(rig->services.motion.dialogs.requests.last().value("opt").toString(), QString("close"));
    // The move handed to the safety service completes there; nothing else follows.
    QVERIFY(rig->services.idle());
    spin(200);
    QCOMPARE(moves, 2);
}

void TestStackFix::correctionBound_data()
{
    QTest::addColumn<double>("error");   // of the taught Y, mm
    QTest::addColumn<bool>("hidden");    // the stack's own mark
    QTest::addColumn<bool>("fixed");
    QTest::newRow("own mark hidden, neighbour's in view") << 1.5 << true << false;
    QTest::newRow("own mark 3 mm off") << 3.0 << false << true;
}

// The nearest mark is taken only as near as a teaching error can be: a neighbour's is refused.
void TestStackFix::correctionBound()
{
    QFETCH(double, error);
    QFETCH(bool, hidden);
    QFETCH(bool, fixed);
    QVERIFY(teach("LeftStackBank", "LeftStack05", {0, error}));
    const QPointF before = row("LeftStackBank", "LeftStack05");
    if (hidden)
        rig->hideStackMark("LeftStack05");
    QVERIFY(runFix({"LeftStack05"}));
    QCOMPARE(special()->failListGet(), fixed ? QString() : QString("LeftStack05;\n"));
    const QPointF d = row("LeftStackBank", "LeftStack05") - truth("LeftStack05");
    if (fixed)
        QVERIFY2(std::hypot(d.x(), d.y()) <= Pixel, qPrintable(QString("off by (%1, %2)").arg(d.x()).arg(d.y())));
    else
        QCOMPARE(row("LeftStackBank", "LeftStack05"), before);
}

void TestStackFix::refusedStacksDoNotMove_data()
{
    QTest::addColumn<QString>("stack");
    QTest::addColumn<QString>("column");   // of LeftStack02, spoilt with `value`
    QTest::addColumn<QString>("value");
    QTest::newRow("a tray") << "Tray01" << "" << "";
    QTest::newRow("a bulk feeder") << "Bulk03" << "" << "";
    QTest::newRow("past the bank") << "LeftStack55" << "" << "";
    QTest::newRow("a mark row") << "Mark1" << "" << "";
    QTest::newRow("a quote") << "LeftStack01'" << "" << "";
    QTest::newRow("beyond the travel limits") << "RightStack04" << "" << "";
    // a position that is no number is not taken as 0 (the camera over the platform origin)
    QTest::newRow("X 'abc'") << "LeftStack02" << "X" << "abc";
    QTest::newRow("Y ''") << "LeftStack02" << "Y" << "";
    QTest::newRow("X 'nan'") << "LeftStack02" << "X" << "nan";
    QTest::newRow("Y 'inf'") << "LeftStack02" << "Y" << "inf";
}

// A stack of neither bank, without a row, or with a position the gantry cannot reach or that is no
// number: listed as failed, nothing moved, nothing written.
void TestStackFix::refusedStacksDoNotMove()
{
    QFETCH(QString, stack);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QVERIFY(InstallCopy::set("RightStackBank", "RightStack04", "X", 5000));
    if (!column.isEmpty())
        QVERIFY(InstallCopy::set("LeftStackBank", "LeftStack02", column, value));
    const QVariantList stored = SettingDB::query("SELECT [X], [Y] FROM [LeftStackBank] WHERE [Name] = 'LeftStack02'");
    const QPointF before = row("RightStackBank", "RightStack04");
    QVERIFY(runFix({stack}));
    QCOMPARE(special()->failListGet(), stack + ";\n");
    QCOMPARE(gantryMoves(rig->services.core()), 0);
    QCOMPARE(row("RightStackBank", "RightStack04"), before);
    QCOMPARE(SettingDB::query("SELECT [X], [Y] FROM [LeftStackBank] WHERE [Name] = 'LeftStack02'"), stored);
}

// A start during a run is not made: the run keeps the list it took, neither skipping nor redoing a
// stack, and no second run follows it.
void TestStackFix::startDuringARun()
{
    QVERIFY(teach("LeftStackBank", "LeftStack01", {0.12, -0.08}));
    QVERIFY(teach("LeftStackBank", "LeftStack05", {0.1, 0.1}));
    QVERIFY(teach("LeftStackBank", "LeftStack07", {-0.1, 0.1}));
    const QPointF seventh = row("LeftStackBank", "LeftStack07");
    int moves = 0;
    QObject scope; // the handlers go with it, however the test ends
    const auto again = connect(service()->loc, &QState::entered, &scope, [&]() {
        if (++moves == 1) {
            special()->stackListSet({"LeftStack07"});
            special()->fixStackBusySet(true);
        }
    });
    special()->stackListSet({"LeftStack01", "LeftStack05"});
    special()->fixStackBusySet(true);
    QVERIFY(waitUntil([]() { return !special()->fixStackBusyGet(); }, 30000));
    spin(200);
    disconnect(again);
    QCOMPARE(moves, 2);
    QVERIFY(service()->wait->active());
    QVERIFY(special()->failListGet().isEmpty());
    for (const char* stack : {"LeftStack01", "LeftStack05"}) {
        const QPointF d = row("LeftStackBank", stack) - truth(stack);
        QVERIFY2(std::hypot(d.x(), d.y()) <= Pixel, stack);
    }
    QCOMPARE(row("LeftStackBank", "LeftStack07"), seventh);
}

QTEST_MAIN(TestStackFix)
#include "test_stackfix.moc"
