#pragma once
// Models of the nodes behind the bridge. A model takes the frames that the program's writes put on
// the bus for the frame ids it claims, and answers through NodeBus. The bridge holds its lock whenever
// it calls a model, so a model never locks anything itself; code outside the simulator's thread
// reaches a model only through BridgeCore::withLock.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sim {

using Payload = std::array<uint8_t, 8>;

enum class FaultKind;

// What a node may do to the bridge.
class NodeBus
{
public:
    virtual ~NodeBus() = default;
    // The node sends a frame: the bridge keeps it for `fid` and sets UPDATA.
    virtual void post(uint32_t fid, const Payload& data) = 0;
    // The node changes the frame kept for `fid` in place, without UPDATA (readings refreshed by a node).
    virtual void refresh(uint32_t fid, const Payload& data) = 0;
    // The frame the bridge keeps for `fid`.
    virtual Payload frame(uint32_t fid) const = 0;
    // Runs `f` after `modelMs` milliseconds of machine time (scaled by the time scale; 0 scale = at once).
    virtual void after(double modelMs, std::function<void()> f) = 0;
    // Runs `f` after `ms` milliseconds of wall time, whatever the time scale.
    virtual void afterReal(double ms, std::function<void()> f) = 0;
    virtual double timeScale() const = 0;
    // Takes one strike of a node fault on the command `cmdId` of `cmdFid`, if one is armed; `param`
    // receives its parameter.
    virtual bool takeFault(FaultKind kind, uint32_t cmdFid, int cmdId, int* param) = 0;
    // Writes a line into the frame trace.
    virtual void note(uint32_t fid, const Payload& data, const std::string& text) = 0;
};

class NodeModel
{
public:
    virtual ~NodeModel() = default;
    virtual std::string name() const = 0;
    // The frame ids whose bus frames this model takes (usually its command ids).
    virtual std::vector<uint32_t> fids() const = 0;
    // A frame that the program wrote on `fid` went out on the bus.
    virtual void onFrame(uint32_t fid, const Payload& data) = 0;
    // Back to the power-on state (called when the model is registered and on BridgeCore::reset).
    virtual void reset() {}

    void attach(NodeBus* b) { bus = b; }

protected:
    NodeBus* bus = nullptr;
};

// The response rule shared by the command nodes: on a command, the response id (command id + 1) gets
// busy = 1 and id_prc = the command id with UPDATA; when the command's time has passed, busy = 0 with
// the result fields and UPDATA again. A command repeated while it runs is acknowledged again without
// restarting it (the program writes a command again when it misses the response).
// Fault switches: NoResponse swallows a command; BusyFor keeps the node busy for a set wall time.
class CommandNode : public NodeModel
{
public:
    struct Outcome {
        double durationMs = 0;                    // machine time the command takes
        std::function<void(Payload& rsp)> finish; // fills the result fields (bytes 2..7) when done
        bool wallClock = false;                   // durationMs is wall time, not scaled
    };

    void onFrame(uint32_t fid, const Payload& data) override;
    void reset() override { running.clear(); }

protected:
    virtual Outcome execute(uint32_t cmdFid, const Payload& cmd) = 0;
    // Nodes whose commands are not idempotent (peelers) carry out every copy.
    virtual bool repeatsDuplicates() const { return false; }

private:
    struct Running {
        Payload cmd{};
        uint64_t seq = 0;
        bool busy = false;
    };
    void respond(uint32_t cmdFid, const Payload& cmd, bool busy, const std::function<void(Payload&)>& finish);
    std::map<uint32_t, Running> running;
    uint64_t nextSeq = 1;
};

// Any command node not modelled otherwise: busy for a fixed time, then done, no result fields.
class GenericNode : public CommandNode
{
public:
    explicit GenericNode(std::vector<uint32_t> cmdFids, double durationMs = 5.0)
        : durationMs(durationMs), cmdFids(std::move(cmdFids)) {}
    std::string name() const override { return "generic"; }
    std::vector<uint32_t> fids() const override { return cmdFids; }
    double durationMs;

    // Commands taken so far, per command id, for tests.
    std::map<uint32_t, int> commands;

protected:
    Outcome execute(uint32_t cmdFid, const Payload&) override
    {
        ++commands[cmdFid];
        return {durationMs, nullptr};
    }

private:
    std::vector<uint32_t> cmdFids;
};

} // namespace sim
