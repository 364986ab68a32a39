// The bridge exchange steps against the simulator on loopback: the handshake, the reply checks and
// their repetition, sending with flag checks, waiting for fresh frames, the command exchange, the
// reconnection, and the event loop staying served while the bridge is silent.
#include "simfixture.h"

#include "driveactions.h"
#include "eventobjects.h"
#include "extactions.h"
#include "paths.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace simtest;
using sim::FaultKind;
using testkit::StepRun;

Q_DECLARE_METATYPE(FaultKind)

namespace {
const sim::Payload sample{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
const quint8 hghSet[8] = {HeadCmd_HGH_SET, 50, 0xF4, 0xFF, 0, 0, 0, 0};

sim::Fault fault(FaultKind kind, uint32_t fid, int count = 1, int param = 0)
{
    sim::Fault f{kind};
    f.fid = fid;
    f.count = count;
    f.param = param;
    return f;
}

QString dump(const LogCapture& log) { return log.lines().join(QLatin1Char('\n')); }

QByteArray bytes(const quint8* data) { return QByteArray(reinterpret_cast<const char*>(data), 8); }
QByteArray bytes(const sim::Payload& data) { return bytes(data.data()); }

// The requests after the handshake as "R257 W256 F256 ..." (R = MSG_R, W = MSG_W, F = FLG_R).
QString opsText(sim::BridgeCore& core)
{
    QStringList ops;
    for (const sim::TraceEntry& e : requestsOf(core))
        if (e.fid != 0)
            ops << QStringLiteral("%1%2").arg(QChar("RWFC"[e.opt & 3])).arg(e.fid);
    return ops.join(QLatin1Char(' '));
}

// For each write on `cmdFid`, the flag reads on `readFid` that followed it.
QList<int> readsAfterWrites(sim::BridgeCore& core, uint32_t cmdFid, uint32_t readFid)
{
    QList<int> counts;
    for (const sim::TraceEntry& e : requestsOf(core)) {
        if (e.opt == MSG_W && e.fid == cmdFid)
            counts << 0;
        else if (e.opt == FLG_R && e.fid == readFid && !counts.isEmpty())
            ++counts.last();
    }
    return counts;
}

int countOps(sim::BridgeCore& core, int opt, uint32_t fid) { return core.countRequests(opt, fid); }

// Head 1's commands go to a generic node of known timing, whatever models the simulator has built in.
void genericHead1(SimFixture& fx, double durationMs = 5.0)
{
    fx.core().addNode(std::make_shared<sim::GenericNode>(std::vector<uint32_t>{Head1Cmd}, durationMs));
}

void postFrame(sim::BridgeCore& core, uint32_t fid, const sim::Payload& data)
{
    core.withLock([&](sim::BridgeCore& c) { c.post(fid, data); });
}
void postFrame(SimFixture& fx, uint32_t fid, const sim::Payload& data) { postFrame(fx.core(), fid, data); }

// A bridge on loopback for one connection that answers as the simulator's core does, but holds its
// reply to the first request of `fid` until the next request has come in and sends it just before
// that one's: the late reply lands while the program waits for its next reply, however slowly either
// side runs. It ends with its scope.
class HoldingBridge
{
public:
    explicit HoldingBridge(uint32_t fid) : heldFid(fid)
    {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&at), size) == 0 && ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) == 0)
            boundPort = ntohs(at.sin_port);
        worker = std::thread([this] { serve(); });
    }
    ~HoldingBridge()
    {
        ::shutdown(listener, SHUT_RDWR);
        if (const int fd = client.load(); fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        worker.join();
        ::close(listener);
        if (client >= 0)
            ::close(client);
    }
    HoldingBridge(const HoldingBridge&) = delete;
    HoldingBridge& operator=(const HoldingBridge&) = delete;

    uint16_t port() const { return boundPort; }
    sim::BridgeCore core{1.0};

private:
    void serve()
    {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        client = fd;
        std::vector<uint8_t> late;
        bool holding = true;
        rtxBuf request;
        while (::recv(fd, request.buf, RTX_FRAME_SIZE, MSG_WAITALL) == RTX_FRAME_SIZE) {
            const std::vector<uint8_t> reply =
                core.handle(reinterpret_cast<const uint8_t*>(request.buf)).bytes;
            if (holding && request.fid == heldFid) {
                holding = false;
                late = reply;
                continue;
            }
            late.insert(late.end(), reply.begin(), reply.end());
            if (::send(fd, late.data(), late.size(), MSG_NOSIGNAL) != ssize_t(late.size()))
                return;
            late.clear();
        }
    }

    const uint32_t heldFid;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    uint16_t boundPort = 0;
    std::atomic<int> client{-1};
    std::thread worker;
};
}

class TestBridge : public QObject
{
    Q_OBJECT
private slots:
    void handshakeOnFirstExchange();
    void readAndFlag();
    void socketFaults_data();
    void socketFaults();
    void sentMsg_data();
    void sentMsg();
    void waitUpdFlag_data();
    void waitUpdFlag();
    void executing_data();
    void executing();
    void executingNeverAnswered();
    void executingBusy_data();
    void executingBusy();
    void executingPollPeriods_data();
    void executingPollPeriods();
    void executingStopsWithMachine();
    void executingClearance_data();
    void executingClearance();
    void commandWriteFaults_data();
    void commandWriteFaults();
    void lateReplyNotTaken();
    void reconnectAfterDrop_data();
    void reconnectAfterDrop();
    void eventLoopServedWhileBridgeFails_data();
    void eventLoopServedWhileBridgeFails();
    void testSocketLoop();
    void handshakeWithoutReply();
    void localAddress_data();
    void localAddress();
    void failedConnectLogsSystemError();
    void retryPauseClearedWhenLeft();
    void notConnectedWarning_data();
    void notConnectedWarning();
};

void TestBridge::handshakeOnFirstExchange()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    LogCapture log;
    postFrame(fx, Valve2State, sample);

    StepHost<ReadMsg> host;
    host.step->in.fid = Valve2State;
    QVERIFY(host.run(2000));

    const auto requests = requestsOf(fx.core());
    QCOMPARE(int(requests.size()), 2);
    QCOMPARE(requests[0].fid, 0u);
    QCOMPARE(requests[0].opt, uint16_t(MSG_R));
    QCOMPARE(requests[1].fid, uint32_t(Valve2State));
    QCOMPARE(bytes(host.step->out.data), bytes(sample));

    const QString port = QString::number(fx.port());
    QCOMPARE(log.lines().mid(0, 4),
             QStringList({"Socket is initializing : local[127.0.0.1] host[127.0.0.1][" + port + "]",
                          "bind local ip: true", "local ip: 127.0.0.1",
                          "Socket initialized successfully! QAbstractSocket::ConnectedState"}));

    // Open: the addresses stay as they are.
    Socket::configure("127.0.0.1", "127.0.0.1", 1);
    QVERIFY(log.has("The Socket cannot be configured! "));
    QVERIFY(log.has("The Socket is already open : local[127.0.0.1] host[127.0.0.1][" + port + "]"));
    QCOMPARE(Socket::hostPort, fx.port());
}

// MSG_R returns the frame and clears UPDATA; FLG_R reads the flag and leaves it.
void TestBridge::readAndFlag()
{
    SimFixture fx;
    postFrame(fx, Valve2State, sample);
    auto flagNow = [&]() {
        StepHost<MsgFlag> host;
        host.step->in.fid = Valve2State;
        return host.run(2000) ? int(host.step->out.flag) : -1;
    };
    QCOMPARE(flagNow(), int(UPDATA));
    QCOMPARE(flagNow(), int(UPDATA));

    StepHost<ReadMsg> read;
    read.step->in.fid = Valve2State;
    QVERIFY(read.run(2000));
    QCOMPARE(bytes(read.step->out.data), bytes(sample));
    QCOMPARE(flagNow(), 0);
}

void TestBridge::socketFaults_data()
{
    QTest::addColumn<FaultKind>("kind");
    QTest::addColumn<int>("param");
    QTest::addColumn<QStringList>("logs");
    QTest::addColumn<int>("writes");       // requests on the id; 0 = at least two
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("flag");         // flag word taken from the accepted reply

    QTest::newRow("no reply") << FaultKind::NoReply << 0 << QStringList{"socket [] timeout!", "sig[267] opt[0]"}
                              << 2 << 1 << 0;
    QTest::newRow("two frames in one read")
        << FaultKind::DoubleReply << 0
        << QStringList{"socket [] receive packet error!", "package size: 32", "fid opt flag : 267 0 1",
                       "data[8] : 11 22 33 44 55 66 77 88"}
        << 2 << 1 << 0;
    QTest::newRow("half a frame") << FaultKind::SplitReply << 30
                                  << QStringList{"socket [] receive packet error!", "package size: 8"} << 0 << 1 << 0;
    QTest::newRow("wrong fid") << FaultKind::WrongFid << 0
                               << QStringList{"package size: 16", "fid opt flag : 268 0 1"} << 2 << 1 << 0;
    QTest::newRow("wrong opt") << FaultKind::WrongOpt << 0
                               << QStringList{"package size: 16", "fid opt flag : 267 1 1"} << 2 << 1 << 0;
    QTest::newRow("other flag accepted") << FaultKind::WrongFlag << 0x40 << QStringList{} << 1 << 1 << 0x41;
    QTest::newRow("connection dropped")
        << FaultKind::DropConnection << 0
        << QStringList{"socket [] timeout!", "sig[267] opt[0]", "Socket is initializing"} << 2 << 2 << 1;
}

// A rejected or missing reply is logged and the same request is written again until one is taken.
void TestBridge::socketFaults()
{
    QFETCH(FaultKind, kind);
    QFETCH(int, param);
    QFETCH(QStringList, logs);
    QFETCH(int, writes);
    QFETCH(int, connections);
    QFETCH(int, flag);

    SimFixture fx;
    LogCapture log;
    postFrame(fx, Valve2State, sample);
    fx.core().addFault(fault(kind, Valve2State, 1, param));

    StepHost<Socket> host;
    host.step->in.fid = Valve2State;
    host.step->in.opt = MSG_R;
    QVERIFY(host.run(3000));

    for (const QString& line : logs)
        QVERIFY2(log.has(line), qPrintable(line + " missing from:\n" + dump(log)));
    if (logs.isEmpty())
        QVERIFY2(!log.has("socket ["), qPrintable(dump(log)));
    const auto requests = requestsOf(fx.core(), Valve2State);
    if (writes)
        QCOMPARE(int(requests.size()), writes);
    else
        QVERIFY(requests.size() >= 2);
    for (const auto& r : requests)
        QVERIFY(r.opt == MSG_R && r.data == sim::Payload{});
    QCOMPARE(bytes(host.step->out.data), bytes(sample));
    QCOMPARE(fx.sim().connections(), connections);
    QCOMPARE(int(host.step->out.flag), flag);
    QCOMPARE(fx.core().faultsArmed(), 0);
}

void TestBridge::sentMsg_data()
{
    QTest::addColumn<FaultKind>("kind");
    QTest::addColumn<int>("count");        // 0 = no fault
    QTest::addColumn<int>("param");
    QTest::addColumn<QList<int>>("reads"); // flag reads after each write
    QTest::addColumn<int>("txErrors");
    QTest::addColumn<int>("pendingTimeouts");
    QTest::addColumn<QString>("line");

    const QString data = " data: 0A 32 F4 FF 00 00 00 00";
    QTest::newRow("sent at once") << FaultKind::TxError << 0 << 0 << QList<int>{1} << 0 << 0 << QString();
    QTest::newRow("TX_ERR") << FaultKind::TxError << 1 << 0 << QList<int>{1, 1} << 1 << 0
                            << "SentMsg: Tx fail！ fid[256] flag[2]" + data;
    QTest::newRow("TX_ERR with UPDATA") << FaultKind::TxError << 1 << 1 << QList<int>{1, 1} << 1 << 0
                                        << "SentMsg: Tx fail！ fid[256] flag[3]" + data;
    QTest::newRow("TX_ERR twice") << FaultKind::TxError << 2 << 0 << QList<int>{1, 1, 1} << 2 << 0 << QString();
    QTest::newRow("pending 10 reads") << FaultKind::StuckPending << 1 << 10 << QList<int>{11} << 0 << 0 << QString();
    QTest::newRow("pending 11 reads") << FaultKind::StuckPending << 1 << 0 << QList<int>{11, 1} << 0 << 1
                                      << "SentMsg: timeout！ fid[256] flag[1]" + data;
    QTest::newRow("pending, written again, pending") << FaultKind::StuckPending << 2 << 0 << QList<int>{11, 11, 1}
                                                     << 0 << 2 << QString();
    // The bridge closed the connection before carrying the write out: the flag word of the new
    // connection cannot show it, so the frame goes out again.
    QTest::newRow("connection dropped by the write")
        << FaultKind::DropConnection << 1 << 0 << QList<int>{1, 1} << 0 << 0
        << "SentMsg: connection lost after the write, written again: fid[256]" + data;
}

void TestBridge::sentMsg()
{
    QFETCH(FaultKind, kind);
    QFETCH(int, count);
    QFETCH(int, param);
    QFETCH(QList<int>, reads);
    QFETCH(int, txErrors);
    QFETCH(int, pendingTimeouts);
    QFETCH(QString, line);

    SimFixture fx;
    LogCapture log;
    if (count)
        fx.core().addFault(fault(kind, Head1Cmd, count, param));

    StepHost<SentMsg> host;
    host.step->in.fid = Head1Cmd;
    std::memcpy(host.step->in.data, hghSet, 8);
    QSignalSpy txSpy(host.step, &SentMsg::txError);
    QSignalSpy timeoutSpy(host.step, &Action::timeout);
    QVERIFY(host.run(3000));

    QCOMPARE(readsAfterWrites(fx.core(), Head1Cmd, Head1Cmd), reads);
    QCOMPARE(txSpy.count(), txErrors);
    QCOMPARE(timeoutSpy.count(), pendingTimeouts);
    QCOMPARE(log.count("SentMsg: Tx fail"), txErrors);
    QCOMPARE(log.count("SentMsg: timeout"), pendingTimeouts);
    if (!line.isEmpty())
        QVERIFY2(log.has(line), qPrintable(dump(log)));
    QCOMPARE(host.step->out.flag, quint16(0));
    QCOMPARE(fx.core().countBusOut(Head1Cmd), 1);
    QCOMPARE(bytes(fx.core().frameOf(Head1Cmd)), bytes(hghSet));
}

void TestBridge::waitUpdFlag_data()
{
    QTest::addColumn<int>("cycle");
    QTest::addColumn<int>("timeMax");
    QTest::newRow("no limit") << 1 << 0;
    QTest::newRow("5 ms limit") << 1 << 5;
    QTest::newRow("2 ms cycle, 7 ms limit") << 2 << 7;
}

// Reads the flag every cycle until UPDATA; past timeMax each further wait emits timeout, and the
// step goes on reading.
void TestBridge::waitUpdFlag()
{
    QFETCH(int, cycle);
    QFETCH(int, timeMax);

    SimFixture fx;
    StepHost<WaitUpdFlag> host;
    host.step->in.fid = ExtTrigger;
    host.step->behavior = {cycle, timeMax};
    QSignalSpy timeouts(host.step, &Action::timeout);
    host.start();
    QTRY_VERIFY_WITH_TIMEOUT(countOps(fx.core(), FLG_R, ExtTrigger) >= 15, 3000);
    QVERIFY(!host.finished());

    postFrame(fx, ExtTrigger, sample);
    QVERIFY(host.wait(2000));
    const int reads = countOps(fx.core(), FLG_R, ExtTrigger);
    const int waits = reads - 1;
    QCOMPARE(timeouts.count(), timeMax > 0 ? qMax(0, waits - timeMax / cycle) : 0);
    QCOMPARE(host.step->timeCnt, timeMax > 0 ? waits * cycle : 0);
}

void TestBridge::executing_data()
{
    QTest::addColumn<double>("timeScale");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("minReads");
    QTest::newRow("done at once") << 0.0 << "^R257 W256 F256 F257 R257$" << 2;
    QTest::newRow("busy a while") << 1.0 << "^R257 W256( F256)+( F257)+( R257)+$" << 3;
}

// Clear the response id, write the command, confirm it sent, wait for a fresh response, read until
// the node is done.
void TestBridge::executing()
{
    QFETCH(double, timeScale);
    QFETCH(QString, pattern);
    QFETCH(int, minReads);

    SimFixture fx(timeScale);
    genericHead1(fx, 20);
    StepHost<Executing> host;
    Executing* ex = host.step;
    ex->in.fidCmd = Head1Cmd;
    ex->in.fidRsp = Head1CmdRsp;
    std::memcpy(ex->in.cmdData, hghSet, 8);
    int checks = 0;
    ex->checkBusyWith([&](Action* reader) {
        ++checks;
        if (ex->out.rspData[0] == 0)
            emit reader->abort();
    });
    QSignalSpy sumUps(ex, &Action::sumUp);
    QSignalSpy timeouts(ex, &Action::timeout);
    QVERIFY(host.run(3000));

    const QString ops = opsText(fx.core());
    QVERIFY2(QRegularExpression(pattern).match(ops).hasMatch(), qPrintable(ops));
    const int reads = countOps(fx.core(), MSG_R, Head1CmdRsp);
    QVERIFY(reads >= minReads);
    QCOMPARE(checks, reads - 1);
    QCOMPARE(ex->out.rspData[0], quint8(0));
    QCOMPARE(ex->out.rspData[1], quint8(HeadCmd_HGH_SET));
    QCOMPARE(sumUps.count(), 1);
    QCOMPARE(timeouts.count(), 0);
    QCOMPARE(fx.core().countBusOut(Head1Cmd), 1);
}

// A node that never answers: the command is written again after every 21 flag reads without
// UPDATA, with a timeout each time; the busy poll is never reached.
void TestBridge::executingNeverAnswered()
{
    SimFixture fx;
    genericHead1(fx);
    fx.core().addFault(fault(FaultKind::NoResponse, Head1Cmd, sim::Forever));
    StepHost<Executing> host;
    Executing* ex = host.step;
    ex->in.fidCmd = Head1Cmd;
    ex->in.fidRsp = Head1CmdRsp;
    std::memcpy(ex->in.cmdData, hghSet, 8);
    int checks = 0;
    ex->checkBusyWith([&](Action* reader) {
        ++checks;
        if (ex->out.rspData[0] == 0)
            emit reader->abort();
    });
    QSignalSpy timeouts(ex, &Action::timeout);
    host.start();
    QTRY_VERIFY_WITH_TIMEOUT(countOps(fx.core(), MSG_W, Head1Cmd) >= 4, 3000);

    const QList<int> waits = readsAfterWrites(fx.core(), Head1Cmd, Head1CmdRsp);
    for (int i = 0; i + 1 < waits.size(); ++i)
        QCOMPARE(waits[i], 21);
    QCOMPARE(timeouts.count(), waits.size() - 1);
    QCOMPARE(ex->timeCnt, 0);
    QCOMPARE(checks, 0);
    QVERIFY(!host.finished());

    fx.core().clearFaults();
    QVERIFY(host.wait(2000));
    QCOMPARE(ex->out.rspData[0], quint8(0));
}

void TestBridge::executingBusy_data()
{
    QTest::addColumn<int>("actionTimeMax");
    QTest::newRow("no limit") << 0;
    QTest::newRow("20 ms limit") << 20;
}

// A node that stays busy until the test releases it after 16 reads: past actionTimeMax every read
// emits timeout, the exchange goes on and ends when the node is done.
void TestBridge::executingBusy()
{
    QFETCH(int, actionTimeMax);

    SimFixture fx(1.0);
    genericHead1(fx);
    fx.core().addFault(fault(FaultKind::BusyFor, Head1Cmd, 1, 60000));
    StepHost<Executing> host;
    Executing* ex = host.step;
    ex->in.fidCmd = Head1Cmd;
    ex->in.fidRsp = Head1CmdRsp;
    ex->behavior.actionTimeMax = actionTimeMax;
    int checks = 0;
    ex->checkBusyWith([&](Action* reader) {
        if (++checks == 15)
            postFrame(fx, Head1CmdRsp, sim::Payload{0, HeadCmd_HGH_SET});
        if (ex->out.rspData[0] == 0)
            emit reader->abort();
    });
    QSignalSpy timeouts(ex, &Action::timeout);
    QVERIFY(host.run(3000));

    const int cycle = ex->behavior.cycle;
    QCOMPARE(checks, 16);
    QCOMPARE(ex->timeCnt, (checks - 1) * cycle);
    QCOMPARE(timeouts.count(), actionTimeMax > 0 ? checks - 1 - actionTimeMax / cycle : 0);
}

void TestBridge::executingPollPeriods_data()
{
    QTest::addColumn<FaultKind>("kind"); // WrongFlag: none
    QTest::addColumn<int>("opt");
    QTest::addColumn<int>("fid");
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<int>("cycle");
    QTest::newRow("command pending: flag every 1 ms")
        << FaultKind::StuckPending << int(FLG_R) << int(Head1Cmd) << 1 << 2;
    QTest::newRow("no response yet: flag every 1 ms")
        << FaultKind::NoResponse << int(FLG_R) << int(Head1CmdRsp) << 1 << 2;
    QTest::newRow("node busy: response every cycle")
        << FaultKind::WrongFlag << int(MSG_R) << int(Head1CmdRsp) << 2 << 2;
    QTest::newRow("node busy, 5 ms cycle")
        << FaultKind::WrongFlag << int(MSG_R) << int(Head1CmdRsp) << 5 << 5;
}

// At time scale 1 each poll of the exchange waits its full period before the next request: the
// command's flag while the bridge holds it, the response's flag until the node answers, the
// response while the node is busy. The node stays busy past the run, which the busy check ends at
// the fourth busy response: a row's polls are counted, not timed, so a slow machine sees them all.
void TestBridge::executingPollPeriods()
{
    QFETCH(FaultKind, kind);
    QFETCH(int, opt);
    QFETCH(int, fid);
    QFETCH(int, periodMs);
    QFETCH(int, cycle);

    SimFixture fx(1.0);
    genericHead1(fx, 60000);
    if (kind != FaultKind::WrongFlag)
        fx.core().addFault(fault(kind, Head1Cmd, 1, 6));
    int busyReads = 0;
    StepHost<Executing> host;
    Executing* ex = host.step;
    ex->in.fidCmd = Head1Cmd;
    ex->in.fidRsp = Head1CmdRsp;
    std::memcpy(ex->in.cmdData, hghSet, 8);
    ex->behavior.cycle = cycle;
    ex->checkBusyWith([ex, &busyReads](Action* reader) {
        if (ex->out.rspData[0] == 0 || ++busyReads == 4)
            emit reader->abort();
    });
    QVERIFY(host.run(10000));

    // Each pair of polls that follow one another with no other request between them.
    const auto requests = requestsOf(fx.core());
    int polls = 0;
    for (size_t i = 1; i < requests.size(); ++i) {
        const sim::TraceEntry &a = requests[i - 1], &b = requests[i];
        if (a.opt != opt || b.opt != opt || a.fid != uint32_t(fid) || b.fid != uint32_t(fid))
            continue;
        ++polls;
        QVERIFY2(b.tUs - a.tUs >= periodMs * 1000, qPrintable(QStringLiteral("%1 us").arg(b.tUs - a.tUs)));
    }
    QVERIFY2(polls >= 3, qPrintable(opsText(fx.core())));
}

// A machine that stops while its exchange polls a busy node stops the polling with it, and a start
// runs the command from its beginning.
void TestBridge::executingStopsWithMachine()
{
    SimFixture fx(1.0);
    genericHead1(fx);
    fx.core().addFault(fault(FaultKind::BusyFor, Head1Cmd, 1, 60000));
    StepHost<Executing> host;
    Executing* ex = host.step;
    ex->in.fidCmd = Head1Cmd;
    ex->in.fidRsp = Head1CmdRsp;
    bool release = false;
    ex->checkBusyWith([&](Action* reader) {
        if (release)
            postFrame(fx, Head1CmdRsp, sim::Payload{0, HeadCmd_HGH_SET});
        if (ex->out.rspData[0] == 0)
            emit reader->abort();
    });
    QSignalSpy stopped(&host.machine, &QStateMachine::stopped);
    host.start();
    QTRY_VERIFY_WITH_TIMEOUT(countOps(fx.core(), MSG_R, Head1CmdRsp) >= 4, 3000);
    host.machine.stop();
    QVERIFY(stopped.wait(2000));
    const int requests = countOps(fx.core(), sim::AnyOpt, sim::AnyFid);
    QTest::qWait(50);
    QCOMPARE(countOps(fx.core(), sim::AnyOpt, sim::AnyFid), requests);
    QVERIFY(!host.finished());

    release = true;
    QVERIFY(host.run(3000));
    QCOMPARE(fx.core().countBusOut(Head1Cmd), 2);
    QCOMPARE(ex->out.rspData[0], quint8(0));
}

// A command held to a clearance is written only while it holds, judged as its frame is written: after
// a slow reply the write first waits for the event loop's turn, and a change made meanwhile counts; a
// change after the write leaves the command standing. The change is posted to the event loop as the
// simulator sees the request named.
void TestBridge::executingClearance_data()
{
    QTest::addColumn<bool>("clear");    // the clearance as the step starts
    QTest::addColumn<int>("revokeOn");  // revoked at this request (MSG_R: the step's first read), -1 never
    QTest::addColumn<int>("lateMs");    // the first read's reply late by this much
    QTest::addColumn<bool>("withheld");

    QTest::newRow("clear") << true << -1 << 0 << false;
    QTest::newRow("not clear") << false << -1 << 0 << true;
    QTest::newRow("revoked while a slow first read holds the write back") << true << int(MSG_R) << 15 << true;
    QTest::newRow("revoked as the command is written") << true << int(MSG_W) << 0 << false;
}

void TestBridge::executingClearance()
{
    QFETCH(bool, clear);
    QFETCH(int, revokeOn);
    QFETCH(int, lateMs);
    QFETCH(bool, withheld);

    SimFixture fx;
    genericHead1(fx);
    if (lateMs > 0)
        fx.core().addFault(fault(FaultKind::LateReply, Head1CmdRsp, 1, lateMs));
    QObject mainThread;
    bool posted = false; // on the simulator's thread
    fx.core().setTraceSink([&](const sim::TraceEntry& e) {
        const uint32_t fid = revokeOn == MSG_R ? Head1CmdRsp : Head1Cmd;
        if (!posted && e.kind == sim::TraceEntry::Request && e.fid == fid && e.opt == revokeOn) {
            posted = true;
            QMetaObject::invokeMethod(&mainThread, [&clear]() { clear = false; }, Qt::QueuedConnection);
        }
    });
    StepHost<Executing> host;
    Executing* ex = host.step;
    ex->in.fidCmd = Head1Cmd;
    ex->in.fidRsp = Head1CmdRsp;
    std::memcpy(ex->in.cmdData, hghSet, 8);
    ex->behavior.clearance = [&clear]() { return clear; };
    ex->checkBusyWith([ex](Action* reader) {
        if (ex->out.rspData[0] == 0)
            emit reader->abort();
    });
    QSignalSpy failed(ex, &Executing::failed);
    const bool ended = host.run(3000);
    fx.core().setTraceSink({});

    QVERIFY(ended);
    QCOMPARE(posted, revokeOn >= 0);
    QCOMPARE(ex->out.withheld, withheld);
    QVERIFY(!ex->out.failed);
    QCOMPARE(failed.count(), withheld ? 1 : 0);
    QCOMPARE(countOps(fx.core(), MSG_W, Head1Cmd), withheld ? 0 : 1);
    QCOMPARE(fx.core().countBusOut(Head1Cmd), withheld ? 0 : 1);
    if (!withheld)
        QCOMPARE(ex->out.rspData[1], quint8(HeadCmd_HGH_SET));
}

void TestBridge::commandWriteFaults_data()
{
    QTest::addColumn<QString>(
        "command"); // "peel", "height" (absolute), "by amount" (a node command sent once)
    QTest::addColumn<FaultKind>("kind");
    QTest::addColumn<int>("param");
    QTest::addColumn<int>("effects"); // frames of the command put on the bus
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("line");

    const QString lost = "SentMsg: reply lost, not written again: fid[304] data: 01 00 07 04 0A 00 00 00";
    struct Fault
    {
        const char* name;
        FaultKind kind;
        int param;
    };
    const Fault faults[] = {{"no reply", FaultKind::NoReply, 0},
                            {"split reply", FaultKind::SplitReply, 30},
                            {"wrong id", FaultKind::WrongFid, 0}};
    for (const Fault& f : faults) {
        QTest::newRow(qPrintable(QStringLiteral("peel, write: %1").arg(f.name)))
            << "peel" << f.kind << f.param << 1 << true << lost;
        QTest::newRow(qPrintable(QStringLiteral("height, write: %1").arg(f.name)))
            << "height" << f.kind << f.param << 1 << false << QString();
    }
    // The bus send failed: an absolute command goes out again, a peel is not risked a second time.
    QTest::newRow("peel, TX_ERR")
        << "peel" << FaultKind::TxError << 0 << 0 << true
        << "SentMsg: TX_ERR, not written again: fid[304] data: 01 00 07 04 0A 00 00 00";
    QTest::newRow("height, TX_ERR") << "height" << FaultKind::TxError << 0 << 1 << false << QString();
    QTest::newRow("peel, stuck pending") << "peel" << FaultKind::StuckPending << 0 << 0 << true
                                         << "SentMsg: still pending, not written again: fid[304]";
    QTest::newRow("peel, no fault") << "peel" << FaultKind::WrongFlag << 0 << 1 << false << QString();
    // A node command that acts by an amount and whose node never answers is not written again.
    QTest::newRow("by amount, node silent")
        << "by amount" << FaultKind::NoResponse << 0 << 1 << true
        << "Executing: no response to fid[256] data: 0A 32 F4 FF 00 00 00 00";
    QTest::newRow("by amount, write: no reply") << "by amount" << FaultKind::NoReply << 0 << 1 << true
                                                << "SentMsg: reply lost, not written again: fid[256]";
    QTest::newRow("height, node silent once")
        << "height" << FaultKind::NoResponse << 0 << 2 << false << QString();
    // The connection dropped with the write: an absolute command goes out again on the new one, a
    // peel fails, as for any lost reply.
    QTest::newRow("height, write: connection dropped")
        << "height" << FaultKind::DropConnection << 0 << 1 << false << QString();
    QTest::newRow("peel, write: connection dropped") << "peel" << FaultKind::DropConnection << 0 << 0 << true << lost;
}

// A command's write whose reply is lost, garbled or whose send failed: the node acts on it once at
// most; a peel that cannot be sure of its fate fails instead of peeling again.
void TestBridge::commandWriteFaults()
{
    QFETCH(QString, command);
    QFETCH(FaultKind, kind);
    QFETCH(int, param);
    QFETCH(int, effects);
    QFETCH(bool, failed);
    QFETCH(QString, line);

    SimFixture fx(1.0);
    QVERIFY(fx.ok());
    genericHead1(fx);
    LogCapture log;
    const bool peel = command == "peel";
    const uint32_t fid = peel ? PeelLCmd : Head1Cmd;
    sim::Fault f = fault(kind, fid, 1, param);
    if (kind != FaultKind::TxError && kind != FaultKind::StuckPending && kind != FaultKind::NoResponse)
        f.opt = MSG_W;
    if (kind != FaultKind::WrongFlag)
        fx.core().addFault(f);

    bool sawFailed = false;
    bool ended = false;
    if (peel) {
        StepHost<Peel> host;
        host.step->in = {"LeftStack07", 4, 10};
        connect(host.step, &Peel::failed, [&]() { sawFailed = true; });
        ended = host.run(3000);
        QCOMPARE(host.step->out.failed, failed);
    } else {
        StepHost<Executing> host;
        Executing* ex = host.step;
        ex->in.fidCmd = Head1Cmd;
        ex->in.fidRsp = Head1CmdRsp;
        std::memcpy(ex->in.cmdData, hghSet, 8);
        ex->behavior.once = command == "by amount";
        ex->checkBusyWith([ex](Action* reader) {
            if (ex->out.rspData[0] == 0)
                emit reader->abort();
        });
        connect(ex, &Executing::failed, [&]() { sawFailed = true; });
        ended = host.run(3000);
        QCOMPARE(ex->out.failed, failed);
        if (!failed)
            QCOMPARE(ex->out.rspData[1], quint8(HeadCmd_HGH_SET));
    }
    QVERIFY(ended);
    QTest::qWait(50);       // a second frame would have gone out by now
    fx.core().frameOf(fid); // the bridge's timed sends run
    QCOMPARE(fx.core().countBusOut(fid), effects);
    QCOMPARE(sawFailed, failed);
    if (!line.isEmpty())
        QVERIFY2(log.has(line), qPrintable(dump(log)));
    if (!failed)
        QVERIFY2(!log.has("not written again"), qPrintable(dump(log)));
}

// A reply that comes after its request gave up is not taken for the answer to the next request:
// the repeated read returns the frame as it is now, not as it was.
void TestBridge::lateReplyNotTaken()
{
    LogCapture log;
    {
        HoldingBridge bridge(Valve2State);
        QVERIFY(bridge.port());
        SimFixture::pointProgramAt(bridge.port());
        postFrame(bridge.core, Valve2State, sample);
        const sim::Payload now{9, 8, 7, 6, 5, 4, 3, 2};
        StepHost<Socket> host;
        host.step->in.fid = Valve2State;
        host.step->in.opt = MSG_R;
        connect(host.step, &Action::timeout, [&]() { postFrame(bridge.core, Valve2State, now); });
        QVERIFY(host.run(10000));
        QCOMPARE(bytes(host.step->out.data), bytes(now));
        Socket::client->abort();
    }
    QVERIFY2(log.has("socket: 16 late bytes dropped"), qPrintable(dump(log)));
}

void TestBridge::reconnectAfterDrop_data()
{
    QTest::addColumn<bool>("eventLoopBetween");
    QTest::newRow("drop seen between exchanges") << true;
    QTest::newRow("drop seen by the exchange") << false;
}

// The simulator drops the connection between two exchanges: the next one connects again, with a
// new handshake. A drop that the event loop saw costs no failed attempt.
void TestBridge::reconnectAfterDrop()
{
    QFETCH(bool, eventLoopBetween);
    SimFixture fx;
    LogCapture log;
    {
        StepHost<ReadMsg> first;
        first.step->in.fid = Valve2State;
        QVERIFY(first.run(2000));
    }
    fx.sim().dropConnection();
    QVERIFY(fx.waitClientGone());
    if (eventLoopBetween)
        QTRY_VERIFY_WITH_TIMEOUT(Socket::client->state() == QAbstractSocket::UnconnectedState, 2000);

    postFrame(fx, Head2State, sample);
    StepHost<ReadMsg> second;
    second.step->in.fid = Head2State;
    QVERIFY(second.run(3000));
    QCOMPARE(bytes(second.step->out.data), bytes(sample));
    QCOMPARE(fx.sim().connections(), 2);
    QCOMPARE(int(requestsOf(fx.core(), 0).size()), 2);
    QCOMPARE(log.count("Socket is initializing"), 2);
    if (eventLoopBetween)
        QVERIFY2(!log.has("timeout!"), qPrintable(dump(log)));
}

void TestBridge::eventLoopServedWhileBridgeFails_data()
{
    QTest::addColumn<bool>("unreachable");
    QTest::newRow("bridge silent") << false;
    QTest::newRow("bridge unreachable") << true;
}

// While every attempt fails, timers and other machines still run; the exchange completes once the
// bridge answers again.
void TestBridge::eventLoopServedWhileBridgeFails()
{
    QFETCH(bool, unreachable);

    SimFixture fx;
    LogCapture log;
    if (unreachable)
        fx.stop();
    else
        fx.core().addFault(fault(FaultKind::NoReply, Valve2State, sim::Forever));

    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&]() { ++ticks; });
    timer.start(10);

    QStateMachine other;
    auto* otherRoot = new Action(&other, QString());
    auto* lap = new Delay(5, otherRoot, QString());
    *otherRoot << *lap ^ *lap;
    int laps = 0;
    lap->endWith([&]() { ++laps; });
    other.setInitialState(otherRoot);
    other.start();

    StepHost<ReadMsg> host;
    host.step->in.fid = Valve2State;
    host.start();
    QTest::qWait(600);

    QVERIFY(!host.finished());
    QVERIFY2(ticks >= 4, qPrintable(QString::number(ticks)));
    QVERIFY2(laps >= 4, qPrintable(QString::number(laps)));
    if (unreachable)
        QVERIFY(log.count("Socket initialization failed!") >= 2);
    else
        QVERIFY(log.count("socket [] timeout!") >= 3);

    if (unreachable)
        QVERIFY(fx.restart());
    else
        fx.core().clearFaults();
    QVERIFY(host.wait(3000));
    other.stop();
}

void TestBridge::testSocketLoop()
{
    SimFixture fx;
    StepHost<TestSocket> host;
    host.start();
    QTRY_VERIFY_WITH_TIMEOUT(fx.core().countBusOut(DriverxyCmd) >= 20, 3000);
    const sim::Payload frame = fx.core().frameOf(DriverxyCmd);
    QCOMPARE(frame[0], uint8_t(DriverxyCmd_HIGH_MODE));
    QCOMPARE(canGetU16(frame.data() + 2), uint16_t(1000));
    QCOMPARE(countOps(fx.core(), MSG_W, sim::AnyFid), countOps(fx.core(), MSG_W, DriverxyCmd));
}

// A bridge that accepts the connection but does not answer the handshake: logged as a failure, and
// the exchange's own request still goes out on the same connection.
void TestBridge::handshakeWithoutReply()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    LogCapture log;
    fx.core().addFault(fault(FaultKind::NoReply, 0));
    postFrame(fx, Valve2State, sample);

    StepHost<ReadMsg> host;
    host.step->in.fid = Valve2State;
    QVERIFY(host.run(2000));
    QCOMPARE(bytes(host.step->out.data), bytes(sample));
    QVERIFY(log.has("Socket initialization failed! QAbstractSocket::ConnectedState"));
    QVERIFY(log.has("socket error: no handshake reply"));
    QVERIFY(!log.has("Socket initialized successfully!"));
    const auto requests = requestsOf(fx.core());
    QCOMPARE(int(requests.size()), 2);
    QCOMPARE(requests[0].fid, 0u);
    QCOMPARE(requests[1].fid, uint32_t(Valve2State));
    QCOMPARE(fx.sim().connections(), 1);
    QCOMPARE(log.count("Socket is initializing"), 1);
}

void TestBridge::localAddress_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("unset: not bound") << QString() << QStringList();
    QTest::newRow("loopback: bound") << "127.0.0.1" << QStringList{"bind local ip: true"};
    QTest::newRow("not an address") << "no-such-address"
                                    << QStringList{"bind local ip: false", "bind no-such-address: "};
}

// Without a local address the connection is not bound and the system picks the interface; a set
// address is bound, and a bind that fails says why.
void TestBridge::localAddress()
{
    QFETCH(QString, local);
    QFETCH(QStringList, expected);

    const QByteArray saved = qgetenv("DAVADI_LOCAL_IP");
    qunsetenv("DAVADI_LOCAL_IP");
    QCOMPARE(Paths::localIp(), QString());
    qputenv("DAVADI_LOCAL_IP", "127.0.0.1");
    QCOMPARE(Paths::localIp(), QString("127.0.0.1"));
    if (saved.isNull())
        qunsetenv("DAVADI_LOCAL_IP");
    else
        qputenv("DAVADI_LOCAL_IP", saved);

    SimFixture fx;
    QVERIFY(fx.ok());
    Socket::client->abort();
    Socket::configure(local, "127.0.0.1", fx.port());
    LogCapture log;
    Socket::init();
    QStringList bindLines;
    for (const QString& line : log.lines())
        if (line.startsWith("bind "))
            bindLines << line;
    QCOMPARE(bindLines.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(bindLines.at(i).startsWith(expected.at(i)), qPrintable(bindLines.at(i)));
    if (expected.size() > 1)
        QVERIFY(bindLines.last().size() > expected.last().size());   // the system's reason follows
    else
        QVERIFY2(log.has("Socket initialized successfully!"), qPrintable(dump(log)));
    Socket::client->abort();
    SimFixture::pointProgramAt(fx.port());
}

void TestBridge::failedConnectLogsSystemError()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    fx.stop();
    Socket::client->abort();
    LogCapture log;
    Socket::init();
    QVERIFY(log.has("Socket initialization failed!"));
    QVERIFY2(log.has("socket error: Connection refused"), qPrintable(dump(log)));
}

// A pause owed to a failed attempt belongs to that run of the step: a step left right after its
// failure (here its machine stopped) starts its next run without one.
void TestBridge::retryPauseClearedWhenLeft()
{
    SimFixture fx;
    QVERIFY(fx.ok());
    const int savedPause = Socket::retryPause;
    Socket::retryPause = 50;
    StepHost<Socket> host;
    host.step->in.fid = Valve2State;
    host.step->in.opt = MSG_R;
    QSignalSpy retries(host.step, &Socket::retry);
    QSignalSpy stopped(&host.machine, &QStateMachine::stopped);
    auto stopOnFailure = connect(host.step, &Action::timeout, &host.machine, &QStateMachine::stop);
    fx.core().addFault(fault(FaultKind::NoReply, Valve2State));
    host.start();
    QVERIFY(stopped.wait(2000));
    disconnect(stopOnFailure);

    QVERIFY(host.run(2000));
    QCOMPARE(retries.count(), 0);

    // A repetition within the run still pauses first.
    host.machine.stop();
    QVERIFY(stopped.wait(2000));
    host.ends = 0;
    fx.core().addFault(fault(FaultKind::NoReply, Valve2State));
    QVERIFY(host.run(2000));
    QCOMPARE(retries.count(), 1);
    Socket::retryPause = savedPause;
}

void TestBridge::notConnectedWarning_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("bridge unreachable") << false;
    QTest::newRow("bridge connected, silent") << true;
}

// One warning per loss of the connection, once it has lasted the limit; the reconnection (or the first
// reply) closes it. Actions queued behind the stuck one say nothing of a busy device meanwhile.
void TestBridge::notConnectedWarning()
{
    QFETCH(bool, silent);
    SimFixture fx;
    QVERIFY(fx.ok());
    {
        StepHost<ReadMsg> connected;   // a connection that worked ends any earlier loss
        connected.step->in.fid = Valve2State;
        QVERIFY(connected.run(2000));
    }
    LogCapture log;
    QSignalSpy dialogs(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged);
    auto shown = [&dialogs](const QString& dialog, const QString& opt) {
        int n = 0;
        for (const QList<QVariant>& msg : dialogs) {
            const QVariantMap m = msg.first().toMap();
            n += m.value("dialog") == dialog && (opt.isEmpty() || m.value("opt") == opt);
        }
        return n;
    };
    auto opened = [&]() { return shown("warning", "open"); };
    for (int loss = 1; loss <= 2; ++loss) {
        if (silent) {
            fx.core().addFault(fault(FaultKind::NoReply, sim::AnyFid, sim::Forever));
        } else {
            fx.stop();
            Socket::client->abort();
        }
        StepRun run(StepRun::Parallel);
        run.add<ExtBuzz>();
        run.add<ExtBuzz>(); // waits behind the first
        QElapsedTimer down;
        down.start();
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(opened() == loss, Socket::NotConnectedWarnMs + 5000);
        QVERIFY2(down.elapsed() >= Socket::NotConnectedWarnMs, qPrintable(QString::number(down.elapsed())));
        const int linesAtWarning = log.lines().size();
        QTest::qWait(600);
        QCOMPARE(opened(), loss);
        // Told once; the attempts that follow are counted, not logged one by one.
        const QStringList after = log.lines().mid(linesAtWarning);
        QVERIFY2(after.filter("timeout!").isEmpty() && after.filter("initializ").isEmpty(),
                 qPrintable(after.join('\n')));
        QCOMPARE(shown("tips", QString()), 0);
        QCOMPARE(Socket::client->state() == QAbstractSocket::ConnectedState, silent);
        if (silent)
            fx.core().clearFaults();
        else
            QVERIFY(fx.restart());
        QVERIFY(run.wait(3000));
        QCOMPARE(log.count("Socket: the machine answers again after"), loss);
        const QVariantMap last = dialogs.last().first().toMap();
        QCOMPARE(last.value("dialog").toString(), QString("warning"));
        QCOMPARE(last.value("opt").toString(), QString("close"));
    }
    QCOMPARE(dialogs.count(), 4);
}

QTEST_GUILESS_MAIN(TestBridge)
#include "test_bridge.moc"
