// The simulator's bridge core without sockets (flag words, bus sending, the node response rule,
// fault matching, node registry) and the davadi-sim program.
#include "simulator.h"

#include <canmsg.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <chrono>
#include <thread>

using sim::BridgeCore;
using sim::FaultKind;
using sim::Payload;

namespace {
// Holds one decoded reply; size 0 means the core sent nothing, and then every other field keeps
// its default.
struct Answer {
    int size = 0;
    uint32_t fid = 0;
    uint16_t opt = 0;
    uint16_t flag = 0;
    Payload data{};
};

// Packs a 16-byte request frame for `fid` with operation `opt` and the payload, hands it to the
// core and decodes only the first 16 bytes of the reply, so a doubled 32-byte reply is read as its
// first frame.
Answer ask(BridgeCore& core, uint32_t fid, uint16_t opt, const Payload& data = {})
{
    uint8_t request[16];
    rtxPack(request, fid, data.data(), opt, 0);
    const BridgeCore::Reply reply = core.handle(request);
    Answer a;
    a.size = int(reply.bytes.size());
    // An empty reply, as a NoReply fault gives, is not unpacked, so callers can tell it apart by
    // size alone.
    if (a.size >= 16)
        rtxUnpack(reply.bytes.data(), &a.fid, a.data.data(), &a.opt, &a.flag);
    return a;
}

// Real sleeps are needed where the core runs at time scale 1 and bus latency is counted in
// wall-clock milliseconds.
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Its first byte is the command id that the node's response echoes back in data[1].
const Payload cmd{HeadCmd_HGH_SET, 50, 0x10, 0x00};

// Takes over PeelLCmd from the generic node, keeps every frame it receives and answers each one at
// once.
class Recorder : public sim::NodeModel
{
public:
    std::string name() const override { return "recorder"; }
    std::vector<uint32_t> fids() const override { return {PeelLCmd}; }
    void onFrame(uint32_t fid, const Payload& data) override
    {
        frames.push_back(data);
        // The response follows the generic node's layout (byte 0 zero for done, byte 1 the command
        // id) and adds the number of frames seen so far, so two sends give data[2] == 2.
        bus->post(canRspFid(fid), Payload{0, data[0], uint8_t(frames.size())});
    }
    // Called by the core's reset, which is why the frame list is empty afterwards.
    void reset() override { frames.clear(); }
    std::vector<Payload> frames;
};
}

class TestSimCore : public QObject
{
    Q_OBJECT
private slots:
    void flagWords();
    void busLatencyAndTxError();
    void commandNodeRule();
    void faultMatching();
    void nodeRegistry();
    void program();
    void programCamerasBesideATakenPort();
};

// MSG_W leaves the frame pending (UPDATA), it goes out on the bus; MSG_R clears UPDATA, FLG_R not.
void TestSimCore::flagWords()
{
    BridgeCore core(0.0);
    const Answer w = ask(core, Head1Cmd, MSG_W, cmd);
    QCOMPARE(w.size, 16);
    QCOMPARE(w.fid, uint32_t(Head1Cmd));
    QCOMPARE(w.opt, uint16_t(MSG_W));
    QCOMPARE(w.flag, uint16_t(UPDATA));
    // With time scale 0 the pending write has already gone out by the next request, so the flag
    // reads clear.
    QCOMPARE(ask(core, Head1Cmd, FLG_R).flag, uint16_t(0));
    QCOMPARE(core.countBusOut(Head1Cmd), 1);

    // The generic node answered at once (time scale 0): fresh response, done.
    QCOMPARE(ask(core, Head1CmdRsp, FLG_R).flag, uint16_t(UPDATA));
    // Reading the flag a second time still shows UPDATA: FLG_R does not consume the response.
    QCOMPARE(ask(core, Head1CmdRsp, FLG_R).flag, uint16_t(UPDATA));
    const Answer r = ask(core, Head1CmdRsp, MSG_R);
    QCOMPARE(r.data[0], uint8_t(0));
    QCOMPARE(r.data[1], uint8_t(HeadCmd_HGH_SET));
    QCOMPARE(r.flag, uint16_t(UPDATA));
    QCOMPARE(ask(core, Head1CmdRsp, FLG_R).flag, uint16_t(0));

    // The handshake frame and unknown operations are answered too.
    QCOMPARE(ask(core, 0, MSG_R).size, 16);
    // An id with no node and an operation not otherwise exercised still get a frame that echoes
    // the operation.
    QCOMPARE(ask(core, 5000, FLG_C).opt, uint16_t(FLG_C));
}

void TestSimCore::busLatencyAndTxError()
{
    BridgeCore core(1.0);
    core.setBusLatencyMs(5);
    ask(core, ExtCmd, MSG_W, Payload{ExtCmd_BEEP, 0, 1});
    // With 5 ms latency the frame is still pending straight after the write; the 10 ms sleep
    // outlasts the latency.
    QCOMPARE(ask(core, ExtCmd, FLG_R).flag, uint16_t(UPDATA));
    sleepMs(10);
    QCOMPARE(ask(core, ExtCmd, FLG_R).flag, uint16_t(0));

    sim::Fault fail{FaultKind::TxError};
    fail.fid = ExtCmd;
    fail.param = 1;
    core.addFault(fail);
    ask(core, ExtCmd, MSG_W, Payload{ExtCmd_BEEP, 0, 0});
    sleepMs(10);
    // The failed send is not counted, so the bus count stays at the first beep's 1.
    QCOMPARE(ask(core, ExtCmd, FLG_R).flag, uint16_t(TX_ERR | UPDATA));
    QCOMPARE(core.countBusOut(ExtCmd), 1);
    // Written again: TX_ERR cleared, pending, then sent.
    QCOMPARE(ask(core, ExtCmd, MSG_W, Payload{ExtCmd_BEEP, 0, 0}).flag, uint16_t(UPDATA));
    sleepMs(10);
    QCOMPARE(ask(core, ExtCmd, FLG_R).flag, uint16_t(0));
    QCOMPARE(core.countBusOut(ExtCmd), 2);
}

// Busy with the command id, then done after the command's time; a repeated command is acknowledged
// again without being carried out twice.
void TestSimCore::commandNodeRule()
{
    BridgeCore core(1.0);
    core.setBusLatencyMs(0);
    // withLock gives access to the core's internals while its lock is held; the generic node then
    // stays busy for 40 ms per command.
    core.withLock([](BridgeCore& c) { c.genericNode()->durationMs = 40; });
    ask(core, Head2Cmd, MSG_W, cmd);
    const Answer busy = ask(core, Head2CmdRsp, MSG_R);
    QCOMPARE(busy.flag, uint16_t(UPDATA));
    QCOMPARE(busy.data[0], uint8_t(1));
    QCOMPARE(busy.data[1], uint8_t(HeadCmd_HGH_SET));

    // A repeat sent while the node is busy is acknowledged as busy again, but the node's count for
    // Head2Cmd stays 1.
    ask(core, Head2Cmd, MSG_W, cmd);
    const Answer again = ask(core, Head2CmdRsp, MSG_R);
    QCOMPARE(again.flag, uint16_t(UPDATA));
    QCOMPARE(again.data[0], uint8_t(1));
    QCOMPARE(core.withLock([](BridgeCore& c) { return c.genericNode()->commands[Head2Cmd]; }), 1);

    // Polls until the 40 ms run ends and byte 0 turns from busy (1) to done (0).
    QTRY_COMPARE_WITH_TIMEOUT(ask(core, Head2CmdRsp, MSG_R).data[0], uint8_t(0), 2000);
}

void TestSimCore::faultMatching()
{
    BridgeCore core(0.0);
    sim::Fault f{FaultKind::NoReply};
    f.fid = Valve1CmdRsp;
    f.opt = FLG_R;
    // Trace: the first matching FLG_R is skipped, the next two get no reply, and the fourth is
    // answered because the count is spent.
    f.skip = 1;
    f.count = 2;
    core.addFault(f);
    QCOMPARE(ask(core, Valve1CmdRsp, MSG_R).size, 16);   // other operation
    QCOMPARE(ask(core, Valve2CmdRsp, FLG_R).size, 16);   // other id
    QCOMPARE(ask(core, Valve1CmdRsp, FLG_R).size, 16);   // skipped
    QCOMPARE(ask(core, Valve1CmdRsp, FLG_R).size, 0);
    QCOMPARE(ask(core, Valve1CmdRsp, FLG_R).size, 0);
    QCOMPARE(ask(core, Valve1CmdRsp, FLG_R).size, 16);   // used up
    QCOMPARE(core.faultsArmed(), 0);

    sim::Fault twice{FaultKind::DoubleReply};
    // With no fid set the fault matches ExtState too; the 32-byte replies are two frames each,
    // until clearFaults removes it.
    twice.count = sim::Forever;
    core.addFault(twice);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ask(core, ExtState, MSG_R).size, 32);
    core.clearFaults();
    QCOMPARE(ask(core, ExtState, MSG_R).size, 16);

    sim::Fault wrong{FaultKind::WrongFid};
    core.addFault(wrong);
    // By the reply at the next Garble check the fid is right again, so this fault was used by one
    // reply.
    QCOMPARE(ask(core, ExtState, MSG_R).fid, uint32_t(ExtTrigger));

    // Noise in the data: the lowest bit by default, or the bits asked for; the frame looks whole.
    core.withLock([](BridgeCore& c) { c.post(ExtState, Payload{1}); });
    sim::Fault noise{FaultKind::Garble};
    noise.fid = ExtState;
    core.addFault(noise);
    // The faults are used one reply each, in the order added: the first flips the lowest bit (1 to
    // 0), the second gives {1, 0, 0xF0}, with byte 2 being the low byte of param and 0xF0 its high
    // byte; the third reply is clean.
    noise.param = 2 | 0xF0 << 8;
    core.addFault(noise);
    const Answer flipped = ask(core, ExtState, MSG_R);
    QCOMPARE(flipped.fid, uint32_t(ExtState));
    QCOMPARE(flipped.data, (Payload{0}));
    QCOMPARE(ask(core, ExtState, MSG_R).data, (Payload{1, 0, 0xF0}));
    QCOMPARE(ask(core, ExtState, MSG_R).data, (Payload{1}));

    // A node fault on one command of a node that takes several: the others are answered.
    sim::Fault lampOnly{FaultKind::NoResponse};
    lampOnly.fid = ExtCmd;
    // Here opt holds a command id, not an operation, so only the lamp command goes unanswered.
    lampOnly.opt = ExtCmd_RGB_LIGHT;
    core.addFault(lampOnly);
    ask(core, ExtCmd, MSG_W, Payload{ExtCmd_BEEP, 0, 1});
    QCOMPARE(ask(core, ExtCmdRsp, MSG_R).data[1], uint8_t(ExtCmd_BEEP));
    ask(core, ExtCmd, MSG_W, Payload{ExtCmd_RGB_LIGHT, 0, RGB_RED});
    QCOMPARE(ask(core, ExtCmdRsp, FLG_R).flag & UPDATA, 0);
    // The fault was spent on the one unanswered lamp command, so the lamp command sent next is
    // answered.
    QCOMPARE(core.faultsArmed(), 0);
    ask(core, ExtCmd, MSG_W, Payload{ExtCmd_RGB_LIGHT, 0, RGB_RED});
    QCOMPARE(ask(core, ExtCmdRsp, MSG_R).data[1], uint8_t(ExtCmd_RGB_LIGHT));
}

// A registered model takes over its ids from the generic node and sees every frame sent.
void TestSimCore::nodeRegistry()
{
    BridgeCore core(0.0);
    // Before any model is registered, every id is served by the generic node.
    QCOMPARE(core.nodeFor(PeelLCmd), std::shared_ptr<sim::NodeModel>(core.genericNode()));
    auto recorder = std::make_shared<Recorder>();
    core.addNode(recorder);
    QCOMPARE(core.nodeFor(PeelLCmd), std::shared_ptr<sim::NodeModel>(recorder));

    const Payload peel{PeelCmd_SET, 0, 7, 3, 50};
    for (int i = 0; i < 2; ++i) {
        ask(core, PeelLCmd, MSG_W, peel);
        ask(core, PeelLCmd, FLG_R);
    }
    QCOMPARE(core.withLock([&](BridgeCore&) { return int(recorder->frames.size()); }), 2);
    QCOMPARE(ask(core, PeelLCmdRsp, MSG_R).data[2], uint8_t(2));
    // The generic node never saw a PeelLCmd frame once the recorder owned that id.
    QCOMPARE(core.withLock([](BridgeCore& c) { return c.genericNode()->commands.count(PeelLCmd); }), size_t(0));

    core.reset();
    QCOMPARE(core.withLock([&](BridgeCore&) { return int(recorder->frames.size()); }), 0);
    // Reset also drops the recorder's posted response, so reading it gives an empty payload.
    QCOMPARE(ask(core, PeelLCmdRsp, MSG_R).data, Payload{});
}

// davadi-sim prints its address, answers frames and stops on SIGTERM.
void TestSimCore::program()
{
    QProcess bad;
    bad.start(DAVADI_SIM_PATH, {"--port", "x"});
    QVERIFY(bad.waitForFinished(5000));
    // A port that is not a number makes the program exit with code 2.
    QCOMPARE(bad.exitCode(), 2);

    QProcess proc;
    // Port 0 lets the program pick a free port, which it prints on its first line.
    proc.start(DAVADI_SIM_PATH, {"--port", "0", "--time-scale", "0"});
    QVERIFY(proc.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(proc.canReadLine(), 5000);
    const QString line = QString::fromLatin1(proc.readLine()).trimmed();
    const QRegularExpressionMatch m = QRegularExpression("^listening on 127\\.0\\.0\\.1:(\\d+)$").match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));

    QTcpSocket client;
    client.connectToHost("127.0.0.1", quint16(m.captured(1).toUInt()));
    QVERIFY(client.waitForConnected(3000));
    uint8_t request[16];
    const uint8_t zero[8] = {};
    rtxPack(request, ExtState, zero, MSG_R, 0);
    // A raw 16-byte MSG_R; the reply's first four bytes carry the fid.
    client.write(reinterpret_cast<char*>(request), 16);
    QVERIFY(client.waitForReadyRead(3000));
    QByteArray reply = client.readAll();
    QCOMPARE(reply.size(), 16);
    QCOMPARE(canGetU32(reinterpret_cast<const uint8_t*>(reply.constData())), uint32_t(ExtState));

    // terminate sends SIGTERM on Unix; a normal exit with code 0 shows the signal is handled.
    proc.terminate();
    QVERIFY(proc.waitForFinished(5000));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 0);
}

// davadi-sim started on a port whose next one is taken serves its cameras on another, which it names.
void TestSimCore::programCamerasBesideATakenPort()
{
    // A port held here, and the free one before it for the bridge.
    QTcpServer taken;
    quint16 bridgePort = 0;
    // Each attempt holds a fresh port in `taken` and checks that the port one below is free; the
    // probe closes at the end of the iteration, so the bridge port is free again while `taken`
    // stays held.
    for (int attempt = 0; attempt < 20 && !bridgePort; ++attempt) {
        taken.close();
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        QTcpServer probe;
        // Ports at or below 1024 are skipped so the port below is an ordinary user port.
        if (taken.serverPort() > 1024 && probe.listen(QHostAddress::LocalHost, taken.serverPort() - 1))
            bridgePort = probe.serverPort();
    }
    QVERIFY(bridgePort);

    QProcess proc;
    // The bridge takes bridgePort; the next port up, held by `taken`, cannot serve the cameras.
    proc.start(DAVADI_SIM_PATH, {"--port", QString::number(bridgePort), "--time-scale", "0"});
    QVERIFY(proc.waitForStarted(5000));
    QStringList lines;
    // Up to 50 waits of 100 ms for the bridge line and the camera line.
    for (int wait = 0; wait < 50 && lines.size() < 2; ++wait) {
        proc.waitForReadyRead(100);
        while (proc.canReadLine())
            lines << QString::fromLatin1(proc.readLine()).trimmed();
    }
    // The error output is added to the failure message so a start-up error is visible.
    QVERIFY2(lines.size() == 2, qPrintable(lines.join('\n') + '\n' + proc.readAllStandardError()));
    QCOMPARE(lines.first(), QStringLiteral("listening on 127.0.0.1:%1").arg(bridgePort));
    const QRegularExpressionMatch m = QRegularExpression("^cameras on 127\\.0\\.0\\.1:(\\d+)$").match(lines.last());
    QVERIFY2(m.hasMatch(), qPrintable(lines.last()));

    QTcpSocket camera;
    camera.connectToHost("127.0.0.1", quint16(m.captured(1).toUInt()));
    QVERIFY(camera.waitForConnected(3000));
    // The camera server answers a HELLO line with an OK line naming the camera.
    camera.write("HELLO ucam\n");
    for (int wait = 0; wait < 30 && !camera.canReadLine(); ++wait)
        camera.waitForReadyRead(100);
    const QByteArray greeting = camera.readLine();
    QVERIFY2(greeting.startsWith("OK ucam "), greeting.constData());

    proc.terminate();
    QVERIFY(proc.waitForFinished(5000));
    QCOMPARE(proc.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSimCore)
#include "test_simcore.moc"
