// A day of panel boards: board after board of 3 x 2 panels, two marks a panel and 12 components on
// each (72 a board), run to its end and Run pressed again for the next, as the work page drives a run
// (tests/work/runrig.h) on the in-process simulator at time scale 0. Every board is a pass of its own,
// so each has its marks found before its first part goes down, and its panels anchored again as the
// strategy asks: the figures count placements and boards, never anchorings.
//
// After a warm-up of 7 boards (504 placements: caches, pools and the run log's first pages fill),
// and after every 7 boards more up to 56 (4,032 placements), it reads:
//   resident      the resident memory, kB, and its anonymous part (heap, pools, stacks)
//   heap          what the program's allocations hold (kB, of every malloc arena) and what the
//                 arenas keep from the system for them: held beyond what is used is free space the
//                 allocator keeps (camera frames of megabytes come from the heap, see camerasteps;
//                 a frame being decoded as it reads adds some megabytes to what is used)
//   descriptors   the open file descriptors, the fewest over a second at rest
//   python        the Python engine's allocated blocks (its objects and what they hold)
//   sqlite        the memory SQLite holds for every connection of the process, kB (page caches,
//                 statements, schemas): Qt's and Python's share the one library
// Over the 4,032 placements the resident memory must stay within 0.5 % and the descriptors flat;
// the run's failed placements (a cycle's result "CompErr" or "NoComp": the part dumped and picked
// again) are counted and each is named as it happens, with the board, the head, the part, the result
// and what the program logged as its reason in that cycle; every board must end with each of its
// parts on its pad: a board that ends with one not placed fails the run (non-zero exit), a line
// naming the board and the part. The simulator's and the rig's own
// records (what the simulator was given, where parts landed, the dialogs shown) are let go after
// every board, so what grows is the program's.
#include "runrig.h"
#include "wholerun.h"

#include "assemble.h"
#include "component.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <malloc.h>

namespace {

constexpr int Columns = 3, Rows = 2, PartsPerPanel = 12;
constexpr int PerBoard = Columns * Rows * PartsPerPanel;
constexpr int WarmUpBoards = 7;
constexpr int SoakBoards = 56;
constexpr int ReadEvery = 7; // boards
constexpr double MostGrowth = 0.005;
// How far from its pad (on the board where it lies) a part counts as placed, mm.
constexpr double OnPad = 0.1;
const servicetest::BoardPose Pose{0.8, {0.3, -0.2}};

struct Reading
{
    int placements = 0;
    long resident = 0, anonymous = 0; // kB
    long heapUsed = 0, heapHeld = 0;  // kB
    int descriptors = 0;
    long pythonBlocks = 0;
    long sqliteKb = 0;
};

// The descriptors open at rest: the fewest over a second, so that a camera connection whose far end
// the simulator's thread is still closing counts as closed; one kept open counts every time.
int descriptorsAtRest()
{
    int fewest = std::numeric_limits<int>::max();
    for (int i = 0; i < 5; ++i) {
        fewest = std::min(
            fewest, int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()));
        QEventLoop pause;
        QTimer::singleShot(200, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return fewest;
}

Reading readNow(int placements)
{
    Reading r;
    r.placements = placements;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        const long page = sysconf(_SC_PAGESIZE) / 1024;
        if (fields.size() >= 3) {
            r.resident = fields[1].toLong() * page;
            r.anonymous = (fields[1].toLong() - fields[2].toLong()) * page;
        }
    }
    const struct mallinfo2 heap = mallinfo2();
    r.heapUsed = long((heap.uordblks + heap.hblkhd) / 1024);
    r.heapHeld = long((heap.arena + heap.hblkhd) / 1024);
    r.descriptors = descriptorsAtRest();
    r.pythonBlocks = RunPy::callScript(QStringLiteral("sys.getallocatedblocks()")).toLongLong();
    r.sqliteKb = long(sqlite3_memory_used() / 1024);
    return r;
}

std::unique_ptr<worktest::RunRig> rig;
std::vector<Reading> readings;
int boardsRun = 0, placedParts = 0, failedParts = 0;
QStringList notPlaced; // "board N: designator (panel P)"

// The warnings the program logged since the assembly cycle began (a failed placement's reasons: the
// step that refused, the check that did not pass), from any thread; let go as each cycle begins. Over
// the whole soak each kind of warning is counted (its text without numbers): how often an exchange
// with the simulated bridge went unanswered and was repeated, say, tells how hard the machine pressed.
QMutex cycleLogLock;
QStringList cycleLog;
QMap<QString, int> warningsSeen;
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& line)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    static const QRegularExpression numbers(QStringLiteral("[0-9]+"));
    QMutexLocker guard(&cycleLogLock);
    cycleLog << line;
    ++warningsSeen[QString(line).replace(numbers, QStringLiteral("#")).left(120)];
}
void newCycle(bool busy)
{
    QMutexLocker guard(&cycleLogLock);
    if (busy)
        cycleLog.clear();
}

// Which check a failed result stands for, as the assembly cycle and its alignments decide it.
QString failedCheck(const QVariantMap& result)
{
    if (result.value(QStringLiteral("state")).toString() == QLatin1String("NoComp"))
        return QStringLiteral("nothing seen on the nozzle");
    if (result.contains(Assemble::PlaceRefused))
        return QStringLiteral("the place refused for its target (%1)").arg(result.value(Assemble::PlaceRefused).toString());
    if (result.value(QStringLiteral("sizeH")).toDouble() == 0 && result.value(QStringLiteral("sizeV")).toDouble() == 0)
        return QStringLiteral("no measurement: a feed, pick or place refused, or no alignment answered");
    return QStringLiteral("the measured size off the part's by the deviation or more");
}

// A failed placement as it happens: which board, head and part, the result, the check it failed and
// the sizes checked, and the cycle's warnings.
void nameFailure(int head, const QVariantMap& result)
{
    const AssembleEvent* assembly = AssembleEvent::AssembleEventSolo.get();
    const QSqlRecord comp = head == 1 ? assembly->comp1Get() : assembly->comp2Get();
    QString why;
    {
        QMutexLocker guard(&cycleLogLock);
        why = cycleLog.isEmpty() ? QStringLiteral("nothing logged") : cycleLog.join(QStringLiteral("; "));
    }
    std::printf("failed placement on board %d, head %d, %s (panel %d, %s alignment): %s, %s; measured %.3f x %.3f mm "
                "against %.3f x %.3f mm within %.3f; logged: %s\n",
                boardsRun + 1, head, qPrintable(Component::text(comp, "Designator")), Component::panel(comp),
                qPrintable(Component::text(comp, "AligmentMethod")),
                qPrintable(result.value(QStringLiteral("state")).toString()), qPrintable(failedCheck(result)),
                result.value(QStringLiteral("sizeH")).toDouble(), result.value(QStringLiteral("sizeV")).toDouble(),
                Component::number(comp, "Width"), Component::number(comp, "Length"),
                Component::number(comp, "Deviation"), qPrintable(why));
    std::fflush(stdout);
}

// The parts of `board` that no nozzle set down on their pads of the board as it lies: what a board
// that ended complete must not have.
QStringList partsNotPlaced(const benchwork::PanelBoard& board)
{
    const auto landed = rig->special.parts->landed();
    QStringList missing;
    for (const worktest::Row& r : board.rows) {
        const QPointF pad = Pose(QPointF(r.x, r.y));
        const bool placed = std::any_of(landed.begin(), landed.end(), [&pad](const auto& l) {
            return l.where == "board" && std::hypot(l.x - pad.x(), l.y - pad.y()) <= OnPad;
        });
        if (!placed)
            missing << QStringLiteral("%1 (panel %2)").arg(QString::fromUtf8(r.designator), QString::fromUtf8(r.panel));
    }
    return missing;
}

// A new board on the platform: the simulator forgets the parts set down on the last one, the peels
// that fed them and the camera settings it was given, the tapes loaded afresh; the rig's records of
// the dialogs shown let go.
void layNewBoard()
{
    worktest::RunRig& run = *rig;
    run.special.services.world().with([](sim::MachineState& m) {
        m.placed.clear();
        m.placed.shrink_to_fit();
        m.peelLog.clear();
        m.peelLog.shrink_to_fit();
    });
    for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
        run.special.parts->loadTape(stack, handlingtest::partOf(), PerBoard / 2 + 10, pitch);
    run.special.cams.clearControlLog();
    run.special.services.motion.dialogs.clear();
    run.dialogs.clear();
}

// One board run from Run to its end and back to standby, where the machine rests between boards and
// the readings are taken; false when it did not end complete. A part it did not place is named in
// `notPlaced` (and printed at once), the board counted all the same.
bool runBoard(const benchwork::PanelBoard& board, QString* why)
{
    worktest::RunRig& run = *rig;
    layNewBoard();
    run.pressRun();
    const bool ended =
        servicetest::waitUntil([]() { return worktest::work()->workStateGet() != QLatin1String("active"); },
                               PerBoard * 2000 + 120000);
    if (!ended || !run.dialogs.contains(QStringLiteral("info 工作完成")) || !run.inStandby(60000))
        return *why = QStringLiteral("board %1 did not end complete: %2").arg(boardsRun + 1).arg(run.shown()),
               false;
    ++boardsRun;
    for (const QString& part : partsNotPlaced(board)) {
        notPlaced << QStringLiteral("board %1: %2").arg(boardsRun).arg(part);
        std::printf("board %d ended complete without %s placed\n", boardsRun, qPrintable(part));
        std::fflush(stdout);
    }
    return true;
}

double growth(long Reading::*part)
{
    if (readings.size() < 2 || readings.front().*part <= 0)
        return 0;
    return double(readings.back().*part - readings.front().*part) / double(readings.front().*part);
}

void boardSoak(benchmark::State& state)
{
    worktest::RunRig& run = *rig;
    const benchwork::PanelBoard board(Columns, Rows, PartsPerPanel);
    sim::BridgeCore& core = run.special.services.core();
    if (!run.reset()) {
        state.SkipWithError("no machine reset");
        return;
    }
    core.setTimeScale(0);
    core.setTraceLimit(0);
    core.clearTrace();
    if (!run.makeJob("soak.pcb", board.rows, board.marks, Pose) ||
        !run.enterWork("soak.pcb")) {
        state.SkipWithError(qPrintable("no job in standby: " + run.shown()));
        return;
    }
    auto count = [](int head, const QVariantMap& result) {
        const QString s = result.value(QStringLiteral("state")).toString();
        if (s == QLatin1String("CompOK")) {
            ++placedParts;
        } else if (s == QLatin1String("CompErr") || s == QLatin1String("NoComp")) {
            ++failedParts;
            nameFailure(head, result);
        }
    };
    AssembleEvent* assembly = AssembleEvent::AssembleEventSolo.get();
    const QList<QMetaObject::Connection> counting{
        QObject::connect(assembly, &AssembleEvent::result1Changed, [count](const QVariantMap& r) { count(1, r); }),
        QObject::connect(assembly, &AssembleEvent::result2Changed, [count](const QVariantMap& r) { count(2, r); }),
        QObject::connect(assembly, &AssembleEvent::busyChanged, newCycle)};
    const QtMessageHandler silent = qInstallMessageHandler(keepWarnings);
    for (auto _ : state) {
        for (int b = 0; b < WarmUpBoards + SoakBoards; ++b) {
            QString why;
            if (!runBoard(board, &why)) {
                state.SkipWithError(qPrintable(why));
                break;
            }
            const int after = b + 1 - WarmUpBoards;
            if (after >= 0 && after % ReadEvery == 0)
                readings.push_back(readNow(placedParts));
        }
    }
    for (const auto& c : counting)
        QObject::disconnect(c);
    qInstallMessageHandler(silent);
    run.leaveWork();
    state.counters["boards"] = boardsRun;
    state.counters["placed"] = placedParts;
    state.counters["failed"] = failedParts;
    state.counters["not_placed"] = notPlaced.size();
    state.counters["rss_growth"] = growth(&Reading::resident);
    state.counters["anon_growth"] = growth(&Reading::anonymous);
}
BENCHMARK(boardSoak)->Unit(benchmark::kSecond)->Iterations(1);

void printReadings()
{
    std::printf("\nboard soak: %d boards of %d placements at time scale 0, %d placed, %d failed; after %d "
                "boards and then:\n",
                boardsRun, PerBoard, placedParts, failedParts, WarmUpBoards);
    const Reading first = readings.empty() ? Reading() : readings.front();
    for (const Reading& r : readings)
        std::printf(
            "  %5d placed  resident %8ld kB %+6ld   anonymous %8ld kB %+6ld   heap used %8ld kB %+6ld   "
            "held %8ld kB %+6ld   descriptors %3d %+d   python blocks %8ld %+7ld   sqlite %6ld kB %+5ld\n",
            r.placements, r.resident, r.resident - first.resident, r.anonymous, r.anonymous - first.anonymous,
            r.heapUsed, r.heapUsed - first.heapUsed, r.heapHeld, r.heapHeld - first.heapHeld, r.descriptors,
            r.descriptors - first.descriptors, r.pythonBlocks, r.pythonBlocks - first.pythonBlocks,
            r.sqliteKb, r.sqliteKb - first.sqliteKb);
    const int placements = readings.empty() ? 0 : readings.back().placements - first.placements;
    std::printf("  over %d placements: resident %+.2f %% (at most %+.2f %%), anonymous %+.2f %%, descriptors "
                "%+d\n",
                placements, growth(&Reading::resident) * 100, MostGrowth * 100,
                growth(&Reading::anonymous) * 100,
                readings.empty() ? 0 : readings.back().descriptors - first.descriptors);
    for (const QString& part : notPlaced)
        std::printf("  not placed on a board that ended complete: %s\n", qPrintable(part));
    for (auto w = warningsSeen.cbegin(); w != warningsSeen.cend(); ++w)
        std::printf("  warned %d times: %s\n", w.value(), qPrintable(w.key()));
    std::fflush(stdout);
}

bool flat()
{
    if (readings.size() < 2)
        return false;
    return growth(&Reading::resident) <= MostGrowth &&
           readings.back().descriptors <= readings.front().descriptors;
}

} // namespace

int main(int argc, char** argv)
{
    return benchwork::runRows(
        argc, argv, "bench_boardsoak", rig, []() { return RunPy::evalScript(QStringLiteral("import sys")); },
        []() {
            printReadings();
            return flat() && failedParts == 0 && notPlaced.isEmpty() ? 0 : 1;
        });
}
