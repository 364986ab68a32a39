#pragma once
// The parts of the simulated machine: what lies in the feeders and where the nozzles leave it.
//
//   Tape stacks (left and right bank): pockets at the tape's pitch, a part in each until the stack
//   runs empty. The needle moves the tape: lowered into a sprocket hole (4 mm apart along the tape;
//   a needle that comes down between holes only scratches the tape) it drags the tape forward as the
//   gantry pulls, and when it lifts, the feeder's detent lets the tape settle on the nearest 2 mm
//   step. The stack's peeler uncovers the tape by the length of each peel; a pocket under its cover
//   cannot be emptied. The pocket at the stack's pick point is the one a nozzle can take.
//   Vibration feeders: a queue of parts at the feeder's pick point. Trays: a part in every cell.
//   Bulk feeders: parts scattered about the feeder's point, in the top camera's view (looseParts of
//   MachineState); nextBulkPart stands in for the bulk search.
//
// A nozzle whose valve starts sucking takes the part under its tip when the tip stands at the part's
// top face (nozzle height -15 mm for every feeder, the settings' pick height base). The part lies
// with a small random offset and turn (pocket play); landing on it, the tip pulls it part of the way
// toward itself, so the nozzle's runout shows in where the part hangs. A part leaves the nozzle where
// it stands when the valve blows or closes (MachineState::release), unless the nozzle was made sticky.
//
// Positions are platform millimetres (from the origin mark), as the settings give them; the layout
// is the seeded machine's (install/sql/seed/setting.sql). Installed as a node model without frame
// ids, so a power-on of the bridge (BridgeCore::reset) empties the feeders too. Every public call
// takes the bridge's lock.

#include "bridgecore.h"
#include "machinestate.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sim {

struct PartKind
{
    std::string name = "part";
    double length = 1.0;      // mm, along X of the part's own frame
    double width = 0.5;       // mm
    double thickness = 0.35;  // mm
};

// How loosely parts lie in their feeders.
struct PartPlay
{
    double offset = 0.08;    // mm: the centre lies up to this far off the feeding point on each axis
    double turn = 3.0;       // degrees: and turned by up to this much
    double centring = 0.3;   // share of the tip-to-part offset the landing tip pulls the part over
    uint32_t seed = 7;
};

struct BulkPart
{
    double dx = 0, dy = 0;   // mm from the feeder's point
    double angle = 0;        // degrees
};

class PartsWorld : public NodeModel
{
public:
    // The parts world on the machine models of `core` (installed first if need be); installing again
    // replaces the previous world's hooks.
    static std::shared_ptr<PartsWorld> install(BridgeCore& core);

    std::string name() const override { return "parts"; }
    std::vector<uint32_t> fids() const override { return {}; }
    void onFrame(uint32_t, const Payload&) override {}
    void reset() override;

    // ---- loading the feeders (stack names as the settings name them) ----
    bool loadTape(const std::string& stack, const PartKind& kind, int count, double pitch);
    bool loadVibrationFeeder(const std::string& feeder, const PartKind& kind, int count);
    bool loadTray(const std::string& tray, const PartKind& kind);
    bool loadBulk(const std::string& feeder, const PartKind& kind, const std::vector<BulkPart>& parts);
    void setPlay(const PartPlay& play);
    // Parts this nozzle takes from now on stay on it when its valve lets go (tacky parts).
    void setSticky(int chl, bool sticky);

    // The stand-in of the bulk search: where the next part of a bulk feeder lies (from the feeder's
    // point) and how it is turned; none when the feeder is empty.
    std::optional<BulkPart> nextBulkPart(const std::string& feeder);

    // ---- looking at the world ----
    struct TapeState
    {
        double advance = 0;   // mm the tape moved so far
        double peeled = 0;    // mm of cover taken off
        int partsLeft = 0;
        int misses = 0;       // needle came down between sprocket holes
        bool engaged = false; // the needle is in a sprocket hole now
    };
    TapeState tape(const std::string& stack);
    int partsLeft(const std::string& feeder);
    int picks();
    int emptySucks();   // a nozzle sucked where no part could be taken

    // A part that left a nozzle, in platform millimetres, and where it came to rest:
    // "board", "dump", "tray", "feeder" or "elsewhere".
    struct Landed
    {
        PlacedPart part;
        double x = 0, y = 0;
        std::string where;
    };
    std::vector<Landed> landed();

    // ---- the seeded layout (platform mm) ----
    static std::optional<std::array<double, 2>> pickPoint(const std::string& stack);
    static std::optional<std::array<double, 2>> needlePoint(const std::string& stack);
    // The seeded marks "Mark1" and "Mark2" (n = 1, 2) of the left or right stack bank.
    static std::optional<std::array<double, 2>> bankMark(bool left, int n);
    static std::optional<std::array<double, 2>> trayCell(const std::string& tray, int cell);   // cell from 1
    static constexpr double DumpX = 20, DumpY = -25;
    static constexpr int PartTop = -1500;   // nozzle height (0.01 mm) at which the tip meets a part

private:
    struct Tape
    {
        PartKind kind;
        int count = 0;
        double pitch = 4;
        double advance = 0;
        size_t peelBase = 0;   // peels before the tape was loaded
        std::vector<bool> taken;
        int misses = 0;
    };
    struct Loose
    {
        PartKind kind;
        double x = 0, y = 0, angle = 0;
        bool taken = false;
        std::string feeder;
    };
    struct Engagement
    {
        std::string stack;
        double pinX = 0;
    };

    PartsWorld(BridgeCore& core, std::shared_ptr<MachineState> machine);
    void hook();
    std::optional<HeldPart> take(int chl, const MachineState& m);
    void needleMoved(const MachineState& m);
    double peeled(const std::string& stack, const Tape& t) const;
    std::optional<HeldPart> takeFromTape(const std::array<double, 2>& tip, const MachineState& m, int chl);
    std::optional<HeldPart> takeLoose(const std::array<double, 2>& tip, const MachineState& m, int chl);
    HeldPart hang(const PartKind& kind, double x, double y, double angle, const std::array<double, 2>& tip,
                  const MachineState& m, int chl);
    double jitter(double amplitude);
    // The bulk parts still lying in their feeders, for the top camera (under the bridge's lock).
    std::vector<LoosePart> lying() const;

    BridgeCore& core;
    std::shared_ptr<MachineState> machine;
    std::map<std::string, Tape> tapes;
    std::vector<Loose> loose;
    std::map<std::string, int> vibration;   // parts left per vibration feeder
    std::map<std::string, PartKind> vibrationKind;
    std::optional<Engagement> engaged;
    PartPlay play;
    std::mt19937 random;
    bool sticky[3] = {false, false, false};
    int pickCount = 0;
    int emptyCount = 0;
};

} // namespace sim
