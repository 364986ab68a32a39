#pragma once
// The bootloaders of the controller nodes, as they answer node-configuration frames on BootCmd with
// replies on BootCmdRsp: each node sits at its address in its application or its bootloader, reports
// its mode and version, and in its bootloader erases, takes a write address, receives a block in
// single, first and consecutive frames, checks the block's CRC-16/XMODEM and commits it to a
// simulated flash. Fault switches per node: silent, a forced CRC failure, any block length (0 too).
//
// Like every model it runs under the bridge's lock; from another thread reach it through
// BridgeCore::withLock (or the helpers at the end, which do that).

#include "nodemodel.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace sim {

class BridgeCore;

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final xor), bit by bit: the node's
// own reckoning, independent of the program's table.
uint16_t bootCrc16(const uint8_t* data, size_t size);

struct BootTarget {
    uint8_t nad = 0;
    bool app = true;                            // running its application (else its bootloader)
    std::array<uint8_t, 4> appVersion{1, 0, 12, 3};
    std::array<uint8_t, 4> bootVersion{1, 0, 0, 1};
    std::vector<uint8_t> flash;                 // the application area (its size is the capacity)
    uint32_t erased = 0;                        // bytes erased by the last erase, from address 0

    // Programming session of the bootloader.
    bool addrSet = false;
    uint32_t addr = 0;                          // write address of the block being received
    std::vector<uint8_t> block;                 // bytes of the block received so far
    int expected = -1;                          // message length announced by its first frame (-1: none)
    uint8_t nextSn = 0;                         // sequence number the next consecutive frame must carry
    bool broken = false;                        // a frame out of sequence spoilt the block

    // Fault switches and figures for tests.
    bool silent = false;                        // answers nothing and ignores every frame
    int replyAs = -1;                           // answers with this address in byte 0 (-1: its own)
    int forceCode = -1;                         // the next ERASE, SPECIFY or VERIFY gets this code
    int blockLen = 1024;                        // block length named in the SPECIFY reply (0 allowed)
    int crcFailures = 0;                        // VERIFY replies forced to code 7 (CRC error) ...
    int crcFailSkip = 0;                        // ... after letting this many verifications pass
    int verified = 0;                           // blocks verified and written
    std::vector<uint32_t> blockAddrs;           // their addresses, in order
    std::vector<uint32_t> blockSizes;           // their sizes
    int switches = 0;                           // mode switches taken
};

class BootNode : public NodeModel
{
public:
    // Reply codes of the PROG service (byte 3 of a reply).
    enum Code : uint8_t {
        Ok = 0, EraseFailed = 1, EraseInApp = 2, AddrOutOfRange = 3, WrongMode = 4, FlashWriteFailed = 5,
        BlockBeyondFlash = 6, TransferCrcError = 7, ChipCrcError = 8,
    };

    static constexpr uint32_t DefaultFlashSize = 64 * 1024;
    static constexpr double SwitchMs = 60;      // a mode switch takes effect this long after its frame

    BootNode();
    std::string name() const override { return "boot"; }
    std::vector<uint32_t> fids() const override;
    void onFrame(uint32_t fid, const Payload& data) override;
    // Back to power-on: the nodes at 33 to 37 in their application, version 1.0.12.3, flash blank.
    void reset() override;

    // Adds (or replaces) a node at `nad`; returns it.
    BootTarget& addTarget(uint8_t nad, bool app = true, uint32_t flashSize = DefaultFlashSize);
    void removeTarget(uint8_t nad);
    void clearTargets();
    BootTarget* target(uint8_t nad);
    std::vector<uint8_t> nads() const;
    // The first `size` bytes of the node's flash (empty when the node does not exist).
    std::vector<uint8_t> flashImage(uint8_t nad, size_t size) const;

private:
    void reply(uint8_t nad, uint8_t rsid, std::initializer_list<uint8_t> rest);
    void progReply(uint8_t nad, uint8_t code, int extra = -1);
    void single(BootTarget& t, const Payload& f);
    void first(BootTarget& t, const Payload& f);
    void consecutive(BootTarget& t, const Payload& f);
    void erase(BootTarget& t, uint32_t size);
    void specify(BootTarget& t, uint32_t addr);
    void verify(BootTarget& t, uint16_t crc);
    void switchMode(BootTarget& t, bool toApp);
    void startBlock(BootTarget& t);

    std::map<uint8_t, BootTarget> targets;
};

// Thread-safe helpers for tests: each finds the boot responder registered on `core` (nullptr / no
// effect when there is none) and runs under the bridge's lock.
std::shared_ptr<BootNode> bootNodeOf(BridgeCore& core);
void bootControl(BridgeCore& core, uint8_t nad, const std::function<void(BootTarget&)>& f);

} // namespace sim
