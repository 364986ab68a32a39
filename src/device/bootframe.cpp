/*
 * Builds the eight-byte frames of a boot protocol addressed to a node by `nad`. Simple requests
 * come from templates, with their argument at byte 4. A transfer is split into a single frame, or
 * into a first frame followed by numbered next frames. crc16 gives the CRC-16/XMODEM checksum that
 * is sent with verify.
 */
#include "bootframe.h"

#include <canmsg.h>

namespace {
// The 256 remainders of 0x1021 for every leading byte, built once at compile time.
constexpr std::array<quint16, 256> makeCrcTable()
{
    // Each entry is byte i shifted into the high byte and run through eight shift-and-xor rounds.
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
        table[size_t(i)] = crc;
    }
    return table;
}
constexpr std::array<quint16, 256> crcTable = makeCrcTable();
static_assert(crcTable[1] == 0x1021 && crcTable[255] == 0x1EF0, "CRC-16/XMODEM table");

constexpr quint8 Pad = 0xFF;

// Bytes past the buffer's end read as 0xFF padding.
quint8 at(const QByteArray& buf, int i) { return i < buf.size() ? quint8(buf.at(i)) : Pad; }
}

quint16 crc16(const QByteArray& data)
{
    quint16 crc = 0;
    for (char c : data)
        crc = quint16((crc << 8) ^ crcTable[((crc >> 8) ^ quint8(c)) & 0xFF]);
    return crc;
}

namespace Boot {

BootFrame request(BootFrame tmpl, quint8 nad)
{
    // The template is taken by value, so only the copy gets the node byte.
    tmpl[0] = nad;
    return tmpl;
}

BootFrame erase(quint8 nad, quint32 size)
{
    BootFrame f = request(BootReq_ERASE, nad);
    bootPutU32(&f[4], size);
    return f;
}

BootFrame specify(quint8 nad, quint32 addr)
{
    BootFrame f = request(BootReq_SPECIFY, nad);
    bootPutU32(&f[4], addr);
    return f;
}

BootFrame verify(quint8 nad, quint16 crc)
{
    BootFrame f = request(BootReq_VERIFY, nad);
    bootPutU16(&f[4], crc);
    return f;
}

BootFrame transferSingle(quint8 nad, const QByteArray& buf)
{
    // Only the first SingleMax bytes are carried; byte 1 counts them plus the two request bytes,
    // and unused data bytes stay 0xFF.
    const int n = qMin(buf.size(), SingleMax);
    BootFrame f{nad, quint8(n + 2), BootReq_TRANSFER[0], BootReq_TRANSFER[1], Pad, Pad, Pad, Pad};
    for (int i = 0; i < n; ++i)
        f[size_t(4 + i)] = quint8(buf.at(i));
    return f;
}

BootFrame transferFirst(quint8 nad, const QByteArray& buf)
{
    const int len = buf.size() + 2;
    // The length covers the data plus the two request bytes, with its upper four bits added to the
    // first-frame marker: 300 bytes give 302, so byte 1 is BootPci_FIRST + 1 and byte 2 is 0x2E,
    // followed by three data bytes.
    return {nad, quint8(BootPci_FIRST + ((len >> 8) & 0x0F)), quint8(len & 0xFF), BootReq_TRANSFER[0],
            BootReq_TRANSFER[1], at(buf, 0), at(buf, 1), at(buf, 2)};
}

BootFrame transferNext(quint8 nad, const QByteArray& buf, int pt, int sn)
{
    // Only the low four bits of sn go into byte 1, so sequence numbers repeat after 16; six bytes
    // from offset pt follow, padded past the end.
    BootFrame f{nad, quint8(BootPci_NEXT + (sn & 0x0F)), 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        f[size_t(2 + i)] = at(buf, pt + i);
    return f;
}

bool isProgReply(const quint8* rsp, quint8 nad)
{
    // The reply must echo the node, be a single frame and carry the program service id raised by
    // the reply offset.
    return rsp[0] == nad && rsp[1] == BootPci_SINGLE && rsp[2] == BootSid_PROG + BootRsid_OFFSET;
}

QString versionText(const quint8* rsp)
{
    // Bytes 4 to 7 of the reply, printed as four decimal numbers.
    return QStringLiteral("%1.%2.%3.%4").arg(rsp[4]).arg(rsp[5]).arg(rsp[6]).arg(rsp[7]);
}

} // namespace Boot
