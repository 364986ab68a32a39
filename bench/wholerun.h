#pragma once
// What the benchmarks of whole production runs share: the panel board they run, and their main.
#include "benchenv.h"
#include "runrig.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QPointF>

#include <cstdio>
#include <memory>
#include <vector>

namespace benchwork {

// A board of `columns` x `lines` panels of 60 x 45 mm from (160, 90), each with two marks on its
// diagonal and `parts` components on a grid (by default four a line, 6 mm apart, the first 20 x 15 mm
// from the panel's first mark, turned by quarters in turn); by turns from the left and the right tape
// stack, so that both heads place, panel 1 first.

// Where a panel's parts lie.
struct PanelGrid
{
    int across = 4;         // parts a line
    QPointF from{20, 15};   // the first part from the panel's first mark, mm
    QPointF pitch{6, 6};    // mm
    bool turned = true;     // by quarters in turn, or all at 0
};

struct PanelBoard
{
    PanelBoard(int columns, int lines, int parts, PanelGrid grid = PanelGrid())
    {
        const int panels = columns * lines;
        for (int panel = 0; panel < panels; ++panel) {
            const QPointF corner(160 + panel % columns * 60.0, 90 + panel / columns * 45.0);
            marks.push_back({corner + QPointF(3.5, 3.5), corner + QPointF(56.5, 41.5)});
            for (int i = 0; i < parts; ++i) {
                names.push_back("P" + QByteArray::number(panel + 1) + "-" + QByteArray::number(i + 1));
                panelNames.push_back(QByteArray::number(panel + 1));
            }
        }
        // The rows point into the names, which no longer move.
        for (size_t i = 0; i < names.size(); ++i) {
            const int at = int(i) % parts, panel = int(i) / parts;
            const QPointF p = marks[panel][0] + grid.from +
                              QPointF(grid.pitch.x() * (at % grid.across), grid.pitch.y() * (at / grid.across));
            const bool left = at % 2 == 0;
            rows.push_back({names[i].constData(), "TST-SENSOR", left ? "LeftStack05" : "RightStack03",
                            left ? 4 : 2, p.x(), p.y(), grid.turned ? double(at % 4 * 90) : 0.0,
                            panelNames[i].constData(), "False"});
        }
    }

    std::vector<QByteArray> names, panelNames;
    std::vector<worktest::Row> rows;
    worktest::PanelMarks marks;
};

// The rows of benchmark `name` on the in-process simulator, driven through `rig`: the assembled
// install and no display, the steps' log silenced (the figures are what the benchmark prints), the
// Python modules loaded. `ready` adds what the rows need; `report` prints after them and gives the
// exit status. 1 when there is no machine to run on.
template <class Ready, class Report>
int runRows(int argc, char** argv, const char* name, std::unique_ptr<worktest::RunRig>& rig, Ready ready,
            Report report)
{
    useAssembledInstall(DAVADI_BENCH_APPDIR);
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    RunPy::loadModules(QStringLiteral(DAVADI_BENCH_APPDIR "python/"), true);
    rig = std::make_unique<worktest::RunRig>();
    if (!rig->ok() || !ready()) {
        std::fprintf(stderr, "%s: no simulated machine to run on\n", name);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int status = report();
    rig.reset();
    return status;
}

} // namespace benchwork
