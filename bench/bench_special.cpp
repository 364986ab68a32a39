// The bulk-part search at time scale 0 (the machine takes no time; what is left is the program's).
//
//   from the queue: a request answered with a part found earlier, no move, no frame. Target <= 1 ms.
//   a search:       a request on an empty queue: the camera moved over the feeder through the safety
//                   service, one frame, "find_bulk", the parts queued. Its wall time is given as the
//                   client polls of the safety request (20 ms each, as the service protocol has them),
//                   the waits for the camera's frames, "find_bulk" on that frame, and the rest.
//                   Target for the rest <= 30 ms.
// "find_bulk" and "fix_stack" alone on full frames are measured by bench_vision.
#include "benchenv.h"
#include "specialrig.h"

#include "findbulk.h"
#include "runhal.h"
#include "securitysrv.h"
#include "specialsrv.h"
#include "videosrv.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using servicetest::special;

namespace {
using Clock = std::chrono::steady_clock;
constexpr int Rounds = 15;

double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool request()
{
    special()->bulkNameSet(QStringLiteral("Bulk03"));
    special()->findBulkBusySet(true);
    return servicetest::waitUntil([]() { return !special()->findBulkBusyGet(); }, 20000)
        && !special()->bulkOutGet().isEmpty();
}
}

int main(int argc, char** argv)
{
    useAssembledInstall(DAVADI_BENCH_APPDIR);
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    auto rig = std::make_unique<servicetest::SpecialRig>();
    if (!rig->ok() || !rig->services.open() || !rig->reset()) {
        std::fprintf(stderr, "bench_special: no simulated machine to run on (install directory %s)\n",
                     qPrintable(qEnvironmentVariable("DAVADI_APP_DIR")));
        return 1;
    }
    rig->services.core().setTimeScale(0);
    SpFindBulk* bulk = rig->services.root()->service->special->findBulk;
    sim::PartKind chip;
    chip.name = "R0402";
    rig->parts->loadBulk("Bulk03", chip, {{1.2, -1.0, -35}, {-1.5, 0.8, 20}, {0.4, 2.2, 60}});

    Clock::time_point locIn, locOut, getIn, getOut;
    QObject::connect(bulk->loc, &QState::entered, [&]() { locIn = Clock::now(); });
    QObject::connect(bulk->loc, &QState::exited, [&]() { locOut = Clock::now(); });
    QObject::connect(bulk->get, &QState::entered, [&]() { getIn = Clock::now(); });
    QObject::connect(bulk->get, &QState::exited, [&]() { getOut = Clock::now(); });

    std::vector<double> queued, total, polls, frames, procedure, rest;
    bool failed = false;
    for (int round = 0; round < Rounds && !failed; ++round) {
        special()->bulkClearSet(QStringLiteral("Bulk03"));
        const auto t0 = Clock::now();
        failed = !request();
        const auto t1 = Clock::now();
        // The procedure alone on the frame the search took.
        QVariantMap params{{"ImgIn", QVariant::fromValue<HObject>(RunHal::toHimage(bulk->get->out.img))},
                           {"RoiX", 800.0}, {"RoiY", 600.0}, {"Bulk", "R0402"}, {"Max", 10}, {"Args", "0.7"},
                           {"ImgOut", QString()}, {"MidX", QString()}, {"MidY", QString()}, {"Rotation", QString()}};
        const auto p0 = Clock::now();
        RunHal::callProc(QStringLiteral("find_bulk"), params);
        const double proc = ms(p0, Clock::now());
        total.push_back(ms(t0, t1));
        polls.push_back(ms(locIn, locOut));
        procedure.push_back(proc);
        frames.push_back(ms(getIn, getOut) - proc);
        rest.push_back(total.back() - polls.back() - ms(getIn, getOut));
        for (int i = 0; i < 2 && !failed; ++i) {
            const auto q0 = Clock::now();
            failed = !request();
            queued.push_back(ms(q0, Clock::now()));
        }
    }
    std::printf("bulk-part search at time scale 0, %d searches, %zu requests from the queue%s\n", Rounds, queued.size(),
                failed ? ", A REQUEST FOUND NO PART" : "");
    std::printf("  request answered from the queue       %8.3f ms (median; target <= 1 ms)\n", median(queued));
    std::printf("  request that searches, wall           %8.2f ms (median)\n", median(total));
    std::printf("    safety request with its client polls %7.2f ms\n", median(polls));
    std::printf("    waits for the camera's frames        %7.2f ms\n", median(frames));
    std::printf("    find_bulk on the frame               %7.2f ms\n", median(procedure));
    std::printf("    the rest                             %7.2f ms (median; target <= 30 ms)\n", median(rest));
    std::fflush(stdout);
    rig.reset();
    return failed ? 1 : 0;
}
