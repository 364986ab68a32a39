// The simulator's node models on their own, driven with raw bridge frames: the line sensor's
// geometry, the scans, the valve unit's pressures, parts left where the nozzle stands, the XY drive's
// moves, the peelers' counts and the extension node's cover and key.
#include "drivenode.h"
#include "world.h"

#include <canmsg.h>

#include <QtTest>

#include <chrono>
#include <cmath>
#include <thread>

// Checks the simulator's models in two ways. Sensor geometry is read straight off a
// sim::MachineState. Everything else goes through a sim::BridgeCore with a sim::World attached:
// each command is packed into a bridge frame by rtxPack and handled by the core, and its effect is
// read from the reply, the core's stored frames and fresh flags, or the world's accessors. Cores
// built with 0 are checked as soon as each command returns; the two gantry tests build theirs with
// 1.0 and poll with waitFor while the move runs in real time. The macro makes HeldPart known to
// Qt's meta-type system.
Q_DECLARE_METATYPE(sim::HeldPart)

namespace {
// A request to the bridge, as the program would send it; returns the reply's data.
sim::Payload request(sim::BridgeCore& core, uint32_t fid, uint16_t opt, const sim::Payload& data = {})
{
    uint8_t frame[RTX_FRAME_SIZE];
    // data.data() hands rtxPack the payload's bytes, so the default {} argument still sends a full
    // payload of zero bytes.
    rtxPack(frame, fid, data.data(), opt, 0);
    const sim::BridgeCore::Reply reply = core.handle(frame);
    sim::Payload out{};
    // A reply shorter than a full frame leaves the returned payload all zero; otherwise the eight
    // bytes after the frame's first four are copied out.
    if (reply.bytes.size() >= RTX_FRAME_SIZE)
        std::copy(reply.bytes.begin() + 4, reply.bytes.begin() + 12, out.begin());
    return out;
}

// Writes a command and lets the bridge put it on the bus.
void command(sim::BridgeCore& core, uint32_t fid, const sim::Payload& data)
{
    request(core, fid, MSG_W, data);
    // Taking the lock runs the bridge's pending timed events, so the command reaches the node
    // before the caller checks anything; without it an assertion could see the state from before
    // the command.
    core.withLock([](sim::BridgeCore&) {});
}

// Packs a head-channel command: byte 0 the command, byte 1 the speed, bytes 2–3 and 4–5 two signed
// 16-bit arguments, bytes 6–7 zero. For example, head(HeadCmd_AGL_SCAN, 150, 4500, -4500) scans
// from +45 to -45 degrees.
sim::Payload head(uint8_t id, uint8_t spd = 0, int16_t a = 0, int16_t b = 0)
{
    sim::Payload p{id, spd};
    canPutS16(&p[2], a);
    canPutS16(&p[4], b);
    return p;
}

// Waits (sleeping) until `f` holds, at most `ms`; `f` looks through the bridge's locking accessors,
// which run its timed events first.
template<class F> bool waitFor(F f, int ms = 2000)
{
    // The condition is tested before each 1 ms sleep, so one that already holds returns at once;
    // after `ms` tries, about two seconds by default, it gives up with false.
    for (int i = 0; i < ms; ++i) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
}

class TestNodeModels : public QObject
{
    Q_OBJECT
private slots:
    void axisMidpointCancelsRunout_data();
    void axisMidpointCancelsRunout();
    void partProjection();
    void angleScanFindsNarrowest_data();
    void angleScanFindsNarrowest();
    void heightZero_data();
    void heightZero();
    void lineSensorProfile();
    void pressures_data();
    void pressures();
    void pressuresRefreshWithoutFreshMark();
    void releaseLeavesPartWhereNozzleStands();
    void gantryMoves();
    void duplicateCommandNotRepeated();
    void needleOnChannelTwoOnly();
    void peelersCountEveryCopy();
    void extensionNode();
    void powerOnKeepsFittedNozzles();
};

void TestNodeModels::axisMidpointCancelsRunout_data()
{
    QTest::addColumn<double>("rx");
    QTest::addColumn<double>("ry");
    QTest::addColumn<bool>("withPart");
    // Runout is tried at zero and at small and large offsets, and once with a held part whose
    // offsets equal the runout, so the part sits where the tip's runout carries it.
    QTest::newRow("centred tip") << 0.0 << 0.0 << false;
    QTest::newRow("tip runout") << 5.0 << -3.0 << false;
    QTest::newRow("large runout") << -20.0 << 15.0 << false;
    QTest::newRow("part off centre") << 30.0 << -12.0 << true;
}

// The axis is the midpoint of the middles seen at -90 and +90 degrees, whatever sits off it.
void TestNodeModels::axisMidpointCancelsRunout()
{
    QFETCH(double, rx);
    QFETCH(double, ry);
    QFETCH(bool, withPart);
    sim::MachineState m;
    m.head[1].runoutX = rx;
    m.head[1].runoutY = ry;
    if (withPart)
        m.head[1].part = sim::HeldPart{100, 50, rx, ry, 0, 50, {}};
    // Angles are in hundredths of a degree. At +90 the middle moves by -ry, so at -90 it must move
    // by +ry for the two to average back to the axis. With rx 5 and ry -3, +90 reads CcdAxis+3 and
    // -90 reads CcdAxis-3.
    const int a = m.reading(1, -9000).mdl, b = m.reading(1, 9000).mdl;
    QCOMPARE((a + b) / 2, sim::MachineState::CcdAxis);
    QCOMPARE(m.reading(1, 0).mdl, int(std::lround(sim::MachineState::CcdAxis + rx)));
    QCOMPARE(m.reading(1, 9000).mdl, int(std::lround(sim::MachineState::CcdAxis - ry)));
}

void TestNodeModels::partProjection()
{
    sim::MachineState m;
    m.head[2].part = sim::HeldPart{120, 60, 0, 0, 0, 50, {}};
    // Widths are in hundredths of a millimetre, as the bare tip's 82 for 0.82 mm shows; ±90
    // degrees both give the part's short side.
    QCOMPARE(m.reading(2, 0).spn, 120);
    QCOMPARE(m.reading(2, 9000).spn, 60);
    QCOMPARE(m.reading(2, -9000).spn, 60);
    // At 45 degrees a rectangle throws (w+h)·cos 45°: (120+60)·0.7071 ≈ 127.3, which rounds to
    // 127.
    QCOMPARE(m.reading(2, 4500).spn, int(std::lround((120 + 60) * std::sqrt(0.5))));
    // The bare tip: an ellipse 0.82 x 0.80 mm.
    QCOMPARE(m.reading(1, 0).spn, 82);
    QCOMPARE(m.reading(1, 9000).spn, 80);
}

void TestNodeModels::angleScanFindsNarrowest_data()
{
    QTest::addColumn<double>("rotation");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("minAngle");
    // The narrowest shadow lies where the scan angle cancels the part's rotation, so a part turned
    // 10 degrees gives -1000. A part turned 60 degrees has its minimum outside the scanned ±45, so
    // the range end nearest it, -4500, is reported.
    QTest::newRow("square on") << 0.0 << 4500 << -4500 << 0;
    QTest::newRow("turned 10") << 10.0 << 4500 << -4500 << -1000;
    QTest::newRow("turned -7.5 upward") << -7.5 << -4500 << 4500 << 750;
    QTest::newRow("beyond the range") << 60.0 << 4500 << -4500 << -4500;
}

void TestNodeModels::angleScanFindsNarrowest()
{
    QFETCH(double, rotation);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, minAngle);
    sim::BridgeCore core(0);
    sim::World world(core);
    // The part sits with no offset, so its middle stays on CcdAxis at every angle.
    world.placePart(1, sim::HeldPart{50, 120, 0, 0, rotation, 50, {}});

    command(core, Head1Cmd, head(HeadCmd_AGL_SCAN, 150, int16_t(from), int16_t(to)));
    // A scan leaves the head at its end angle.
    QCOMPARE(world.head(1).angle, to);
    command(core, Head1Cmd, head(HeadCmd_AGL_CHK_MIN));
    // Reply layout: byte 0 the status, bytes 2–3 the narrowest angle, 4–5 the middle there, 6–7
    // the width there, which must match a direct reading at that angle.
    const sim::Payload rsp = core.frameOf(Head1CmdRsp);
    QCOMPARE(rsp[0], uint8_t(0));
    QCOMPARE(int(canGetS16(&rsp[2])), minAngle);
    QCOMPARE(int(canGetU16(&rsp[4])), sim::MachineState::CcdAxis);
    QCOMPARE(int(canGetU16(&rsp[6])), world.snapshot().reading(1, minAngle).spn);
}

void TestNodeModels::heightZero_data()
{
    QTest::addColumn<int>("zero");
    QTest::addColumn<bool>("fault");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("found");
    // `fault` makes setZero's third argument false, so there is no zero to find. A zero counts as
    // found only if the scan passes over it, in either direction; -80 lies outside -50..50.
    QTest::newRow("inside") << 3 << false << -50 << 50 << true;
    QTest::newRow("below the window") << -80 << false << -50 << 50 << false;
    QTest::newRow("downward scan") << -10 << false << 50 << -50 << true;
    QTest::newRow("no zero at all") << 3 << true << -50 << 50 << false;
}

void TestNodeModels::heightZero()
{
    QFETCH(int, zero);
    QFETCH(bool, fault);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, found);
    sim::BridgeCore core(0);
    sim::World world(core);
    world.setZero(2, zero, !fault);

    command(core, Head2Cmd, head(HeadCmd_HGH_CHK_ZERO));
    QCOMPARE(core.frameOf(Head2CmdRsp)[4], uint8_t(0));   // nothing found before a scan
    command(core, Head2Cmd, head(HeadCmd_HGH_SCAN, 60, int16_t(from), int16_t(to)));
    // A height scan, too, leaves the head at its end.
    QCOMPARE(world.head(2).height, to);
    command(core, Head2Cmd, head(HeadCmd_HGH_CHK_ZERO));
    const sim::Payload rsp = core.frameOf(Head2CmdRsp);
    QCOMPARE(rsp[4] != 0, found);
    // Bytes 2–3 carry the zero only when byte 4 reports it found; otherwise they read 0.
    QCOMPARE(int(canGetS16(&rsp[2])), found ? zero : 0);
}

void TestNodeModels::lineSensorProfile()
{
    sim::MachineState m;
    // A 2 × 1 mm part held 0.4 mm off the axis in X.
    m.head[1].part = sim::HeldPart{200, 100, 40, 0, 0, 50, {}};
    const std::vector<uint8_t> p = m.profile(1);
    QCOMPARE(int(p.size()), sim::MachineState::CcdSamples);
    // The shadow: 2 mm wide, centred 0.4 mm beyond the axis, at 0.02 mm a sample.
    int first = -1, last = -1;
    for (int i = 0; i < int(p.size()); ++i)
        if (p[size_t(i)] < p[0]) {
            first = first < 0 ? i : first;
            last = i;
        }
    // 2 mm at 0.02 mm a sample gives 100 samples.
    QCOMPARE(last - first + 1, 100);
    // CcdAxis and the offset are in 0.01 mm while samples are 0.02 mm apart, so the shadow's
    // centre sample is (CcdAxis+40)/2.
    QCOMPARE((first + last + 1) / 2, (sim::MachineState::CcdAxis + 40) / 2);
    m.head[1].exposure = 50;
    QVERIFY(m.profile(1)[0] < p[0]);   // less light with a shorter exposure
}

void TestNodeModels::pressures_data()
{
    QTest::addColumn<int>("opt");
    QTest::addColumn<bool>("part");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<int>("pressure");
    QTest::newRow("close") << 0 << false << false << 0;
    // opt -1 sucks, 0 closes and 1 blows. Open suction reads -20; a held part or a blocked nozzle
    // seals it and it reads -70.
    QTest::newRow("suck open") << -1 << false << false << -20;
    QTest::newRow("suck holding") << -1 << true << false << -70;
    QTest::newRow("suck blocked") << -1 << false << true << -70;
    QTest::newRow("blow") << 1 << false << false << 30;
}

void TestNodeModels::pressures()
{
    QFETCH(int, opt);
    QFETCH(bool, part);
    QFETCH(bool, blocked);
    QFETCH(int, pressure);
    sim::BridgeCore core(0);
    sim::World world(core);
    if (part)
        world.placePart(2, sim::HeldPart{});
    world.setBlocked(2, blocked);

    // Byte 2 picks channel 2 and byte 3 carries opt as a signed byte, so -1 travels as 0xFF. The
    // reply holds channel 1's pressure in bytes 2–3 and channel 2's in bytes 4–5; channel 1 stays
    // 0 because nothing opened it.
    command(core, Valve1Cmd, sim::Payload{ValveCmd_SET, 0, 2, uint8_t(int8_t(opt))});
    const sim::Payload rsp = core.frameOf(Valve1CmdRsp);
    QCOMPARE(rsp[0], uint8_t(0));
    QCOMPARE(int(canGetS16(&rsp[2])), 0);
    QCOMPARE(int(canGetS16(&rsp[4])), pressure);
    QCOMPARE(world.valve(2), opt);
    QCOMPARE(world.holdsPart(2), part && opt < 0);   // closing or blowing lets go of the part
}

// The readings change in the frame without marking it fresh: a waiting command takes only its own
// answer as fresh.
void TestNodeModels::pressuresRefreshWithoutFreshMark()
{
    sim::BridgeCore core(0);
    sim::World world(core);
    // 0xFF is -1: suction on channel 1.
    command(core, Valve1Cmd, sim::Payload{ValveCmd_SET, 0, 1, 0xFF});
    // Once the answer has been read, its fresh mark is clear; placing a part then changes the
    // reading to -70 without setting the mark again.
    request(core, Valve1CmdRsp, MSG_R);
    QCOMPARE(core.flagOf(Valve1CmdRsp) & UPDATA, 0);
    QCOMPARE(int(canGetS16(&core.frameOf(Valve1CmdRsp)[2])), -20);
    world.placePart(1, sim::HeldPart{});
    QCOMPARE(core.flagOf(Valve1CmdRsp) & UPDATA, 0);
    QCOMPARE(int(canGetS16(&request(core, Valve1CmdRsp, MSG_R)[2])), -70);
    QCOMPARE(world.pressures()[0], int16_t(-70));

    // A light command leaves the reply's pressure reading as it was.
    command(core, Valve1Cmd, sim::Payload{ValveCmd_UCAM_LIGHT, 0, 1});
    QVERIFY(world.ucamLight());
    QCOMPARE(int(canGetS16(&core.frameOf(Valve1CmdRsp)[2])), -70);
}

void TestNodeModels::releaseLeavesPartWhereNozzleStands()
{
    sim::BridgeCore core(0);
    sim::World world(core);
    // Counts are 200 to the millimetre (12000 counts read back as 60 mm below), so this moves to X
    // 10 mm, Y 20 mm; Y takes four bytes.
    sim::Payload move{DriverxyCmd_HIGH_MODE, 100};
    canPutU16(&move[2], 2000);
    canPutU32(&move[4], 4000);
    command(core, DriverxyCmd, move);
    command(core, Head1Cmd, head(HeadCmd_AGL_SET, 150, 9000));
    // Heights are in 0.01 mm: -1250 is the -12.5 mm recorded with the placed part.
    command(core, Head1Cmd, head(HeadCmd_HGH_SET, 150, -1250));
    world.placePart(1, sim::HeldPart{100, 50, 10, 0, 5, 50, "C1"});
    command(core, Valve1Cmd, sim::Payload{ValveCmd_SET, 0, 1, 0xFF});
    QVERIFY(world.holdsPart(1));
    // Blowing on channel 1 lets go of the part.
    command(core, Valve1Cmd, sim::Payload{ValveCmd_SET, 0, 1, 1});

    QVERIFY(!world.holdsPart(1));
    const std::vector<sim::PlacedPart> placed = world.placed();
    QCOMPARE(int(placed.size()), 1);
    QCOMPARE(placed[0].part.name, std::string("C1"));
    QVERIFY(std::fabs(placed[0].xMm - 10.0) < 1e-9);   // the centre 0.1 mm off the axis, turned by 90
    QVERIFY(std::fabs(placed[0].yMm - 20.1) < 1e-9);
    // 95 is the head's 90 degrees plus the part's own 5.
    QCOMPARE(placed[0].angle, 95.0);
    QCOMPARE(placed[0].heightMm, -12.5);
}

void TestNodeModels::gantryMoves()
{
    sim::BridgeCore core(1.0);
    sim::World world(core);
    sim::Payload move{DriverxyCmd_LOW_MODE, 100};
    canPutU16(&move[2], 12000);   // 60 mm at 300 mm/s: 200 ms and a little settling
    canPutU32(&move[4], 0);
    command(core, DriverxyCmd, move);
    // Byte 0 of the answer reads 1 while the gantry is moving and 0 once it has stopped.
    QVERIFY(waitFor([&]() { return core.frameOf(DriverxyCmdRsp)[0] == 1; }));
    QVERIFY(world.gantryMoving());
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const auto [midway, moving] = world.with([](sim::MachineState& m) {
        return std::make_pair(m.gantryCounts()[0], m.gantryMoving());
    });
    QVERIFY(midway > 0);
    // The move may already have ended by the time this is read, so the upper bound is checked only
    // while it is still moving.
    if (moving)
        QVERIFY(midway < 12000);
    QVERIFY(waitFor([&]() { return core.frameOf(DriverxyCmdRsp)[0] == 0; }));
    QCOMPARE(world.gantryCounts()[0], 12000.0);
    QCOMPARE(world.gantryMm()[0], 60.0);
    // The finished move records the mode it was sent with as its accuracy.
    QCOMPARE(world.snapshot().gantry.accuracy, int(DriverxyCmd_LOW_MODE));

    // A reset homes the gantry and brings X back to count 0.
    command(core, DriverxyCmd, sim::Payload{DriverxyCmd_RST});
    QVERIFY(waitFor([&]() { return world.snapshot().gantry.homed; }));
    QCOMPARE(core.frameOf(DriverxyCmdRsp)[0], uint8_t(0));
    QCOMPARE(world.gantryCounts()[0], 0.0);
}

// The program writes a command again when it misses the answer; the node acknowledges the copy
// and goes on with the motion it is making.
void TestNodeModels::duplicateCommandNotRepeated()
{
    sim::BridgeCore core(1.0);
    sim::World world(core);
    sim::Payload move{DriverxyCmd_HIGH_MODE, 50};
    canPutU16(&move[2], 6000);
    command(core, DriverxyCmd, move);
    QVERIFY(waitFor([&]() { return core.frameOf(DriverxyCmdRsp)[0] == 1; }));
    const int64_t started = world.snapshot().gantry.startUs;
    // Reading the answer clears its fresh mark, so the acknowledgement of the copy shows up as a
    // new mark.
    request(core, DriverxyCmdRsp, MSG_R);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    command(core, DriverxyCmd, move);
    QVERIFY(waitFor([&]() { return core.flagOf(DriverxyCmdRsp) & UPDATA; }));   // acknowledged again
    QCOMPARE(core.frameOf(DriverxyCmdRsp)[0], uint8_t(1));
    QCOMPARE(world.snapshot().gantry.startUs, started);            // the motion was not restarted
    QVERIFY(waitFor([&]() { return core.frameOf(DriverxyCmdRsp)[0] == 0; }));
    // Only one move was counted for both copies.
    QCOMPARE(world.snapshot().gantry.moves, 1);
}

void TestNodeModels::needleOnChannelTwoOnly()
{
    sim::BridgeCore core(0);
    sim::World world(core);
    // A needle command on channel 1 is answered with status 0 but leaves the needle alone.
    command(core, Head1Cmd, head(HeadCmd_NEEDLE_SET, 100, -2000));
    QCOMPARE(world.needle(), 0);
    QCOMPARE(core.frameOf(Head1CmdRsp)[0], uint8_t(0));
    command(core, Head2Cmd, head(HeadCmd_NEEDLE_SET, 100, -2000));
    QCOMPARE(world.needle(), -2000);
    command(core, Head2Cmd, head(HeadCmd_NEEDLE_RST));
    QCOMPARE(world.needle(), 0);
    QVERIFY(world.snapshot().needleHomed);
    QCOMPARE(world.head(2).height, 0);   // the nozzle on the same channel did not move
}

void TestNodeModels::peelersCountEveryCopy()
{
    sim::BridgeCore core(0);
    sim::World world(core);
    // Byte 2 picks the feeder counted by peelCount and byte 3 is the rate recorded in the log.
    // Unlike the gantry, the peeler counts both identical copies.
    const sim::Payload peel{PeelCmd_SET, 0, 7, 11, 10};
    command(core, PeelLCmd, peel);
    command(core, PeelLCmd, peel);
    command(core, PeelRCmd, sim::Payload{PeelCmd_SET, 0, 29, 32, 10});
    QCOMPARE(world.peelCount(true, 7), 2);
    QCOMPARE(world.peelCount(false, 7), 0);
    QCOMPARE(world.peelCount(false, 29), 1);
    const std::vector<sim::PeelRecord> log = world.peelLog();
    QCOMPARE(int(log.size()), 3);
    QCOMPARE(log[2].rate, 32);
}

void TestNodeModels::extensionNode()
{
    sim::BridgeCore core(0);
    sim::World world(core);
    // The cover starts closed.
    QCOMPARE(request(core, ExtState, MSG_R)[0], uint8_t(1));
    world.setCover(false);
    // Changing the cover marks the state frame fresh without any request.
    QCOMPARE(core.flagOf(ExtState) & UPDATA, int(UPDATA));
    QCOMPARE(request(core, ExtState, MSG_R)[0], uint8_t(0));

    QCOMPARE(core.flagOf(ExtTrigger) & UPDATA, 0);
    // A key press marks the trigger frame fresh.
    world.pressStartKey();
    QCOMPARE(core.flagOf(ExtTrigger) & UPDATA, int(UPDATA));
    QCOMPARE(world.keyPresses(), 1);

    command(core, ExtCmd, sim::Payload{ExtCmd_RGB_LIGHT, 0, RGB_RED});
    command(core, ExtCmd, sim::Payload{ExtCmd_BEEP, 0, 1});
    command(core, ExtCmd, sim::Payload{ExtCmd_DCAM_LIGHT, 0, 42});
    command(core, ExtCmd, sim::Payload{ExtCmd_AIR_PUMP, 0, 1});
    QCOMPARE(world.lampColour(), std::string("Red"));
    QVERIFY(world.beep());
    QCOMPARE(world.dcamLight(), 42);
    QVERIFY(world.airPump());
    QCOMPARE(core.frameOf(ExtCmdRsp)[0], uint8_t(0));

    core.reset();   // power-on again: lamp off, cover closed
    QCOMPARE(world.lamp(), 0);
    QCOMPARE(request(core, ExtState, MSG_R)[0], uint8_t(1));
}

void TestNodeModels::powerOnKeepsFittedNozzles()
{
    sim::BridgeCore core(0);
    sim::World world(core);
    // Fits a tip 66 high with runout X 2, as the checks below read back.
    world.setTip(2, 66, 64, 2, 1);
    world.setZero(2, -7);
    command(core, Head2Cmd, head(HeadCmd_HGH_SET, 150, -500));
    world.placePart(2, sim::HeldPart{});
    // Power-on clears the height and the held part but keeps the fitted tip's geometry and its
    // zero.
    core.reset();
    const sim::HeadChannel h = world.head(2);
    QCOMPARE(h.height, 0);
    QVERIFY(!h.part);
    QCOMPARE(h.tipH, 66.0);
    QCOMPARE(h.runoutX, 2.0);
    QCOMPARE(h.zero, -7);
}

QTEST_GUILESS_MAIN(TestNodeModels)
#include "test_nodemodels.moc"
