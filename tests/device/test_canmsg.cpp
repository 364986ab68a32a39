// The node protocol header: frame layout and byte order, ids, payload field offsets.
#include <canmsg.h>

#include <QtTest>

namespace {
// Spaced hex makes byte comparisons readable in failure output.
QByteArray hex(const uint8_t* p, int n) { return QByteArray(reinterpret_cast<const char*>(p), n).toHex(' '); }
}

class TestCanmsg : public QObject
{
    Q_OBJECT
private slots:
    // The union and the explicit packing give the same 16 little-endian bytes, and unpack again.
    void frameBytes()
    {
        const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t packed[16];
        // The packed frame is 4 bytes of id, 8 data bytes, then two 16-bit fields, all
        // little-endian: 273 gives "11 01 00 00" and FLG_R gives "02 00".
        rtxPack(packed, DriverxyCmdRsp, data, FLG_R, 0);
        QCOMPARE(hex(packed, 16), QByteArray("11 01 00 00 01 02 03 04 05 06 07 08 02 00 00 00"));

        rtxBuf frame{};
        frame.fid = 273;
        std::memcpy(frame.data, data, 8);
        frame.opt = FLG_R;
        // Writing the same fields through the union gives the packed bytes exactly.
        QCOMPARE(hex(reinterpret_cast<uint8_t*>(frame.buf), 16), hex(packed, 16));

        uint32_t fid;
        uint8_t back[8];
        uint16_t opt, flag;
        rtxPack(packed, 0x01020304, data, MSG_W, UPDATA | TX_ERR);
        rtxUnpack(packed, &fid, back, &opt, &flag);
        QCOMPARE(fid, 0x01020304u);
        QCOMPARE(opt, uint16_t(MSG_W));
        // UPDATA | TX_ERR is 3, so the flag field comes back whole.
        QCOMPARE(flag, uint16_t(3));
        QCOMPARE(hex(back, 8), hex(data, 8));
    }

    void ids_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("boot") << uint(BootCmdRsp) << "BootCmdRsp";
        QTest::newRow("head2 response") << uint(Head2CmdRsp) << "Head2CmdRsp";
        QTest::newRow("valve2 state") << uint(Valve2State) << "Valve2State";
        QTest::newRow("xy command") << uint(DriverxyCmd) << "DriverxyCmd";
        QTest::newRow("left peeler state") << uint(PeelLState) << "PeelLState";
        QTest::newRow("ext trigger") << uint(ExtTrigger) << "ExtTrigger";
        QTest::newRow("end") << uint(CAN_FID_BUTT) << "CAN_FID_BUTT";
    }
    void ids()
    {
        QFETCH(uint, value);
        QFETCH(QString, name);
        // CanFidListName names each id, up to and including the end marker.
        QCOMPARE(QString(CanFidListName(value)), name);
    }

    void fixedValues()
    {
        // The wire values are pinned so a change to the enums shows here.
        QCOMPARE(int(Head1Cmd), 256);
        QCOMPARE(int(ExtState), 322);
        QCOMPARE(int(CAN_FID_BUTT), 324);
        QCOMPARE(int(NadExt), 37);
        QCOMPARE(int(NAD_END), 41);
        QCOMPARE(int(HeadCmd_NEEDLE_SET), 23);
        QCOMPARE(int(HeadCmd_BUTT), 24);
        QCOMPARE(int(DriverxyCmd_LOW_MODE), 5);
        QCOMPARE(int(ExtCmd_AIR_PUMP), 4);
        // canRspFid maps a command to its response id; canIsCmdFid is false for responses and for
        // BootCmd.
        QCOMPARE(canRspFid(Valve1Cmd), uint32_t(Valve1CmdRsp));
        QVERIFY(canIsCmdFid(PeelLCmd) && !canIsCmdFid(PeelLCmdRsp) && !canIsCmdFid(BootCmd));
        QCOMPARE(QString(canCmdName(Head2Cmd, HeadCmd_CCD_SNAP)), QString("HeadCmd_CCD_SNAP"));
        // An unknown command code gives a null name.
        QCOMPARE(canCmdName(ExtCmd, 99), nullptr);
    }

    // Payloads written through the unions land where the wire puts them.
    void payloads()
    {
        HeadCmd_MSG hgh{};
        hgh.id = HeadCmd_HGH_SET;
        hgh.spd = 50;
        // The conversion truncates toward zero, -12.9 becoming -12, stored as "f4 ff"; speed 50 is
        // 0x32.
        hgh.hgh = int16_t(-12.9);  // -0.129 mm in hundredths, truncated
        QCOMPARE(hex(hgh.buf, 8), QByteArray("0a 32 f4 ff 00 00 00 00"));

        HeadCmd_MSG scan{};
        scan.agl_st = -9000;
        scan.agl_ed = 9000;
        // The start angle sits at bytes 2 and 3 and the end angle at 4 and 5: -9000 is 0xdcd8 and
        // 9000 is 0x2328.
        QCOMPARE(hex(scan.buf + 2, 4), QByteArray("d8 dc 28 23"));

        ValveCmd_MSG suck{};
        suck.id = ValveCmd_SET;
        suck.chl = 2;
        suck.opt = -1;
        QCOMPARE(hex(suck.buf, 4), QByteArray("01 00 02 ff"));

        DriverxyCmd_MSG xy{};
        xy.id = DriverxyCmd_HIGH_MODE;
        xy.spd = 150;
        xy.locationX = 0x1234;
        xy.locationY = 0x00A1B2C3;
        // Speed 150 is 0x96; locationX takes bytes 2 and 3, and locationY the four bytes from 4.
        QCOMPARE(hex(xy.buf, 8), QByteArray("03 96 34 12 c3 b2 a1 00"));

        PeelCmd_MSG peel{};
        peel.id = PeelCmd_SET;
        peel.port = 29;
        peel.rate = 4;
        peel.torque = 80;
        // Port 29, rate 4 and torque 80 follow a zero byte after the id.
        QCOMPARE(hex(peel.buf, 5), QByteArray("01 00 1d 04 50"));

        ExtCmd_MSG lamp{};
        lamp.id = ExtCmd_RGB_LIGHT;
        lamp.lightRGB = RGB_RED;
        QCOMPARE(hex(lamp.buf, 3), QByteArray("02 00 04"));
    }

    void responses()
    {
        HeadCmdRsp_MSG rsp{};
        const uint8_t snap[8] = {0, 16, 0xD8, 0xDC, 0x50, 0xC3, 0x52, 0x00};
        std::memcpy(rsp.buf, snap, 8);
        // Bytes 2 and 3 hold -9000 hundredths, i.e. -90 degrees; bytes 4 and 5 hold 50000 and byte
        // 6 holds 82.
        QCOMPARE(rsp.agl / 100.0, -90.0);
        QCOMPARE(int(rsp.mdl), 50000);
        QCOMPARE(int(rsp.spn), 82);
        QCOMPARE(canGetS16(snap + 2), int16_t(-9000));
        QCOMPARE(canGetU16(snap + 4), uint16_t(50000));

        const uint8_t zero[8] = {0, 12, 0xF6, 0xFF, 1, 0, 0, 0};
        std::memcpy(rsp.buf, zero, 8);
        // 0xfff6 is -10 hundredths; byte 4 set to 1 makes the check flag true.
        QCOMPARE(rsp.hgh_zero / 100.0, -0.1);
        QVERIFY(rsp.bChkIsOK);

        ValveCmdRsp_MSG valve{};
        const uint8_t pressures[8] = {0, 0, 0x9C, 0xFF, 0x64, 0x00, 0, 0};
        std::memcpy(valve.buf, pressures, 8);
        // The pressures are signed: 0xff9c is -100 and 0x0064 is 100.
        QCOMPARE(int(valve.pressure1), -100);
        QCOMPARE(int(valve.pressure2), 100);

        ExtState_MSG cover{};
        cover.buf[0] = 2;
        // Bit 1 of the first byte is the top key.
        QVERIFY(cover.topKey != 0);
    }

    // Node-configuration values are big-endian.
    void bootOrder()
    {
        uint8_t b[8] = {};
        bootPutU32(b, 0x0A0B0C0D);
        bootPutU16(b + 4, 0x31C3);
        // Boot values put the most significant byte first, the reverse of the frame layout above.
        QCOMPARE(hex(b, 6), QByteArray("0a 0b 0c 0d 31 c3"));
        QCOMPARE(bootGetU32(b), 0x0A0B0C0Du);
        QCOMPARE(bootGetU16(b + 4), uint16_t(0x31C3));
        BootCmd_MSG query{};
        query.nad = NadHead;
        query.pci = BootPci_SINGLE;
        query.sid = BootSid_QUERY;
        QCOMPARE(hex(query.buf, 3), QByteArray("21 06 b2"));
    }
};

QTEST_APPLESS_MAIN(TestCanmsg)
#include "test_canmsg.moc"
