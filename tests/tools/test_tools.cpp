// The test-tools machine and its tools, running against the in-process simulator with the start-up
// machine's services (time scale 0 unless a case needs the clock): the machine's open and close,
// the line-sensor scope, the run-in tests of nozzles, needle, gantry and peelers, the nozzle-bank
// test and the lamp.

#include "servicerig.h"

#include "headgeometry.h"

#include "ccdscope.h"
#include "replacenozzle.h"
#include "tools.h"
#include "toolsmotion.h"
#include "toolsnozzle.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

using servicetest::ServiceRig;

namespace {
// Runs the event loop until `done` holds, at most `ms` milliseconds. One pass of the loop per test,
// so that a tool cycling at time scale 0 (a stream of events) cannot keep the test from looking.
template<class Pred> bool waitUntil(Pred done, int ms)
{
    // The clock bounds the wait. The 2 ms timer wakes WaitForMoreEvents at least that often, so
    // `done` and the limit are checked again even when nothing else posts an event.
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(2);
    while (!done()) {
        if (clock.elapsed() >= ms)
            return false;
        // Exactly one pass of the event loop per check of `done`.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void spin(int ms)
{
    // A predicate that never holds turns waitUntil into a plain wait of `ms` with the event loop
    // running.
    waitUntil([]() { return false; }, ms);
}

// The one ToolsEvent that carries requests in (cppMsg) and replies out (qmlMsgChanged).
ToolsEvent* tools() { return ToolsEvent::ToolsEventSolo; }
void request(const QVariantMap& msg) { tools()->cppMsg(msg); }

// Replies of the tools (qmlMsg of "toolsEvent") while it lives.
class ReplyLog
{
public:
    ReplyLog()
    {
        // The connection has no context object, so the destructor disconnects it to keep the
        // lambda from using `this` after the log is gone.
        connection = QObject::connect(tools(), &ToolsEvent::qmlMsgChanged, [this](const QVariantMap& m) { replies << m; });
    }
    ~ReplyLog() { QObject::disconnect(connection); }
    // Returns the replies that contain `key`, in arrival order.
    QList<QVariantMap> with(const QString& key) const
    {
        QList<QVariantMap> out;
        for (const QVariantMap& m : replies)
            if (m.contains(key))
                out << m;
        return out;
    }
    QList<QVariantMap> replies;

private:
    QMetaObject::Connection connection;
};

// Requests posted to the safety service while it lives.
class SecurityLog
{
public:
    SecurityLog()
    {
        connection = QObject::connect(SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::cppMsgChanged,
                                      [this](const QVariantMap& m) { posted << m; });
    }
    ~SecurityLog() { QObject::disconnect(connection); }
    // Returns the posted requests whose "srv" value equals `srv`, in arrival order.
    QList<QVariantMap> of(const QString& srv) const
    {
        QList<QVariantMap> out;
        for (const QVariantMap& m : posted)
            if (m.value("srv").toString() == srv)
                out << m;
        return out;
    }
    QList<QVariantMap> posted;

private:
    QMetaObject::Connection connection;
};

// Clears the ten counter properties of both heads and the needle, so each case and data row starts
// counting from 0.
void zeroAllCounters()
{
    for (const char* p : {"nzlHghRight1", "nzlHghWrong1", "nzlCcdRight1", "nzlCcdWrong1", "nzlHghRight2",
                          "nzlHghWrong2", "nzlCcdRight2", "nzlCcdWrong2", "needleRight", "needleWrong"})
        tools()->setProperty(p, 0);
}

// Reads the four counters of one head in the order height right, height wrong, CCD right, CCD
// wrong. For chl 2 these are nzlHghRight2 .. nzlCcdWrong2.
QVector<int> counters(int chl)
{
    const QString n = QString::number(chl);
    QVector<int> out;
    for (const QString& p : {"nzlHghRight", "nzlHghWrong", "nzlCcdRight", "nzlCcdWrong"})
        out << tools()->property((p + n).toLatin1()).toInt();
    return out;
}

// A data column cannot hold an optional, so NaN stands for "no reference", and ref turns it back
// into nullopt.
constexpr double Unset = std::numeric_limits<double>::quiet_NaN();
std::optional<double> ref(double v) { return std::isnan(v) ? std::nullopt : std::optional<double>(v); }

// Counts the RGB-light commands on the extension bus whose data[2] equals `code`.
int lampCommands(sim::BridgeCore& core, int code)
{
    int n = 0;
    for (const motiontest::BusCommand& c : motiontest::commandsTo(core, ExtCmd, ExtCmd_RGB_LIGHT))
        n += c.data[2] == code;
    return n;
}
}

// One Tools machine serves all cases. init opens it again before each case, because some cases
// close it, and cleanup switches every run-in off and puts the simulator back to time scale 0.
class TestTools : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceRig> rig;
    std::unique_ptr<Machine> machine;
    // The machine's root is the Tools built by the factory in initTestCase; the cast gives access
    // to its named tool states.
    Tools* root() const { return qobject_cast<Tools*>(machine->root); }

    bool open()
    {
        request({{"machine", "open"}});
        // Waits both for the state machine to run and for the Tools root to be active, since
        // running alone may be reported before the root is entered.
        return waitUntil([this]() { return machine->machine->isRunning() && root()->active(); }, 2000);
    }
    bool close()
    {
        request({{"machine", "close"}});
        return waitUntil([this]() { return !machine->machine->isRunning(); }, 2000);
    }
    // Every tool back at its waiting or flag-check step.
    bool toolsIdle(int ms = 5000)
    {
        // Idle means: both heads at their wait step and not checking or scanning, no nozzle reset
        // or needle step active, the replace tool at both its waits, and no random gantry move or
        // peeler feed active.
        ToolsNozzle* n = root()->nozzle;
        return waitUntil([n, this]() {
            return n->head[1].wait->active() && n->head[2].wait->active() && !n->head[1].chkSafe->active()
                && !n->head[1].scan->active() && !n->head[2].chkSafe->active() && !n->head[2].scan->active()
                && !n->inReset->active() && !n->needleOut->active() && root()->replaceNozzle->replaceWait->active()
                && root()->replaceNozzle->scanWait->active() && !root()->move->randMove->active()
                && !root()->peel->feeder->active();
        }, ms);
    }

private slots:
    void initTestCase()
    {
        rig = std::make_unique<ServiceRig>();
        QVERIFY(rig->ok());
        // The services are open before the Machine is built on the tools event.
        QVERIFY(rig->open());
        machine = std::make_unique<Machine>(QStringLiteral("tools_machine"), tools(),
                                            [](QState* parent) { return new Tools(parent); });
    }
    void init()
    {
        QVERIFY(open());
        QVERIFY(toolsIdle());
        // The simulator is reset only after every tool is idle, so no leftover command reaches the
        // fresh state.
        QVERIFY(rig->reset());
        zeroAllCounters();
    }
    void cleanup()
    {
        // Every run-in is switched off and the gantry set to Stop before waiting for idle, since a
        // running cycle would never let toolsIdle succeed.
        tools()->nzlAge1Set(false);
        tools()->nzlAge2Set(false);
        tools()->needleAgeSet(false);
        tools()->peelAgeSet(false);
        tools()->moveOptSet("Stop");
        QVERIFY(toolsIdle());
        // Needle timing -1, no faults and time scale 0 give every case the same simulator.
        rig->world().setNeedleInMs(-1);
        rig->core().clearFaults();
        rig->core().setTimeScale(0.0);
    }
    void cleanupTestCase()
    {
        machine.reset();
        rig.reset();
    }

    void rootHoldsTheNineToolsInOrder()
    {
        QCOMPARE(root()->objectName(), QStringLiteral("Tools"));
        QCOMPARE(root()->childMode(), QState::ParallelStates);
        // children() also returns non-state objects, so only states are kept and compared in
        // order.
        const QList<QObject*> kids = root()->children();
        QList<QObject*> steps;
        for (QObject* k : kids)
            if (qobject_cast<QAbstractState*>(k))
                steps << k;
        const QList<QObject*> expected{root()->ccdScope, root()->camera, root()->move, root()->dcam, root()->nozzle,
                                       root()->peel, root()->replaceNozzle, root()->bulk, root()->pickPlace};
        QCOMPARE(steps, expected);
    }

    // A request to a stopped machine is stored but starts nothing; after the open it must come again.
    void requestWhileClosedStartsNothing()
    {
        QVERIFY(close());
        ReplyLog replies;
        // Sent while closed: it is stored but must not start a read, so no reply appears after the
        // open either.
        request({{"ccdScope", "getExp"}, {"chl", "1"}});
        QVERIFY(open());
        // A lasting no-reply check needs a fixed wait, since there is no event to wait for.
        spin(200);
        QCOMPARE(replies.with("ccdScope").size(), 0);
        request({{"ccdScope", "getExp"}, {"chl", "1"}});
        QVERIFY(waitUntil([&]() { return replies.with("ccdScope").size() == 1; }, 2000));
    }

    // Only "open" and "close" of "machine" start and stop the machine: another value, or a message
    // without the key, leaves it running or stopped.
    void otherMachineValuesAreIgnored_data()
    {
        QTest::addColumn<bool>("running");   // before the message
        QTest::addColumn<QVariantMap>("msg");
        // The values are matched exactly: case, a trailing blank, or "closed" instead of "close"
        // all leave the machine running.
        QTest::newRow("running, Close") << true << QVariantMap{{"machine", "Close"}};
        QTest::newRow("running, closed") << true << QVariantMap{{"machine", "closed"}};
        QTest::newRow("running, close and a blank") << true << QVariantMap{{"machine", "close "}};
        QTest::newRow("running, empty") << true << QVariantMap{{"machine", ""}};
        QTest::newRow("running, close under another key") << true << QVariantMap{{"opt", "close"}};
        QTest::newRow("stopped, OPEN") << false << QVariantMap{{"machine", "OPEN"}};
        QTest::newRow("stopped, opened") << false << QVariantMap{{"machine", "opened"}};
        QTest::newRow("stopped, open under another key") << false << QVariantMap{{"ccdScope", "open"}};
    }
    void otherMachineValuesAreIgnored()
    {
        QFETCH(bool, running);
        QFETCH(QVariantMap, msg);
        // Rows of a stopped machine close it first; the open at the end leaves every row running,
        // as init expects.
        if (!running)
            QVERIFY(close());
        request(msg);
        spin(200);
        QCOMPARE(machine->machine->isRunning(), running);
        QVERIFY(open());
    }

    // Opened again, every tool starts from its initial step; the members keep their values.
    void reopenStartsAfreshAndKeepsMembers()
    {
        // Members set beforehand must survive the close and the open.
        root()->nozzle->length[1] = 0.82;
        root()->nozzle->width[1] = 0.8;
        // A nonzero time scale makes moves take time, so the cycle is still at chkSafe when the
        // close comes.
        rig->core().setTimeScale(0.05);
        tools()->nzlAge1Set(true);
        QVERIFY(waitUntil([this]() { return root()->nozzle->head[1].chkSafe->active(); }, 2000));
        QVERIFY(close());
        // Stored while closed, for the next change; nothing starts.
        request({{"nozzleBank", "replace"}, {"chl", 2}, {"type", "CN140"}});
        QVERIFY(open());
        spin(100);
        QVERIFY(root()->replaceNozzle->replaceWait->active());
        // The run-in switch is off again after the reopen, and head 1 is back at its wait step,
        // not at chkSafe.
        QVERIFY(!tools()->nzlAge1Get());
        QVERIFY(root()->nozzle->head[1].wait->active());
        QVERIFY(!root()->nozzle->head[1].chkSafe->active());
        QCOMPARE(tools()->moveOptGet(), QStringLiteral("Stop"));
        QCOMPARE(root()->nozzle->length[1], std::optional<double>(0.82));
        // The request stored while closed set the replace tool's channel and type, without
        // starting a change.
        QCOMPARE(root()->replaceNozzle->chl, 2);
        QCOMPARE(root()->replaceNozzle->nozzleType, QStringLiteral("CN140"));
    }

    void scopeRequests_data()
    {
        QTest::addColumn<QVariantMap>("msg");
        QTest::addColumn<QString>("replyKey");
        QTest::addColumn<int>("chl");
        QTest::addColumn<int>("exposureAfter");   // of that channel in the simulator; -1: unchanged
        // The channel is accepted as a number or as text. setExp gives no reply, and "getexp" in
        // lower case is not a known value, so it does nothing.
        QTest::newRow("getExp, number") << QVariantMap{{"ccdScope", "getExp"}, {"chl", 1}} << "ccdScope" << 1 << -1;
        QTest::newRow("getExp, text") << QVariantMap{{"ccdScope", "getExp"}, {"chl", "2"}} << "ccdScope" << 2 << -1;
        QTest::newRow("setExp, text") << QVariantMap{{"ccdScope", "setExp"}, {"chl", "2"}, {"exp", "1234"}} << "" << 2 << 1234;
        QTest::newRow("setExp, numbers") << QVariantMap{{"ccdScope", "setExp"}, {"chl", 1}, {"exp", 77}} << "" << 1 << 77;
        QTest::newRow("updateChart, text") << QVariantMap{{"ccdScope", "updateChart"}, {"chl", "2"}} << "updateChart" << 2 << -1;
        QTest::newRow("other value") << QVariantMap{{"ccdScope", "getexp"}, {"chl", 1}} << "" << 1 << -1;
    }
    void scopeRequests()
    {
        QFETCH(QVariantMap, msg);
        QFETCH(QString, replyKey);
        QFETCH(int, chl);
        QFETCH(int, exposureAfter);
        // Different exposures per head show which channel was read or written. Head 2 holds a
        // part, so its profile contains a shadow.
        rig->world().with([](sim::MachineState& m) {
            m.head[1].exposure = 321;
            m.head[2].exposure = 654;
            m.head[2].part = sim::HeldPart{};
        });
        ReplyLog replies;
        request(msg);
        if (replyKey.isEmpty()) {
            spin(300);
            QCOMPARE(replies.replies.size(), 0);
        } else {
            QVERIFY(waitUntil([&]() { return !replies.replies.isEmpty(); }, 3000));
            QCOMPARE(replies.replies.size(), 1);
        }
        const sim::MachineState m = rig->world().snapshot();
        // A channel that was not written keeps its seeded exposure, 321 or 654.
        QCOMPARE(m.head[size_t(chl)].exposure, exposureAfter >= 0 ? exposureAfter : (chl == 1 ? 321 : 654));
        if (replyKey == "ccdScope") {
            QCOMPARE(replies.replies[0], (QVariantMap{{"ccdScope", "exposure"}, {"exp", chl == 1 ? 321 : 654}}));
        } else if (replyKey == "updateChart") {
            const QVariantMap reply = replies.replies[0];
            QCOMPARE(reply.value("updateChart").toString(), QStringLiteral("start"));
            const QVariantMap data = reply.value("data").toMap();
            // The chart data holds 1100 values keyed "0" .. "1099", each 13 times the profile
            // byte, so for example byte 10 is sent as 130.
            QCOMPARE(data.size(), 1100);
            const std::vector<uint8_t> profile = m.head[2].snapshot;
            QCOMPARE(int(profile.size()), 1100);
            int shadow = 0;
            for (int i = 0; i < 1100; ++i) {
                QCOMPARE(data.value(QString::number(i)).toInt(), 13 * profile[size_t(i)]);
                shadow += profile[size_t(i)] < 100;
            }
            QVERIFY(shadow > 0);   // the held part's shadow is in the read-out
        }
    }

    // Two read-outs asked in one pass: one read-out, one block pair, the block open at least 1000 ms.
    void scopeDropsARequestWhileReading()
    {
        ReplyLog replies;
        QElapsedTimer clock;
        qint64 opened = -1, closed = -1;
        // The handler uses `scope` as its context, so it is removed when scope goes out of scope,
        // even if a QVERIFY returns early.
        QObject scope; // the handlers go with it, however the test ends
        auto c = QObject::connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, &scope,
                                  [&](const QVariantMap& m) {
                                      if (m.value("dialog") == "block")
                                          (m.value("opt") == "open" ? opened : closed) = clock.elapsed();
                                  });
        clock.start();
        request({{"ccdScope", "updateChart"}, {"chl", 1}});
        request({{"ccdScope", "updateChart"}, {"chl", 2}});
        QVERIFY(waitUntil([&]() { return !replies.replies.isEmpty(); }, 4000));
        // After the reply, the block must still stay open for at least 1000 ms, so the wait goes
        // past that before the checks.
        spin(1300);
        QObject::disconnect(c);
        QCOMPARE(replies.with("updateChart").size(), 1);
        // One block dialog carrying the reading text, and two block messages in all, show the
        // second request started no read of its own.
        QCOMPARE(rig->motion.dialogs.count("block", "读取中..."), 1);
        QCOMPARE(rig->motion.dialogs.count("block"), 2);
        QVERIFY(opened >= 0 && closed >= 0);
        QVERIFY2(closed - opened >= 1000, qPrintable(QString::number(closed - opened)));
        // The second request's channel overwrote the first's before the read-out used it.
        QCOMPARE(rig->world().snapshot().head[2].snapshot.size(), size_t(1100));
    }

    void runInClassification_data()
    {
        // The band is ±0.08 around each reference. The larger seen size is compared with length,
        // the smaller with width, so swapped sizes still pass.
        QTest::addColumn<double>("refL");
        QTest::addColumn<double>("refW");
        QTest::addColumn<double>("sizeH");
        QTest::addColumn<double>("sizeV");
        QTest::addColumn<QString>("state");   // published; empty: nothing published
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("wrong");
        QTest::newRow("+0.08, ref 0.82") << 0.82 << 0.80 << 0.90 << 0.80 << "CompOK" << 1 << 0;
        QTest::newRow("+0.08, ref 1.0") << 1.0 << 0.5 << 1.08 << 0.5 << "CompOK" << 1 << 0;
        QTest::newRow("+-0.08, ref 0.3") << 0.3 << 0.3 << 0.38 << 0.22 << "CompOK" << 1 << 0;
        QTest::newRow("+0.08, ref 2.2") << 2.2 << 2.1 << 2.28 << 2.02 << "CompOK" << 1 << 0;
        QTest::newRow("-0.08, ref 0.7") << 0.7 << 0.6 << 0.62 << 0.6 << "CompOK" << 1 << 0;
        QTest::newRow("sizes the other way round") << 0.82 << 0.80 << 0.80 << 0.82 << "CompOK" << 1 << 0;
        // 0.901 is 0.081 over 0.82, just outside the band, so the run is published as CompErr.
        QTest::newRow("+0.081") << 0.82 << 0.80 << 0.901 << 0.80 << "CompErr" << 0 << 1;
        QTest::newRow("width -0.081") << 0.82 << 0.80 << 0.82 << 0.719 << "CompErr" << 0 << 1;
        // When both sizes are below 0.1, the wrong counter rises but nothing is published. Without
        // a reference, a seen nozzle gives CompErr.
        QTest::newRow("both below 0.1") << 0.82 << 0.80 << 0.09 << 0.05 << "" << 0 << 1;
        QTest::newRow("no reference yet") << Unset << Unset << 0.82 << 0.80 << "CompErr" << 0 << 1;
        QTest::newRow("no reference, nothing seen") << Unset << Unset << 0.0 << 0.0 << "" << 0 << 1;
    }
    void runInClassification()
    {
        QFETCH(double, refL);
        QFETCH(double, refW);
        QFETCH(double, sizeH);
        QFETCH(double, sizeV);
        QFETCH(QString, state);
        QFETCH(int, right);
        QFETCH(int, wrong);
        // Each row runs on both heads, and the other head's counters must stay at 0.
        for (int chl : {1, 2}) {
            ToolsNozzle* n = root()->nozzle;
            n->length[size_t(chl)] = ref(refL);
            n->width[size_t(chl)] = ref(refW);
            zeroAllCounters();
            ReplyLog replies;
            // Centre deviations are published in hundredths, rounded: 0.012 gives 1 and -0.034
            // gives -3. Sizes are rounded the same way, so 0.90 gives 90.
            n->judge(chl, sizeH, sizeV, QPointF(0.012, -0.034), 1.5);
            // judge moves only the CCD counters, never the height counters.
            QCOMPARE(counters(chl), (QVector<int>{0, 0, right, wrong}));
            QCOMPARE(counters(3 - chl), (QVector<int>{0, 0, 0, 0}));
            const QString key = QStringLiteral("ccd%1").arg(chl);
            if (state.isEmpty()) {
                QCOMPARE(replies.replies.size(), 0);
                continue;
            }
            QCOMPARE(replies.replies.size(), 1);
            const QVariantMap reply = replies.replies[0];
            QCOMPARE(reply.value(key).toString(), QStringLiteral("start"));
            QCOMPARE(reply.value("opt").toString(), QStringLiteral("update"));
            const QVariantMap data = reply.value("data").toMap();
            QCOMPARE(data.value("state").toString(), state);
            QCOMPARE(data.value("sizeH").toInt(), int(std::lround(std::max(sizeH, sizeV) * 100)));
            QCOMPARE(data.value("sizeV").toInt(), int(std::lround(std::min(sizeH, sizeV) * 100)));
            QCOMPARE(data.value("centerDeviationX").toInt(), 1);
            QCOMPARE(data.value("centerDeviationY").toInt(), -3);
            QCOMPARE(data.value("rotation").toDouble(), 1.5);
        }
    }

    void referenceMeasurement()
    {
        ToolsNozzle* n = root()->nozzle;
        // takeReference stores the larger size as length and the smaller as width: 0.80 and 0.82
        // give length 0.82 and width 0.80.
        n->takeReference(1, 0.80, 0.82);
        QCOMPARE(n->length[1], std::optional<double>(0.82));
        QCOMPARE(n->width[1], std::optional<double>(0.80));
        // One that saw nothing leaves the head without reference.
        n->takeReference(1, 0.05, 0.02);
        // Sizes below 0.1 clear both values, so a later judge finds no reference and counts CCD
        // wrong.
        QVERIFY(!n->length[1] && !n->width[1]);
        zeroAllCounters();
        n->judge(1, 0.82, 0.80, {}, 0);
        QCOMPARE(counters(1), (QVector<int>{0, 0, 0, 1}));
    }

    // The whole cycle on the simulator: the reference of the fitted nozzle, then run-in cycles that
    // find it within its band; a nozzle whose zero is off fails the height check and is re-homed.
    void nozzleRunInOnTheMachine()
    {
        ToolsNozzle* n = root()->nozzle;
        n->length[1].reset();
        n->width[1].reset();
        ReplyLog replies;
        request({{"nozzle", "reset"}, {"chl", "1"}});
        // The reset of head 1 shows its block dialog with the head-1 reset text, and the reference
        // is taken from the simulator's tip.
        QVERIFY(waitUntil([&]() { return rig->motion.dialogs.count("block") == 2; }, 6000));
        QCOMPARE(rig->motion.dialogs.count("block", "吸嘴1复位"), 1);
        QVERIFY(n->length[1] && n->width[1]);
        const sim::MachineState m = rig->world().snapshot();
        // The simulator gives tip sizes in hundredths; the larger, divided by 100, must lie within
        // 0.05 of the stored length.
        QVERIFY(std::abs(*n->length[1] - std::max(m.head[1].tipH, m.head[1].tipV) / 100) < 0.05);
        QVERIFY(!n->length[2]);

        // Moves that take time: at time scale 0 a cycle would follow the last without a pass of the
        // event loop.
        rig->core().setTimeScale(0.05);
        tools()->nzlAge1Set(true);
        QVERIFY(waitUntil([]() { return tools()->nzlCcdRight1Get() >= 2; }, 8000));
        const QList<QVariantMap> updates = replies.with("ccd1");
        QVERIFY(updates.size() >= 4);
        // The run-in's first ccd1 message clears the display; the next carries the first
        // judgement.
        QCOMPARE(updates[0].value("opt").toString(), QStringLiteral("clear"));
        QCOMPARE(updates[1].value("data").toMap().value("state").toString(), QStringLiteral("CompOK"));
        QCOMPARE(tools()->nzlCcdWrong1Get(), 0);
        QVERIFY(tools()->nzlHghRight1Get() >= 2);

        // Homings are counted before head 1's zero is moved by 40. The failed height check must
        // cause at least one homing more.
        const int homings = int(motiontest::commandsTo(rig->core(), Head1Cmd, HeadCmd_HGH_RST).size());
        rig->world().setZero(1, 40);
        QVERIFY(waitUntil([]() { return tools()->nzlHghWrong1Get() >= 1; }, 5000));
        tools()->nzlAge1Set(false);
        QVERIFY(toolsIdle());
        QVERIFY(int(motiontest::commandsTo(rig->core(), Head1Cmd, HeadCmd_HGH_RST).size()) > homings);
        QCOMPARE(counters(2), (QVector<int>{0, 0, 0, 0}));
    }

    // "复位" of head 1: only head 1's counters, its run-in off, and the head reset after the cycle.
    void resetWaitsForTheRunningCycle()
    {
        // Head 2's counters are seeded to show that the reset of head 1 leaves them alone.
        tools()->nzlHghRight2Set(5);
        tools()->nzlCcdWrong2Set(3);
        tools()->nzlAge2Set(false);
        QStringList order;
        ToolsNozzle* n = root()->nozzle;
        rig->core().setTimeScale(0.05);
        // Records the order in which head 1's scan ends and its reset starts.
        auto c1 = QObject::connect(n->head[1].scan, &QState::exited, [&]() { order << "cycle"; });
        auto c2 = QObject::connect(n->head[1].headReset, &QState::entered, [&]() { order << "reset"; });
        tools()->nzlAge1Set(true);
        QVERIFY(waitUntil([&]() { return n->head[1].chkSafe->active(); }, 2000));
        // The next command of nozzle 1 keeps it busy past the 1500 ms of the reset's delay.
        rig->core().addFault({sim::FaultKind::BusyFor, Head1Cmd, sim::AnyOpt, 1, 0, 2500});
        tools()->nzlHghRight1Set(7);
        request({{"nozzle", "reset"}, {"chl", 1}});
        // Run-in off and head-1 counters at 0 are checked straight after the request, with no pass
        // of the event loop.
        QVERIFY(!tools()->nzlAge1Get());
        QCOMPARE(counters(1), (QVector<int>{0, 0, 0, 0}));
        QCOMPARE(tools()->nzlHghRight2Get(), 5);
        QCOMPARE(tools()->nzlCcdWrong2Get(), 3);
        QVERIFY(waitUntil([&]() { return order.contains("reset"); }, 6000));
        QVERIFY(waitUntil([&]() { return n->head[1].wait->active(); }, 6000));
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        // The running cycle finishes first, exactly once, and only then does the head reset run.
        QCOMPARE(order.first(), QStringLiteral("cycle"));
        QCOMPARE(order.count("cycle"), 1);
        QVERIFY(!tools()->nzlAge1Get());
    }

    // A run-in started while its head's reference measurement runs waits for the measurement.
    void runInWaitsForTheReference()
    {
        ToolsNozzle* n = root()->nozzle;
        rig->core().setTimeScale(0.05);
        QStringList order;
        // The cycle's chkSafe entry and the end of the reference's ccd step record which comes
        // first on head 2.
        auto c1 = QObject::connect(n->head[2].chkSafe, &QState::entered, [&]() { order << "cycle"; });
        auto c2 = QObject::connect(n->head[2].ccd, &QState::exited, [&]() { order << "reference"; });
        request({{"nozzle", "reset"}, {"chl", 2}});
        // Lets the reference measurement begin before the run-in is switched on.
        spin(200);
        tools()->nzlAge2Set(true);
        QVERIFY(waitUntil([&]() { return order.contains("cycle"); }, 8000));
        tools()->nzlAge2Set(false);
        QVERIFY(toolsIdle());
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        QCOMPARE(order.first(), QStringLiteral("reference"));
        QVERIFY(n->length[2].has_value());
    }

    void needleRace_data()
    {
        QTest::addColumn<int>("inMs");
        QTest::addColumn<bool>("late");
        // A needle that returns in 40 ms counts only rights. At 400 ms every right is also counted
        // as wrong. Either way the needle ends at 0.
        QTest::newRow("40 ms") << 40 << false;
        QTest::newRow("400 ms") << 400 << true;
    }
    void needleRace()
    {
        QFETCH(int, inMs);
        QFETCH(bool, late);
        rig->world().setNeedleInMs(inMs);
        tools()->needleAgeSet(true);
        QVERIFY(waitUntil([]() { return tools()->needleRightGet() >= 3; }, 6000));
        tools()->needleAgeSet(false);
        QVERIFY(toolsIdle());
        const int right = tools()->needleRightGet();
        QCOMPARE(tools()->needleWrongGet(), late ? right : 0);
        QCOMPARE(rig->world().needle(), 0);
    }

    void peelOrder()
    {
        // A peeler without a parent and without the machine checks only the naming: side plus a
        // two-digit number. After 29 it wraps to 01 and changes side, so LeftStack29 is followed
        // by RightStack01, and RightStack29 by LeftStack01.
        ToolsPeel p(nullptr);
        QStringList seen;
        p.num = 28;
        for (int i = 0; i < 3; ++i) {
            seen << p.stack();
            p.advance();
        }
        p.type = "RightStack";
        p.num = 29;
        seen << p.stack();
        p.advance();
        seen << p.stack();
        QCOMPARE(seen, (QStringList{"LeftStack28", "LeftStack29", "RightStack01", "RightStack29", "LeftStack01"}));
    }

    void peelerRunInWraps()
    {
        ToolsPeel* p = root()->peel;
        // Starting at 29, the first peel is left port 29 and the second wraps to right port 1, so
        // the next stack is RightStack02.
        p->num = 29;
        tools()->peelAgeSet(true);
        QVERIFY(waitUntil([this]() { return rig->world().peelLog().size() >= 2; }, 4000));
        tools()->peelAgeSet(false);
        QVERIFY(toolsIdle());
        const std::vector<sim::PeelRecord> log = rig->world().peelLog();
        QCOMPARE(int(log.size()), 2);
        QVERIFY(log[0].left && log[0].port == 29 && log[0].rate == 4);
        QVERIFY(!log[1].left && log[1].port == 1);
        QCOMPARE(p->stack(), QStringLiteral("RightStack02"));
    }

    void gantryTargets_data()
    {
        // X gives (r1 % 251, 200) and Y gives (150, r1 % 331 + 70). XY takes x from r1 and y from
        // r2: 250 % 251 = 250 and 661 % 331 = 330, so (250, 400). "Stop" gives no target.
        QTest::addColumn<QString>("opt");
        QTest::addColumn<int>("r1");
        QTest::addColumn<int>("r2");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("X") << "X" << 1000 << 0 << QPointF(1000 % 251, 200);
        QTest::newRow("Y") << "Y" << 1000 << 0 << QPointF(150, 1000 % 331 + 70);
        QTest::newRow("XY") << "XY" << 250 << 661 << QPointF(250, 330 + 70);
        QTest::newRow("XY, zero") << "XY" << 0 << 0 << QPointF(0, 70);
    }
    void gantryTargets()
    {
        QFETCH(QString, opt);
        QFETCH(int, r1);
        QFETCH(int, r2);
        QFETCH(QPointF, offset);
        QCOMPARE(ToolsMove::target(opt, r1, r2), std::optional<QPointF>(offset));
        QVERIFY(!ToolsMove::target("Stop", r1, r2));
    }

    // "X" moves keep Y; "XY" changes the next move without a stop; "Stop" ends after the current one.
    void gantryRunIn()
    {
        ToolsMove* m = root()->move;
        // A fixed seed makes the random targets the same on every run.
        m->random.seed(7);
        rig->core().setTimeScale(0.02);
        QList<QPointF> targets;
        QObject scope; // the handlers go with it, however the test ends
        // Each target is recorded when the random move's action ends, through sumUp.
        auto c = QObject::connect(m->randMove, &Action::sumUp, &scope,
                                  [&]() { targets << m->randMove->out.position; });
        tools()->moveOptSet("X");
        QVERIFY(waitUntil([&]() { return targets.size() >= 3; }, 4000));
        const int xMoves = targets.size();
        tools()->moveOptSet("XY");
        QVERIFY(waitUntil([&]() { return targets.size() >= xMoves + 4; }, 4000));
        tools()->moveOptSet("Stop");
        const int atStop = targets.size();
        QVERIFY(waitUntil([&]() { return m->stop->active(); }, 3000));
        spin(200);
        QObject::disconnect(c);
        // After "Stop", at most the move already under way may add a target.
        QVERIFY(targets.size() <= atStop + 1);
        for (int i = 1; i < xMoves; ++i)
            QCOMPARE(targets[i].y(), targets[0].y());
        QSet<double> ys;
        // The move at index xMoves is skipped, since it may have been chosen before "XY" took
        // effect; the later ones must show at least two different y values.
        for (int i = xMoves + 1; i < targets.size(); ++i)
            ys << targets[i].y();
        QVERIFY(ys.size() >= 2);
        QCOMPARE(m->randMove->in.accuracy, QStringLiteral("Normal"));
    }

    // Two requests in one pass: one change, one block dialog; the request carries the head and type
    // stored when the change started.
    void replaceRequest()
    {
        SecurityLog posted;
        // The type head 2 already has: the service answers at once, nothing moves.
        request({{"nozzleBank", "replace"}, {"chl", 2}, {"type", "CN065"}});
        request({{"nozzleBank", "replace"}, {"chl", "1"}, {"type", "CN220"}});
        QVERIFY(waitUntil([&]() { return !posted.of("ReplaceNozzle").isEmpty(); }, 3000));
        QVERIFY(waitUntil([this]() { return root()->replaceNozzle->replaceWait->active(); }, 30000));
        spin(100);
        QCOMPARE(posted.of("ReplaceNozzle").size(), 1);
        const QVariantMap r = posted.of("ReplaceNozzle").first();
        // The posted request carries the head and type stored when the change started, not those
        // of the later request.
        QCOMPARE(r.value("chl").toInt(), 2);
        QCOMPARE(r.value("type").toString(), QStringLiteral("CN065"));
        QCOMPARE(rig->motion.dialogs.count("block", "更换吸嘴..."), 1);
        QCOMPARE(rig->motion.dialogs.count("block"), 2);
        // Stored all the same, for the next change.
        QCOMPARE(root()->replaceNozzle->chl, 1);
        QCOMPARE(root()->replaceNozzle->nozzleType, QStringLiteral("CN220"));
    }

    // The scan popup only after the scan request has been served.
    void scanRequest()
    {
        SecurityLog posted;
        QList<QVariantMap> order;
        QObject scope; // the handlers go with it, however the test ends
        auto c = QObject::connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, &scope,
                                  [&](const QVariantMap& m) {
                                      // Each scan popup records how many scan requests were posted
                                      // before it and whether the service was still busy.
                                      if (m.value("dialog") == "scan")
                                          order << QVariantMap{{"popup", posted.of("ScanNozzle").size()},
                                                               {"busy", SecuritySrv::isBusy()}};
                                  });
        request({{"nozzleBank", "scanNozzle"}});
        QVERIFY(waitUntil([&]() { return !order.isEmpty(); }, 30000));
        QObject::disconnect(c);
        QCOMPARE(posted.of("ScanNozzle").size(), 1);
        QCOMPARE(order.first().value("popup").toInt(), 1);
        QCOMPARE(order.first().value("busy").toBool(), false);
    }

    // End to end with the safety service: a scan names the nozzles the machine has fitted, and the
    // popup (which shows what the scan stored) opens after it.
    void scanShowsTheFittedNozzles()
    {
        rig->world().with([](sim::MachineState& m) {
            QVERIFY(sim::fitNozzle(m, 1, "CN100"));
            QVERIFY(sim::fitNozzle(m, 2, "CN220"));
        });
        DatabaseEvent* db = DatabaseEvent::dbEventSolo;
        // The database holds the seeded type before the scan; afterwards it holds the types fitted
        // in the simulator.
        QCOMPARE(db->nozzleHead1Get(), QStringLiteral("CN040"));
        request({{"nozzleBank", "scanNozzle"}});
        QVERIFY(waitUntil([this]() { return rig->motion.dialogs.count("scan") == 1; }, 30000));
        QCOMPARE(db->nozzleHead1Get(), QStringLiteral("CN100"));
        QCOMPARE(db->nozzleHead2Get(), QStringLiteral("CN220"));
        // The radii follow the fitted types, within 0.1: about 1.0 for CN100 on head 1 and 2.2 for
        // CN220 on head 2.
        QVERIFY2(std::abs(db->nozzleRadiusH1Get() - 1.0) < 0.1, qPrintable(QString::number(db->nozzleRadiusH1Get())));
        QVERIFY2(std::abs(db->nozzleRadiusV2Get() - 2.2) < 0.1, qPrintable(QString::number(db->nozzleRadiusV2Get())));
    }

    // The lamp page's colour reaches the lamp on every setting; the buzzer stays off off the work page.
    void lampRedTwice()
    {
        PageEvent::pageEventSolo->currentPageSet("tools");
        // Counts before the first setting, so only this case's commands are compared.
        const int before = lampCommands(rig->core(), 4);
        SecurityEvent::SecurityEventSolo->lampSet("Red");
        QVERIFY(waitUntil([&]() { return lampCommands(rig->core(), 4) == before + 1; }, 2000));
        // The same colour set again still sends a command of its own.
        SecurityEvent::SecurityEventSolo->lampSet("Red");
        QVERIFY(waitUntil([&]() { return lampCommands(rig->core(), 4) == before + 2; }, 2000));
        spin(100);
        QCOMPARE(rig->world().lampColour(), std::string("Red"));
        QVERIFY(!rig->world().beep());
        // On the tools page the buzzer stays off, both in the simulator and in the safety object.
        QVERIFY(!SecurityEvent::SecurityEventSolo->beepGet());
    }
};

QTEST_MAIN(TestTools)
#include "test_tools.moc"
