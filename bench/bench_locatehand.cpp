// The rule the safety service holds, put under load: no gantry move goes out while a nozzle or the
// needle stands lowered. Bursts of Locate requests (one every 20 ms, as a dragged slider sends them)
// go to the safety service of the running start-up machine on the in-process simulator, while a hand
// lowers a nozzle (5 mm) or the needle at random and raises it again, and a share of the bridge's
// replies is garbled on the way (the frames carry no checksum). The simulator is watched on its own
// thread: every gantry move that reaches the bus is held against the heights the simulated machine
// has at that moment. Printed: the counts, and for each move that went out with something lowered
// (the first few) the last frames on the bus, with the program's safety flags, the service's steps
// and the hand's actions noted among them. Exit status 1 when such a move was seen.
//
//   bench_locatehand [--bursts N] [--minutes M] [--scale S] [--period MS] [--garble PERCENT]
//                    [--late PERCENT] [--hand program|sim] [--seed K] [--traces N] [--frames N]
//
// --scale is the simulator's time scale (1: machine time; 0.02: the machine fifty times faster, the
// program's own pace unchanged). --hand program (the default) lowers and raises through the head
// actions the manual page runs, in a machine of their own beside the service; --hand sim writes the
// simulated heights directly, as a hand on a machine without power would: the bus carries nothing,
// and no reply of the head tells a height, so the program cannot know of it (counted apart).
#include "benchenv.h"
#include "movewatch.h"
#include "servicerig.h"

#include "locate.h"
#include "needleactions.h"
#include "nozzleactions.h"
#include "protection.h"
#include "securitylocate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
using motiontest::MotionRun;
using servicetest::MoveWatch;
using servicetest::ServiceRig;

struct Options
{
    long bursts = 1000;
    double minutes = 10;
    double scale = 1.0;
    int periodMs = 20;
    double garblePercent = 1.0;
    double latePercent = 0;
    bool simHand = false;
    unsigned seed = 1;
    int traces = 5;
    int frames = 80;
};

bool parse(int argc, char** argv, Options* o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* v = argv[i + 1];
        if (key == "--bursts")
            o->bursts = std::atol(v);
        else if (key == "--minutes")
            o->minutes = std::atof(v);
        else if (key == "--scale")
            o->scale = std::atof(v);
        else if (key == "--period")
            o->periodMs = std::max(1, std::atoi(v));
        else if (key == "--garble")
            o->garblePercent = std::atof(v);
        else if (key == "--late")
            o->latePercent = std::atof(v);
        else if (key == "--hand")
            o->simHand = std::string(v) == "sim";
        else if (key == "--seed")
            o->seed = unsigned(std::atol(v));
        else if (key == "--traces")
            o->traces = std::atoi(v);
        else if (key == "--frames")
            o->frames = std::max(1, std::atoi(v));
        else
            return false;
    }
    return argc % 2 == 1;
}

// Writes a line of the program's own into the bridge's trace, between the frames.
void note(sim::BridgeCore& core, const std::string& text)
{
    core.withLock([&](sim::BridgeCore& c) {
        c.note(0, sim::Payload{}, text);
        return 0;
    });
}

// One hand on the manual page's controls: lowers a nozzle to 5 mm (or the needle out) and, `holdMs`
// after it began, raises it again one of three ways, whether the lowering has finished or not.
class Hand
{
public:
    Hand(int what, int raise, qint64 atMs, qint64 holdMs) : what(what), raise(raise), atMs(atMs), holdMs(holdMs) {}

    // Advances the hand at `nowMs`; true once both its runs have ended.
    bool step(qint64 nowMs, ServiceRig& rig, bool simHand)
    {
        if (!lowered && nowMs >= atMs) {
            lowered = true;
            simHand ? writeHeight(rig, true) : lower(rig.core());
        }
        if (lowered && !raised && nowMs >= atMs + holdMs) {
            raised = true;
            simHand ? writeHeight(rig, false) : raiseUp(rig.core());
        }
        return raised && (!down || down->finished()) && (!up || up->finished());
    }

private:
    std::string name() const { return what == 0 ? "needle" : "nozzle " + std::to_string(what); }

    void lower(sim::BridgeCore& core)
    {
        note(core, "hand: lower " + name());
        down = std::make_unique<MotionRun>();
        if (what == 0)
            down->add<NeedleOut>();
        else
            down->add<NzlSetHgh>()->in = {what, 100, 5.0};
        down->start();
    }

    void raiseUp(sim::BridgeCore& core)
    {
        static const char* ways[] = {"home", "up, then home", "up, not homed"};
        note(core, "hand: raise " + name() + " (" + ways[raise] + ")");
        up = std::make_unique<MotionRun>();
        if (raise > 0) {
            if (what == 0)
                up->add<NeedleIn>();
            else
                up->add<NzlSetHgh>()->in = {what, 100, 0.0};
        }
        if (raise < 2) {
            if (what == 0)
                up->add<NeedleReset>();
            else
                up->add<NzlResetHgh>()->in.chl = what;
        }
        up->start();
    }

    void writeHeight(ServiceRig& rig, bool down)
    {
        rig.core().withLock([&](sim::BridgeCore& c) {
            c.note(0, sim::Payload{}, std::string("hand, simulator only: ") + (down ? "lower " : "raise ") + name());
            return 0;
        });
        rig.world().with([&](sim::MachineState& m) {
            (what == 0 ? m.needle : m.head[size_t(what)].height) = down ? (what == 0 ? -2000 : 500) : 0;
            return 0;
        });
    }

    int what, raise;
    qint64 atMs, holdMs;
    bool lowered = false, raised = false;
    std::unique_ptr<MotionRun> down, up;
};

// Replies garbled (a data byte changed, as noise would) and replies late (as from a loaded machine,
// 12 to 20 ms: the exchange after a long wait gives the event loop its turn first), each a share of
// the replies at random: plans of single-strike faults over the next PlanReplies replies, made again
// when most of them have struck. A fault that strikes ends the scan of its kind, so the k-th of a
// plan (from 0) strikes at reply skip + k + 1.
constexpr int PlanReplies = 6400;

int planLength(double percent) { return percent > 0 ? std::max(8, int(PlanReplies * percent / 100)) : 0; }

void plan(sim::BridgeCore& core, std::mt19937& rng, sim::FaultKind kind, double percent)
{
    if (percent <= 0)
        return;
    std::geometric_distribution<int> gap(std::min(1.0, percent / 100.0));
    std::uniform_int_distribution<int> byte(0, 7), mask(1, 255), lateMs(12, 20);
    int at = 0;
    for (int k = 0; k < planLength(percent); ++k) {
        at += 1 + gap(rng);
        sim::Fault f{kind};
        f.skip = at - 1 - k;
        f.param = kind == sim::FaultKind::Garble ? byte(rng) | (mask(rng) << 8) : lateMs(rng);
        core.addFault(f);
    }
}

void armFaults(sim::BridgeCore& core, std::mt19937& rng, const Options& o)
{
    const int full = planLength(o.garblePercent) + planLength(o.latePercent);
    if (core.faultsArmed() > full / 8)
        return;
    core.clearFaults();
    plan(core, rng, sim::FaultKind::Garble, o.garblePercent);
    plan(core, rng, sim::FaultKind::LateReply, o.latePercent);
}

struct Tally
{
    long bursts = 0, requests = 0, hands = 0, stuck = 0;
};

// One burst: `requests` Locate requests `periodMs` apart to random points, hands at random moments
// within it, then until the service and the hands are done.
void burst(ServiceRig& rig, const Options& o, std::mt19937& rng, Tally& t)
{
    std::uniform_int_distribution<int> count(4, 25), chance(0, 99), what(0, 2), raise(0, 2), holdMs(0, 400);
    std::uniform_real_distribution<double> x(0, 160), y(0, 80);
    const int requests = count(rng);
    const int spanMs = requests * o.periodMs;
    std::uniform_int_distribution<int> when(0, spanMs + 100);
    std::vector<std::unique_ptr<Hand>> hands;
    const int handCount = chance(rng) < 80 ? 1 + chance(rng) % 3 : 0;
    for (int h = 0; h < handCount; ++h)
        hands.push_back(std::make_unique<Hand>(what(rng), raise(rng), when(rng), holdMs(rng)));
    t.hands += handCount;

    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    bool handsDone = false;
    const bool ended = servicetest::waitUntil([&]() {
        const qint64 now = clock.elapsed();
        armFaults(rig.core(), rng, o);
        while (sent < requests && now >= qint64(sent) * o.periodMs) {
            ServiceRig::post({{"srv", "Locate"}, {"offset", QPointF(std::round(x(rng)), std::round(y(rng)))}});
            ++sent;
        }
        handsDone = true;
        for (auto& h : hands)
            handsDone = h->step(now, rig, o.simHand) && handsDone;
        return sent == requests && handsDone && !SecuritySrv::isBusy() && rig.allWaiting();
    }, spanMs + 20000);
    t.requests += sent;
    ++t.bursts;
    if (!ended)
        ++t.stuck;
}

// The program's safety flags and the Locate service's steps, noted in the trace as they change.
void noteProgram(ServiceRig& rig, QObject* scope)
{
    SecurityEvent* s = SecurityEvent::SecurityEventSolo;
    sim::BridgeCore* core = &rig.core();
    auto flag = [core](const char* name) {
        return [core, name](bool v) { note(*core, std::string("program: ") + name + (v ? " true" : " false")); };
    };
    QObject::connect(s, &SecurityEvent::nozzle1SafeChanged, scope, flag("nozzle1Safe"));
    QObject::connect(s, &SecurityEvent::nozzle2SafeChanged, scope, flag("nozzle2Safe"));
    QObject::connect(s, &SecurityEvent::needleSafeChanged, scope, flag("needleSafe"));
    SecurityLocate* locate = rig.security()->locate;
    auto step = [core, scope](QState* state, const char* text) {
        QObject::connect(state, &QState::entered, scope, [core, text]() { note(*core, text); });
    };
    step(locate->safe, "program: Locate protection");
    step(locate->ready, "program: Locate judges the protection");
    step(locate->lct, "program: Locate move set up");
}
}

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr, "usage: %s [--bursts N] [--minutes M] [--scale S] [--period MS] [--garble PERCENT] "
                             "[--late PERCENT] [--hand program|sim] [--seed K] [--traces N] [--frames N]\n", argv[0]);
        return 2;
    }
    useAssembledInstall(DAVADI_BENCH_APPDIR);
    QCoreApplication app(argc, argv);
    // The warnings, counted by their text with the numbers taken out (the first few named at the end).
    static std::map<QString, long> warnings;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        static const QRegularExpression digits(QStringLiteral("[0-9]+"));
        ++warnings[QString(text).replace(digits, QStringLiteral("#")).left(120)];
    });
    ServiceRig rig;
    if (!rig.ok() || !rig.open()) {
        std::fprintf(stderr, "bench_locatehand: no simulated machine to run on (install directory %s)\n",
                     qPrintable(qEnvironmentVariable("DAVADI_APP_DIR")));
        return 1;
    }
    rig.reset();
    DatabaseEvent::dbEventSolo->head1EnableSet(true);
    DatabaseEvent::dbEventSolo->head2EnableSet(true);
    rig.core().setTimeScale(o.scale);
    rig.core().setTraceLimit(0);
    MoveWatch watch(rig.core(), o.frames, o.traces);
    watch.setUnseen(o.simHand);
    QObject scope;
    noteProgram(rig, &scope);

    std::mt19937 rng(o.seed);
    Tally t;
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = qint64(o.minutes * 60000);
    std::printf("bursts of Locate requests every %d ms at time scale %g, %g %% of the replies garbled, %g %% late, "
                "a hand %s\n",
                o.periodMs, o.scale, o.garblePercent, o.latePercent,
                o.simHand ? "writing the simulated heights" : "on the manual page's head actions");
    std::fflush(stdout);
    while (t.bursts < o.bursts && clock.elapsed() < limitMs) {
        watch.setLabel("burst " + std::to_string(t.bursts + 1));
        burst(rig, o, rng, t);
        if (t.bursts % 200 == 0) {
            const MoveWatch::Counts c = watch.counts();
            std::fprintf(stderr, "  %ld bursts, %ld moves, %ld lowered, %ld midway, %ld unseen, %lld s\n", t.bursts,
                         c.moves, c.lowered, c.midway, c.unseen, clock.elapsed() / 1000);
        }
    }
    rig.core().clearFaults();
    rig.idle(10000);

    const MoveWatch::Counts c = watch.counts();
    std::printf("%s", watch.reports().c_str());
    long warned = 0;
    for (const auto& w : warnings)
        warned += w.second;
    std::printf("  %ld bursts (%ld not done within their time), %ld requests, %ld hands, %ld garbled replies, "
                "%ld late, %ld warnings logged, %.1f min\n",
                t.bursts, t.stuck, t.requests, t.hands, c.garbled, c.late, warned, clock.elapsed() / 60000.0);
    int named = 0;
    for (const auto& w : warnings)
        if (named++ < 8)
            std::printf("    %6ld x %s\n", w.second, qPrintable(w.first));
    std::printf("  %ld gantry moves sent (and %ld written again for a slow answer): %ld with a nozzle or the needle lowered, %ld while one was on its way down%s\n",
                c.moves, c.repeats, c.lowered, c.midway,
                o.simHand ? qPrintable(QStringLiteral(", %1 with a height only the simulator knew of").arg(c.unseen)) : "");
    const bool held = c.lowered == 0 && c.midway == 0;
    std::printf("  %s\n", held ? "the rule held: no move went out with a nozzle or the needle down"
                               : "A MOVE WENT OUT WITH A NOZZLE OR THE NEEDLE DOWN (traces above)");
    return held ? 0 : 1;
}
