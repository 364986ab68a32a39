/*
 * Simulates the parts in the feeders and what the nozzles take from them, as a node model with no
 * frame ids that hooks callbacks into the shared MachineState. install builds it on the head
 * model's state and, under the bridge's lock, points pickSource, needleMoved and looseParts at
 * take, needleMoved and lying. take finds the nozzle tip from the head's axis, angle and runout.
 * It tries the tape stacks first, then the vibration feeders and loose parts, and hang turns the
 * found part into a HeldPart in the nozzle's frame. A tape pocket can be emptied only once the
 * needle has advanced the tape to it and the peel log has uncovered it; reset empties everything
 * and reseeds the random play.
 */
#include "partsworld.h"

#include "headgeometry.h"
#include "headnode.h"
#include "world.h"

#include <canmsg.h>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr double Pi = 3.14159265358979323846;
constexpr double HolePitch = 4.0;     // mm between sprocket holes
constexpr double Detent = 2.0;        // mm steps the tape settles on
constexpr double HoleReach = 0.5;     // mm a needle may miss a hole's centre and still go in
constexpr double Capture = 0.5;       // mm from the tip within which a part is taken
constexpr int EngageDepth = -1000;    // needle height (0.01 mm) below which it is in the tape

struct Named
{
    std::string kind;
    int number = 0;
};

// Splits a feeder name into a kind prefix and a one- or two-digit number, so "RightStack07" gives
// {"RightStack", 7}. A known prefix followed by no digits, more than two, or non-digits gives
// none, and no later kind is tried.
std::optional<Named> named(const std::string& name)
{
    for (const char* kind : {"LeftStack", "RightStack", "VibrationFeeder", "Tray", "Bulk"}) {
        const std::string k = kind;
        if (name.compare(0, k.size(), k) != 0)
            continue;
        const std::string digits = name.substr(k.size());
        if (digits.empty() || digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
            return std::nullopt;
        return Named{k, std::stoi(digits)};
    }
    return std::nullopt;
}

// How a part lies in its feeder, degrees in the platform frame: tape stacks run across the banks.
double lyingAngle(const std::string& kind)
{
    if (kind == "LeftStack")
        return 90;
    if (kind == "RightStack")
        return -90;
    return 0;
}

// The direction in which a bank pulls its tape along X.
double pullDirection(const std::string& stack)
{
    // Any name starting with "RightStack" pulls toward -X; every other name, stack or not, gives
    // +X.
    return stack.compare(0, 10, "RightStack") == 0 ? -1.0 : 1.0;
}

double distance(const std::array<double, 2>& a, double x, double y) { return std::hypot(a[0] - x, a[1] - y); }

// The peeler's rate byte back into millimetres of cover.
double peelMm(int rate)
{
    // Rates 11 and 32 are read as 8 and 16 mm; any other rate is taken as millimetres itself.
    if (rate == 11)
        return 8;
    if (rate == 32)
        return 16;
    return rate;
}
}

std::shared_ptr<PartsWorld> PartsWorld::install(BridgeCore& core)
{
    World world(core);
    auto head = std::dynamic_pointer_cast<HeadNode>(core.nodeFor(Head1Cmd));
    // Built with new because the constructor is private; the world shares the head model's
    // MachineState, so its hooks see the same nozzle heights and needle.
    std::shared_ptr<PartsWorld> parts(new PartsWorld(core, head->shared()));
    core.addNode(parts);
    // hook overwrites the callbacks the state held, so a second install takes them over from the
    // first world.
    core.withLock([&](BridgeCore&) { parts->hook(); });
    return parts;
}

PartsWorld::PartsWorld(BridgeCore& core, std::shared_ptr<MachineState> machine)
    : core(core), machine(std::move(machine)), random(play.seed)
{
}

void PartsWorld::hook()
{
    machine->pickSource = [this](int chl, const MachineState& m) { return take(chl, m); };
    machine->needleMoved = [this](const MachineState& m) { needleMoved(m); };
    machine->looseParts = [this]() { return lying(); };
}

std::vector<LoosePart> PartsWorld::lying() const
{
    std::vector<LoosePart> out;
    // Taken tray and bulk parts stay in the vector with their flag set, so they are filtered out
    // here.
    for (const Loose& p : loose)
        if (!p.taken)
            out.push_back({p.x, p.y, p.kind.length, p.kind.width, p.angle});
    return out;
}

void PartsWorld::reset()
{
    tapes.clear();
    loose.clear();
    vibration.clear();
    vibrationKind.clear();
    engaged.reset();
    std::fill(std::begin(sticky), std::end(sticky), false);
    pickCount = 0;
    emptyCount = 0;
    // play is kept, and reseeding from its seed makes a run after power-on repeat the same jitter.
    random.seed(play.seed);
}

// ---- layout -------------------------------------------------------------------------------------

std::optional<std::array<double, 2>> PartsWorld::pickPoint(const std::string& stack)
{
    const auto n = named(stack);
    if (!n)
        return std::nullopt;
    const int i = n->number - 1;
    // Stacks 1 to 29 lie 10 mm apart in Y from 20 mm, so LeftStack3 is at (30, 40) and RightStack3
    // at (520, 40).
    if (n->kind == "LeftStack" && n->number <= 29)
        return std::array<double, 2>{30, 20.0 + 10 * i};
    if (n->kind == "RightStack" && n->number <= 29)
        return std::array<double, 2>{520, 20.0 + 10 * i};
    if (n->kind == "VibrationFeeder" && n->number <= 30)
        return std::array<double, 2>{150.0 + 8 * i, -30};
    // Bulk points fill rows of 9, 12 mm apart in X, with rows 8 mm apart; Bulk10 (i = 9) is at
    // (420, 328).
    if (n->kind == "Bulk" && n->number <= 99)
        return std::array<double, 2>{420.0 + 12 * (i % 9), 320.0 + 8 * (i / 9)};
    return std::nullopt;
}

std::optional<std::array<double, 2>> PartsWorld::needlePoint(const std::string& stack)
{
    const auto pick = pickPoint(stack);
    const auto n = named(stack);
    // n is dereferenced only after pick is found, and pickPoint returns none whenever named does.
    if (!pick || (n->kind != "LeftStack" && n->kind != "RightStack"))
        return std::nullopt;
    // The needle point lies 10 mm toward -X for the left bank, +X for the right, and 3.5 mm up in
    // Y from the pick point.
    return std::array<double, 2>{(*pick)[0] + (n->kind == "LeftStack" ? -10 : 10), (*pick)[1] + 3.5};
}

std::optional<std::array<double, 2>> PartsWorld::trayCell(const std::string& tray, int cell)
{
    const auto n = named(tray);
    if (!n || n->kind != "Tray" || (n->number != 1 && n->number != 2) || cell < 1 || cell > 40)
        return std::nullopt;
    const double left = n->number == 1 ? 160 : 290;
    // Ten cells per row, 12 mm apart, with rows going down in Y from 395; Tray2 cell 11 is at
    // (290, 383).
    return std::array<double, 2>{left + 12 * ((cell - 1) % 10), 395.0 - 12 * ((cell - 1) / 10)};
}

// ---- loading ------------------------------------------------------------------------------------

bool PartsWorld::loadTape(const std::string& stack, const PartKind& kind, int count, double pitch)
{
    // Only names with a needle point, the tape stacks, can be loaded; a count of 0 gives a tape
    // with no pockets.
    if (!needlePoint(stack) || count < 0 || pitch <= 0)
        return false;
    return core.withLock([&](BridgeCore&) {
        Tape t;
        t.kind = kind;
        t.count = count;
        t.pitch = pitch;
        t.taken.assign(size_t(count), false);
        // Peels logged before this load are not counted for this tape; loading a stack again
        // replaces its advance, misses and taken pockets.
        t.peelBase = machine->peelLog.size();
        tapes[stack] = t;
        return true;
    });
}

bool PartsWorld::loadVibrationFeeder(const std::string& feeder, const PartKind& kind, int count)
{
    const auto n = named(feeder);
    if (!n || n->kind != "VibrationFeeder" || !pickPoint(feeder))
        return false;
    return core.withLock([&](BridgeCore&) {
        // Loading again replaces the count and kind; takeLoose treats a count of zero or less as
        // an empty feeder.
        vibration[feeder] = count;
        vibrationKind[feeder] = kind;
        return true;
    });
}

bool PartsWorld::loadTray(const std::string& tray, const PartKind& kind)
{
    if (!trayCell(tray, 1))
        return false;
    return core.withLock([&](BridgeCore&) {
        // Each call appends 40 parts at angle 0, and parts from earlier loads of the tray stay in
        // loose.
        for (int cell = 1; cell <= 40; ++cell) {
            const auto at = *trayCell(tray, cell);
            loose.push_back({kind, at[0], at[1], 0, false, tray});
        }
        return true;
    });
}

bool PartsWorld::loadBulk(const std::string& feeder, const PartKind& kind, const std::vector<BulkPart>& parts)
{
    const auto n = named(feeder);
    const auto at = pickPoint(feeder);
    if (!n || n->kind != "Bulk" || !at)
        return false;
    return core.withLock([&](BridgeCore&) {
        for (const BulkPart& p : parts)
            loose.push_back({kind, (*at)[0] + p.dx, (*at)[1] + p.dy, p.angle, false, feeder});
        return true;
    });
}

void PartsWorld::setPlay(const PartPlay& p)
{
    core.withLock([&](BridgeCore&) {
        play = p;
        // Reseeding restarts the jitter sequence along with the new amplitudes.
        random.seed(play.seed);
    });
}

void PartsWorld::setSticky(int chl, bool on)
{
    if (chl == 1 || chl == 2)
        core.withLock([&](BridgeCore&) { sticky[chl] = on; });
}

std::optional<BulkPart> PartsWorld::nextBulkPart(const std::string& feeder)
{
    const auto at = pickPoint(feeder);
    return core.withLock([&](BridgeCore&) -> std::optional<BulkPart> {
        // Reports the first untaken part of this feeder in load order, as offsets from its pick
        // point; with no pick point the answer is none.
        for (const Loose& p : loose)
            if (!p.taken && p.feeder == feeder && at)
                return BulkPart{p.x - (*at)[0], p.y - (*at)[1], p.angle};
        return std::nullopt;
    });
}

// ---- looking ------------------------------------------------------------------------------------

PartsWorld::TapeState PartsWorld::tape(const std::string& stack)
{
    return core.withLock([&](BridgeCore&) {
        TapeState s;
        const auto it = tapes.find(stack);
        if (it == tapes.end())
            return s;
        const Tape& t = it->second;
        s.advance = t.advance;
        s.peeled = peeled(stack, t);
        s.partsLeft = int(std::count(t.taken.begin(), t.taken.end(), false));
        s.misses = t.misses;
        s.engaged = engaged && engaged->stack == stack;
        return s;
    });
}

int PartsWorld::partsLeft(const std::string& feeder)
{
    return core.withLock([&](BridgeCore&) {
        // A vibration feeder reports its queue count alone; other names sum their untaken loose
        // parts and their tape's untaken pockets.
        if (const auto v = vibration.find(feeder); v != vibration.end())
            return v->second;
        int n = 0;
        for (const Loose& p : loose)
            n += !p.taken && p.feeder == feeder;
        if (const auto t = tapes.find(feeder); t != tapes.end())
            n += int(std::count(t->second.taken.begin(), t->second.taken.end(), false));
        return n;
    });
}

int PartsWorld::picks() { return core.withLock([&](BridgeCore&) { return pickCount; }); }
int PartsWorld::emptySucks() { return core.withLock([&](BridgeCore&) { return emptyCount; }); }

std::vector<PartsWorld::Landed> PartsWorld::landed()
{
    return core.withLock([&](BridgeCore&) {
        std::vector<Landed> out;
        for (const PlacedPart& p : machine->placed) {
            Landed l;
            l.part = p;
            // Placed positions are turned into platform millimetres, so the zones below use the
            // layout's coordinates.
            const auto at = platformMm(*machine, {p.xMm, p.yMm});
            l.x = at[0];
            l.y = at[1];
            // The first matching zone wins, in this order: within 15 mm of the dump point, the
            // tray area, the board area, then the feeder bands and edges.
            if (std::hypot(l.x - DumpX, l.y - DumpY) <= 15)
                l.where = "dump";
            else if (l.x >= 150 && l.x <= 410 && l.y >= 350 && l.y <= 405)
                l.where = "tray";
            else if (l.x >= 150 && l.x <= 400 && l.y >= 60 && l.y <= 300)
                l.where = "board";
            else if ((l.y <= -20 && l.y >= -40) || l.x <= 40 || l.x >= 510 || l.y >= 315)
                l.where = "feeder";
            else
                l.where = "elsewhere";
            out.push_back(l);
        }
        return out;
    });
}

// ---- physics (under the bridge's lock, called by the node models) ------------------------------

double PartsWorld::jitter(double amplitude)
{
    if (amplitude <= 0)
        return 0;
    // Uniform over plus or minus the amplitude, drawn from the seeded generator.
    std::uniform_real_distribution<double> d(-amplitude, amplitude);
    return d(random);
}

double PartsWorld::peeled(const std::string& stack, const Tape& t) const
{
    const auto n = named(stack);
    const bool left = n->kind == "LeftStack";
    const std::vector<PeelRecord>& log = machine->peelLog;
    double mm = 0;
    // Starts at peelBase unless the log has become shorter than that, in which case the whole log
    // is summed. Only peels of this bank and port count.
    for (size_t i = log.size() >= t.peelBase ? t.peelBase : 0; i < log.size(); ++i)
        if (log[i].left == left && log[i].port == n->number)
            mm += peelMm(log[i].rate);
    return mm;
}

std::optional<HeldPart> PartsWorld::take(int chl, const MachineState& m)
{
    const HeadChannel& h = m.head[size_t(chl)];
    std::optional<HeldPart> part;
    // The tip must stand on the part's top face: a little above it still sucks it up, pressing
    // into the feeder does too.
    if (h.height <= PartTop + 20 && h.height >= PartTop - 150) {
        const auto axis = nozzleAt(m, chl);
        // The head angle is held in hundredths of a degree.
        const double a = h.angle / 100.0 * Pi / 180.0;
        // Runout, in hundredths of a millimetre, is turned by the nozzle angle and added to the
        // axis, so the tip circles the axis as the nozzle turns.
        const std::array<double, 2> tip{axis[0] + (h.runoutX * std::cos(a) - h.runoutY * std::sin(a)) / 100.0,
                                        axis[1] + (h.runoutX * std::sin(a) + h.runoutY * std::cos(a)) / 100.0};
        part = takeFromTape(tip, m, chl);
        if (!part)
            part = takeLoose(tip, m, chl);
    }
    // Each call counts once, as a pick or as an empty suck, even when the height was out of range.
    ++(part ? pickCount : emptyCount);
    return part;
}

std::optional<HeldPart> PartsWorld::takeFromTape(const std::array<double, 2>& tip, const MachineState& m, int chl)
{
    for (auto& [stack, t] : tapes) {
        const auto at = *pickPoint(stack);
        const auto n = named(stack);
        // Pockets the tape already carried past the pick point lie open further along its way
        // (+X in the left bank, -X in the right one) for two pitches: a head may take the one a
        // pitch beyond.
        const double along = n->kind == "LeftStack" ? 1.0 : -1.0;
        // beyond is the tip's distance along the tape rounded to whole pitches; with pitch 4 and
        // the tip 8.1 mm past the pick point, beyond = 8. Only 0 to 2 pitches, and a tip within
        // Capture of that pocket, go on.
        const double beyond = std::lround(along * (tip[0] - at[0]) / t.pitch) * t.pitch;
        const double pocketX = at[0] + along * beyond;
        if (beyond < 0 || beyond > 2 * t.pitch + 0.01 || distance(tip, pocketX, at[1]) > Capture)
            continue;
        // k is the tape pocket now at that spot; with advance 12, pitch 4 and beyond 4, k = 2. An
        // advance of 14 leaves no pocket there, so nothing is taken.
        const long k = std::lround((t.advance - beyond) / t.pitch);
        const bool pocketHere = std::fabs(t.advance - beyond - k * t.pitch) < 0.2;
        // The first stack whose pocket the tip covers ends the search even when it yields nothing.
        // Pocket k needs k pitches of cover peeled, less 0.2 mm.
        if (!pocketHere || k < 0 || k >= t.count || t.taken[size_t(k)] || k * t.pitch > peeled(stack, t) + 0.2)
            return std::nullopt;
        t.taken[size_t(k)] = true;
        return hang(t.kind, pocketX + jitter(play.offset), at[1] + jitter(play.offset),
                    lyingAngle(n->kind) + jitter(play.turn), tip, m, chl);
    }
    return std::nullopt;
}

std::optional<HeldPart> PartsWorld::takeLoose(const std::array<double, 2>& tip, const MachineState& m, int chl)
{
    // Vibration feeders come first, and the first one within Capture of the tip decides, taking
    // one part from its count.
    for (auto& [feeder, left] : vibration) {
        const auto at = *pickPoint(feeder);
        if (distance(tip, at[0], at[1]) > Capture)
            continue;
        if (left <= 0)
            return std::nullopt;
        --left;
        return hang(vibrationKind[feeder], at[0] + jitter(play.offset), at[1] + jitter(play.offset), jitter(play.turn),
                    tip, m, chl);
    }
    // Otherwise the nearest untaken tray or bulk part within Capture is taken.
    Loose* nearest = nullptr;
    for (Loose& p : loose)
        if (!p.taken && distance(tip, p.x, p.y) <= Capture
            && (!nearest || distance(tip, p.x, p.y) < distance(tip, nearest->x, nearest->y)))
            nearest = &p;
    if (!nearest)
        return std::nullopt;
    nearest->taken = true;
    return hang(nearest->kind, nearest->x + jitter(play.offset), nearest->y + jitter(play.offset),
                nearest->angle + jitter(play.turn), tip, m, chl);
}

// The part as it hangs on the nozzle: its centre and turn in the nozzle's frame at angle 0.
HeldPart PartsWorld::hang(const PartKind& kind, double x, double y, double angle, const std::array<double, 2>& tip,
                          const MachineState& m, int chl)
{
    // With centring 0.3 the part moves 30% of the way toward the tip, so a part 0.1 mm off the tip
    // ends 0.07 mm off.
    x += play.centring * (tip[0] - x);
    y += play.centring * (tip[1] - y);
    const auto axis = nozzleAt(m, chl);
    // The offset from the axis is rotated by minus the head angle into the nozzle's frame at angle
    // 0 and scaled to hundredths of a millimetre; rotation subtracts the same angle.
    const double deg = m.head[size_t(chl)].angle / 100.0, a = -deg * Pi / 180.0;
    const double dx = x - axis[0], dy = y - axis[1];
    HeldPart p;
    p.name = kind.name;
    p.length = kind.length * 100;
    p.width = kind.width * 100;
    p.thickness = kind.thickness * 100;
    p.cx = (dx * std::cos(a) - dy * std::sin(a)) * 100;
    p.cy = (dx * std::sin(a) + dy * std::cos(a)) * 100;
    p.rotation = angle - deg;
    // Stickiness is fixed at the moment of the pick, so a later setSticky does not change a part
    // already held.
    p.sticky = sticky[chl];
    return p;
}

// The needle goes into a sprocket hole, or lifts out of one: the tape it held moves on by what
// the gantry pulled, settled on the detent.
void PartsWorld::needleMoved(const MachineState& m)
{
    const auto camera = cameraAt(m);
    const double pinX = camera[0] + SeedGeometry::needleFromCamera[0];
    const double pinY = camera[1] + SeedGeometry::needleFromCamera[1];
    // The pin stands at a fixed offset from the top camera and counts as down at or below
    // EngageDepth.
    const bool down = m.needle <= EngageDepth;
    // Going down with no engagement tests stacks in name order. The first stack whose holes the
    // pin is near in Y, and between -4 and +12 mm along its pull, decides: a hit engages, a miss
    // is counted on that tape, and no other stack is tried.
    if (down && !engaged) {
        for (auto& [stack, t] : tapes) {
            const auto n = *needlePoint(stack);
            const double along = pullDirection(stack) * (pinX - n[0]);
            if (std::fabs(pinY - n[1]) > HoleReach || along < -HolePitch || along > 3 * HolePitch)
                continue;
            // r is the pin's distance from the nearest hole, allowing for the tape's advance; with
            // advance 2 and along 5.7, r = 3.7 - 4 = -0.3, which is a hit.
            double r = along - t.advance;
            r -= HolePitch * std::round(r / HolePitch);
            if (std::fabs(r) <= HoleReach)
                engaged = Engagement{stack, pinX};
            else
                ++t.misses;
            return;
        }
    } else if (!down && engaged) {
        // On lifting, the held tape moves by the pin's travel along the pull, rounded to the 2 mm
        // detent; 3.1 mm gives 4 mm, 0.9 mm gives 0, and a backward pull leaves the tape where it
        // was.
        Tape& t = tapes[engaged->stack];
        const double pulled = pullDirection(engaged->stack) * (pinX - engaged->pinX);
        if (pulled > 0)
            t.advance += Detent * std::round(pulled / Detent);
        engaged.reset();
    }
}

} // namespace sim
