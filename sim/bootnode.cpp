/*
 * Simulates the node bootloaders. onFrame routes a BootCmd frame by its address and the PCI's high
 * nibble to single, first or consecutive. Single frames query, switch mode, erase, set the write
 * address, verify or carry a short block, while first and consecutive frames assemble a longer
 * block. Replies and mode switches are posted through bus->after with delays and capture the
 * address, so the node is looked up again when they fire. Per-target switches and counters shape
 * the replies for tests.
 */
#include "bootnode.h"

#include "bridgecore.h"

#include <canmsg.h>

#include <algorithm>
#include <cstring>

namespace sim {

uint16_t bootCrc16(const uint8_t* data, size_t size)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        // Each byte enters the top of the register, and each of eight shifts applies 0x1021 when
        // the top bit falls out; empty input gives 0.
        crc ^= uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

namespace {
constexpr uint8_t Pad = 0xFF;
constexpr double QueryMs = 1;       // the nodes answer within a millisecond or two
constexpr double VerifyMs = 5;      // CRC check and flash write of one block

// 20 ms plus 2 ms per KiB, capped at one second: the 64 KiB default erases in 148 ms.
double eraseMs(uint32_t size) { return std::min(20.0 + size / 1024.0 * 2.0, 1000.0); }

// Compares only strlen(text) bytes from `from`, so for "APP" at byte 4 bytes 7 and beyond are not
// checked.
bool matches(const Payload& f, size_t from, const char* text)
{
    return std::memcmp(f.data() + from, text, std::strlen(text)) == 0;
}
}

BootNode::BootNode() { reset(); }

std::vector<uint32_t> BootNode::fids() const { return {BootCmd}; }

void BootNode::reset()
{
    targets.clear();
    for (uint8_t nad : {NadHead, NadDriverxy, NadPeelR, NadPeelL, NadExt})
        addTarget(nad);
}

BootTarget& BootNode::addTarget(uint8_t nad, bool app, uint32_t flashSize)
{
    // Assigning through operator[] replaces any node already at `nad` with a fresh one.
    BootTarget& t = targets[nad] = BootTarget{};
    t.nad = nad;
    t.app = app;
    t.flash.assign(flashSize, Pad);
    return t;
}

void BootNode::removeTarget(uint8_t nad) { targets.erase(nad); }

void BootNode::clearTargets() { targets.clear(); }

BootTarget* BootNode::target(uint8_t nad)
{
    auto it = targets.find(nad);
    return it == targets.end() ? nullptr : &it->second;
}

std::vector<uint8_t> BootNode::nads() const
{
    std::vector<uint8_t> list;
    for (const auto& entry : targets)
        list.push_back(entry.first);
    return list;
}

std::vector<uint8_t> BootNode::flashImage(uint8_t nad, size_t size) const
{
    auto it = targets.find(nad);
    if (it == targets.end())
        return {};
    const std::vector<uint8_t>& flash = it->second.flash;
    return std::vector<uint8_t>(flash.begin(), flash.begin() + std::min(size, flash.size()));
}

void BootNode::reply(uint8_t nad, uint8_t rsid, std::initializer_list<uint8_t> rest)
{
    Payload rsp;
    // Unused bytes stay 0xFF, and extra bytes beyond five are dropped.
    rsp.fill(Pad);
    const BootTarget* t = target(nad);
    rsp[0] = t && t->replyAs >= 0 ? uint8_t(t->replyAs) : nad;
    rsp[1] = BootPci_SINGLE;
    rsp[2] = rsid;
    std::copy(rest.begin(), rest.begin() + std::min<size_t>(rest.size(), 5), rsp.begin() + 3);
    bus->post(BootCmdRsp, rsp);
}

void BootNode::progReply(uint8_t nad, uint8_t code, int extra)
{
    if (BootTarget* t = target(nad); t && t->forceCode >= 0) {
        code = uint8_t(t->forceCode);
        t->forceCode = -1;
    }
    const uint8_t rsid = BootSid_PROG + BootRsid_OFFSET;
    // With `extra`, its value follows the code big-endian: a block length of 1024 gives 0x04,
    // 0x00.
    if (extra < 0)
        reply(nad, rsid, {code});
    else
        reply(nad, rsid, {code, uint8_t(extra >> 8), uint8_t(extra)});
}

void BootNode::onFrame(uint32_t, const Payload& f)
{
    BootTarget* t = target(f[0]);
    if (!t || t->silent)
        return;  // nobody at this address, or a node that keeps quiet
    switch (f[1] >> 4) {
    case 0: single(*t, f); break;
    case 1: first(*t, f); break;
    case 2: consecutive(*t, f); break;
    default: bus->note(BootCmd, f, "boot: unknown PCI"); break;
    }
}

void BootNode::single(BootTarget& t, const Payload& f)
{
    // The low nibble counts sid, function and data; below 2 there is no function byte, and above 6
    // it would run past the 8-byte frame.
    const int len = f[1] & 0x0F;
    if (len < 2 || len > 6)
        return;
    const uint8_t sid = f[2], fn = f[3];
    if (sid == BootSid_QUERY && fn == BootFn_QUERY) {
        const uint8_t nad = t.nad;
        const bool app = t.app;
        const auto& v = app ? t.appVersion : t.bootVersion;
        // Mode and version are captured now, so a switch that lands before the reply does not
        // change what it reports.
        bus->after(QueryMs, [this, nad, app, v]() {
            reply(nad, BootSid_QUERY + BootRsid_OFFSET,
                  {app ? uint8_t(BootMode_APP) : uint8_t(BootMode_BOOTLOADER), v[0], v[1], v[2], v[3]});
        });
    } else if (sid == BootSid_TO_BOOT && fn == BootFn_TO_BOOT && matches(f, 4, "BOOT")) {
        switchMode(t, false);
    } else if (sid != BootSid_PROG) {
        bus->note(BootCmd, f, "boot: unknown service");
    } else if (fn == BootFn_TO_APP && matches(f, 4, "APP")) {
        switchMode(t, true);
    } else if (fn == BootFn_ERASE) {
        erase(t, bootGetU32(&f[4]));
    } else if (fn == BootFn_SPECIFY) {
        specify(t, bootGetU32(&f[4]));
    } else if (fn == BootFn_VERIFY) {
        verify(t, bootGetU16(&f[4]));
    } else if (fn == BootFn_TRANSFER && !t.app) {
        startBlock(t);
        // `expected` holds the message length, so len 6 gives a 4-byte block, the size verify
        // later demands (expected minus 2).
        t.expected = len;
        t.block.assign(f.begin() + 4, f.begin() + 4 + (len - 2));
    }
}

void BootNode::startBlock(BootTarget& t)
{
    t.block.clear();
    t.expected = -1;
    t.nextSn = 1;
    t.broken = false;
}

void BootNode::first(BootTarget& t, const Payload& f)
{
    if (t.app || f[3] != BootSid_PROG || f[4] != BootFn_TRANSFER)
        return;
    startBlock(t);
    // The 12-bit length comes from the PCI low nibble and byte 2, with sid and fn in bytes 3 and
    // 4; e.g. length 34 means 32 block bytes, of which 3 fit in this frame.
    t.expected = ((f[1] & 0x0F) << 8) | f[2];
    const int n = t.expected - 2;
    t.block.assign(f.begin() + 5, f.begin() + 5 + std::clamp(n, 0, 3));
}

void BootNode::consecutive(BootTarget& t, const Payload& f)
{
    if (t.app || t.expected < 0)
        return;
    const uint8_t sn = f[1] & 0x0F;
    const size_t want = size_t(t.expected - 2);
    // Sequence numbers wrap from 15 to 0. Right after a first frame nextSn is 1, so a sequence 0
    // there is not taken as a repeat.
    if (sn == uint8_t((t.nextSn + 15) % 16) && t.nextSn != 1)
        return;  // the same frame written twice by the bridge: taken once
    // A gap, or a frame past the announced length, marks the block broken, and verify then answers
    // a CRC error.
    if (sn != t.nextSn || t.block.size() >= want) {
        t.broken = true;
        bus->note(BootCmd, f, "boot: consecutive frame out of sequence");
        return;
    }
    t.nextSn = uint8_t((t.nextSn + 1) % 16);
    // For 32 bytes the frames give 3, 6, 6, 6, 6, then the 5 that remain; trailing bytes of the
    // last frame are ignored.
    const size_t take = std::min<size_t>(6, want - t.block.size());
    t.block.insert(t.block.end(), f.begin() + 2, f.begin() + 2 + take);
}

void BootNode::switchMode(BootTarget& t, bool toApp)
{
    const uint8_t nad = t.nad;
    bus->after(SwitchMs, [this, nad, toApp]() {
        BootTarget* node = target(nad);
        if (!node || node->app == toApp)
            return;
        // The switch also drops the write address and any partial block.
        node->app = toApp;
        node->addrSet = false;
        ++node->switches;
        startBlock(*node);
    });
}

void BootNode::erase(BootTarget& t, uint32_t size)
{
    const uint8_t nad = t.nad;
    if (t.app) {
        progReply(nad, EraseInApp);
        return;
    }
    // An erase larger than the flash changes nothing and fails after the minimum erase time.
    if (size > t.flash.size()) {
        bus->after(eraseMs(0), [this, nad]() { progReply(nad, EraseFailed); });
        return;
    }
    std::fill(t.flash.begin(), t.flash.begin() + size, Pad);
    t.erased = size;
    // After an erase, a new SPECIFY is needed before any block can be verified.
    t.addrSet = false;
    bus->after(eraseMs(size), [this, nad]() { progReply(nad, Ok); });
}

void BootNode::specify(BootTarget& t, uint32_t addr)
{
    if (t.app) {
        progReply(t.nad, WrongMode);
        return;
    }
    if (addr >= t.erased) {
        progReply(t.nad, AddrOutOfRange);
        return;
    }
    t.addr = addr;
    t.addrSet = true;
    startBlock(t);
    // The block length travels in two bytes, hence the clamp to 16 bits.
    progReply(t.nad, Ok, std::clamp(t.blockLen, 0, 0xFFFF));
}

void BootNode::verify(BootTarget& t, uint16_t crc)
{
    uint8_t code = Ok;
    const bool complete = t.expected >= 2 && !t.broken && t.block.size() == size_t(t.expected - 2);
    // The checks run in this order, so the first failing condition decides the code.
    if (t.app || !t.addrSet) {
        code = WrongMode;
    } else if (uint64_t(t.addr) + t.block.size() > t.erased) {
        code = BlockBeyondFlash;
    } else if (!complete || bootCrc16(t.block.data(), t.block.size()) != crc) {
        code = TransferCrcError;
    } else if (t.crcFailures > 0 && t.crcFailSkip-- <= 0) {
        --t.crcFailures;
        code = TransferCrcError;
    } else {
        std::copy(t.block.begin(), t.block.end(), t.flash.begin() + t.addr);
        ++t.verified;
        t.blockAddrs.push_back(t.addr);
        t.blockSizes.push_back(uint32_t(t.block.size()));
    }
    // Whatever the outcome, the block and the write address are dropped, so each block needs its
    // own SPECIFY.
    startBlock(t);
    t.addrSet = false;
    const uint8_t nad = t.nad;
    bus->after(VerifyMs, [this, nad, code]() { progReply(nad, code); });
}

std::shared_ptr<BootNode> bootNodeOf(BridgeCore& core)
{
    return std::dynamic_pointer_cast<BootNode>(core.nodeFor(BootCmd));
}

void bootControl(BridgeCore& core, uint8_t nad, const std::function<void(BootTarget&)>& f)
{
    auto node = bootNodeOf(core);
    if (!node)
        return;
    core.withLock([&](BridgeCore&) {
        if (BootTarget* t = node->target(nad))
            f(*t);
    });
}

} // namespace sim
