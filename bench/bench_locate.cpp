// The gantry slider of the manual page dragged, as the Locate service sees it: a request for each whole
// millimetre the handle passes, 0 to 167 mm in 3.3 s, to the safety service of the running start-up
// machine on the in-process simulator at time scale 1 (every nozzle up). Sent every 20 ms (a request a
// millimetre) and every 60 ms (three millimetres a request). Printed per stream: the gantry's moves
// during the drag, per second, the longest time the gantry got no new move (from the press to the
// release), and the time from the last request to the gantry standing at its point. Goal: at least
// five moves a second during the drag.
#include "benchenv.h"
#include "servicerig.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr int DragMs = 3300;
constexpr int DragMm = 167;

struct Figures
{
    int requests = 0, moves = 0;
    qint64 longestStillMs = 0, settleMs = -1;
};

Figures drag(servicetest::ServiceRig& rig, int periodMs)
{
    Figures f;
    f.requests = DragMs / periodMs;
    QPointF last;
    int moves = 0;
    qint64 lastMoveMs = 0;
    QElapsedTimer clock;
    clock.start();
    auto watch = [&]() {
        const int now = motiontest::gantryMoves(rig.core());
        if (now != moves) {
            moves = now;
            f.longestStillMs = std::max(f.longestStillMs, clock.elapsed() - lastMoveMs);
            lastMoveMs = clock.elapsed();
        }
    };
    for (int k = 0; k < f.requests; ++k) {
        servicetest::waitUntil([&]() {
            watch();
            return clock.elapsed() >= qint64(k + 1) * periodMs;
        }, DragMs * 4);
        last = QPointF(std::trunc(double(DragMm) * (k + 1) / f.requests), 0);
        servicetest::ServiceRig::post({{"srv", "Locate"}, {"offset", last}});
    }
    watch();
    const qint64 released = clock.elapsed();
    f.moves = moves;
    f.longestStillMs = std::max(f.longestStillMs, released - lastMoveMs);
    // Origin (5000, 40000) counts, 100 counts a millimetre in x.
    const double targetX = 5000 + 100 * last.x();
    const bool there = servicetest::waitUntil([&]() {
        const auto at = rig.world().gantryCounts();
        return !rig.world().gantryMoving() && at[0] == targetX && at[1] == 40000;
    }, 10000);
    if (there)
        f.settleMs = clock.elapsed() - released;
    rig.idle(5000);
    return f;
}
}

int main(int argc, char** argv)
{
    useAssembledInstall(DAVADI_BENCH_APPDIR);
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    servicetest::ServiceRig rig;
    if (!rig.ok() || !rig.open()) {
        std::fprintf(stderr, "bench_locate: no simulated machine to run on (install directory %s)\n",
                     qPrintable(qEnvironmentVariable("DAVADI_APP_DIR")));
        return 1;
    }
    rig.core().setTraceLimit(200000);
    bool paced = true;
    std::printf("gantry slider dragged 0 to %d mm in %d ms (time scale 1)\n", DragMm, DragMs);
    for (int periodMs : {20, 60}) {
        rig.reset();
        rig.core().setTimeScale(1.0);
        // The drag starts where the slider stands: the gantry at the origin.
        servicetest::ServiceRig::post({{"srv", "Locate"}, {"offset", QPointF(0, 0)}});
        servicetest::spin(10);
        rig.idle(5000);
        rig.core().clearTrace();
        const Figures f = drag(rig, periodMs);
        const double perSecond = f.moves * 1000.0 / DragMs;
        paced = paced && perSecond >= 5.0 && f.settleMs >= 0;
        std::printf("  a request every %2d ms: %3d requests, %3d moves during the drag (%.1f a second), "
                    "longest without a move %lld ms; at the last point %lld ms after the release\n",
                    periodMs, f.requests, f.moves, perSecond, f.longestStillMs, f.settleMs);
    }
    std::printf("  %s\n", paced ? "the gantry follows: at least five moves a second"
                                : "THE GANTRY DID NOT FOLLOW THE DRAG (fewer than five moves a second, or not at its point)");
    return paced ? 0 : 1;
}
