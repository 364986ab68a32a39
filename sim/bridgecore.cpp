/*
 * Simulates the bridge node behind a 16-byte request protocol. handle() takes the lock, runs any
 * timed events that are due, records the request and answers from a per-fid slot. A MSG_W stores
 * its payload as pending and schedules busSend after the scaled bus latency; busSend publishes the
 * payload and hands it to the node model registered for that fid. Armed faults are consumed by
 * strike() at fixed points to withhold, alter or delay replies, or to fail or stall bus sends.
 * Every event passes through record(). NodeBus methods expect the lock to be held already, while
 * the control methods take it themselves.
 */
#include "bridgecore.h"

#include <canmsg.h>

#include <chrono>
#include <cstdio>

namespace sim {

namespace {
// A steady clock keeps trace times and timed events from jumping when the wall clock is adjusted.
int64_t steadyUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::vector<uint32_t> commandFids()
{
    std::vector<uint32_t> fids;
// CAN_NODE_FUNCTIONS expands SIM_CMD_FID once per entry, and each expansion pushes that entry's
// base fid; the constructor gives these ids to the generic node.
#define SIM_CMD_FID(X, node, base) fids.push_back(base);
    CAN_NODE_FUNCTIONS(SIM_CMD_FID, _)
#undef SIM_CMD_FID
    return fids;
}

std::string fidText(uint32_t fid)
{
    const char* name = CanFidListName(fid);
    return name ? name : std::to_string(fid);
}

std::string bytesText(const Payload& data)
{
    // Each of the 8 bytes takes "XX " (3 chars), so 24 chars plus the terminator; snprintf's NUL
    // is overwritten by the next byte, and the final trailing space at index 23 becomes the
    // terminator, e.g. "01 02 03 04 05 06 07 08".
    char text[3 * 8 + 1];
    for (int i = 0; i < 8; ++i)
        std::snprintf(text + 3 * i, 4, "%02X ", data[size_t(i)]);
    text[3 * 8 - 1] = 0;
    return text;
}
}

const char* faultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::NoReply: return "no reply";
    case FaultKind::DoubleReply: return "double reply";
    case FaultKind::SplitReply: return "split reply";
    case FaultKind::LateReply: return "late reply";
    case FaultKind::WrongFid: return "wrong fid";
    case FaultKind::WrongOpt: return "wrong opt";
    case FaultKind::WrongFlag: return "wrong flag";
    case FaultKind::DropConnection: return "drop connection";
    case FaultKind::Garble: return "garble";
    case FaultKind::TxError: return "TX_ERR";
    case FaultKind::StuckPending: return "stuck pending";
    case FaultKind::NoResponse: return "no response";
    case FaultKind::BusyFor: return "busy for";
    }
    return "?";
}

std::string TraceEntry::toString() const
{
    char head[96];
    const double ms = double(tUs) / 1000.0;
    switch (kind) {
    case Request:
    case Reply: {
        const char* op = MSG_OPTName(opt);
        std::snprintf(head, sizeof head, "%10.3f %s %s %s flag=%u", ms, kind == Request ? "<-" : "->",
                      fidText(fid).c_str(), op ? op : std::to_string(opt).c_str(), unsigned(flag));
        std::string line = std::string(head) + " [" + bytesText(data) + "]";
        // A size other than one 16-byte frame is shown, e.g. size=32 for a double reply.
        if (kind == Reply && size != 16)
            line += " size=" + std::to_string(size);
        return line + (text.empty() ? "" : " " + text);
    }
    case BusOut: {
        const char* cmd = canCmdName(fid, data[0]);
        std::snprintf(head, sizeof head, "%10.3f bus %s", ms, fidText(fid).c_str());
        return std::string(head) + " [" + bytesText(data) + "]" + (cmd ? std::string(" ") + cmd : "");
    }
    case NodePost:
        std::snprintf(head, sizeof head, "%10.3f node %s", ms, fidText(fid).c_str());
        return std::string(head) + " [" + bytesText(data) + "]";
    case Connect:
    case Disconnect:
        std::snprintf(head, sizeof head, "%10.3f %s", ms, kind == Connect ? "connected" : "disconnected");
        return head;
    case Note:
        break;
    }
    // Note entries fall through to here and show the fid by name plus their text.
    std::snprintf(head, sizeof head, "%10.3f note %s", ms, fidText(fid).c_str());
    return std::string(head) + " " + text;
}

// The epoch is taken first so every tUs counts from construction; the generic node is registered
// before any other model, so a later addNode for the same fid replaces it.
BridgeCore::BridgeCore(double timeScale) : epochUs(steadyUs()), scale(timeScale)
{
    generic = std::make_shared<GenericNode>(commandFids());
    addNode(generic);
}

BridgeCore::~BridgeCore() = default;

int64_t BridgeCore::nowUs() const { return steadyUs() - epochUs; }

void BridgeCore::schedule(int64_t delayUs, std::function<void()> f)
{
    // Negative delays clamp to now; multimap inserts equal keys after existing ones, so events due
    // at the same time run in the order they were scheduled.
    timed.emplace(nowUs() + (delayUs > 0 ? delayUs : 0), std::move(f));
}

void BridgeCore::runDue()
{
    const int64_t now = nowUs();
    while (!timed.empty() && timed.begin()->first <= now) {
        // The entry is removed before f runs, so f may schedule new events without invalidating
        // the loop's iterator.
        auto f = std::move(timed.begin()->second);
        timed.erase(timed.begin());
        f();
    }
}

void BridgeCore::record(TraceEntry e)
{
    e.tUs = nowUs();
    if (sink)
        sink(e);
    // With a limit of 0 nothing is stored, but the sink still sees every entry.
    if (traceLimit == 0)
        return;
    if (log.size() >= traceLimit)
        log.pop_front();
    log.push_back(std::move(e));
}

// Checks faults in the order they were added and strikes the first that matches; AnyOpt on either
// the fault or the caller matches any opt. Example: skip=2, count=1 lets two matches pass, strikes
// on the third, then removes the fault. *param is written only on a strike.
bool BridgeCore::strike(FaultKind kind, uint32_t fid, int opt, int* param)
{
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->kind != kind || (it->fid != AnyFid && it->fid != fid)
            || (it->opt != AnyOpt && opt != AnyOpt && it->opt != opt))
            continue;
        // A skipped occasion still stops nothing: the loop goes on to later faults of the same
        // kind.
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        if (param)
            *param = it->param;
        TraceEntry e;
        e.kind = TraceEntry::Note;
        e.fid = fid;
        e.text = std::string("fault: ") + faultName(kind);
        // The fault is erased before returning, which is why the loop ends here instead of
        // continuing with an invalid iterator.
        if (it->count != Forever && --it->count <= 0)
            faults.erase(it);
        record(std::move(e));
        return true;
    }
    return false;
}

BridgeCore::Reply BridgeCore::handle(const uint8_t* request)
{
    std::lock_guard<std::mutex> guard(mutex);
    runDue();

    uint32_t fid;
    Payload data;
    uint16_t opt, flag;
    rtxUnpack(request, &fid, data.data(), &opt, &flag);
    TraceEntry in;
    in.kind = TraceEntry::Request;
    in.fid = fid;
    in.opt = opt;
    in.flag = flag;
    in.data = data;
    record(in);

    Reply reply;
    int param = 0;
    // Checked before the slot is touched, so a dropped request changes no frame state.
    if (strike(FaultKind::DropConnection, fid, opt, &param)) {
        reply.drop = true;
        return reply;
    }

    Slot& s = slot(fid);
    Payload rdata{};
    uint16_t rflag = 0;
    switch (opt) {
    case MSG_R:
        // A data read reports the flag and then clears UPDATA, so a second read before the next
        // update sees it cleared.
        rdata = s.data;
        rflag = s.flag;
        s.flag &= uint16_t(~UPDATA);
        break;
    case MSG_W:
        doWrite(fid, data);
        rdata = data;
        rflag = s.flag;
        break;
    case FLG_R:
        rflag = s.flag;
        // With stuckReads 3, the third flag read releases the frame, yet still reports UPDATA
        // because rflag was taken first. Forever (-1) never counts down.
        if (s.stuckReads > 0 && --s.stuckReads == 0)
            busSend(fid, s.writeSeq);
        break;
    default:
        rdata = data;
        rflag = s.flag;
        break;
    }

    uint32_t rfid = fid;
    uint16_t ropt = opt;
    if (strike(FaultKind::WrongFid, fid, opt, &param))
        rfid = fid + 1;
    if (strike(FaultKind::WrongOpt, fid, opt, &param))
        ropt = uint16_t((opt + 1) & 3);
    if (strike(FaultKind::WrongFlag, fid, opt, &param))
        rflag |= uint16_t(param ? param : 0x8000);
    // This comes after the request has changed state. Returning here leaves the faults checked
    // below unconsumed and records no Reply entry.
    if (strike(FaultKind::NoReply, fid, opt, &param))
        return reply;
    if (strike(FaultKind::Garble, fid, opt, &param))
        rdata[size_t(param & 7)] ^= uint8_t((param >> 8) & 0xFF ? (param >> 8) & 0xFF : 1);

    uint8_t frame[RTX_FRAME_SIZE];
    rtxPack(frame, rfid, rdata.data(), ropt, rflag);
    reply.bytes.assign(frame, frame + RTX_FRAME_SIZE);
    if (strike(FaultKind::DoubleReply, fid, opt, &param))
        reply.bytes.insert(reply.bytes.end(), frame, frame + RTX_FRAME_SIZE);
    if (strike(FaultKind::SplitReply, fid, opt, &param)) {
        // The split falls at half a frame, 8 bytes.
        reply.splitAt = RTX_FRAME_SIZE / 2;
        reply.pauseMs = param;
    }
    if (strike(FaultKind::LateReply, fid, opt, &param))
        reply.delayMs = param;
    TraceEntry out;
    out.kind = TraceEntry::Reply;
    out.fid = rfid;
    out.opt = ropt;
    out.flag = rflag;
    out.data = rdata;
    // Counts both copies of a doubled reply.
    out.size = int(reply.bytes.size());
    record(out);
    return reply;
}

void BridgeCore::doWrite(uint32_t fid, const Payload& data)
{
    // A new write resets the flag to UPDATA alone, clearing TX_ERR, and bumps writeSeq so sends or
    // failures already scheduled for older writes become no-ops.
    Slot& s = slot(fid);
    s.pending = data;
    s.flag = UPDATA;
    s.stuckReads = 0;
    const uint64_t seq = ++s.writeSeq;
    // Latency is given in model milliseconds; e.g. 0.5 ms at scale 2 gives 1000 us.
    const int64_t latencyUs = int64_t(latencyMs * scale * 1000.0);
    int param = 0;
    if (strike(FaultKind::TxError, fid, MSG_W, &param)) {
        schedule(latencyUs, [this, fid, seq, keep = param == 1]() { busFail(fid, seq, keep); });
    } else if (strike(FaultKind::StuckPending, fid, MSG_W, &param)) {
        // No send is scheduled; FLG_R reads release the frame. param 0 means it stays stuck until
        // written again.
        s.stuckReads = param > 0 ? param : Forever;
    } else {
        schedule(latencyUs, [this, fid, seq]() { busSend(fid, seq); });
    }
}

void BridgeCore::busSend(uint32_t fid, uint64_t seq)
{
    Slot& s = slot(fid);
    // The send goes out only if no later write happened and UPDATA is still set.
    if (s.writeSeq != seq || !(s.flag & UPDATA))
        return;  // written again meanwhile, or failed
    s.flag &= uint16_t(~UPDATA);
    s.stuckReads = 0;
    s.data = s.pending;
    TraceEntry e;
    e.kind = TraceEntry::BusOut;
    e.fid = fid;
    e.data = s.data;
    record(e);
    auto it = nodes.find(fid);
    // Fids with no registered model only update the slot.
    if (it != nodes.end())
        it->second->onFrame(fid, s.data);
}

void BridgeCore::busFail(uint32_t fid, uint64_t seq, bool keepUpdata)
{
    Slot& s = slot(fid);
    if (s.writeSeq != seq)
        return;
    // This replaces the whole flag word; UPDATA survives only when the fault's param was 1.
    s.flag = uint16_t(TX_ERR | (keepUpdata ? UPDATA : 0));
}

void BridgeCore::post(uint32_t fid, const Payload& data)
{
    Slot& s = slot(fid);
    s.data = data;
    // A node post leaves pending and writeSeq alone, so a program write already in flight still
    // goes out later.
    s.flag |= UPDATA;
    TraceEntry e;
    e.kind = TraceEntry::NodePost;
    e.fid = fid;
    e.data = data;
    record(e);
}

// The data changes silently: no UPDATA and no trace entry.
void BridgeCore::refresh(uint32_t fid, const Payload& data) { slot(fid).data = data; }

Payload BridgeCore::frame(uint32_t fid) const
{
    // Being const, this does not create a slot for an unknown fid and returns zeros instead.
    auto it = frameSlots.find(fid);
    return it == frameSlots.end() ? Payload{} : it->second.data;
}

void BridgeCore::after(double modelMs, std::function<void()> f)
{
    // Model time is scaled like bus latency, while afterReal below uses unscaled wall time.
    schedule(int64_t(modelMs * scale * 1000.0), std::move(f));
}

void BridgeCore::afterReal(double ms, std::function<void()> f) { schedule(int64_t(ms * 1000.0), std::move(f)); }

bool BridgeCore::takeFault(FaultKind kind, uint32_t cmdFid, int cmdId, int* param)
{
    return strike(kind, cmdFid, cmdId, param);
}

void BridgeCore::note(uint32_t fid, const Payload& data, const std::string& text)
{
    TraceEntry e;
    e.kind = TraceEntry::Note;
    e.fid = fid;
    e.data = data;
    e.text = text;
    record(std::move(e));
}

// ---- control API ----

void BridgeCore::setTimeScale(double s)
{
    std::lock_guard<std::mutex> guard(mutex);
    // A scale of 0 makes model delays and bus latency fire on the next runDue.
    scale = s < 0 ? 0 : s;
}

double BridgeCore::timeScaleValue() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return scale;
}

void BridgeCore::setBusLatencyMs(double modelMs)
{
    std::lock_guard<std::mutex> guard(mutex);
    latencyMs = modelMs < 0 ? 0 : modelMs;
}

void BridgeCore::addFault(const Fault& fault)
{
    // A count of 0 is never armed.
    if (fault.count == 0)
        return;
    std::lock_guard<std::mutex> guard(mutex);
    faults.push_back(fault);
}

void BridgeCore::clearFaults()
{
    std::lock_guard<std::mutex> guard(mutex);
    faults.clear();
}

int BridgeCore::faultsArmed() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return int(faults.size());
}

std::vector<TraceEntry> BridgeCore::trace() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return {log.begin(), log.end()};
}

void BridgeCore::clearTrace()
{
    std::lock_guard<std::mutex> guard(mutex);
    log.clear();
}

void BridgeCore::setTraceLimit(size_t entries)
{
    std::lock_guard<std::mutex> guard(mutex);
    traceLimit = entries;
    // Shrinking the limit drops the oldest entries first.
    while (log.size() > traceLimit)
        log.pop_front();
}

void BridgeCore::setTraceSink(std::function<void(const TraceEntry&)> f)
{
    std::lock_guard<std::mutex> guard(mutex);
    sink = std::move(f);
}

int BridgeCore::countRequests(int opt, uint32_t fid) const
{
    std::lock_guard<std::mutex> guard(mutex);
    int n = 0;
    // Only entries still in the log count, so the trace limit and clearTrace affect the result.
    for (const TraceEntry& e : log)
        n += e.kind == TraceEntry::Request && (opt == AnyOpt || e.opt == opt) && (fid == AnyFid || e.fid == fid);
    return n;
}

int BridgeCore::countBusOut(uint32_t fid) const
{
    std::lock_guard<std::mutex> guard(mutex);
    int n = 0;
    for (const TraceEntry& e : log)
        n += e.kind == TraceEntry::BusOut && (fid == AnyFid || e.fid == fid);
    return n;
}

Payload BridgeCore::frameOf(uint32_t fid)
{
    return withLock([fid](BridgeCore& core) { return core.frame(fid); });
}

uint16_t BridgeCore::flagOf(uint32_t fid)
{
    // slot() creates an empty slot for an unknown fid, so this returns 0.
    return withLock([fid](BridgeCore& core) { return core.slot(fid).flag; });
}

void BridgeCore::reset()
{
    std::lock_guard<std::mutex> guard(mutex);
    frameSlots.clear();
    // Timed events are discarded, including pending bus sends, while the log, the sink and the
    // node registrations stay.
    timed.clear();
    faults.clear();
    for (auto& model : models)
        model->reset();
}

void BridgeCore::connectionEvent(bool connected)
{
    std::lock_guard<std::mutex> guard(mutex);
    TraceEntry e;
    e.kind = connected ? TraceEntry::Connect : TraceEntry::Disconnect;
    record(e);
}

void BridgeCore::addNode(std::shared_ptr<NodeModel> model)
{
    std::lock_guard<std::mutex> guard(mutex);
    // Each model is attached before its reset. Each claimed fid then maps to it, overwriting an
    // earlier model, while models keeps every model so reset reaches replaced ones too.
    model->attach(this);
    model->reset();
    for (uint32_t fid : model->fids())
        nodes[fid] = model;
    models.push_back(std::move(model));
}

std::shared_ptr<NodeModel> BridgeCore::nodeFor(uint32_t fid) const
{
    std::lock_guard<std::mutex> guard(mutex);
    auto it = nodes.find(fid);
    return it == nodes.end() ? nullptr : it->second;
}

} // namespace sim
