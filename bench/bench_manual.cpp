// A slider drag as the head page sends it: one height message per millisecond to each head for 2 s,
// with the manual machine open on the in-process simulator at time scale 1 (moves take their modelled
// time). Printed: the messages and the commands per head, the gaps between a head's commands (the
// follow loop's bound: at most one per 100 ms plus one exchange, so the bridge never queues), the
// last height reaching the head, and the GUI thread's own time per message.
#include "benchenv.h"
#include "motionrig.h"

#include "eventobjects.h"
#include "machine.h"
#include "manual.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int DragMs = 2000;
constexpr double From = -4, To = 35;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct HeadFigures
{
    int commands = 0;
    double minGapMs = 0, medianGapMs = 0, maxGapMs = 0;
    int lastHundredths = 0;
};

HeadFigures figures(sim::BridgeCore& core, uint32_t fid)
{
    HeadFigures f;
    std::vector<double> gaps;
    int64_t previous = -1;
    for (const motiontest::BusCommand& c : motiontest::commandsTo(core, fid, HeadCmd_HGH_SET)) {
        ++f.commands;
        if (previous >= 0)
            gaps.push_back((c.tUs - previous) / 1000.0);
        previous = c.tUs;
        f.lastHundredths = canGetS16(c.data.data() + 2);
    }
    if (!gaps.empty()) {
        f.minGapMs = *std::min_element(gaps.begin(), gaps.end());
        f.maxGapMs = *std::max_element(gaps.begin(), gaps.end());
        f.medianGapMs = median(gaps);
    }
    return f;
}
}

int main(int argc, char** argv)
{
    useAssembledInstall(DAVADI_BENCH_APPDIR);
    QCoreApplication app(argc, argv);
    // The steps log; the figures are what this program prints.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    motiontest::MotionRig rig(1.0);
    if (!rig.ok()) {
        std::fprintf(stderr, "bench_manual: no simulated machine to run on (install directory %s)\n",
                     qPrintable(qEnvironmentVariable("DAVADI_APP_DIR")));
        return 1;
    }
    rig.core().setTraceLimit(200000);
    Machine manual(QStringLiteral("manual_machine"), ManualEvent::ManualEventSolo.get(),
                   [](QState* parent) { return new Manual(parent); });
    ManualEvent* event = ManualEvent::ManualEventSolo.get();
    event->cppMsg({{"machine", "open"}});
    spin(300);
    rig.core().clearTrace();

    const double base = DatabaseEvent::dbEventSolo->pickHeightBaseGet();
    std::vector<double> perMessageUs;
    int posted = 0;
    double last = 0;
    QElapsedTimer drag;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        const qint64 t = drag.elapsed();
        if (t >= DragMs) {
            tick.stop();
            loop.quit();
            return;
        }
        last = From + (To - From) * double(t) / DragMs + base;
        for (int chl : {1, 2}) {
            QElapsedTimer one;
            one.start();
            event->cppMsg({{"head", "setHeight"}, {"chl", chl}, {"height", last}});
            perMessageUs.push_back(one.nsecsElapsed() / 1000.0);
        }
        ++posted;
    });
    drag.start();
    tick.start();
    loop.exec();
    spin(1000);   // the newest targets go out
    event->cppMsg({{"machine", "close"}});
    spin(100);

    std::printf("slider drag: %d height messages per head in %d ms (time scale 1)\n", posted, DragMs);
    bool bounded = true;
    for (int chl : {1, 2}) {
        const HeadFigures f = figures(rig.core(), chl == 1 ? Head1Cmd : Head2Cmd);
        bounded = bounded && f.commands > 1 && f.minGapMs >= 100.0;
        std::printf("  head %d: %3d commands; gap between commands min %6.1f ms, median %6.1f ms, max %6.1f ms; "
                    "last height %.2f mm (last sent %.2f mm)\n",
                    chl, f.commands, f.minGapMs, f.medianGapMs, f.maxGapMs, f.lastHundredths / 100.0, last);
    }
    std::printf("  GUI thread per message: median %.1f us, max %.1f us (%zu messages)\n", median(perMessageUs),
                perMessageUs.empty() ? 0.0 : *std::max_element(perMessageUs.begin(), perMessageUs.end()),
                perMessageUs.size());
    std::printf("  %s\n", bounded ? "at most one command per head per 100 ms plus one exchange"
                                  : "A HEAD GOT COMMANDS CLOSER THAN 100 MS APART (or none)");
    return bounded ? 0 : 1;
}
