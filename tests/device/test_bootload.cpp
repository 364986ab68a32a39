// Node discovery and firmware update against the simulated bootloaders: the CRC, the request bytes,
// the block framing as the node reassembles it, the query, the mode switch, the whole update read
// back from the simulated flash, its failures, the reply codes' log lines, and the node search.
#include "bootload.h"
#include "bootnode.h"
#include "simfixture.h"
#include "world.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace simtest;

namespace {

using FrameChecks = QMap<int, QString>;

// Formats n bytes as uppercase hex pairs split by single spaces; n defaults to 8, one bus frame,
// so every expected string in these cases holds exactly eight pairs.
QString hex(const quint8* data, int n = 8) { return QByteArray(reinterpret_cast<const char*>(data), n).toHex(' ').toUpper(); }
QString hex(const BootFrame& f) { return hex(f.data()); }

// The frames the program wrote on BootCmd, as hex.
QStringList bootWrites(sim::BridgeCore& core)
{
    // Only writes on BootCmd are kept, in trace order, so a case can compare the exact sequence of
    // frames the step sent to the bootloaders.
    QStringList frames;
    for (const sim::TraceEntry& e : requestsOf(core, BootCmd))
        if (e.opt == MSG_W)
            frames << hex(e.data);
    return frames;
}

// Fills size bytes from a generator seeded with seed, so the same size and seed always give the
// same image and a failing case repeats exactly.
QByteArray randomImage(int size, quint32 seed)
{
    QByteArray bin(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : bin)
        c = char(gen.bounded(256));
    return bin;
}

// Hands the bootloader target at nad to f through sim::bootControl, the one route these cases use
// to set a node's state or read it.
void control(SimFixture& fx, quint8 nad, const std::function<void(sim::BootTarget&)>& f)
{
    sim::bootControl(fx.core(), nad, f);
}

// Copies the target inside the callback, so the caller gets a value it can inspect after the call
// returns.
sim::BootTarget snapshot(SimFixture& fx, quint8 nad)
{
    sim::BootTarget copy;
    control(fx, nad, [&copy](sim::BootTarget& t) { copy = t; });
    return copy;
}

// Takes the target out of application mode and counts its whole flash as erased; the framing and
// reply-code cases start from this state.
void enterBootloader(sim::BootTarget& t)
{
    t.app = false;
    t.erased = quint32(t.flash.size());
}

} // namespace

// Each slot pair named X_data and X runs X once per data row, with the row's columns read back by
// QFETCH.
class TestBootload : public QObject
{
    Q_OBJECT

    // A fresh simulator for each case, its bootloaders at their power-on state.
    std::unique_ptr<SimFixture> fx;

private slots:
    void init();
    void cleanup();

    void crc16Vectors_data();
    void crc16Vectors();
    void crc16MatchesNodeReckoning();
    void requestBytes_data();
    void requestBytes();
    void transferFraming_data();
    void transferFraming();
    void queryFirmware_data();
    void queryFirmware();
    void switchMode_data();
    void switchMode();
    void programApp_data();
    void programApp();
    void programAppFails_data();
    void programAppFails();
    void replyCodes_data();
    void replyCodes();
    void checkNodeExist_data();
    void checkNodeExist();
    void searchAndList();
};

void TestBootload::init()
{
    // Each case builds a new fixture, so targets changed by one case never reach the next.
    fx = std::make_unique<SimFixture>();
    QVERIFY(fx->ok());
    // The machine's default models bring the bootloaders along.
    sim::installMachineNodes(fx->core());
    // Stops here if the default models brought no bootloader node, because every case below goes
    // through it.
    QVERIFY(sim::bootNodeOf(fx->core()));
}

void TestBootload::cleanup() { fx.reset(); }

void TestBootload::crc16Vectors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    // Row 1 is the usual check string, whose CRC also appears in the verify request in
    // requestBytes_data. The empty row pins the starting value at 0.
    QTest::newRow("check string") << QByteArray("123456789") << 0x31C3;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("one byte") << QByteArray("A") << 0x58E5;
    QTest::newRow("all ones") << QByteArray(4, char(0xFF)) << 0x99CF;
    QByteArray ramp;
    for (int i = 0; i < 256; ++i)
        ramp.append(char(i));
    // The 256-byte ramp runs through every byte value once, so each table entry is used at least
    // once.
    QTest::newRow("every byte value") << ramp << 0x7E55;
}

void TestBootload::crc16Vectors()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc);
    QCOMPARE(int(crc16(data)), crc);
}

void TestBootload::crc16MatchesNodeReckoning()
{
    // The program's table against the node's bit-by-bit reckoning, over blocks of every framing size.
    for (int size : {1, 4, 5, 9, 1024, Boot::MaxBlock}) {
        const QByteArray block = randomImage(size, quint32(size));
        QCOMPARE(crc16(block), sim::bootCrc16(reinterpret_cast<const uint8_t*>(block.constData()), size_t(size)));
    }
}

void TestBootload::requestBytes_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("expected");
    // The first byte is the node address, which is 0x21 (33) for NadHead here and in
    // queryFirmware_data. Unused tail bytes are padded with FF.
    QTest::newRow("query") << hex(Boot::request(BootReq_QUERY, NadHead)) << "21 06 B2 80 FF FF FF FF";
    QTest::newRow("to boot") << hex(Boot::request(BootReq_TO_BOOT, NadDriverxy)) << "22 06 B3 C1 42 4F 4F 54";
    QTest::newRow("to app") << hex(Boot::request(BootReq_TO_APP, NadPeelR)) << "23 06 B4 06 41 50 50 FF";
    // The erase size 0x0001E240 goes out high byte first as 00 01 E2 40. The address and CRC rows
    // below check the same big-endian order.
    QTest::newRow("erase size big-endian") << hex(Boot::erase(NadHead, 0x0001E240)) << "21 06 B4 42 00 01 E2 40";
    QTest::newRow("specify address big-endian") << hex(Boot::specify(NadHead, 0x12345678)) << "21 06 B4 03 12 34 56 78";
    QTest::newRow("verify crc big-endian") << hex(Boot::verify(NadHead, crc16("123456789"))) << "21 06 B4 85 31 C3 FF FF";
}

void TestBootload::requestBytes()
{
    QFETCH(QString, frame);
    QFETCH(QString, expected);
    QCOMPARE(frame, expected);
}

void TestBootload::transferFraming_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("frames");
    // Frames checked by index (negative: from the end), as hex with the data bytes numbered 00, 01, ...
    QTest::addColumn<FrameChecks>("checks");
    // After the node address, 0x05 is a single-frame length. It covers the two bytes B4 C4 and
    // three data bytes, and one FF fills the frame.
    QTest::newRow("3 bytes, single frame") << 3 << 1 << FrameChecks{{0, "21 05 B4 C4 00 01 02 FF"}};
    QTest::newRow("4 bytes, single frame") << 4 << 1 << FrameChecks{{0, "21 06 B4 C4 00 01 02 03"}};
    // The first-frame length 0x00C (12) is 10 data bytes plus B4 C4. The first frame carries 3
    // data bytes and each consecutive frame carries 6, with sequence nibbles 1, 2 and so on. The
    // bytes are 3 + 6 + 1, and the last frame is padded.
    QTest::newRow("10 bytes") << 10 << 3
                              << FrameChecks{{0, "21 10 0C B4 C4 00 01 02"},
                                                    {1, "21 21 03 04 05 06 07 08"},
                                                    {2, "21 22 09 FF FF FF FF FF"}};
    // 3 + 17 x 6 = 105 positions; the 16th consecutive frame carries sequence number 0.
    QTest::newRow("100 bytes") << 100 << 18
                               << FrameChecks{{0, "21 10 66 B4 C4 00 01 02"},
                                                     {15, "21 2F 57 58 59 5A 5B 5C"},
                                                     {16, "21 20 5D 5E 5F 60 61 62"},
                                                     {17, "21 21 63 FF FF FF FF FF"}};
    // The twelve-bit length field tops out at 0xFFF = 4095, which is 4093 data bytes plus B4 C4.
    // Framing that takes 1 + ceil(4090 / 6) = 683 frames.
    QTest::newRow("largest block") << Boot::MaxBlock << 683 << FrameChecks{{0, "21 1F FF B4 C4 00 01 02"}};
}

void TestBootload::transferFraming()
{
    QFETCH(int, size);
    QFETCH(int, frames);
    QFETCH(FrameChecks, checks);
    // The block is sent straight into bootloader state with no mode switch, so the trace holds
    // only the transfer frames.
    control(*fx, NadHead, enterBootloader);
    QByteArray buf(size, 0);
    // Each data byte equals its index (mod 256), which lets the expected hex in the rows count 00,
    // 01, 02 and so on.
    for (int i = 0; i < size; ++i)
        buf[i] = char(i);

    StepHost<TransferBuf> host;
    host.step->in.nad = NadHead;
    host.step->in.buf = buf;
    QVERIFY(host.run(10000));

    const QStringList written = bootWrites(fx->core());
    QCOMPARE(written.size(), frames);
    for (auto it = checks.begin(); it != checks.end(); ++it)
        QCOMPARE(written.at(it.key()), it.value());
    // The node put the block together again from the frames.
    const sim::BootTarget node = snapshot(*fx, NadHead);
    // Reading the frames back is not enough: the node must have put together exactly buf, with no
    // sequence or length error marking it broken.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(node.block.data()), int(node.block.size())), buf);
    QVERIFY(!node.broken);
}

void TestBootload::queryFirmware_data()
{
    QTest::addColumn<int>("nad");
    QTest::addColumn<bool>("bootloader");
    QTest::addColumn<int>("replyAs");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("version");
    QTest::newRow("application") << 33 << false << -1 << "App" << "1.0.12.3";
    QTest::newRow("bootloader") << 34 << true << -1 << "Bootloader" << "2.1.0.7";
    QTest::newRow("reply from another address") << 33 << false << 0x22 << "Error" << "";
    QTest::newRow("nobody at the address") << 50 << false << -1 << "Error" << "";
}

void TestBootload::queryFirmware()
{
    QFETCH(int, nad);
    QFETCH(bool, bootloader);
    QFETCH(int, replyAs);
    QFETCH(QString, type);
    QFETCH(QString, version);
    // Sets the mode and the bootloader version the query reports. A replyAs other than -1 makes
    // the node answer under that address instead of its own.
    control(*fx, quint8(nad), [&](sim::BootTarget& t) {
        t.app = !bootloader;
        t.bootVersion = {2, 1, 0, 7};
        t.replyAs = replyAs;
    });

    StepHost<QueryFirmware> host;
    host.step->in.nad = quint8(nad);
    // Set beforehand to a value no row expects, so the error rows show that a failed query clears
    // the version to "".
    host.step->out.version = QStringLiteral("stale");
    QVERIFY(host.run(10000));
    QCOMPARE(host.step->out.type, type);
    QCOMPARE(host.step->out.version, version);
    // Asked once, whatever came back.
    QCOMPARE(bootWrites(fx->core()), QStringList{hex(Boot::request(BootReq_QUERY, quint8(nad)))});
}

void TestBootload::switchMode_data()
{
    QTest::addColumn<bool>("startInApp");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("writes");
    // The expected writes are built with the program's own request builder, already checked byte
    // for byte in requestBytes.
    const QString query = hex(Boot::request(BootReq_QUERY, NadHead));
    const QString toBoot = hex(Boot::request(BootReq_TO_BOOT, NadHead));
    const QString toApp = hex(Boot::request(BootReq_TO_APP, NadHead));
    // A switch is a query, the switch request, then a second query that reads back the new mode.
    // When the node is already in the wanted mode, the first query is the only frame.
    QTest::newRow("application to bootloader") << true << false << "Bootloader" << true << QStringList{query, toBoot, query};
    QTest::newRow("bootloader to application") << false << false << "App" << true << QStringList{query, toApp, query};
    QTest::newRow("already in bootloader") << false << false << "Bootloader" << true << QStringList{query};
    QTest::newRow("already in application") << true << false << "App" << true << QStringList{query};
    // The silent node hears the first query but never answers, so nothing follows it and the step
    // reports failure.
    QTest::newRow("silent node") << true << true << "Bootloader" << false << QStringList{query};
}

void TestBootload::switchMode()
{
    QFETCH(bool, startInApp);
    QFETCH(bool, silent);
    QFETCH(QString, mode);
    QFETCH(bool, ok);
    QFETCH(QStringList, writes);
    control(*fx, NadHead, [&](sim::BootTarget& t) {
        t.app = startInApp;
        t.silent = silent;
    });

    StepHost<SwitchMode> host;
    host.step->in.nad = NadHead;
    host.step->in.mode = mode;
    // Starts from the opposite of the expected result, so a step that never writes out.ok fails
    // the compare.
    host.step->out.ok = !ok;
    QVERIFY(host.run(10000));
    QCOMPARE(host.step->out.ok, ok);
    QCOMPARE(bootWrites(fx->core()), writes);
    if (ok)
        QCOMPARE(snapshot(*fx, NadHead).app, mode == "App");
}

void TestBootload::programApp_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blockLen");
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<QList<int>>("addrs");
    QTest::addColumn<QList<int>>("sizes");
    // Progress is the whole percent of bytes verified, rounded down. 1024 / 2500 gives 40 and 2048
    // / 2500 gives 81. Blocks start at multiples of the block length, and the last one holds the
    // remainder, 452.
    QTest::newRow("three blocks") << 2500 << 1024 << QList<int>{40, 81, 100} << QList<int>{0, 1024, 2048}
                                  << QList<int>{1024, 1024, 452};
    QTest::newRow("one single-frame block") << 3 << 1024 << QList<int>{100} << QList<int>{0} << QList<int>{3};
    // A node naming more than a first frame can announce gets blocks of the largest framable size.
    QTest::newRow("block length beyond framing") << 5000 << 4096 << QList<int>{81, 100} << QList<int>{0, 4093}
                                                 << QList<int>{4093, 907};
}

void TestBootload::programApp()
{
    QFETCH(int, size);
    QFETCH(int, blockLen);
    QFETCH(QList<int>, progress);
    QFETCH(QList<int>, addrs);
    QFETCH(QList<int>, sizes);
    // Machine time at its natural pace: mode switches, erase and block checks take their time.
    fx->core().setTimeScale(1.0);
    control(*fx, NadDriverxy, [&](sim::BootTarget& t) { t.blockLen = blockLen; });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray image = randomImage(size, 7);
    QFile file(dir.filePath("app.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();

    StepHost<ProgramApp> host;
    QSignalSpy rates(host.step, &ProgramApp::progressRate);
    host.step->in.nad = NadDriverxy;
    host.step->in.file = file.fileName();
    QVERIFY(host.run(30000));
    QVERIFY(host.step->out.ok);

    QList<int> seen;
    for (const QList<QVariant>& args : rates)
        seen << args.at(0).toInt();
    QCOMPARE(seen, progress);
    const sim::BootTarget node = snapshot(*fx, NadDriverxy);
    QVERIFY(node.app);
    // Two switches: into the bootloader before erasing, then back to the application after the
    // last block.
    QCOMPARE(node.switches, 2);
    QCOMPARE(QList<int>(node.blockAddrs.begin(), node.blockAddrs.end()), addrs);
    QCOMPARE(QList<int>(node.blockSizes.begin(), node.blockSizes.end()), sizes);
    // Reads back only the first size bytes of the simulated flash and compares them with the
    // file's contents.
    const std::vector<uint8_t> flash = sim::bootNodeOf(fx->core())->flashImage(NadDriverxy, size_t(size));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(flash.data()), int(flash.size())), image);
}

void TestBootload::programAppFails_data()
{
    QTest::addColumn<int>("size");         // -1: no file at all
    QTest::addColumn<int>("blockLen");
    QTest::addColumn<int>("crcFailAt");    // block whose verification fails (-1: none)
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("flashSize");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("nodeInApp");
    QTest::addColumn<int>("verified");
    QTest::addColumn<bool>("wroteAnything");
    const int flash = int(sim::BootNode::DefaultFlashSize);
    QTest::newRow("crc error in the second block") << 2500 << 1024 << 1 << false << flash
                                                   << "VerifyBuf: 数据传输CRC校验出错!" << false << 1 << true;
    QTest::newRow("block length 0") << 2500 << 0 << -1 << false << flash << "ProgramApp: block length 0!" << false << 0
                                    << true;
    QTest::newRow("empty image") << 0 << 1024 << -1 << false << flash << "ProgramApp: file is empty!" << true << 0
                                 << false;
    QTest::newRow("missing file") << -1 << 1024 << -1 << false << flash << "ProgramApp: file not exist!" << true << 0
                                  << false;
    QTest::newRow("image larger than the flash") << 2500 << 1024 << -1 << false << 2048 << "EraseApp: 固件擦除出错!"
                                                 << false << 0 << true;
    QTest::newRow("silent node") << 2500 << 1024 << -1 << true << flash << "" << true << 0 << true;
}

void TestBootload::programAppFails()
{
    QFETCH(int, size);
    QFETCH(int, blockLen);
    QFETCH(int, crcFailAt);
    QFETCH(bool, silent);
    QFETCH(int, flashSize);
    QFETCH(QString, line);
    QFETCH(bool, nodeInApp);
    QFETCH(int, verified);
    QFETCH(bool, wroteAnything);
    auto boot = sim::bootNodeOf(fx->core());
    fx->core().withLock([&](sim::BridgeCore&) {
        // Adds a new target at NadPeelL with the row's flash size. The true argument is the mode
        // flag that searchAndList passes as false to get a bootloader.
        sim::BootTarget& t = boot->addTarget(NadPeelL, true, quint32(flashSize));
        t.blockLen = blockLen;
        t.silent = silent;
        // One CRC failure, skipped crcFailAt times. Row 1 therefore passes the first verify and
        // fails the second, leaving verified at 1 and one progress signal.
        t.crcFailures = crcFailAt >= 0 ? 1 : 0;
        t.crcFailSkip = crcFailAt;
    });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // For the missing-file row the path below is still given, but nothing is written there.
    if (size >= 0) {
        QFile file(dir.filePath("app.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(randomImage(size, 11));
    }

    LogCapture log;
    StepHost<ProgramApp> host;
    QSignalSpy rates(host.step, &ProgramApp::progressRate);
    host.step->in.nad = NadPeelL;
    host.step->in.file = dir.filePath("app.bin");
    // Preset to true so that the failure must be written by the step itself.
    host.step->out.ok = true;
    QVERIFY(host.run(30000));
    QVERIFY(!host.step->out.ok);
    // The silent row's line is empty, so no log line is checked for it. Its failure shows in
    // out.ok and in the node staying in the application.
    if (!line.isEmpty())
        QCOMPARE(log.count(line), 1);
    QCOMPARE(rates.count(), verified);

    const sim::BootTarget node = snapshot(*fx, NadPeelL);
    QCOMPARE(node.app, nodeInApp);
    QCOMPARE(node.verified, verified);
    const QStringList written = bootWrites(fx->core());
    // The empty and missing-file rows must fail before any frame goes out. Every other row at
    // least queries the node.
    QCOMPARE(!written.isEmpty(), wroteAnything);
    // No switch back to the application after a failure.
    QVERIFY(!written.contains(hex(Boot::request(BootReq_TO_APP, NadPeelL))));
}

void TestBootload::replyCodes_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("code");       // forced reply code (-1: the node's own)
    QTest::addColumn<int>("replyAs");    // address in the reply (-1: the node's own)
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("line");   // empty: no line of the step at all
    QTest::newRow("erase done") << "erase" << -1 << -1 << true << "";
    // Each forced code has its own log line, and any code the step doesn't know falls to the
    // shared fallback line.
    QTest::newRow("erase 1") << "erase" << 1 << -1 << false << "EraseApp: 固件擦除出错!";
    QTest::newRow("erase 2") << "erase" << 2 << -1 << false << "EraseApp: 当前模式为APP,无法擦除固件!";
    QTest::newRow("erase 3") << "erase" << 3 << -1 << false << "EraseApp: WTF!";
    QTest::newRow("erase by another address") << "erase" << 0 << 0x22 << false << "EraseApp: WTF!";
    QTest::newRow("specify done") << "specify" << -1 << -1 << true << "";
    QTest::newRow("specify 3") << "specify" << 3 << -1 << false << "SpecifyAddr: 超出正常的设置范围!";
    QTest::newRow("specify 4") << "specify" << 4 << -1 << false << "SpecifyAddr: 当前模式不能写入固件!";
    QTest::newRow("specify 1") << "specify" << 1 << -1 << false << "SpecifyAddr: WTF!";
    QTest::newRow("specify 0 by another address") << "specify" << 0 << 0x22 << false << "SpecifyAddr: WTF!";
    // For specify, code 3 from another address still gives the code-3 line, while code 0 from
    // there gives the fallback. In the erase and verify rows, another address gets the fallback.
    QTest::newRow("specify 3 by another address") << "specify" << 3 << 0x22 << false << "SpecifyAddr: 超出正常的设置范围!";
    QTest::newRow("verify 4") << "verify" << 4 << -1 << false << "VerifyBuf: 当前模式不能写入固件数据!";
    QTest::newRow("verify 5") << "verify" << 5 << -1 << false << "VerifyBuf: 数据写入程序存储器出错!";
    QTest::newRow("verify 6") << "verify" << 6 << -1 << false << "VerifyBuf: 数据长度超出了程序存储器范围!";
    QTest::newRow("verify 7") << "verify" << 7 << -1 << false << "VerifyBuf: 数据传输CRC校验出错!";
    QTest::newRow("verify 8") << "verify" << 8 << -1 << false << "VerifyBuf: 数据写入芯片CRC校验出错!";
    QTest::newRow("verify 9") << "verify" << 9 << -1 << false << "VerifyBuf: WTF!";
    QTest::newRow("verify 0 by another address") << "verify" << 0 << 0x22 << false << "VerifyBuf: WTF!";
}

void TestBootload::replyCodes()
{
    QFETCH(QString, step);
    QFETCH(int, code);
    QFETCH(int, replyAs);
    QFETCH(bool, ok);
    QFETCH(QString, line);
    control(*fx, NadHead, [&](sim::BootTarget& t) {
        enterBootloader(t);
        t.forceCode = code;
        t.replyAs = replyAs;
    });

    LogCapture log;
    // Both result and bufLen start from values the step has to overwrite: the opposite of ok, and
    // -1.
    bool result = !ok;
    int bufLen = -1;
    if (step == "erase") {
        StepHost<EraseApp> host;
        host.step->in = {NadHead, 4096};
        QVERIFY(host.run(10000));
        result = host.step->out.ok;
    } else if (step == "specify") {
        StepHost<SpecifyBuf> host;
        host.step->in = {NadHead, 1024};
        QVERIFY(host.run(10000));
        result = host.step->out.ok;
        bufLen = host.step->out.bufLen;
    } else {
        StepHost<VerifyBuf> host;
        host.step->in = {NadHead, 0x1234};
        QVERIFY(host.run(10000));
        result = host.step->out.ok;
    }
    QCOMPARE(result, ok);
    // The prefix is the step's name up to and including the colon. The case then requires exactly
    // one line from that step, and that it is the expected one.
    const QString prefix = line.isEmpty() ? QString() : line.section(':', 0, 0) + ':';
    if (line.isEmpty()) {
        QCOMPARE(log.count("EraseApp:") + log.count("SpecifyAddr:") + log.count("VerifyBuf:"), 0);
    } else {
        QCOMPARE(log.count(prefix), 1);
        QCOMPARE(log.count(line), 1);
    }
    if (step == "specify")
        QCOMPARE(bufLen, ok ? 1024 : 0);
}

void TestBootload::checkNodeExist_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("silentNad");
    QTest::addColumn<bool>("exist");
    QTest::addColumn<int>("asked");      // address queried (-1: no frame at all)
    // Bridge exists without any bootloader frame. Ext, the empty name and a wrongly cased name are
    // rejected with no frame at all.
    QTest::newRow("Bridge") << "Bridge" << -1 << true << -1;
    QTest::newRow("Head") << "Head" << -1 << true << 33;
    QTest::newRow("Driverxy") << "Driverxy" << -1 << true << 34;
    QTest::newRow("PeelR") << "PeelR" << -1 << true << 35;
    // A silent node is still asked once. The missing answer is what makes the result false.
    QTest::newRow("PeelL silent") << "PeelL" << 36 << false << 36;
    QTest::newRow("Ext") << "Ext" << -1 << false << -1;
    QTest::newRow("empty name") << "" << -1 << false << -1;
    QTest::newRow("names are case-sensitive") << "head" << -1 << false << -1;
}

void TestBootload::checkNodeExist()
{
    QFETCH(QString, node);
    QFETCH(int, silentNad);
    QFETCH(bool, exist);
    QFETCH(int, asked);
    if (silentNad >= 0)
        control(*fx, quint8(silentNad), [](sim::BootTarget& t) { t.silent = true; });

    StepHost<CheckNodeExist> host;
    host.step->in.node = node;
    // Preset to the opposite so the step must set it.
    host.step->out.exist = !exist;
    QVERIFY(host.run(10000));
    QCOMPARE(host.step->out.exist, exist);
    const QStringList expected =
        asked < 0 ? QStringList{} : QStringList{hex(Boot::request(BootReq_QUERY, quint8(asked)))};
    QCOMPARE(bootWrites(fx->core()), expected);
}

void TestBootload::searchAndList()
{
    // Answering: 1 (a bootloader), 33, 34 and 50; the modules at 35 to 37 are absent.
    auto node = sim::bootNodeOf(fx->core());
    fx->core().withLock([&](sim::BridgeCore&) {
        // Removes the targets at NadPeelR, NadPeelL and NadExt, leaving only the addresses the
        // opening comment lists as answering.
        for (quint8 nad : {NadPeelR, NadPeelL, NadExt})
            node->removeTarget(nad);
        node->addTarget(1, false);
        node->addTarget(50).appVersion = {3, 4, 5, 6};
    });

    StepHost<SearchNad> search;
    QVERIFY(search.run(30000));
    const QList<QVariantMap> found = search.step->out.list;
    const QList<QVariantMap> expected{
        {{"nad", 1}, {"type", "Bootloader"}, {"version", "1.0.0.1"}},
        {{"nad", 33}, {"type", "App"}, {"version", "1.0.12.3"}},
        {{"nad", 34}, {"type", "App"}, {"version", "1.0.12.3"}},
        {{"nad", 50}, {"type", "App"}, {"version", "3.4.5.6"}},
    };
    QCOMPARE(found, expected);
    // Every address from 1 to 126 asked once, in order.
    const QStringList writes = bootWrites(fx->core());
    // The search asks each address from 1 to 126 exactly once, whether or not anything answers.
    QCOMPARE(writes.size(), 126);
    QCOMPARE(writes.first(), hex(Boot::request(BootReq_QUERY, 1)));
    QCOMPARE(writes.last(), hex(Boot::request(BootReq_QUERY, 126)));

    // The list by name keeps the modules only; a run appends to what is there.
    StepHost<ListNodes> list;
    // A pre-existing entry stays at the front of the list. Only Head and Driverxy are added after
    // it, because 1 and 50 have no module name and the other modules were removed.
    list.step->out.list = {{{"name", "earlier"}}};
    QVERIFY(list.run(30000));
    const QList<QVariantMap> named{
        {{"name", "earlier"}},
        {{"name", "Head"}, {"type", "App"}, {"version", "1.0.12.3"}},
        {{"name", "Driverxy"}, {"type", "App"}, {"version", "1.0.12.3"}},
    };
    QCOMPARE(list.step->out.list, named);
}

QTEST_MAIN(TestBootload)
#include "test_bootload.moc"
