#pragma once
// Node-configuration frames on BootCmd / BootCmdRsp: byte 0 the node address (NAD), byte 1 the
// protocol control information, then the service id and its data. Values inside are big-endian,
// unlike the rest of the node protocol. A block of firmware travels as one message B4 C4 <data>,
// cut into a single frame or a first frame and consecutive frames.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>

using BootFrame = std::array<quint8, 8>;

// CRC-16/XMODEM: polynomial 0x1021, initial 0, most significant bit first, no final xor.
quint16 crc16(const QByteArray& data);

// Request templates; byte 0 (the address) and the value fields are filled by bootReq* below.
constexpr BootFrame BootReq_QUERY{0, 0x06, 0xB2, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr BootFrame BootReq_TO_BOOT{0, 0x06, 0xB3, 0xC1, 'B', 'O', 'O', 'T'};
constexpr BootFrame BootReq_TO_APP{0, 0x06, 0xB4, 0x06, 'A', 'P', 'P', 0xFF};
constexpr BootFrame BootReq_ERASE{0, 0x06, 0xB4, 0x42, 0, 0, 0, 0};
constexpr BootFrame BootReq_SPECIFY{0, 0x06, 0xB4, 0x03, 0, 0, 0, 0};
constexpr BootFrame BootReq_VERIFY{0, 0x06, 0xB4, 0x85, 0, 0, 0xFF, 0xFF};
// Head of the transfer message, counted in its length.
constexpr std::array<quint8, 2> BootReq_TRANSFER{0xB4, 0xC4};

namespace Boot {
// The first frame's length field has 12 bits and the message counts B4 C4 as well.
constexpr int MaxBlock = 0xFFF - 2;
// A block up to this size travels in one single frame.
constexpr int SingleMax = 4;

BootFrame request(BootFrame tmpl, quint8 nad);
BootFrame erase(quint8 nad, quint32 size);
BootFrame specify(quint8 nad, quint32 addr);
BootFrame verify(quint8 nad, quint16 crc);

// Transfer frames of `buf`: the single frame (n <= 4), the first frame (n >= 5, data bytes 0 to 2)
// and the consecutive frame with sequence number `sn` carrying six bytes from `pt` (FF past the end).
BootFrame transferSingle(quint8 nad, const QByteArray& buf);
BootFrame transferFirst(quint8 nad, const QByteArray& buf);
BootFrame transferNext(quint8 nad, const QByteArray& buf, int pt, int sn);

// A reply to the PROG service of `nad` begins nad, 06, F4.
bool isProgReply(const quint8* rsp, quint8 nad);
// "a.b.c.d" of the four version bytes of a query reply.
QString versionText(const quint8* rsp);
} // namespace Boot
