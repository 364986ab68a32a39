#pragma once
// The node protocol spoken through the bridge: the 16-byte bridge frame, its operations and flag
// bits, the CAN frame ids, the node addresses, every node's command ids and the 8-byte payloads.
// Shared by the program and the machine simulator; depends on nothing but the C++ library.
//
// Bridge frames and node payloads are little-endian on the wire. The unions below mirror that layout
// field by field on a little-endian host (checked at compile time); code that must not depend on the
// host uses the explicit byte helpers (canGet*/canPut*). Boot (node-configuration) payloads carry
// big-endian values: use bootGet*/bootPut* for them.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__BYTE_ORDER__) && (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
#error "The frame unions mirror the little-endian wire layout; build for a little-endian target."
#endif

// ---------------------------------------------------------------------------------------------
// Explicit byte order helpers

inline uint16_t canGetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t canGetS16(const uint8_t* p) { return int16_t(canGetU16(p)); }
inline uint32_t canGetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void canPutU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void canPutS16(uint8_t* p, int16_t v) { canPutU16(p, uint16_t(v)); }
inline void canPutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline uint16_t bootGetU16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t bootGetU32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void bootPutU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void bootPutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

// An enumeration and the lookup of its names, both generated from one list X(name, value).
#define CANMSG_ENUM(Type, Base, LIST)                                                              \
    enum Type : Base { LIST(CANMSG_ENUM_ITEM) };                                                   \
    inline const char* Type##Name(unsigned v)                                                      \
    {                                                                                              \
        switch (v) { LIST(CANMSG_ENUM_CASE) default: return nullptr; }                            \
    }
#define CANMSG_ENUM_ITEM(name, value) name = value,
#define CANMSG_ENUM_CASE(name, value) case value: return #name;

// ---------------------------------------------------------------------------------------------
// Bridge frame

#define MSG_OPT_LIST(X) X(MSG_R, 0) X(MSG_W, 1) X(FLG_R, 2) X(FLG_C, 3) X(MSG_OPT_BUTT, 4)
CANMSG_ENUM(MSG_OPT, uint16_t, MSG_OPT_LIST)

enum MSG_FLAG : uint16_t { UPDATA = 1, TX_ERR = 2, RX_ERR = 4 };

constexpr int RTX_FRAME_SIZE = 16;
constexpr int RTX_BUF_SIZE = 2048;

typedef union RTX_BUF {
    struct {
        uint32_t fid;      // CAN frame id (CanFidList); 0 in the connection handshake
        uint8_t data[8];   // the CAN frame's data bytes
        uint16_t opt;      // MSG_OPT
        uint16_t flag;     // MSG_FLAG bits; 0 in every request
    };
    char buf[RTX_FRAME_SIZE];
    char max[RTX_BUF_SIZE];
} rtxBuf;

static_assert(offsetof(rtxBuf, fid) == 0 && offsetof(rtxBuf, data) == 4 && offsetof(rtxBuf, opt) == 12
                  && offsetof(rtxBuf, flag) == 14,
              "bridge frame layout");
static_assert(sizeof(rtxBuf) == RTX_BUF_SIZE, "bridge buffer size");

// Host-independent packing of one 16-byte frame.
inline void rtxPack(uint8_t* out, uint32_t fid, const uint8_t* data, uint16_t opt, uint16_t flag)
{
    canPutU32(out, fid);
    std::memcpy(out + 4, data, 8);
    canPutU16(out + 12, opt);
    canPutU16(out + 14, flag);
}
inline void rtxUnpack(const uint8_t* in, uint32_t* fid, uint8_t* data, uint16_t* opt, uint16_t* flag)
{
    *fid = canGetU32(in);
    std::memcpy(data, in + 4, 8);
    *opt = canGetU16(in + 12);
    *flag = canGetU16(in + 14);
}

// ---------------------------------------------------------------------------------------------
// Node addresses (used only inside node-configuration frames)

#define BOOT_NAD_LIST(X)                                                                           \
    X(NadBridge, 32) X(NadHead, 33) X(NadDriverxy, 34) X(NadPeelR, 35) X(NadPeelL, 36) X(NadExt, 37) \
    X(NadUnused1, 38) X(NadUnused2, 39) X(NadUnused3, 40) X(NAD_END, 41)
CANMSG_ENUM(BootNadList, uint8_t, BOOT_NAD_LIST)

// ---------------------------------------------------------------------------------------------
// CAN frame ids. Each node function owns three consecutive ids: command (the system writes),
// response (the node answers) and state (the node reports by itself).

// One row per node function: name and command id; the response and state ids follow it.
#define CAN_NODE_FUNCTIONS(M, X)                                                                   \
    M(X, Head1, 256) M(X, Head2, 259) M(X, Valve1, 262) M(X, Valve2, 265) M(X, Driverxy, 272)      \
    M(X, PeelR, 288) M(X, PeelL, 304) M(X, Ext, 320)
#define CAN_FID_NODE(X, node, base) X(node##Cmd, base) X(node##CmdRsp, base + 1) X(node##State, base + 2)
#define CAN_FID_LIST(X)                                                                            \
    X(BootCmd, 60) X(BootCmdRsp, 61) CAN_NODE_FUNCTIONS(CAN_FID_NODE, X) X(ExtTrigger, 323)         \
    X(CAN_FID_BUTT, 324)
CANMSG_ENUM(CanFidList, uint32_t, CAN_FID_LIST)

// The response id that answers a command id.
constexpr uint32_t canRspFid(uint32_t cmdFid) { return cmdFid + 1; }
// True for the command ids of the node functions (the ids a node takes orders on).
inline bool canIsCmdFid(uint32_t fid)
{
#define CANMSG_IS_CMD(X, node, base) if (fid == base) return true;
    CAN_NODE_FUNCTIONS(CANMSG_IS_CMD, _)
#undef CANMSG_IS_CMD
    return false;
}

// ---------------------------------------------------------------------------------------------
// Command ids, per node (byte 0 of every command payload)

#define HEAD_CMD_LIST(X)                                                                           \
    X(HeadCmd_NULL, 0) X(HeadCmd_EXP, 1) X(HeadCmd_AGL_RST, 2) X(HeadCmd_AGL_SET, 3)              \
    X(HeadCmd_AGL_SCAN, 4) X(HeadCmd_AGL_CHK_MIN, 5) X(HeadCmd_AGL_CHK_RSV1, 6)                   \
    X(HeadCmd_AGL_CHK_RSV2, 7) X(HeadCmd_AGL_CHK_RSV3, 8) X(HeadCmd_HGH_RST, 9)                   \
    X(HeadCmd_HGH_SET, 10) X(HeadCmd_HGH_SCAN, 11) X(HeadCmd_HGH_CHK_ZERO, 12)                    \
    X(HeadCmd_HGH_CHK_RSV1, 13) X(HeadCmd_HGH_CHK_RSV2, 14) X(HeadCmd_HGH_CHK_RSV3, 15)           \
    X(HeadCmd_CCD_SNAP, 16) X(HeadCmd_CCD_DATA_SENT, 17) X(HeadCmd_CCD_DATA_RSV1, 18)             \
    X(HeadCmd_CCD_DATA_RSV2, 19) X(HeadCmd_CCD_DATA_RSV3, 20) X(HeadCmd_EXP_GET, 21)              \
    X(HeadCmd_NEEDLE_RST, 22) X(HeadCmd_NEEDLE_SET, 23) X(HeadCmd_BUTT, 24)
CANMSG_ENUM(HeadCmdID, uint8_t, HEAD_CMD_LIST)

#define VALVE_CMD_LIST(X) X(ValveCmd_NULL, 0) X(ValveCmd_SET, 1) X(ValveCmd_UCAM_LIGHT, 2) X(ValveCmd_BUTT, 3)
CANMSG_ENUM(ValveCmdID, uint8_t, VALVE_CMD_LIST)

#define DRIVERXY_CMD_LIST(X)                                                                       \
    X(DriverxyCmd_NULL, 0) X(DriverxyCmd_RST, 1) X(DriverxyCmd_GET_MAX_LOC, 2)                    \
    X(DriverxyCmd_HIGH_MODE, 3) X(DriverxyCmd_MID_MODE, 4) X(DriverxyCmd_LOW_MODE, 5)             \
    X(DriverxyCmd_BUTT, 6)
CANMSG_ENUM(DriverxyCmdID, uint8_t, DRIVERXY_CMD_LIST)

#define PEEL_CMD_LIST(X) X(PeelCmd_NULL, 0) X(PeelCmd_SET, 1) X(PeelCmd_BUTT, 2)
CANMSG_ENUM(PeelCmdID, uint8_t, PEEL_CMD_LIST)

#define EXT_CMD_LIST(X)                                                                            \
    X(ExtCmd_NULL, 0) X(ExtCmd_DCAM_LIGHT, 1) X(ExtCmd_RGB_LIGHT, 2) X(ExtCmd_BEEP, 3)            \
    X(ExtCmd_AIR_PUMP, 4) X(ExtCmd_BUTT, 5)
CANMSG_ENUM(ExtCmdID, uint8_t, EXT_CMD_LIST)

// The name of command id `id` on command frame id `fid` (nullptr when unknown), for traces.
inline const char* canCmdName(uint32_t fid, unsigned id)
{
    switch (fid) {
    case Head1Cmd: case Head2Cmd: return HeadCmdIDName(id);
    case Valve1Cmd: case Valve2Cmd: return ValveCmdIDName(id);
    case DriverxyCmd: return DriverxyCmdIDName(id);
    case PeelRCmd: case PeelLCmd: return PeelCmdIDName(id);
    case ExtCmd: return ExtCmdIDName(id);
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Payloads (8 data bytes). Fields that share bytes are alternatives chosen by the command id.

typedef union {
    uint8_t buf[8];
    struct {
        uint8_t id;                 // HeadCmdID
        uint8_t spd;                // speed of a move or scan
        union {
            int16_t hgh;            // target height, 0.01 mm
            int16_t agl;            // target angle, 0.01 degree
            uint16_t exp;           // line-sensor exposure
            uint16_t ccd_cnt;       // first of four line-sensor samples wanted
            struct { int16_t hgh_st; int16_t hgh_ed; };
            struct { int16_t agl_st; int16_t agl_ed; };
        };
    };
} HeadCmd_MSG;

typedef union {
    uint8_t buf[8];
    struct {
        uint8_t busy;               // 0 = done
        uint8_t id_prc;
        union {
            struct { int16_t agl; uint16_t mdl; uint16_t spn; };      // AGL_CHK_MIN, CCD_SNAP
            struct { int16_t hgh_zero; uint8_t bChkIsOK; };            // HGH_CHK_ZERO
            struct { uint16_t ccd_cnt; uint8_t ccd1, ccd2, ccd3, ccd4; }; // CCD_DATA_SENT
            uint16_t exp;                                              // EXP_GET
        };
    };
} HeadCmdRsp_MSG;

typedef union {
    uint8_t buf[8];
    struct {
        uint8_t id;                 // ValveCmdID
        uint8_t nop;
        union {
            struct { uint8_t chl; int8_t opt; };   // SET: channel 1/2; -1 suck, 0 close, 1 blow
            uint8_t ucamLightSet;                  // UCAM_LIGHT: 0 off, 1 on
        };
    };
} ValveCmd_MSG;

typedef union {
    uint8_t buf[8];
    struct {
        uint8_t busy;
        uint8_t id_prc;
        int16_t pressure1;
        int16_t pressure2;
    };
} ValveCmdRsp_MSG;

typedef union {
    uint8_t buf[8];
    struct {
        uint8_t id;                 // DriverxyCmdID
        uint8_t spd;                // 1 to 150
        uint16_t locationX;         // linear-encoder counts
        uint32_t locationY;
    };
} DriverxyCmd_MSG;

typedef union {
    uint8_t buf[8];
    struct {
        uint8_t busy;
        uint8_t id_prc;
        uint16_t MaxPstnX;
        uint32_t MaxPstnY;
    };
} DriverxyCmdRsp_MSG;

typedef union {
    uint8_t buf[8];
    struct {
        uint8_t id;                 // PeelCmdID
        uint8_t nop;
        uint8_t port;               // stack number within the bank, 1 to 29
        uint8_t rate;               // peel amount
        uint8_t torque;             // peel force
    };
} PeelCmd_MSG;

typedef union {
    uint8_t buf[8];
    struct {
        uint8_t id;                 // ExtCmdID
        uint8_t nop;
        union {
            uint8_t lightSet;       // DCAM_LIGHT: 0 to 100
            uint8_t lightRGB;       // RGB_LIGHT: 1 yellow, 2 green, 4 red, 0 none
            uint8_t beep;           // BEEP: 1 on, 0 off
            uint8_t airPumpEn;      // AIR_PUMP: 1 on, 0 off
        };
    };
} ExtCmd_MSG;

typedef union {
    uint8_t buf[8];
    struct {
        uint8_t busy;
        uint8_t id_prc;
    };
} ExtCmdRsp_MSG;

typedef union {
    uint8_t buf[8];
    struct {
        uint8_t topKey;             // cover switch: 0 open, otherwise closed
    };
} ExtState_MSG;

enum LightRgb : uint8_t { RGB_NONE = 0, RGB_YELLOW = 1, RGB_GREEN = 2, RGB_RED = 4 };

// Node-configuration frames on BootCmd/BootCmdRsp, laid out like LIN diagnostic frames:
// node address, protocol control information, service id, then service data (big-endian values).
typedef union {
    uint8_t buf[8];
    struct {
        uint8_t nad;
        uint8_t pci;
        uint8_t sid;
        uint8_t sdata[5];
    };
} BootCmd_MSG;

enum BootCode : uint8_t {
    BootPci_SINGLE = 0x06,    // single frame carrying six bytes
    BootPci_FIRST = 0x10,     // first frame of a long message (low nibble: length bits 8-11)
    BootPci_NEXT = 0x20,      // consecutive frame (low nibble: sequence number)
    BootSid_QUERY = 0xB2,
    BootSid_TO_BOOT = 0xB3,
    BootSid_PROG = 0xB4,
    BootRsid_OFFSET = 0x40,   // a reply's service id is the request's plus this
    BootFn_QUERY = 0x80,
    BootFn_TO_BOOT = 0xC1,
    BootFn_TO_APP = 0x06,
    BootFn_ERASE = 0x42,
    BootFn_SPECIFY = 0x03,
    BootFn_TRANSFER = 0xC4,
    BootFn_VERIFY = 0x85,
    BootMode_BOOTLOADER = 0x55,
    BootMode_APP = 0xAA,
};

// Every payload is exactly the 8 data bytes, each field at the offset the wire fixes.
#define CANMSG_CHECK(T, field, off) static_assert(offsetof(T, field) == off, #T "." #field);
static_assert(sizeof(HeadCmd_MSG) == 8 && sizeof(HeadCmdRsp_MSG) == 8 && sizeof(ValveCmd_MSG) == 8
                  && sizeof(ValveCmdRsp_MSG) == 8 && sizeof(DriverxyCmd_MSG) == 8
                  && sizeof(DriverxyCmdRsp_MSG) == 8 && sizeof(PeelCmd_MSG) == 8 && sizeof(ExtCmd_MSG) == 8
                  && sizeof(ExtCmdRsp_MSG) == 8 && sizeof(ExtState_MSG) == 8 && sizeof(BootCmd_MSG) == 8,
              "payloads are 8 bytes");
CANMSG_CHECK(HeadCmd_MSG, spd, 1)
CANMSG_CHECK(HeadCmd_MSG, hgh, 2)
CANMSG_CHECK(HeadCmd_MSG, hgh_ed, 4)
CANMSG_CHECK(HeadCmd_MSG, agl_ed, 4)
CANMSG_CHECK(HeadCmdRsp_MSG, agl, 2)
CANMSG_CHECK(HeadCmdRsp_MSG, mdl, 4)
CANMSG_CHECK(HeadCmdRsp_MSG, spn, 6)
CANMSG_CHECK(HeadCmdRsp_MSG, bChkIsOK, 4)
CANMSG_CHECK(HeadCmdRsp_MSG, ccd1, 4)
CANMSG_CHECK(HeadCmdRsp_MSG, ccd4, 7)
CANMSG_CHECK(ValveCmd_MSG, chl, 2)
CANMSG_CHECK(ValveCmd_MSG, opt, 3)
CANMSG_CHECK(ValveCmdRsp_MSG, pressure1, 2)
CANMSG_CHECK(ValveCmdRsp_MSG, pressure2, 4)
CANMSG_CHECK(DriverxyCmd_MSG, locationX, 2)
CANMSG_CHECK(DriverxyCmd_MSG, locationY, 4)
CANMSG_CHECK(DriverxyCmdRsp_MSG, MaxPstnY, 4)
CANMSG_CHECK(PeelCmd_MSG, torque, 4)
CANMSG_CHECK(ExtCmd_MSG, airPumpEn, 2)
CANMSG_CHECK(BootCmd_MSG, sdata, 3)
#undef CANMSG_CHECK
