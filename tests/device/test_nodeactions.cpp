// The node actions against the simulator's node models: the payload each puts on the bus for given
// inputs, the results read back from the nodes' answers, the safety flags, the needle warning, the
// key watchers, and commands that share a command id taking turns.
#include "logcapture.h"
#include "simfixture.h"
#include "world.h"

#include "driveactions.h"
#include "eventobjects.h"
#include "extactions.h"
#include "needleactions.h"
#include "nozzleactions.h"
#include "valveactions.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace simtest;
using testkit::StepRun;

namespace {
using Maker = std::function<Action*(QState*, int chl, const QVariantList& a)>;

// A machine that runs the steps made by `makers`, one after the other or side by side.
class Host : public StepRun
{
public:
    explicit Host(const QList<Maker>& makers, int chl = 1, const QVariantList& args = {}, Mode mode = Chain)
        : StepRun(mode)
    {
        for (const Maker& make : makers)
            steps << place([&](QState* parent) { return make(parent, chl, args); });
        seal();
    }
    bool run(int ms = 5000) { return StepRun::run(ms); }
    template<class T> T* step(int i = 0) { return static_cast<T*>(steps.value(i)); }

    QList<Action*> steps;
};

template<class T> Maker make(std::function<void(T*, int, const QVariantList&)> fill)
{
    return [fill](QState* parent, int chl, const QVariantList& a) -> Action* {
        auto* step = new T(parent);
        fill(step, chl, a);
        return step;
    };
}

double arg(const QVariantList& a, int i, double fallback) { return i < a.size() ? a.at(i).toDouble() : fallback; }

// Every node action by name, its inputs from a list (a missing input keeps its default).
const QMap<QString, Maker>& makers()
{
    static const QMap<QString, Maker> all = {
        {"NzlSetHgh", make<NzlSetHgh>([](NzlSetHgh* s, int chl, const QVariantList& a) {
             s->in.chl = chl;
             s->in.hgh = arg(a, 0, 0);
             s->in.spd = int(arg(a, 1, s->in.spd));
         })},
        {"NzlScanHgh", make<NzlScanHgh>([](NzlScanHgh* s, int chl, const QVariantList& a) {
             s->in.chl = chl;
             s->in.spd = int(arg(a, 0, s->in.spd));
             s->in.hghStart = arg(a, 1, s->in.hghStart);
             s->in.hghEnd = arg(a, 2, s->in.hghEnd);
         })},
        {"NzlResetHgh", make<NzlResetHgh>([](NzlResetHgh* s, int chl, const QVariantList&) { s->in.chl = chl; })},
        {"NzlChkZero", make<NzlChkZero>([](NzlChkZero* s, int chl, const QVariantList&) { s->in.chl = chl; })},
        {"NzlSetAgl", make<NzlSetAgl>([](NzlSetAgl* s, int chl, const QVariantList& a) {
             s->in.chl = chl;
             s->in.agl = arg(a, 0, 0);
             s->in.spd = int(arg(a, 1, s->in.spd));
         })},
        {"NzlScanAgl", make<NzlScanAgl>([](NzlScanAgl* s, int chl, const QVariantList& a) {
             s->in.chl = chl;
             s->in.spd = int(arg(a, 0, s->in.spd));
             s->in.aglStart = arg(a, 1, 45);
             s->in.aglEnd = arg(a, 2, -45);
         })},
        {"NzlChkMin", make<NzlChkMin>([](NzlChkMin* s, int chl, const QVariantList&) { s->in.chl = chl; })},
        {"NzlSnap", make<NzlSnap>([](NzlSnap* s, int chl, const QVariantList&) { s->in.chl = chl; })},
        {"NzlSetExposure", make<NzlSetExposure>([](NzlSetExposure* s, int chl, const QVariantList& a) {
             s->in.chl = chl;
             s->in.exposure = int(arg(a, 0, 0));
         })},
        {"NzlGetExposure", make<NzlGetExposure>([](NzlGetExposure* s, int chl, const QVariantList&) { s->in.chl = chl; })},
        {"NeedleOut", make<NeedleOut>([](NeedleOut* s, int, const QVariantList& a) {
             s->in.height = arg(a, 0, s->in.height);
             s->in.spd = int(arg(a, 1, s->in.spd));
         })},
        {"NeedleIn", make<NeedleIn>([](NeedleIn* s, int, const QVariantList& a) { s->in.spd = int(arg(a, 0, s->in.spd)); })},
        {"NeedleReset", make<NeedleReset>([](NeedleReset*, int, const QVariantList&) {})},
        {"ExtLamp", make<ExtLamp>([](ExtLamp* s, int, const QVariantList& a) {
             if (!a.isEmpty())
                 s->in.rgb = a.at(0).toString();
         })},
        {"ExtBuzz", make<ExtBuzz>([](ExtBuzz* s, int, const QVariantList& a) { s->in.beep = a.value(0).toBool(); })},
        {"ExtDcamLight", make<ExtDcamLight>([](ExtDcamLight* s, int, const QVariantList& a) { s->in.light = a.value(0).toInt(); })},
        {"ExtAirPumEn", make<ExtAirPumEn>([](ExtAirPumEn* s, int, const QVariantList& a) { s->in.enable = a.value(0).toBool(); })},
        {"ValveOpt", make<ValveOpt>([](ValveOpt* s, int chl, const QVariantList& a) {
             s->in.chl = chl;
             if (!a.isEmpty())
                 s->in.opt = a.at(0).toString();
         })},
        {"ValveSuck", make<ValveSuck>([](ValveSuck* s, int chl, const QVariantList&) { s->in.chl = chl; })},
        {"ValveClose", make<ValveClose>([](ValveClose* s, int chl, const QVariantList&) { s->in.chl = chl; })},
        {"ValveBlow", make<ValveBlow>([](ValveBlow* s, int chl, const QVariantList&) { s->in.chl = chl; })},
        {"UcamLight", make<UcamLight>([](UcamLight* s, int, const QVariantList& a) { s->in.light = a.value(0).toInt(); })},
        {"DriveXyReset", make<DriveXyReset>([](DriveXyReset*, int, const QVariantList&) {})},
        {"DriveXyLocate", make<DriveXyLocate>([](DriveXyLocate* s, int, const QVariantList& a) {
             s->in.speed = int(arg(a, 0, s->in.speed));
             if (a.size() > 1)
                 s->in.accuracy = a.at(1).toString();
             s->in.position = QPointF(arg(a, 2, 0), arg(a, 3, 0));
         })},
        {"Peel", make<Peel>([](Peel* s, int, const QVariantList& a) {
             s->in.stack = a.value(0).toString();
             s->in.pitch = int(arg(a, 1, s->in.pitch));
             s->in.torque = int(arg(a, 2, s->in.torque));
         })},
    };
    return all;
}

QByteArray hex(const sim::Payload& p) { return QByteArray(reinterpret_cast<const char*>(p.data()), 8).toHex(' ').toUpper(); }

// The frames that went out on the bus on command ids, oldest first.
QList<sim::TraceEntry> commands(sim::BridgeCore& core)
{
    QList<sim::TraceEntry> out;
    for (const sim::TraceEntry& e : core.trace())
        if (e.kind == sim::TraceEntry::BusOut && canIsCmdFid(e.fid))
            out << e;
    return out;
}

sim::Fault busy(uint32_t fid, int ms)
{
    sim::Fault f{sim::FaultKind::BusyFor};
    f.fid = fid;
    f.param = ms;
    return f;
}

SecurityEvent* security() { return SecurityEvent::SecurityEventSolo; }

// Whether the world shows what an action's own command does (checked as the action ends).
bool done(sim::World& world, Action* step)
{
    if (auto* v = qobject_cast<ValveOpt*>(step))
        return world.valve(v->in.chl) == ValveOpt::code(v->in.opt);
    if (qobject_cast<UcamLight*>(step))
        return world.ucamLight();
    if (auto* n = qobject_cast<NeedleOut*>(step))
        return world.needle() == int(n->in.height * 100);
    if (auto* h = qobject_cast<NzlSetHgh*>(step))
        return world.head(h->in.chl).height == int(h->in.hgh * 100);
    if (auto* a = qobject_cast<NzlSetAgl*>(step))
        return world.head(a->in.chl).angle == NodeUnits::foldAngle(a->in.agl);
    if (auto* d = qobject_cast<DriveXyLocate*>(step)) {
        const auto at = world.gantryCounts();
        return !world.gantryMoving() && at[0] == d->in.position.x() && at[1] == d->in.position.y();
    }
    if (qobject_cast<ExtLamp*>(step))
        return world.lamp() == RGB_RED;
    if (qobject_cast<ExtBuzz*>(step))
        return world.beep();
    return false;
}

// The attempts the socket logged as failed (no reply within its wait, or a wrong one). Each is made
// again, so on a busy machine each may add a request the bridge saw beyond those the rule asks for.
int failedAttempts(const testkit::LogCapture& log)
{
    return log.count("] timeout!") + log.count("] receive packet error!");
}
}

class TestNodeActions : public QObject
{
    Q_OBJECT
private slots:
    void payloads_data();
    void payloads();
    void inputsHeldAndWrittenBack();
    void headResults();
    void lineSensorReadout();
    void pressures();
    void nozzleSafety_data();
    void nozzleSafety();
    void heightSetBehindAResetIsNotHome();
    void needleSafety();
    void needleWarning_data();
    void needleWarning();
    void needleWarningTime_data();
    void needleWarningTime();
    void needleWarningAtEachResend();
    void topKey_data();
    void topKey();
    void watchersIgnoreNoise_data();
    void watchersIgnoreNoise();
    void startKey();
    void watcherPeriods_data();
    void watcherPeriods();
    void garbledBusyByte_data();
    void garbledBusyByte();
    void sharedIdsTakeTurns_data();
    void sharedIdsTakeTurns();
    void pressureReadWaitsForValveCommand();
    void stoppedMachineGivesUpItsId();
    void gantryAndPeelers();
    void peelRefusesUnknownStack_data();
    void peelRefusesUnknownStack();
    void waitBehindStuckNeedle_data();
    void waitBehindStuckNeedle();
};

void TestNodeActions::payloads_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("chl");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<uint>("fid");
    QTest::addColumn<QByteArray>("bytes");

    auto row = [](const char* tag, const char* action, int chl, QVariantList args, uint fid, const char* bytes) {
        QTest::newRow(tag) << QString(action) << chl << args << fid << QByteArray(bytes);
    };
    // Height moves: hundredths truncated toward zero, held to -50 .. 40 mm and speed 1 .. 150.
    row("hgh 45", "NzlSetHgh", 1, {45}, Head1Cmd, "0A 96 A0 0F 00 00 00 00");
    row("hgh -60 ch2", "NzlSetHgh", 2, {-60}, Head2Cmd, "0A 96 78 EC 00 00 00 00");
    row("hgh 0.129", "NzlSetHgh", 1, {0.129}, Head1Cmd, "0A 96 0C 00 00 00 00 00");
    row("hgh -0.129", "NzlSetHgh", 1, {-0.129}, Head1Cmd, "0A 96 F4 FF 00 00 00 00");
    row("hgh 0.29 whole", "NzlSetHgh", 1, {0.29}, Head1Cmd, "0A 96 1D 00 00 00 00 00");
    row("hgh spd 0", "NzlSetHgh", 1, {1, 0}, Head1Cmd, "0A 01 64 00 00 00 00 00");
    row("hgh spd 200", "NzlSetHgh", 1, {1, 200}, Head1Cmd, "0A 96 64 00 00 00 00 00");
    row("hgh channel 3 held", "NzlSetHgh", 3, {1}, Head2Cmd, "0A 96 64 00 00 00 00 00");
    row("scan hgh defaults", "NzlScanHgh", 1, {}, Head1Cmd, "0B 3C CE FF 32 00 00 00");
    row("scan hgh spd 39", "NzlScanHgh", 2, {39}, Head2Cmd, "0B 28 CE FF 32 00 00 00");
    row("scan hgh spd 0", "NzlScanHgh", 1, {0}, Head1Cmd, "0B 28 CE FF 32 00 00 00");
    row("scan hgh spd 200", "NzlScanHgh", 1, {200}, Head1Cmd, "0B 96 CE FF 32 00 00 00");
    row("scan hgh held to 20", "NzlScanHgh", 1, {60, -25, 30}, Head1Cmd, "0B 3C 30 F8 D0 07 00 00");
    row("reset hgh", "NzlResetHgh", 2, {}, Head2Cmd, "09 00 00 00 00 00 00 00");
    row("chk zero", "NzlChkZero", 1, {}, Head1Cmd, "0C 00 00 00 00 00 00 00");
    // Angles fold into -190 .. 190 degrees.
    row("agl 200", "NzlSetAgl", 1, {200}, Head1Cmd, "03 96 80 C1 00 00 00 00");
    row("agl -200", "NzlSetAgl", 1, {-200}, Head1Cmd, "03 96 80 3E 00 00 00 00");
    row("agl 190", "NzlSetAgl", 1, {190}, Head1Cmd, "03 96 38 4A 00 00 00 00");
    row("agl 190.01", "NzlSetAgl", 1, {190.01}, Head1Cmd, "03 96 99 BD 00 00 00 00");
    row("agl -190.01", "NzlSetAgl", 1, {-190.01}, Head1Cmd, "03 96 67 42 00 00 00 00");
    row("agl 359.99", "NzlSetAgl", 1, {359.99}, Head1Cmd, "03 96 FF FF 00 00 00 00");
    row("agl 720.5", "NzlSetAgl", 2, {720.5}, Head2Cmd, "03 96 32 00 00 00 00 00");
    row("agl 180", "NzlSetAgl", 1, {180}, Head1Cmd, "03 96 50 46 00 00 00 00");
    row("agl spd 0", "NzlSetAgl", 1, {0, 0}, Head1Cmd, "03 01 00 00 00 00 00 00");
    row("scan agl", "NzlScanAgl", 1, {150, 45, -45}, Head1Cmd, "04 96 94 11 6C EE 00 00");
    row("scan agl spd 0", "NzlScanAgl", 1, {0, 45, -45}, Head1Cmd, "04 28 94 11 6C EE 00 00");
    row("scan agl held", "NzlScanAgl", 1, {150, 200, -45}, Head1Cmd, "04 96 37 4A 6C EE 00 00");
    row("chk min", "NzlChkMin", 2, {}, Head2Cmd, "05 00 00 00 00 00 00 00");
    row("snap", "NzlSnap", 1, {}, Head1Cmd, "10 00 00 00 00 00 00 00");
    row("exposure -5", "NzlSetExposure", 1, {-5}, Head1Cmd, "01 00 00 00 00 00 00 00");
    row("exposure 20000", "NzlSetExposure", 1, {20000}, Head1Cmd, "01 00 20 4E 00 00 00 00");
    row("exposure 25000", "NzlSetExposure", 2, {25000}, Head2Cmd, "01 00 20 4E 00 00 00 00");
    row("get exposure", "NzlGetExposure", 1, {}, Head1Cmd, "15 00 00 00 00 00 00 00");
    // The needle is on channel 2's frames.
    row("needle out defaults", "NeedleOut", 1, {}, Head2Cmd, "17 64 30 F8 00 00 00 00");
    row("needle out held", "NeedleOut", 1, {-400, 30}, Head2Cmd, "17 1E 00 80 00 00 00 00");
    row("needle in", "NeedleIn", 1, {80}, Head2Cmd, "17 50 00 00 00 00 00 00");
    row("needle reset", "NeedleReset", 1, {}, Head2Cmd, "16 00 00 00 00 00 00 00");
    // Extension node.
    row("lamp default", "ExtLamp", 0, {}, ExtCmd, "02 00 02 00 00 00 00 00");
    row("lamp Yellow", "ExtLamp", 0, {"Yellow"}, ExtCmd, "02 00 01 00 00 00 00 00");
    row("lamp Red", "ExtLamp", 0, {"Red"}, ExtCmd, "02 00 04 00 00 00 00 00");
    row("lamp Green", "ExtLamp", 0, {"Green"}, ExtCmd, "02 00 02 00 00 00 00 00");
    row("lamp yellow", "ExtLamp", 0, {"yellow"}, ExtCmd, "02 00 00 00 00 00 00 00");
    row("lamp Blue", "ExtLamp", 0, {"Blue"}, ExtCmd, "02 00 00 00 00 00 00 00");
    row("lamp empty", "ExtLamp", 0, {""}, ExtCmd, "02 00 00 00 00 00 00 00");
    row("buzz on", "ExtBuzz", 0, {true}, ExtCmd, "03 00 01 00 00 00 00 00");
    row("buzz off", "ExtBuzz", 0, {false}, ExtCmd, "03 00 00 00 00 00 00 00");
    row("dcam 150", "ExtDcamLight", 0, {150}, ExtCmd, "01 00 64 00 00 00 00 00");
    row("dcam -3", "ExtDcamLight", 0, {-3}, ExtCmd, "01 00 00 00 00 00 00 00");
    row("dcam 42", "ExtDcamLight", 0, {42}, ExtCmd, "01 00 2A 00 00 00 00 00");
    row("pump on", "ExtAirPumEn", 0, {true}, ExtCmd, "04 00 01 00 00 00 00 00");
    // Valve unit: both valves and the light on Valve1Cmd, the channel in the payload.
    row("suck ch2", "ValveOpt", 2, {"Suck"}, Valve1Cmd, "01 00 02 FF 00 00 00 00");
    row("blow ch2", "ValveOpt", 2, {"Blow"}, Valve1Cmd, "01 00 02 01 00 00 00 00");
    row("close ch1", "ValveOpt", 1, {"Close"}, Valve1Cmd, "01 00 01 00 00 00 00 00");
    row("empty ch1", "ValveOpt", 1, {""}, Valve1Cmd, "01 00 01 00 00 00 00 00");
    row("lower suck ch1", "ValveOpt", 1, {"suck"}, Valve1Cmd, "01 00 01 00 00 00 00 00");
    row("default option", "ValveOpt", 1, {}, Valve1Cmd, "01 00 01 00 00 00 00 00");
    row("valve channel 0 held", "ValveOpt", 0, {"Suck"}, Valve1Cmd, "01 00 01 FF 00 00 00 00");
    row("ValveSuck", "ValveSuck", 1, {}, Valve1Cmd, "01 00 01 FF 00 00 00 00");
    row("ValveClose", "ValveClose", 2, {}, Valve1Cmd, "01 00 02 00 00 00 00 00");
    row("ValveBlow", "ValveBlow", 1, {}, Valve1Cmd, "01 00 01 01 00 00 00 00");
    row("ucam 5", "UcamLight", 0, {5}, Valve1Cmd, "02 00 01 00 00 00 00 00");
    row("ucam -3", "UcamLight", 0, {-3}, Valve1Cmd, "02 00 00 00 00 00 00 00");
    // XY drive.
    row("xy reset", "DriveXyReset", 0, {}, DriverxyCmd, "01 00 00 00 00 00 00 00");
    row("xy speed 0", "DriveXyLocate", 0, {0, "High", 1000, 2000}, DriverxyCmd, "03 01 E8 03 D0 07 00 00");
    row("xy speed 149", "DriveXyLocate", 0, {149, "High", 1000, 2000}, DriverxyCmd, "03 95 E8 03 D0 07 00 00");
    row("xy speed 150", "DriveXyLocate", 0, {150, "High", 1000, 2000}, DriverxyCmd, "03 96 E8 03 D0 07 00 00");
    row("xy speed 151", "DriveXyLocate", 0, {151, "High", 1000, 2000}, DriverxyCmd, "03 96 E8 03 D0 07 00 00");
    row("xy speed 1000", "DriveXyLocate", 0, {1000, "High", 1000, 2000}, DriverxyCmd, "03 96 E8 03 D0 07 00 00");
    row("xy Normal", "DriveXyLocate", 0, {100, "Normal", 1000, 2000}, DriverxyCmd, "04 64 E8 03 D0 07 00 00");
    row("xy Low", "DriveXyLocate", 0, {100, "Low", 1000, 2000}, DriverxyCmd, "05 64 E8 03 D0 07 00 00");
    row("xy high", "DriveXyLocate", 0, {100, "high", 1000, 2000}, DriverxyCmd, "05 64 E8 03 D0 07 00 00");
    row("xy empty", "DriveXyLocate", 0, {100, "", 1000, 2000}, DriverxyCmd, "05 64 E8 03 D0 07 00 00");
    row("xy truncated", "DriveXyLocate", 0, {100, "High", 1234.9, 70000.7}, DriverxyCmd, "03 64 D2 04 70 11 01 00");
    row("xy held", "DriveXyLocate", 0, {100, "High", 70000, -5}, DriverxyCmd, "03 64 FF FF 00 00 00 00");
    // Peelers: only the send is waited for.
    row("peel LeftStack07", "Peel", 0, {"LeftStack07", 8, 10}, PeelLCmd, "01 00 07 0B 0A 00 00 00");
    row("peel RightStack29", "Peel", 0, {"RightStack29", 16, 10}, PeelRCmd, "01 00 1D 20 0A 00 00 00");
    row("peel pitch 4", "Peel", 0, {"RightStack01", 4, 10}, PeelRCmd, "01 00 01 04 0A 00 00 00");
    row("peel pitch 12", "Peel", 0, {"LeftStack12", 12, 5}, PeelLCmd, "01 00 0C 0C 05 00 00 00");
}

void TestNodeActions::payloads()
{
    QFETCH(QString, action);
    QFETCH(int, chl);
    QFETCH(QVariantList, args);
    QFETCH(uint, fid);
    QFETCH(QByteArray, bytes);

    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    Host host({makers().value(action)}, chl, args);
    QCOMPARE(host.steps.first()->objectName(), action);
    QVERIFY(host.run());

    const QList<sim::TraceEntry> sent = commands(fx.core());
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().fid, uint32_t(fid));
    QCOMPARE(hex(sent.first().data), bytes);
}

void TestNodeActions::inputsHeldAndWrittenBack()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());

    Host hgh({makers().value("NzlSetHgh")}, 1, {45, 0});
    QVERIFY(hgh.run());
    QCOMPARE(hgh.step<NzlSetHgh>()->in.hgh, 40.0);
    QCOMPARE(hgh.step<NzlSetHgh>()->in.spd, 1);

    Host agl({makers().value("NzlSetAgl")}, 1, {190.01});
    QVERIFY(agl.run());
    QCOMPARE(agl.step<NzlSetAgl>()->in.agl, 190.01);   // the input stays, the angle sent is kept
    QCOMPARE(agl.step<NzlSetAgl>()->angle, -16999);

    Host light({makers().value("ExtDcamLight")}, 0, {150});
    QVERIFY(light.run());
    QCOMPARE(light.step<ExtDcamLight>()->in.light, 100);

    Host ucam({makers().value("UcamLight")}, 0, {5});
    QVERIFY(ucam.run());
    QCOMPARE(ucam.step<UcamLight>()->in.light, 1);
    QVERIFY(world.ucamLight());

    Host xy({makers().value("DriveXyLocate")}, 0, {1000, "High", 10, 20});
    QVERIFY(xy.run());
    QCOMPARE(xy.step<DriveXyLocate>()->in.speed, 150);

    LogCapture log;
    Host bad({makers().value("ValveOpt")}, 7, {"Suck"});
    QVERIFY(bad.run());
    QCOMPARE(bad.step<ValveOpt>()->in.chl, 2);
    QVERIFY(log.has("ValveOpt: channel 7 held to 2"));
    QCOMPARE(world.valve(2), -1);
}

// What the head node answers is read back with its sign and scale.
void TestNodeActions::headResults()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());

    // A zero 0.1 mm below the reference: 0xFFF6 in the answer.
    world.setZero(1, -10);
    Host zero({makers().value("NzlScanHgh"), makers().value("NzlChkZero")}, 1);
    QVERIFY(zero.run());
    QCOMPARE(hex(fx.core().frameOf(Head1CmdRsp)).mid(6, 8), QByteArray("F6 FF 01"));
    QCOMPARE(zero.step<NzlChkZero>(1)->out.hgh_zero, -0.1);
    QVERIFY(zero.step<NzlChkZero>(1)->out.zeroExist);

    world.setZero(1, -10, false);
    Host none({makers().value("NzlScanHgh"), makers().value("NzlChkZero")}, 1);
    QVERIFY(none.run());
    QVERIFY(!none.step<NzlChkZero>(1)->out.zeroExist);

    // A part far off the axis puts its middle at 50000 on the sensor (above the signed range), seen
    // at -90 degrees (0xDCD8).
    sim::HeldPart far;
    far.cy = 48900;
    world.placePart(2, far);
    Host snap({makers().value("NzlSetAgl"), makers().value("NzlSnap")}, 2, {-90});
    QVERIFY(snap.run());
    QCOMPARE(snap.step<NzlSnap>(1)->out.agl, -90.0);
    QCOMPARE(snap.step<NzlSnap>(1)->out.mdl, 50000);
    QCOMPARE(snap.step<NzlSnap>(1)->out.spn, 50);

    // A chip of 0.5 x 1.2 mm turned by 10 degrees: narrowest at -10 degrees, 0.5 mm wide.
    sim::HeldPart turned;
    turned.length = 50;
    turned.width = 120;
    turned.rotation = 10;
    world.placePart(1, turned);
    Host scan({makers().value("NzlScanAgl"), makers().value("NzlChkMin")}, 1, {150, 45, -45});
    QVERIFY(scan.run());
    QCOMPARE(scan.step<NzlChkMin>(1)->out.aglMin, -10.0);
    QCOMPARE(scan.step<NzlChkMin>(1)->out.spn, 50);
    QCOMPARE(scan.step<NzlChkMin>(1)->out.mdl, sim::MachineState::CcdAxis);

    Host exposure({makers().value("NzlSetExposure"), makers().value("NzlGetExposure")}, 2, {1234});
    QVERIFY(exposure.run());
    QCOMPARE(exposure.step<NzlGetExposure>(1)->out.exposure, 1234);
    QCOMPARE(world.head(2).exposure, 1234);
}

void TestNodeActions::lineSensorReadout()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    Host bright({makers().value("NzlSetExposure")}, 1, {20000});
    QVERIFY(bright.run());
    fx.core().clearTrace();

    Host read({make<NzlGetCcdData>([](NzlGetCcdData* s, int chl, const QVariantList&) { s->in.chl = chl; })}, 1);
    QVERIFY(read.run(20000));
    NzlGetCcdData* ccd = read.step<NzlGetCcdData>();

    const QList<sim::TraceEntry> sent = commands(fx.core());
    QCOMPARE(sent.size(), 275);
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent.at(i).data[0], quint8(HeadCmd_CCD_DATA_SENT));
        QCOMPARE(int(canGetU16(&sent.at(i).data[2])), 4 * i);
    }
    const std::vector<uint8_t> samples = world.head(1).snapshot;
    QCOMPARE(int(samples.size()), NzlGetCcdData::Samples);
    int dark = 0;
    for (int i = 0; i < NzlGetCcdData::Samples; ++i) {
        QCOMPARE(ccd->out.data[i], 13 * samples[size_t(i)]);
        dark += ccd->out.data[i] < 3315;
    }
    QCOMPARE(ccd->out.data[0], 3315);   // byte 255 of the full light
    QVERIFY(dark >= 40 && dark <= 42);  // the bare tip's shadow, 0.82 mm at 0.02 mm a sample
    QCOMPARE(ccd->ccdCnt, 1096);
}

void TestNodeActions::pressures()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());

    // The readings exactly as the valve unit's frame carries them, even while it reports busy.
    fx.core().withLock([](sim::BridgeCore& c) { c.refresh(Valve1CmdRsp, sim::Payload{1, 0, 0x9C, 0xFF, 0x64, 0x00}); });
    fx.core().clearTrace();
    Host get({make<ValveGetPressure>([](ValveGetPressure*, int, const QVariantList&) {})});
    QVERIFY(get.run());
    QCOMPARE(get.step<ValveGetPressure>()->out.pressure1, -100);
    QCOMPARE(get.step<ValveGetPressure>()->out.pressure2, 100);
    QCOMPARE(fx.core().countRequests(MSG_R, Valve1CmdRsp), 1);
    QCOMPARE(fx.core().countRequests(MSG_W), 0);

    // Suck with a part on nozzle 1 and on an open nozzle 2.
    world.placePart(1, sim::HeldPart{});
    Host suck({makers().value("ValveSuck"), makers().value("ValveOpt"),
               make<ValveGetPressure>([](ValveGetPressure*, int, const QVariantList&) {})},
              1, {"Suck"});
    suck.step<ValveOpt>(1)->in.chl = 2;
    QVERIFY(suck.run());
    QCOMPARE(suck.step<ValveGetPressure>(2)->out.pressure1, -70);
    QCOMPARE(suck.step<ValveGetPressure>(2)->out.pressure2, -20);
}

void TestNodeActions::nozzleSafety_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("chl");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("whileBusy");
    QTest::addColumn<bool>("after");
    QTest::newRow("set hgh 1") << "NzlSetHgh" << 1 << true << false << false;
    QTest::newRow("set hgh 2") << "NzlSetHgh" << 2 << true << false << false;
    QTest::newRow("reset hgh 1") << "NzlResetHgh" << 1 << false << false << true;
    QTest::newRow("reset hgh 2") << "NzlResetHgh" << 2 << false << false << true;
    QTest::newRow("chk zero leaves it") << "NzlChkZero" << 2 << true << true << true;
    QTest::newRow("scan leaves it") << "NzlScanHgh" << 1 << false << false << false;
}

void TestNodeActions::nozzleSafety()
{
    QFETCH(QString, action);
    QFETCH(int, chl);
    QFETCH(bool, before);
    QFETCH(bool, whileBusy);
    QFETCH(bool, after);

    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    auto flag = [chl]() { return chl == 1 ? security()->nozzle1SafeGet() : security()->nozzle2SafeGet(); };
    const bool other = chl == 1 ? security()->nozzle2SafeGet() : security()->nozzle1SafeGet();
    chl == 1 ? security()->nozzle1SafeSet(before) : security()->nozzle2SafeSet(before);

    fx.core().addFault(busy(chl == 1 ? Head1Cmd : Head2Cmd, 300));
    Host host({makers().value(action)}, chl);
    host.machine.start();
    QTRY_VERIFY_WITH_TIMEOUT(fx.core().countBusOut(chl == 1 ? Head1Cmd : Head2Cmd) == 1, 2000);
    QVERIFY(!host.finished());
    QCOMPARE(flag(), whileBusy);
    QVERIFY(host.wait(3000));
    QCOMPARE(flag(), after);
    QCOMPARE(chl == 1 ? security()->nozzle2SafeGet() : security()->nozzle1SafeGet(), other);
}

// A height set up while a reset of the same nozzle holds the node goes out after the reset: the
// reset's end must not leave the lowered nozzle reported home.
void TestNodeActions::heightSetBehindAResetIsNotHome()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    security()->nozzle1SafeSet(false);
    fx.core().addFault(busy(Head1Cmd, 300));
    Host reset({makers().value("NzlResetHgh")}, 1);
    reset.machine.start();
    QTRY_VERIFY_WITH_TIMEOUT(fx.core().countBusOut(Head1Cmd) == 1, 2000);
    Host lower({makers().value("NzlSetHgh")}, 1, {5.0});
    lower.machine.start();
    QVERIFY(reset.wait(3000));
    QVERIFY(lower.wait(3000));
    QCOMPARE(world.head(1).height, 500);
    QVERIFY(!security()->nozzle1SafeGet());
}

void TestNodeActions::needleSafety()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());

    security()->needleSafeSet(true);
    fx.core().addFault(busy(Head2Cmd, 300));
    Host out({makers().value("NeedleOut")});
    out.machine.start();
    QTRY_VERIFY_WITH_TIMEOUT(fx.core().countBusOut(Head2Cmd) == 1, 2000);
    QVERIFY(!security()->needleSafeGet());   // cleared before the node answered
    QVERIFY(out.wait(3000));
    QCOMPARE(world.needle(), -2000);

    Host in({makers().value("NeedleIn")});
    QVERIFY(in.run());
    QVERIFY(!security()->needleSafeGet());   // pulling in does not make it safe
    QCOMPARE(world.needle(), 0);
    security()->needleSafeSet(true);
    Host again({makers().value("NeedleIn")});
    QVERIFY(again.run());
    QVERIFY(security()->needleSafeGet());

    security()->needleSafeSet(false);
    fx.core().addFault(busy(Head2Cmd, 300));
    Host reset({makers().value("NeedleReset")});
    reset.machine.start();
    QTRY_VERIFY_WITH_TIMEOUT(fx.core().countBusOut(Head2Cmd) == 4, 2000);
    QVERIFY(!security()->needleSafeGet());
    QVERIFY(reset.wait(3000));
    QVERIFY(security()->needleSafeGet());
}

void TestNodeActions::needleWarning_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("stuck");
    QTest::newRow("in, quick") << "NeedleIn" << false;
    QTest::newRow("reset, quick") << "NeedleReset" << false;
    QTest::newRow("in, stuck") << "NeedleIn" << true;
    QTest::newRow("reset, stuck") << "NeedleReset" << true;
}

// Past 3000 ms of polling a busy node the run is paused and the operator warned; the action still
// waits for the node and ends when it reports the needle done.
void TestNodeActions::needleWarning()
{
    QFETCH(QString, action);
    QFETCH(bool, stuck);

    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    WorkEvent::workEventSolo->pauseSet(false);
    security()->needleSafeSet(false);
    QSignalSpy dialogs(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged);
    if (stuck)
        world.setNeedleStuck(true);
    else
        fx.core().addFault(busy(Head2Cmd, 200));   // busy, but well within the limit

    Host host({makers().value(action)});
    QSignalSpy paused(WorkEvent::workEventSolo.get(), &WorkEvent::pauseChanged);
    host.machine.start();
    if (stuck) {
        // A real event loop while waiting: the 2 ms polls keep their pace.
        QVERIFY(paused.wait(20000));
        QVERIFY(WorkEvent::workEventSolo->pauseGet());
        QVERIFY(!host.finished());
        QCOMPARE(security()->needleSafeGet(), false);
        world.setNeedleStuck(false);
    }
    QVERIFY(host.wait(5000));
    QCOMPARE(WorkEvent::workEventSolo->pauseGet(), stuck);
    QCOMPARE(!dialogs.isEmpty(), stuck);
    for (const QList<QVariant>& msg : dialogs) {
        const QVariantMap m = msg.first().toMap();
        QCOMPARE(m.value("dialog").toString(), QString("warning"));
        QCOMPARE(m.value("opt").toString(), QString("open"));
        QCOMPARE(m.value("content").toString(), QString("拉针异常!"));
    }
    QCOMPARE(security()->needleSafeGet(), action == "NeedleReset");
    QCOMPARE(world.needle(), 0);
}

void TestNodeActions::needleWarningTime_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("late");
    QTest::newRow("in") << "NeedleIn" << false;
    QTest::newRow("reset") << "NeedleReset" << false;
    QTest::newRow("reset, a reply late") << "NeedleReset" << true;
}

// The busy time is counted in poll periods: no warning at 2900 or 3000 ms, the first with the read
// after 3000 ms (1502nd answered read, 3002 ms counted), then one with every further read. A read
// whose reply came too late is repeated without being counted; the socket logs each such attempt.
void TestNodeActions::needleWarningTime()
{
    QFETCH(QString, action);
    QFETCH(bool, late);

    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    WorkEvent::workEventSolo->pauseSet(false);
    world.setNeedleStuck(true);
    if (late) {
        // One read about a second into the busy polling answered past the socket's wait.
        sim::Fault slow{sim::FaultKind::LateReply};
        slow.fid = Head2CmdRsp;
        slow.opt = MSG_R;
        slow.skip = 500;
        slow.param = 150;
        fx.core().addFault(slow);
    }
    Host host({makers().value(action)});
    Executing* exec = host.step<NodeAction>()->exec;
    QList<int> counted;
    QList<int> reads;
    QList<int> failed;
    testkit::LogCapture log;
    QObject guard;
    QObject::connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, &guard, [&]() {
        counted << exec->timeCnt;
        // The reads of the response id, less the one that cleared it before the command.
        reads << fx.core().countRequests(MSG_R, Head2CmdRsp) - 1;
        failed << failedAttempts(log);
    });
    host.machine.start();
    QTRY_VERIFY_WITH_TIMEOUT(counted.size() >= 3, 30000);
    world.setNeedleStuck(false);
    QVERIFY(host.wait(5000));
    QCOMPARE(counted.mid(0, 3), (QList<int>{3002, 3004, 3006}));
    if (late)
        QVERIFY(failed.first() >= 1);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(
            reads.at(i) >= 1502 + i && reads.at(i) <= 1502 + i + failed.at(i),
            qPrintable(QStringLiteral("read %1, %2 failed attempts").arg(reads.at(i)).arg(failed.at(i))));
    for (int i = 1; i < counted.size(); ++i)
        QCOMPARE(counted.at(i), counted.at(i - 1) + 2);
    WorkEvent::workEventSolo->pauseSet(false);
}

// A needle command that gets no fresh answer is written again; each time the operator is warned.
void TestNodeActions::needleWarningAtEachResend()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    WorkEvent::workEventSolo->pauseSet(false);
    sim::Fault ignored{sim::FaultKind::NoResponse};
    ignored.fid = Head2Cmd;
    ignored.count = 2;
    fx.core().addFault(ignored);
    QSignalSpy dialogs(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged);
    Host host({makers().value("NeedleIn")});
    QVERIFY(host.run(5000));
    QCOMPARE(fx.core().countBusOut(Head2Cmd), 3);
    QCOMPARE(dialogs.count(), 2);
    for (const QList<QVariant>& msg : dialogs)
        QCOMPARE(msg.first().toMap().value("content").toString(), QString("拉针异常!"));
    QVERIFY(WorkEvent::workEventSolo->pauseGet());
    WorkEvent::workEventSolo->pauseSet(false);
}

void TestNodeActions::topKey_data()
{
    QTest::addColumn<QList<int>>("bytes");
    QTest::addColumn<QList<bool>>("updates");
    QTest::newRow("0 0 1 1 0") << QList<int>{0, 0, 1, 1, 0} << QList<bool>{false, true, false};
    QTest::newRow("1 2") << QList<int>{1, 2} << QList<bool>{true, true};
    QTest::newRow("closed at power-on") << QList<int>{} << QList<bool>{true};
}

// The cover switch as the simulated node reports it, each value held for two reads of its state
// frame: a new byte counts once a second read agrees.
void TestNodeActions::topKey()
{
    QFETCH(QList<int>, bytes);
    QFETCH(QList<bool>, updates);

    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    Host host({make<ExTopKey>([](ExTopKey*, int, const QVariantList&) {})});
    QSignalSpy spy(host.step<ExTopKey>(), &ExTopKey::update);
    auto seen = [&spy]() {
        QList<bool> values;
        for (const QList<QVariant>& args : spy)
            values << args.first().toBool();
        return values;
    };
    if (!bytes.isEmpty())
        world.setTopKey(uint8_t(bytes.first()));
    host.machine.start();
    for (int i = 0; i < qMax(1, bytes.size()); ++i) {
        const int reads = fx.core().countRequests(MSG_R, ExtState);
        if (i > 0)
            world.setTopKey(uint8_t(bytes.at(i)));
        QTRY_VERIFY_WITH_TIMEOUT(fx.core().countRequests(MSG_R, ExtState) >= reads + 2, 2000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(seen(), updates, 1000);
    QCOMPARE(host.step<ExTopKey>()->history, bytes.isEmpty() ? 1 : bytes.last());
}

// A reply garbled on the way (the frame has no checksum) is not a key: the cover "opened" by noise
// in its state byte and the start key "pressed" by noise in its flag word change nothing, while
// the real change after them is still reported.
void TestNodeActions::watchersIgnoreNoise_data()
{
    QTest::addColumn<QString>("watcher");
    QTest::newRow("cover switch") << "ExTopKey";
    QTest::newRow("start key") << "ExStartStopKey";
}

void TestNodeActions::watchersIgnoreNoise()
{
    QFETCH(QString, watcher);
    const bool cover = watcher == "ExTopKey";

    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    Host host({cover ? make<ExTopKey>([](ExTopKey*, int, const QVariantList&) {})
                     : make<ExStartStopKey>([](ExStartStopKey*, int, const QVariantList&) {})});
    QSignalSpy spy(host.step<Action>(), cover ? SIGNAL(update(bool)) : SIGNAL(click()));
    host.machine.start();
    if (cover)
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 2000);
    const int before = spy.count();

    // Closed (1) read as open (0); no trigger frame read as a fresh one.
    sim::Fault noise{cover ? sim::FaultKind::Garble : sim::FaultKind::WrongFlag};
    noise.fid = cover ? ExtState : ExtTrigger;
    noise.opt = cover ? MSG_R : FLG_R;
    noise.param = cover ? 0 : UPDATA;
    for (int strike = 0; strike < 3; ++strike) {
        fx.core().addFault(noise);
        QTRY_COMPARE_WITH_TIMEOUT(fx.core().faultsArmed(), 0, 2000);
        const int reads = fx.core().countRequests(noise.opt, noise.fid);
        QTRY_VERIFY_WITH_TIMEOUT(fx.core().countRequests(noise.opt, noise.fid) >= reads + 2, 2000);
    }
    QCOMPARE(spy.count(), before);

    if (cover)
        world.setTopKey(0);
    else
        world.pressStartKey();
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), before + 1, 2000);
    if (cover)
        QCOMPARE(spy.last().first().toBool(), false);
}

void TestNodeActions::startKey()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    testkit::LogCapture log;
    Host host({make<ExStartStopKey>([](ExStartStopKey*, int, const QVariantList&) {})});
    QSignalSpy clicks(host.step<ExStartStopKey>(), &ExStartStopKey::click);
    host.machine.start();

    // Nothing pressed: flag reads go on every 200 ms, no click.
    QTRY_VERIFY_WITH_TIMEOUT(fx.core().countRequests(FLG_R, ExtTrigger) >= 3, 2000);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(fx.core().countRequests(MSG_R, ExtTrigger), 0);

    world.pressStartKey();
    QTRY_COMPARE_WITH_TIMEOUT(clicks.count(), 1, 2000);
    const int reads = fx.core().countRequests(FLG_R, ExtTrigger);
    QTRY_VERIFY_WITH_TIMEOUT(fx.core().countRequests(FLG_R, ExtTrigger) >= reads + 2, 2000);
    QCOMPARE(clicks.count(), 1);
    world.pressStartKey();
    QTRY_COMPARE_WITH_TIMEOUT(clicks.count(), 2, 2000);
    // One read of the key's frame per press, and a repeat only for a read that failed.
    const int frameReads = fx.core().countRequests(MSG_R, ExtTrigger);
    QVERIFY2(frameReads >= 2 && frameReads <= 2 + failedAttempts(log), qPrintable(log.all()));
}

void TestNodeActions::watcherPeriods_data()
{
    QTest::addColumn<QString>("watcher");
    QTest::addColumn<int>("opt");
    QTest::addColumn<uint>("fid");
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<int>("confirmed");
    QTest::newRow("start key") << "ExStartStopKey" << int(FLG_R) << uint(ExtTrigger) << 200 << 0;
    QTest::newRow("cover switch") << "ExTopKey" << int(MSG_R) << uint(ExtState) << 300 << 1;
}

// The watchers look no more often than their periods; only the read that confirms a new reading
// (`confirmed`: the first one of the cover) and a look that failed are made again sooner.
void TestNodeActions::watcherPeriods()
{
    QFETCH(QString, watcher);
    QFETCH(int, opt);
    QFETCH(uint, fid);
    QFETCH(int, periodMs);
    QFETCH(int, confirmed);

    SimFixture fx;
    QVERIFY(fx.ok());
    testkit::LogCapture log;
    Host host({watcher == "ExStartStopKey" ? make<ExStartStopKey>([](ExStartStopKey*, int, const QVariantList&) {})
                                           : make<ExTopKey>([](ExTopKey*, int, const QVariantList&) {})});
    host.machine.start();
    QTRY_VERIFY_WITH_TIMEOUT(fx.core().countRequests(opt, fid) >= 4 + confirmed, 5000);
    host.machine.stop();
    QList<int64_t> at;
    for (const sim::TraceEntry& e : requestsOf(fx.core(), fid))
        if (e.opt == opt)
            at << e.tUs;
    int early = 0;
    for (int i = 1 + confirmed; i < at.size(); ++i)
        early += at.at(i) - at.at(i - 1) < periodMs * 1000;
    QVERIFY2(early <= failedAttempts(log), qPrintable(log.all()));
}

void TestNodeActions::garbledBusyByte_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("chl");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<uint>("rsp");
    QTest::addColumn<int>("skip"); // reads of the response id before the garbled one
    const QVariantList gantry{100, "High", 12000, 6000};
    const QVariantList down{-12, 40}, needle{-20, 60};
    QTest::newRow("gantry, first read") << "DriveXyLocate" << 0 << gantry << uint(DriverxyCmdRsp) << 1;
    QTest::newRow("gantry, mid-move") << "DriveXyLocate" << 0 << gantry << uint(DriverxyCmdRsp) << 15;
    QTest::newRow("nozzle 1 down") << "NzlSetHgh" << 1 << down << uint(Head1CmdRsp) << 1;
    QTest::newRow("nozzle 2 down, mid-move") << "NzlSetHgh" << 2 << down << uint(Head2CmdRsp) << 30;
    QTest::newRow("nozzle 1 turn") << "NzlSetAgl" << 1 << QVariantList{90, 50} << uint(Head1CmdRsp) << 3;
    QTest::newRow("peel: needle into the tape") << "NeedleOut" << 0 << needle << uint(Head2CmdRsp) << 1;
    QTest::newRow("peel: needle, mid-move") << "NeedleOut" << 0 << needle << uint(Head2CmdRsp) << 20;
}

// One read of a busy node's answer garbled on the way (the frame has no checksum) into "not busy":
// the action still ends only once the node is done, with its motion made in the world.
void TestNodeActions::garbledBusyByte()
{
    QFETCH(QString, action);
    QFETCH(int, chl);
    QFETCH(QVariantList, args);
    QFETCH(uint, rsp);
    QFETCH(int, skip);

    SimFixture fx(1.0);
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    Host host({makers().value(action)}, chl, args);
    sim::Fault noise{sim::FaultKind::Garble};
    noise.fid = rsp;
    noise.opt = MSG_R;
    noise.skip = skip; // the first read of the id clears it before the command
    noise.param = 0;   // busy byte 1 read as 0
    fx.core().addFault(noise);
    bool doneAtEnd = false, idleAtEnd = false;
    host.steps.first()->endWith([&]() {
        doneAtEnd = done(world, host.steps.first());
        idleAtEnd = fx.core().frameOf(noise.fid)[0] == 0;
    });
    QVERIFY(host.run(5000));
    QCOMPARE(fx.core().faultsArmed(), 0);

    // The fixture holds: the garbled read said "not busy" before the node did.
    bool garbledWhileBusy = false;
    for (const sim::TraceEntry& e : fx.core().trace()) {
        if (e.fid != noise.fid)
            continue;
        if (e.kind == sim::TraceEntry::NodePost && e.data[0] == 0)
            break;
        garbledWhileBusy |= e.kind == sim::TraceEntry::Reply && e.opt == MSG_R && e.data[0] == 0;
    }
    QVERIFY(garbledWhileBusy);
    QVERIFY(idleAtEnd);
    QVERIFY(doneAtEnd);
}

void TestNodeActions::sharedIdsTakeTurns_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("firstChl");
    QTest::addColumn<QVariantList>("firstArgs");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("secondChl");
    QTest::addColumn<QVariantList>("secondArgs");
    QTest::addColumn<uint>("fid");
    QTest::newRow("valve 1 and valve 2") << "ValveOpt" << 1 << QVariantList{"Suck"} << "ValveOpt" << 2
                                         << QVariantList{"Blow"} << uint(Valve1Cmd);
    QTest::newRow("valve and light") << "ValveOpt" << 2 << QVariantList{"Suck"} << "UcamLight" << 0
                                     << QVariantList{1} << uint(Valve1Cmd);
    QTest::newRow("needle and nozzle 2") << "NeedleOut" << 0 << QVariantList{} << "NzlSetHgh" << 2
                                         << QVariantList{-3} << uint(Head2Cmd);
    QTest::newRow("lamp and buzzer") << "ExtLamp" << 0 << QVariantList{"Red"} << "ExtBuzz" << 0
                                     << QVariantList{true} << uint(ExtCmd);
}

// Two actions on one command id side by side: the second command goes out only after the first is
// done, and each action ends on its own command's answer (checked in the world as each ends).
void TestNodeActions::sharedIdsTakeTurns()
{
    QFETCH(QString, first);
    QFETCH(int, firstChl);
    QFETCH(QVariantList, firstArgs);
    QFETCH(QString, second);
    QFETCH(int, secondChl);
    QFETCH(QVariantList, secondArgs);
    QFETCH(uint, fid);

    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    fx.core().addFault(busy(fid, 150));   // the first command keeps its node busy a while

    auto with = [](const QString& name, int chl, const QVariantList& args) {
        return [name, chl, args](QState* parent, int, const QVariantList&) {
            return makers().value(name)(parent, chl, args);
        };
    };
    Host host({with(first, firstChl, firstArgs), with(second, secondChl, secondArgs)}, 0, {}, Host::Parallel);
    QList<bool> doneAtEnd;
    for (Action* step : host.steps)
        step->endWith([&, step]() { doneAtEnd << done(world, step); });
    QVERIFY(host.run(5000));
    QCOMPARE(doneAtEnd, (QList<bool>{true, true}));

    // On the bus: one command, its done answer, then the other command.
    QList<int> order;
    for (const sim::TraceEntry& e : fx.core().trace()) {
        if (e.kind == sim::TraceEntry::BusOut && e.fid == fid)
            order << 1;
        else if (e.kind == sim::TraceEntry::NodePost && e.fid == canRspFid(fid) && e.data[0] == 0)
            order << 0;
    }
    QCOMPARE(order, (QList<int>{1, 0, 1, 0}));
    QVERIFY(!CmdQueue::holder(fid));
}

// A pressure read beside a running valve command waits for it: it would otherwise take the
// command's fresh answer (the command written again) and read the pressures from before the switch.
void TestNodeActions::pressureReadWaitsForValveCommand()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    fx.core().addFault(busy(Valve1Cmd, 150));
    Host host({makers().value("ValveOpt"), make<ValveGetPressure>([](ValveGetPressure*, int, const QVariantList&) {})},
              1, {"Suck"}, Host::Parallel);
    QVERIFY(host.run());
    QCOMPARE(host.step<ValveGetPressure>(1)->out.pressure1, -20);
    QCOMPARE(fx.core().countBusOut(Valve1Cmd), 1);
}

// A machine closed in the middle of an exchange leaves its action without exiting it; the id is
// free for the other machines all the same.
void TestNodeActions::stoppedMachineGivesUpItsId()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    fx.core().addFault(busy(Head1Cmd, 3000));
    Host closed({makers().value("NzlSetHgh")}, 1, {-5});
    closed.machine.start();
    QTRY_VERIFY_WITH_TIMEOUT(fx.core().countBusOut(Head1Cmd) == 1, 2000);
    QCOMPARE(CmdQueue::holder(Head1Cmd), static_cast<const QObject*>(closed.steps.first()));
    closed.machine.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!closed.machine.isRunning(), 2000);

    Host next({makers().value("NzlSetHgh")}, 1, {-2});
    QVERIFY(next.run(2000));
    QCOMPARE(world.head(1).height, -200);
}

void TestNodeActions::gantryAndPeelers()
{
    SimFixture fx(1.0);
    QVERIFY(fx.ok());
    sim::World world(fx.core());

    Host move({makers().value("DriveXyLocate")}, 0, {100, "High", 12000, 6000});
    QVERIFY(move.run(5000));
    const auto at = world.gantryCounts();
    QCOMPARE(at[0], 12000.0);
    QCOMPARE(at[1], 6000.0);
    // The drive was busy for the move; it was asked every 5 ms or more, but for the read that
    // confirms it done: the last two answers, and only they, say it is idle.
    QList<int64_t> reads;
    for (const sim::TraceEntry& e : requestsOf(fx.core(), DriverxyCmdRsp))
        if (e.opt == MSG_R)
            reads << e.tUs;
    QVERIFY(reads.size() > 5);
    for (int i = 2; i < reads.size() - 1; ++i)
        QVERIFY2(reads.at(i) - reads.at(i - 1) >= 4500, qPrintable(QString::number(reads.at(i) - reads.at(i - 1))));
    QString idle;
    for (const sim::TraceEntry& e : fx.core().trace())
        if (e.kind == sim::TraceEntry::Reply && e.fid == DriverxyCmdRsp && e.opt == MSG_R)
            idle += e.data[0] == 0 ? '0' : '1';
    QVERIFY2(QRegularExpression("^.1+00$").match(idle).hasMatch(), qPrintable(idle));

    Host home({makers().value("DriveXyReset")});
    QVERIFY(home.run(5000));
    QCOMPARE(world.gantryCounts()[0], 0.0);
    QVERIFY(world.snapshot().gantry.homed);

    // Two peels in a row go out without waiting for the peeler, and are counted per stack.
    Host peels({makers().value("Peel"), makers().value("Peel")}, 0, {"LeftStack07", 8, 10}, Host::Parallel);
    QVERIFY(peels.run(3000));
    QTRY_COMPARE_WITH_TIMEOUT(world.peelCount(true, 7), 2, 2000);
    QCOMPARE(world.peelCount(false, 7), 0);
}

void TestNodeActions::peelRefusesUnknownStack_data()
{
    QTest::addColumn<QString>("stack");
    QTest::addColumn<bool>("refused");
    QTest::newRow("LeftStack01") << "LeftStack01" << false;
    QTest::newRow("RightStack29") << "RightStack29" << false;
    QTest::newRow("RightStackA1 (port 0)") << "RightStackA1" << true;
    QTest::newRow("LeftStack00") << "LeftStack00" << true;
    QTest::newRow("RightStack30") << "RightStack30" << true;
    QTest::newRow("LeftStack45") << "LeftStack45" << true;
    QTest::newRow("no Stack in the name") << "Left07" << true;
}

// A stack name without a peeler port ends the action at once, logged and flagged, with no frame.
void TestNodeActions::peelRefusesUnknownStack()
{
    QFETCH(QString, stack);
    QFETCH(bool, refused);

    SimFixture fx;
    QVERIFY(fx.ok());
    LogCapture log;
    Host host({makers().value("Peel")}, 0, {stack, 4, 10});
    QVERIFY(host.run(3000));
    QCOMPARE(host.step<Peel>()->out.refused, refused);
    QCOMPARE(commands(fx.core()).size(), refused ? 0 : 1);
    QCOMPARE(log.count("Peel: stack \"" + stack + "\""), refused ? 1 : 0);
}

void TestNodeActions::waitBehindStuckNeedle_data()
{
    QTest::addColumn<bool>("stopWaiter");
    QTest::newRow("needle comes back") << false;
    QTest::newRow("waiting machine stopped") << true;
}

// A nozzle-2 move queued behind a needle that does not come back: past the limit the wait is logged
// once with the holder's name and shown as tips; the move keeps its place (nothing sent on top of the
// needle's command) until the needle is done or the waiting machine is stopped.
void TestNodeActions::waitBehindStuckNeedle()
{
    QFETCH(bool, stopWaiter);

    SimFixture fx;
    QVERIFY(fx.ok());
    sim::World world(fx.core());
    WorkEvent::workEventSolo->pauseSet(false);
    world.setNeedleStuck(true);
    LogCapture log;
    QSignalSpy dialogs(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged);
    auto tips = [&dialogs]() {
        QStringList shown;
        for (const QList<QVariant>& msg : dialogs)
            if (msg.first().toMap().value("dialog") == "tips")
                shown << msg.first().toMap().value("content").toString();
        return shown;
    };

    Host needle({makers().value("NeedleIn")});
    needle.machine.start();
    QTRY_COMPARE_WITH_TIMEOUT(fx.core().countBusOut(Head2Cmd), 1, 2000);
    Host nozzle({makers().value("NzlSetHgh")}, 2, {-3});
    QElapsedTimer waited;
    waited.start();
    nozzle.machine.start();
    QTRY_VERIFY_WITH_TIMEOUT(!tips().isEmpty(), CmdQueue::WaitWarnMs + 5000);
    QVERIFY2(waited.elapsed() >= CmdQueue::WaitWarnMs, qPrintable(QString::number(waited.elapsed())));
    // The waiter sleeps until the id is given up: a few looks in 300 ms, not one per millisecond.
    QSignalSpy looks(nozzle.machine.findChild<CmdQueue*>()->findChild<Delay*>(), &QAbstractState::entered);
    QTest::qWait(300);
    QVERIFY2(looks.count() <= 10, qPrintable(QString::number(looks.count())));
    QCOMPARE(tips(), QStringList{"设备忙，指令等待超时!"});
    QCOMPARE(log.count("has waited"), 1);
    QVERIFY(log.has(QStringLiteral("NzlSetHgh has waited")));
    QVERIFY(log.has(QStringLiteral("for id %1, held by NeedleIn").arg(Head2Cmd)));
    QCOMPARE(fx.core().countBusOut(Head2Cmd), 1);
    QCOMPARE(CmdQueue::waiting(Head2Cmd), 1);
    QVERIFY(!nozzle.finished());

    if (stopWaiter) {
        nozzle.machine.stop();
        QTRY_COMPARE_WITH_TIMEOUT(CmdQueue::waiting(Head2Cmd), 0, 2000);
        world.setNeedleStuck(false);
        QVERIFY(needle.wait(5000));
        QTest::qWait(50);
        QCOMPARE(fx.core().countBusOut(Head2Cmd), 1);
        QCOMPARE(world.head(2).height, 0);
    } else {
        world.setNeedleStuck(false);
        QVERIFY(needle.wait(5000));
        QVERIFY(nozzle.wait(5000));
        QCOMPARE(fx.core().countBusOut(Head2Cmd), 2);
        QCOMPARE(world.head(2).height, -300);
    }
    QVERIFY(!CmdQueue::holder(Head2Cmd));
    WorkEvent::workEventSolo->pauseSet(false);
}

QTEST_GUILESS_MAIN(TestNodeActions)
#include "test_nodeactions.moc"
