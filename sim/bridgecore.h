#pragma once
// The bridge node as the program sees it: per frame id the last frame and its flag word, frames
// written by the program sent on the bus after a short latency, node models answering on the bus,
// fault switches and a frame trace. No sockets here: the server feeds it 16-byte requests.

#include "nodemodel.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace sim {

constexpr uint32_t AnyFid = 0xFFFFFFFFu;
constexpr int AnyOpt = -1;
constexpr int Forever = -1;

enum class FaultKind {
    // Transport: matched on each request by fid and opt. The request is carried out (but for
    // DropConnection, which closes the connection before it), only its reply is altered.
    NoReply,        // no bytes at all
    DoubleReply,    // the reply twice in one write (32 bytes)
    SplitReply,     // the reply in two halves of 8 bytes, `param` ms apart
    LateReply,      // the whole reply `param` ms late (the replies after it wait behind it)
    WrongFid,       // the reply's fid differs from the request's
    WrongOpt,       // the reply's opt differs from the request's
    WrongFlag,      // the reply's flag word has `param` added (bits or'ed in)
    DropConnection, // the connection is closed instead of answering
    Garble,         // one data byte of the reply altered, as noise would: byte `param & 7` xor'ed
                    // with `param >> 8` (with 1 when that is 0); the frame carries no checksum
    // Bus: matched on a MSG_W by fid.
    TxError,        // the frame fails to go out: TX_ERR (with UPDATA left set too when `param` is 1)
    StuckPending,   // the frame stays pending through `param` flag reads (Forever: until written again)
    // Node: matched on a command delivered to a node, by command fid and, where `opt` names one, by
    // the command's id (byte 0): one command of a node that takes several (the lamp, not the buzzer).
    NoResponse,     // the node ignores the command
    BusyFor,        // the node reports busy for `param` ms of wall time
};

const char* faultName(FaultKind kind);

struct Fault {
    FaultKind kind;
    uint32_t fid = AnyFid;
    int opt = AnyOpt;    // transport faults: the request's opt; node faults: the command's id
    int count = 1;       // strikes left; Forever = never used up
    int skip = 0;        // matching occasions to let pass before the first strike
    int param = 0;
};

struct TraceEntry {
    enum Kind { Request, Reply, BusOut, NodePost, Note, Connect, Disconnect };
    int64_t tUs = 0;     // microseconds since the core was made
    Kind kind = Note;
    uint32_t fid = 0;
    uint16_t opt = 0;
    uint16_t flag = 0;
    Payload data{};
    int size = 16;       // bytes of a reply (0 = none)
    std::string text;
    std::string toString() const;
};

class BridgeCore : public NodeBus
{
public:
    explicit BridgeCore(double timeScale = 1.0);
    ~BridgeCore() override;

    struct Reply {
        std::vector<uint8_t> bytes;  // what to write (empty = nothing)
        int splitAt = 0;             // write bytes[0, splitAt) first, pause, then the rest
        int pauseMs = 0;
        int delayMs = 0;             // wait before writing anything
        bool drop = false;           // close the connection instead
    };
    // One 16-byte request in, what to answer out. Thread-safe.
    Reply handle(const uint8_t* request);

    // ---- control API (thread-safe) ----
    void setTimeScale(double scale);
    double timeScaleValue() const;
    void setBusLatencyMs(double modelMs);     // time a written frame waits before it goes out
    void addFault(const Fault& fault);
    void clearFaults();
    int faultsArmed() const;
    std::vector<TraceEntry> trace() const;
    void clearTrace();
    void setTraceLimit(size_t entries);
    void setTraceSink(std::function<void(const TraceEntry&)> sink);  // called under the lock
    // Requests with this opt (and fid, AnyFid = all) seen in the trace.
    int countRequests(int opt, uint32_t fid = AnyFid) const;
    int countBusOut(uint32_t fid = AnyFid) const;
    Payload frameOf(uint32_t fid);
    uint16_t flagOf(uint32_t fid);
    // Frame ids and flags back to zero, faults cleared, every model reset. The trace stays.
    void reset();
    void connectionEvent(bool connected);

    // Registers a node model for the ids it claims; a later model replaces an earlier one on an id.
    // The generic node serves every command id until then.
    void addNode(std::shared_ptr<NodeModel> model);
    std::shared_ptr<NodeModel> nodeFor(uint32_t fid) const;
    std::shared_ptr<GenericNode> genericNode() const { return generic; }

    // Runs `f` with the bridge locked and its timed events brought up to date, for tests and node
    // control functions that touch models or frames from another thread.
    template<class F> auto withLock(F f)
    {
        std::lock_guard<std::mutex> guard(mutex);
        runDue();
        return f(*this);
    }

    // ---- NodeBus (the lock is held) ----
    void post(uint32_t fid, const Payload& data) override;
    void refresh(uint32_t fid, const Payload& data) override;
    Payload frame(uint32_t fid) const override;
    void after(double modelMs, std::function<void()> f) override;
    void afterReal(double ms, std::function<void()> f) override;
    double timeScale() const override { return scale; }
    bool takeFault(FaultKind kind, uint32_t cmdFid, int cmdId, int* param) override;
    void note(uint32_t fid, const Payload& data, const std::string& text) override;

private:
    struct Slot {
        Payload data{};
        uint16_t flag = 0;
        Payload pending{};
        uint64_t writeSeq = 0;   // the write a scheduled bus send belongs to
        int stuckReads = 0;      // flag reads left before a stuck frame goes out (Forever: never)
    };

    int64_t nowUs() const;
    void runDue();
    void schedule(int64_t delayUs, std::function<void()> f);
    void record(TraceEntry e);
    bool strike(FaultKind kind, uint32_t fid, int opt, int* param);
    void busSend(uint32_t fid, uint64_t seq);
    void busFail(uint32_t fid, uint64_t seq, bool keepUpdata);
    void doWrite(uint32_t fid, const Payload& data);
    Slot& slot(uint32_t fid) { return frameSlots[fid]; }

    mutable std::mutex mutex;
    int64_t epochUs;
    double scale;
    double latencyMs = 0.5;
    std::unordered_map<uint32_t, Slot> frameSlots;
    std::multimap<int64_t, std::function<void()>> timed;
    std::vector<Fault> faults;
    std::deque<TraceEntry> log;
    size_t traceLimit = 200000;
    std::function<void(const TraceEntry&)> sink;
    std::unordered_map<uint32_t, std::shared_ptr<NodeModel>> nodes;
    std::vector<std::shared_ptr<NodeModel>> models;
    std::shared_ptr<GenericNode> generic;
};

} // namespace sim
