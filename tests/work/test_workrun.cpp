// Whole production runs on a job of two panels anchored by their own marks on a board that lies
// shifted and turned by 2.5 degrees, driven as the work page drives them (runrig.h).
#include "cmdqueue.h"
#include "fiducialsearch.h"
#include "flushstandin.h"
#include "locate.h"
#include "runrig.h"
#include "spaffine.h"
#include "specialsrv.h"
#include "logcapture.h"
#include "sqlfile.h"
#include "sqlmodel.h"
#include "testshard.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>

#include <cmath>
#include <complex>

using servicetest::SpecialRig;
using servicetest::spin;
using servicetest::waitUntil;
using worktest::Row;
using worktest::work;

namespace {
// The board of these runs: turned and shifted against its taught pose.
struct Pose : servicetest::BoardPose
{
    Pose() : BoardPose{2.5, {0.6, -0.4}} {}
};

// Odd count (five placed), so head 2 idles in one cycle; S1 is skipped.
const std::vector<Row> Rows = {
    {"L1", "TST-SENSOR", "LeftStack05", 4, 190, 150, 30, "1", "False"},
    {"R1", "TST-CAMERA", "RightStack03", 2, 230, 150, 90, "1", "False"},
    {"S1", "TST-SENSOR", "LeftStack05", 4, 200, 175, 0, "1", "True"},
    {"N1", "TST-NONE", "LeftStack07", 4, 240, 130, 0, "2", "False"},
    {"T1", "TST-SENSOR", "Tray01", 0, 250, 165, 0, "2", "False"},
    {"L2", "TST-SENSOR", "LeftStack05", 4, 205, 140, 0, "2", "False"},
};
// Within the travel as the job gives them, beyond it (Y above 410 mm) once the anchoring has turned
// them with the board: their places are refused during the run, not at Run.
const std::vector<Row> BeyondOnceAnchored = {
    {"B1", "TST-SENSOR", "LeftStack05", 4, 400, 409.9, 0, "1", "False"},
    {"B2", "TST-SENSOR", "LeftStack07", 4, 380, 409.9, 0, "1", "False"},
};
// Where a nozzle sets a part down, mm: the pick height base, the part's thickness and the board's.
constexpr double PlaceHeight = -16 + 0.35 + 1.0;
const worktest::PanelMarks Marks{{{160, 100}, {290, 200}}, {{170, 190}, {280, 110}}};

double apart(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Where the similarity that takes the two points `from` onto the two points `to` takes `p`: where a
// panel anchored by its two marks places a point of it.
QPointF similar(const QList<QPointF>& from, const QList<QPointF>& to, QPointF p)
{
    using Z = std::complex<double>;
    const auto z = [](QPointF q) { return Z(q.x(), q.y()); };
    const Z w = z(to[0]) + (z(to[1]) - z(to[0])) / (z(from[1]) - z(from[0])) * (z(p) - z(from[0]));
    return {w.real(), w.imag()};
}

// A board cut into panels, `columns` to a row (panel 1 at the lower left, the lower row first), taught
// with its lower left corner at `corner` and each row after the first shifted sideways by `rowShift`.
// Each panel has two marks (`marks`, from the panel's lower left corner) and twelve pads in rows of
// four, `pitch` apart from `firstPad`. `pose` is where the run finds it.
struct PanelBoard
{
    struct Layout
    {
        int columns, panels;
        QSizeF panel;
        QPointF corner;
        double rowShift;
        std::array<QPointF, 2> marks;
        QPointF firstPad, pitch;
        const char* pads; // the designators' first letter
    };
    // 190 x 123 mm in 3 x 2 panels from (160, 90), each panel's two marks on its left edge 3.5 mm in
    // from its corners: with the rows in line a lower panel's upper mark and the upper panel's lower
    // one lie 7 mm apart.
    static Layout threeByTwo(double rowShift)
    {
        const QSizeF panel(190.0 / 3, 123.0 / 2);
        return {3, 6, panel, {160, 90}, rowShift, {QPointF(3.5, 3.5), QPointF(3.5, panel.height() - 3.5)},
                {14, 12}, {12, 16}, "P"};
    }
    // Two panels of 45 x 35 mm side by side from (170, 100), each panel's marks on its diagonal, 3.5 mm
    // in from its corners and 42.2 mm apart.
    static Layout pair()
    {
        return {2, 2, {45, 35}, {170, 100}, 0, {QPointF(3.5, 3.5), QPointF(37.5, 28.5)}, {9, 9}, {8, 7}, "Q"};
    }
    // 300 x 80 mm in six panels in a row from (125, 95), each panel's marks on its diagonal, 3.5 mm in
    // from its corners and 84.7 mm apart. Longer than the simulator's board area (X 150 to 400).
    static Layout oneBySix()
    {
        const std::array<QPointF, 2> marks{QPointF(3.5, 3.5), QPointF(46.5, 76.5)};
        return {6, 6, {50, 80}, {125, 95}, 0, marks, {8, 12}, {10, 18}, "S"};
    }

    static constexpr int Pads = 12;
    // From the centre of the picture the marks are matched in to its edge, mm: the top camera's
    // preview, 1400 pixels square at 0.015 mm a pixel.
    static constexpr double Sight = 1400 * 0.015 / 2;
    servicetest::BoardPose pose;

    PanelBoard(const Layout& layout, const servicetest::BoardPose& pose) : pose(pose)
    {
        std::vector<QPointF> corners;
        for (int panel = 1; panel <= layout.panels; ++panel) {
            const int row = (panel - 1) / layout.columns;
            const QPointF corner = layout.corner + QPointF((panel - 1) % layout.columns * layout.panel.width() + row * layout.rowShift,
                                                           row * layout.panel.height());
            corners.push_back(corner);
            marks.push_back({corner + layout.marks[0], corner + layout.marks[1]});
            panelNames.push_back(QByteArray::number(panel));
            for (int i = 0; i < Pads; ++i)
                names.push_back(layout.pads + QByteArray::number(panel) + "-" + QByteArray::number(i + 1));
        }
        for (int panel = 1; panel <= layout.panels; ++panel)
            for (int i = 0; i < Pads; ++i) {
                const QPointF at = corners[panel - 1] + layout.firstPad
                                   + QPointF(layout.pitch.x() * (i % 4), layout.pitch.y() * (i / 4));
                const bool left = i % 2 == 0;
                rows.push_back({names[(panel - 1) * Pads + i].constData(), "TST-SENSOR",
                                left ? "LeftStack05" : "RightStack03", left ? 4 : 2, at.x(), at.y(), 0,
                                panelNames[panel - 1].constData(), "False"});
            }
    }

    // Whether each of the panel's marks, looked for where it was taught, lies in the picture with no
    // other mark less than 1.5 times as far from the picture's centre (which could not be told from it).
    bool seenWhereTaught(int panel) const
    {
        for (const QPointF& taught : marks[panel - 1]) {
            const QPointF own = pose(taught);
            if (std::max(std::fabs(own.x() - taught.x()), std::fabs(own.y() - taught.y())) > Sight)
                return false;
            for (const QList<QPointF>& other : marks)
                for (const QPointF& m : other)
                    if (m != taught && apart(pose(m), taught) < 1.5 * apart(own, taught))
                        return false;
        }
        return true;
    }

    // The unit normal of panel `panel`'s marks' line, turned from it toward +Y.
    QPointF across(int panel) const
    {
        const QPointF d = marks[panel - 1][1] - marks[panel - 1][0];
        return QPointF(-d.y(), d.x()) / std::hypot(d.x(), d.y());
    }

    std::vector<QByteArray> names, panelNames;
    std::vector<Row> rows;
    worktest::PanelMarks marks;
};
}

class TestWorkRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<worktest::RunRig> run;
    SpecialRig* rig = nullptr;
    Work* root = nullptr;
    Pose board;

    // Every stack the job uses, but `empty`, which is left without parts.
    void loadParts(const std::string& empty)
    {
        const sim::PartKind kind = handlingtest::partOf();
        QVERIFY(rig->parts->loadTape("LeftStack05", kind, empty == "LeftStack05" ? 0 : 10, 4));
        QVERIFY(rig->parts->loadTape("RightStack03", kind, 10, 2));
        QVERIFY(rig->parts->loadTape("LeftStack07", kind, empty == "LeftStack07" ? 0 : 10, 4));
        QVERIFY(rig->parts->loadTray("Tray01", kind));
    }

    // A fresh machine and job: the parts loaded, the board's marks drawn, the job file made.
    void prepareJob(const QString& name = "run.pcb", const std::string& empty = std::string())
    {
        QVERIFY(run->reset());
        loadParts(empty);
        QVERIFY(run->makeJob(name, Rows, Marks, board));
    }

    void enterWork(const QString& name = "run.pcb", const QString& resume = QString())
    {
        QVERIFY2(run->enterWork(name, resume), qPrintable(run->shown()));
    }

private slots:
    void initTestCase()
    {
        run = std::make_unique<worktest::RunRig>();
        QVERIFY(run->ok());
        rig = &run->special;
        root = run->root;
    }

    void cleanupTestCase() { run.reset(); }

private:
    // Parts set down on their pads by a nozzle at the placing height (the pick height base, the part's
    // thickness and the board's); a part let go higher up, as the protection after an abort does, was
    // dropped, not placed.
    std::map<std::string, int> placedOnPads(const std::vector<Row>& rows = Rows) { return placedOnPads(rows, board); }
    // `board` maps a row's place to where its pad lies; `anywhere`: also beyond the simulator's board
    // area, for a board longer than it; `within`: how far from its pad a part may lie, mm.
    template <class Pose>
    std::map<std::string, int> placedOnPads(const std::vector<Row>& rows, const Pose& board, bool anywhere = false,
                                            double within = 0.05)
    {
        std::map<std::string, int> placed;
        for (const auto& l : rig->parts->landed()) {
            if ((l.where != "board" && !anywhere) || std::fabs(l.part.heightMm - PlaceHeight) > 0.5)
                continue;
            for (const Row& r : rows) {
                const QPointF pad = board(QPointF(r.x, r.y));
                if (std::hypot(l.x - pad.x(), l.y - pad.y()) <= within)
                    ++placed[r.designator];
            }
        }
        return placed;
    }

    // The marks of `panels` drawn where `pose` puts them.
    template <class Pose>
    void drawMarks(const worktest::PanelMarks& panels, const Pose& pose)
    {
        std::vector<sim::CameraWorld::Mark> drawn;
        for (const QList<QPointF>& marks : panels)
            for (const QPointF& m : marks)
                drawn.push_back({pose(m).x(), pose(m).y(), 1.0});
        rig->setFiducials(drawn);
    }

    // Calls `f` once, when the run reports its `count`-th part placed; the returned object unhooks it.
    std::unique_ptr<QObject> onPlaced(int count, std::function<void()> f)
    {
        auto scope = std::make_unique<QObject>();
        auto placed = std::make_shared<int>(0);
        const auto report = [placed, count, f](const QVariantMap& result) {
            if (result.value("state").toString() == "CompOK" && ++*placed == count)
                f();
        };
        AssembleEvent* a = AssembleEvent::AssembleEventSolo.get();
        connect(a, &AssembleEvent::result1Changed, scope.get(), report);
        connect(a, &AssembleEvent::result2Changed, scope.get(), report);
        return scope;
    }

    // A board of one mark a panel: panels 1 to `panels` of the 3 x 2 board (each its lower mark, 63 mm
    // apart) laid in turned `laidIn` degrees, `parts` parts a panel; the machine reset, the tapes loaded
    // and the job `name` made. Its rows, panel by panel.
    std::vector<Row> oneMarkJob(PanelBoard& job, const QString& name, int panels, int parts)
    {
        job.marks.resize(size_t(panels));
        for (QList<QPointF>& marks : job.marks)
            marks.removeLast();
        std::vector<Row> rows;
        for (size_t i = 0; i < job.rows.size(); ++i)
            if (i < size_t(panels) * PanelBoard::Pads && int(i % PanelBoard::Pads) < parts)
                rows.push_back(job.rows[i]);
        const bool ok = run->reset()
                        && rig->parts->loadTape("LeftStack05", handlingtest::partOf(), panels * parts + 4, 4)
                        && rig->parts->loadTape("RightStack03", handlingtest::partOf(), panels * parts + 4, 2)
                        && run->makeJob(name, rows, job.marks, job.pose);
        return ok ? rows : std::vector<Row>();
    }

    size_t onBoard()
    {
        const auto landed = rig->parts->landed();
        return std::count_if(landed.begin(), landed.end(), [](const auto& l) { return l.where == "board"; });
    }

    // The run state of a component as a second connection to the job file reads it: what is committed.
    QString stateInFile(const QString& job, const QString& designator)
    {
        QString state = "?";
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(run->workDir() + job);
            QSqlQuery q(db);
            if (db.open() && q.prepare("SELECT r.State FROM RunComp r JOIN Component c ON c.rowid = r.CompRowid WHERE c.Designator = ?")) {
                q.addBindValue(designator);
                if (q.exec() && q.next())
                    state = q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase("peek");
        return state;
    }

    // Everything in the machine that moves: the gantry, the nozzles, the peelers, the parts set down.
    QString motionState()
    {
        sim::World& w = rig->services.world();
        const auto g = w.gantryCounts();
        return QString("%1 %2 %3 %4 %5 %6 %7 %8 %9").arg(g[0]).arg(g[1]).arg(w.head(1).height).arg(w.head(2).height)
            .arg(w.head(1).angle).arg(w.head(2).angle).arg(w.peelLog().size()).arg(rig->parts->landed().size())
            .arg(w.needle());
    }

    // True once the machine has stood still for `window` ms, within `limit` ms.
    bool standsStill(int window, int limit = 30000)
    {
        QElapsedTimer clock, still;
        clock.start();
        still.start();
        QString last = motionState();
        while (clock.elapsed() < limit) {
            spin(50);
            const QString now = motionState();
            if (now != last) {
                last = now;
                still.restart();
            } else if (still.elapsed() >= window) {
                return true;
            }
        }
        return false;
    }

    // Nothing held, no nozzle left lowered.
    void headsUpAndEmpty()
    {
        for (int chl : {1, 2}) {
            QVERIFY2(!rig->services.world().holdsPart(chl), qPrintable(QString("head %1 holds a part").arg(chl)));
            QVERIFY2(rig->services.world().head(chl).height >= 0, qPrintable(QString("head %1 at %2").arg(chl).arg(rig->services.world().head(chl).height)));
        }
    }

    // Still now, and still a second later.
    void heldStill()
    {
        QVERIFY(standsStill(500));
        const QString held = motionState();
        spin(1000);
        QCOMPARE(motionState(), held);
        QVERIFY(!run->dialogs.contains("info 工作完成"));
    }

private slots:
    void wholeJob()
    {
        prepareJob();
        enterWork();
        run->dialogs.clear();
        // when a place motion is announced: the row's state as another connection reads the job file,
        // and whether its part is on the board yet
        QStringList announced;
        auto placing = connect(AssembleEvent::AssembleEventSolo.get(), &AssembleEvent::placingChanged, this, [&](int head) {
            if (head == 0)
                return;
            const QString d = AssembleEvent::AssembleEventSolo->placingGet() == 1
                ? AssembleEvent::AssembleEventSolo->comp1Get().value("Designator").toString()
                : AssembleEvent::AssembleEventSolo->comp2Get().value("Designator").toString();
            announced << d + " " + stateInFile("run.pcb", d) + " " + QString::number(placedOnPads()[d.toStdString()]);
        });
        run->pressRun();
        const bool done = waitUntil([this]() { return run->dialogs.contains("info 工作完成"); }, 120000);
        disconnect(placing);
        if (!done)
            qDebug() << "active:" << root->active->next->active() << root->active->waitAssemble->active()
                     << root->active->waitOriginFix->active() << root->active->waitAffine->active()
                     << root->active->waitRplNzl->active() << AssembleEvent::AssembleEventSolo->busyGet()
                     << work()->pauseGet() << RunPy::callFunc("database.work_strategy", {"work-status", "run.pcb"});
        QVERIFY2(done, qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));

        // each non-skipped component placed once, on its pad of the turned board
        std::map<std::string, int> placed;
        const auto landed = rig->parts->landed();
        int onBoard = 0;
        for (const auto& l : landed) {
            if (l.where != "board")
                continue;
            ++onBoard;
            bool matched = false;
            for (const Row& r : Rows) {
                const QPointF pad = board(QPointF(r.x, r.y));
                if (std::hypot(l.x - pad.x(), l.y - pad.y()) <= 0.05) {
                    ++placed[r.designator];
                    matched = true;
                    if (QString(r.footprint) != "TST-NONE")
                        QVERIFY2(std::fabs(handlingtest::angleOff(l.part.angle, r.rotation + board.degrees)) <= 0.5, r.designator);
                }
            }
            QVERIFY2(matched, qPrintable(QString("a part at (%1, %2)").arg(l.x).arg(l.y)));
            QVERIFY2(std::fabs(l.part.heightMm - PlaceHeight) < 1e-6, qPrintable(QString::number(l.part.heightMm)));
        }
        QCOMPARE(onBoard, 5);
        QCOMPARE(announced.size(), 5);
        for (const QString& a : announced)
            QVERIFY2(a.endsWith(" Placing 0"), qPrintable(announced.join(" | ")));
        for (const Row& r : Rows)
            QCOMPARE(placed[r.designator], QString(r.skip) == "True" ? 0 : 1);
        QVERIFY(!rig->services.world().holdsPart(1) && !rig->services.world().holdsPart(2));
        const QVariantList statuses = WorkFileDB::query("SELECT Designator, Status FROM UnionComplist");
        for (const QVariant& s : statuses) {
            const QVariantMap m = s.toMap();
            QCOMPARE(m.value("Status").toString(), m.value("Designator") == "S1" ? QString() : QString("Done"));
        }
        // the completion list the work page shows holds the same states, row for row
        SqlModel* shown = WorkFileDB::model("UnionComplist");
        QVERIFY(shown);
        QCOMPARE(shown->rowCount(), statuses.size());
        for (int i = 0; i < shown->rowCount(); ++i)
            QCOMPARE(shown->roleData(i, "Status").toString(),
                     statuses.at(i).toMap().value("Status").toString());
        QCOMPARE(SecurityEvent::SecurityEventSolo->lampGet(), QString("Yellow"));
        if (DatabaseEvent::dbEventSolo->logWriteGet()) {
            QCOMPARE(run->logWith("Run"), 1);
            QCOMPARE(run->logWith("CompOK"), 5);
            QCOMPARE(run->logWith("CompDone"), 5);
            QCOMPARE(run->logWith("Abort", "Complete"), 1);
        }
        QCOMPARE(RunPy::callFunc("database.work_strategy", {"is-over", "run.pcb"}).toString(), QString("true"));
    }

    // Pause holds the machine after the motion under way; each step lets the run through the next gate
    // and pauses it again; the cover opened holds it too, closed it lets the run go on to the end.
    void pauseStepAndCover()
    {
        prepareJob();
        enterWork();
        run->pressRun();
        QVERIFY2(waitUntil([this]() { return !placedOnPads().empty(); }, 120000), qPrintable(run->shown()));
        work()->pauseSet(true);
        heldStill();
        if (QTest::currentTestFailed())
            return;

        work()->stepModeSet(true);
        const QString paused = motionState();
        bool moved = false;
        for (int i = 0; i < 20 && !moved; ++i) {
            work()->pauseSet(false);
            QVERIFY(waitUntil([]() { return work()->pauseGet(); }, 20000));
            heldStill();
            if (QTest::currentTestFailed())
                return;
            moved = motionState() != paused;
        }
        QVERIFY(moved);
        work()->stepModeSet(false);

        rig->services.world().setCover(false);
        QVERIFY(waitUntil([]() { return !SecurityEvent::SecurityEventSolo->safeCoverGet(); }, 5000));
        run->continueRun();
        heldStill();
        if (QTest::currentTestFailed())
            return;
        rig->services.world().setCover(true);
        QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
        auto placed = placedOnPads();
        for (const Row& r : Rows)
            QCOMPARE(placed[r.designator], QString(r.skip) == "True" ? 0 : 1);
        QVERIFY(run->inStandby(60000));
    }

    // The nozzle-change point in standby, with the seeded scales: the gantry there in counts, the
    // nozzles lowered for the operator.
    void replaceInStandby()
    {
        prepareJob();
        enterWork();
        QVERIFY(waitUntil([this]() { return root->standby->nzlOpt->replaceWait->active(); }, 20000));
        QSignalSpy busy(work(), &WorkEvent::standbyBusyChanged);
        work()->cppMsg({{"nozzle", "replace"}});
        QVERIFY(waitUntil([&busy]() { return busy.count() >= 2 && !work()->standbyBusyGet(); }, 60000));
        const auto counts = rig->services.world().gantryCounts();
        QCOMPARE(counts[0], 59900.0);
        QCOMPARE(counts[1], 100.0);
        for (int chl : {1, 2})
            QCOMPARE(rig->services.world().head(chl).height, -1700);
    }

    // An empty stack of line-sensor parts: NoComp entries, the retries, a red lamp and the pick-failure message; "跳过料栈"
    // and Run place the rest.
    void pickFailureAndSkipStack()
    {
        prepareJob("run.pcb", "LeftStack05");
        enterWork();
        run->pressRun();
        QVERIFY2(waitUntil([this]() { return run->dialogs.filter("取料").size() == 1; }, 120000), qPrintable(run->shown()));
        QVERIFY(run->dialogs.contains("lamp Red"));
        QVERIFY2(run->dialogs.filter("取料").first().contains("TST-SENSOR(LeftStack05)取料L1失败!"), qPrintable(run->shown()));
        QVERIFY(work()->pauseGet());
        QVERIFY(root->active->next->active());
        QVERIFY(standsStill(300));
        headsUpAndEmpty();  // the failed picks left nothing lowered or held
        if (DatabaseEvent::dbEventSolo->logWriteGet())
            QCOMPARE(run->logWith("NoComp", "L1|%"), 2);  // PickRetry 2
        RunPy::callFunc("database.work_strategy", {"skip-stack", "run.pcb", 0});
        run->continueRun();  // the popup's continue
        QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
        auto placed = placedOnPads();
        for (const char* d : {"R1", "N1", "T1"})
            QCOMPARE(placed[d], 1);
        QCOMPARE(placed["L1"] + placed["L2"], 0);
        QVERIFY(run->inStandby(60000));
    }

    // A part kept on the nozzle after placing: the run pauses, the component stays pending and is
    // placed once after the nozzle has been cleared and Run pressed.
    void stuckPart()
    {
        prepareJob();
        rig->parts->setSticky(1, true);
        enterWork();
        run->pressRun();
        QVERIFY2(run->runUntil("tips 贴装后吸嘴上仍有元件!"), qPrintable(run->shown()));
        QVERIFY(work()->pauseGet());
        QCOMPARE(placedOnPads()["L1"], 0);
        const QVariantList l1 = WorkFileDB::query("SELECT Status FROM UnionComplist WHERE Designator = 'L1'");
        QCOMPARE(l1.value(0).toMap().value("Status").toString(), QString());
        rig->parts->setSticky(1, false);
        rig->services.world().removePart(1);  // the operator clears the nozzle
        run->continueRun();
        QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
        auto placed = placedOnPads();
        for (const Row& r : Rows)
            QCOMPARE(placed[r.designator], QString(r.skip) == "True" ? 0 : 1);
        QVERIFY(run->inStandby(60000));
    }

    // A part kept on head 1, at real machine timing, so its check ends after the run has moved on:
    // the part stays on the nozzle, the row is pending again and the operator is told, whether the
    // run went on to the next panel, reached its completion or was aborted; each component is placed
    // once in the end. (A failure path waiting for the check is in test_work.)
    void lateRetention_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("mid-job") << "mid";
        QTest::newRow("last part") << "last";
        QTest::newRow("abort after the placement") << "abort";
    }

    void lateRetention()
    {
        QFETCH(QString, moment);
        QVERIFY(run->reset());
        loadParts(std::string());
        const std::vector<Row> rows = moment == "mid" ? std::vector<Row>{Rows[0], Rows[5]} : std::vector<Row>{Rows[0]};
        QVERIFY(run->makeJob("late.pcb", rows, Marks, board));
        enterWork("late.pcb");
        rig->parts->setSticky(1, true);
        rig->services.core().setTimeScale(1.0);
        run->dialogs.clear();
        run->pressRun();
        if (moment == "abort") {
            QVERIFY2(waitUntil([this]() { return run->dialogs.contains("result1 CompOK"); }, 120000), qPrintable(run->shown()));
            run->logKey("Abort");
            work()->workStateSet("init");  // the work page's abort button, right after the placement
        }
        QVERIFY2(run->runUntil("tips 贴装后吸嘴上仍有元件!"), qPrintable(run->shown()));
        QVERIFY(rig->services.world().holdsPart(1));
        QCOMPARE(placedOnPads()["L1"], 0);
        QCOMPARE(stateInFile("late.pcb", "L1"), QString());
        QVERIFY(!run->dialogs.contains("info 工作完成"));
        if (DatabaseEvent::dbEventSolo->logWriteGet())
            QCOMPARE(run->logWith("Retention", "L1|%"), 1);
        rig->services.core().setTimeScale(0.0);
        rig->parts->setSticky(1, false);
        rig->services.world().removePart(1);  // the operator clears the nozzle
        if (moment == "abort") {
            QVERIFY(run->inStandby(60000));
            // nothing of the pass is on the board, so nothing to resume: the next Run goes on with it
            QCOMPARE(RunPy::callFunc("database.work_strategy", {"is-over", "late.pcb"}).toString(),
                     QString("true"));
            run->pressRun();
        } else {
            run->continueRun();
        }
        QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
        auto placed = placedOnPads();
        for (const Row& r : rows)
            QCOMPARE(placed[r.designator], 1);
        QVERIFY(run->inStandby(60000));
    }

    // Where an interruption of a cycle falls, on a job of two components of one panel (A1 on head 1,
    // A2 on head 2): what is left on the machine, the rows as the job file holds them, the question
    // the next Run puts and, after the operator's answer as the board shows it, every component
    // placed once. "refused": the anchoring carries A1's target beyond the travel, so head 1's place
    // is refused and A1 set aside, and head 2 is cut after its part landed. "unrecorded": another
    // connection holds the job file's write lock while head 1's part would go down, so its record
    // fails: the part is dumped, not placed.
    void interruptions_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("cutHead");      // the head whose placement the abort cuts (0: none)
        QTest::addColumn<bool>("landed");      // abort once that head's part is on the board
        QTest::addColumn<QStringList>("held"); // the heads still holding a part after the abort
        QTest::addColumn<QString>("asked");    // the rows the question names
        QTest::newRow("at the record") << "record" << 1 << false << QStringList{"1", "2"} << "A1";
        // the operator's ways to a new pass before the next Run: each keeps the row to be asked
        QTest::newRow("at the record, then 定位 to the first row")
            << "locate" << 1 << false << QStringList{"1", "2"} << "A1";
        QTest::newRow("part landed, then 否 to resume") << "no" << 1 << true << QStringList{"2"} << "A1";
        QTest::newRow("part landed, before Done") << "landed" << 1 << true << QStringList{"2"} << "A1";
        QTest::newRow("head 1 refused, head 2 cut after landing")
            << "refused" << 2 << true << QStringList{"1"} << "A2";
        QTest::newRow("record not committed") << "unrecorded" << 0 << false << QStringList{} << "";
    }

    void interruptions()
    {
        QFETCH(QString, where);
        QFETCH(int, cutHead);
        QFETCH(bool, landed);
        QFETCH(QStringList, held);
        QFETCH(QString, asked);
        const QString job = "cut.pcb";
        std::vector<Row> rows = {{"A1", "TST-SENSOR", "LeftStack05", 4, 190, 150, 0, "1", "False"},
                                 {"A2", "TST-SENSOR", "LeftStack07", 4, 240, 130, 0, "1", "False"}};
        if (where == "refused") {
            rows[0].x = BeyondOnceAnchored[0].x;
            rows[0].y = BeyondOnceAnchored[0].y;
        }
        QVERIFY(run->reset());
        loadParts(std::string());
        QVERIFY(run->makeJob(job, rows, {Marks[0]}, board));
        enterWork(job);
        if (landed)
            rig->services.core().setTimeScale(1.0);
        run->dialogs.clear();

        AssembleEvent* a = AssembleEvent::AssembleEventSolo.get();
        bool cut = false;
        QStringList heldAtCut;
        auto abort = [this, &cut, &heldAtCut]() {
            cut = true;
            run->logKey("Abort");
            work()->workStateSet("init"); // the work page's abort button
            // the machine as the abort found it (its protection then closes the valves)
            for (int chl : {1, 2})
                if (rig->services.world().holdsPart(chl))
                    heldAtCut << QString::number(chl);
        };
        // at the record: as the run records the head's row; after landing: polled while it goes down
        auto atRecord = connect(a, &AssembleEvent::placingChanged, this, [&](int head) {
            if (!cut && !landed && head == cutHead && head != 0 && work()->workStateGet() == "active")
                abort();
        });
        QTimer poll;
        poll.setInterval(2);
        size_t before = 0;
        connect(&poll, &QTimer::timeout, this, [&]() {
            const size_t now = onBoard();
            if (!cut && a->placingGet() == cutHead && now > before)
                abort();
            before = now;
        });
        if (landed)
            poll.start();
        // another connection holding the write lock while the first cycle places
        QSqlDatabase lock;
        if (where == "unrecorded") {
            lock = QSqlDatabase::addDatabase("QSQLITE", "locker");
            lock.setDatabaseName(run->workDir() + job);
            QVERIFY(lock.open());
        }
        auto hold = connect(a, &AssembleEvent::busyChanged, this, [&](bool busy) {
            if (busy && lock.isOpen() && !cut) {
                cut = true;
                QVERIFY(QSqlQuery(lock).exec("BEGIN IMMEDIATE"));
            }
        });
        auto release = connect(a, &AssembleEvent::result1Changed, this, [&]() {
            if (lock.isOpen())
                QSqlQuery(lock).exec("COMMIT");
        });
        // the handlers hold this case's locals: none outlives it, however it ends
        const auto unhook = qScopeGuard([&]() {
            for (const auto& c : {atRecord, hold, release})
                disconnect(c);
            poll.stop();
        });
        run->pressRun();

        if (where == "unrecorded") {
            QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
            disconnect(hold);
            disconnect(release);
            lock.close();
            lock = QSqlDatabase();
            QSqlDatabase::removeDatabase("locker");
            QVERIFY2(run->dialogs.contains("tips A1的贴装记录无法保存,元件已抛料!"),
                     qPrintable(run->shown()));
            QVERIFY(run->dialogs.contains("result1 CompErr"));
            int dumped = 0;
            for (const auto& l : rig->parts->landed())
                dumped += l.where == "dump";
            QCOMPARE(dumped, 1);
            if (DatabaseEvent::dbEventSolo->logWriteGet())
                QCOMPARE(run->logWith("Dump", "A1|%"), 1);
        } else {
            QVERIFY2(waitUntil([&cut]() { return cut; }, 120000), qPrintable(run->shown()));
            QVERIFY(run->inStandby(60000));
            rig->services.core().setTimeScale(0.0);
            // on the machine: a part held back was still on its nozzle, one set down is on its pad
            QCOMPARE(heldAtCut, held);
            auto onPads = placedOnPads(rows);
            QCOMPARE(onPads["A1"] + onPads["A2"], landed ? 1 : 0);
            // in the job file: only the row whose part went down is being placed, a refused one is
            // set aside
            QCOMPARE(stateInFile(job, "A1"), QString(where == "refused" ? "Left"
                                                     : cutHead == 1     ? "Placing"
                                                                        : ""));
            QCOMPARE(stateInFile(job, "A2"), QString(cutHead == 2 ? "Placing" : ""));
            for (int chl : {1, 2})
                if (rig->services.world().holdsPart(chl))
                    rig->services.world().removePart(chl); // the operator clears the nozzles
            if (where == "locate")
                RunPy::callFunc("database.work_strategy", {"start-from-comp", job, 0}); // the page's 定位
            if (where == "no") {
                QVERIFY(run->leaveWork());
                enterWork(job, "否");
            }
            run->dialogs.clear();
            run->pressRun();
            QVERIFY2(waitUntil([this]() { return !run->dialogs.filter("work placing ").isEmpty(); }, 60000),
                     qPrintable(run->shown()));
            QCOMPARE(run->dialogs.filter("work placing ").first(),
                     "work placing 以下元件贴装时被中断,请查看电路板上是否已贴上:\n" + asked);
            QVERIFY(root->active->next->active() && work()->pauseGet());
            // the popup's answer for the row, as the board shows it
            const QVariantList items =
                RunPy::callFunc("database.work_strategy", {"placing-rows", job}).toList();
            QCOMPARE(items.size(), 1);
            const QVariantMap item = items.first().toMap();
            RunPy::callFunc("database.work_strategy",
                            {"settle-placing", job,
                             QVariantMap{{item.value("id").toString(), landed ? "done" : "again"}}});
            QCOMPARE(stateInFile(job, asked), QString(landed ? "Done" : ""));
            work()->pauseSet(false);
            QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
        }
        disconnect(atRecord);
        auto placed = placedOnPads(rows);
        QCOMPARE(placed["A1"], where == "refused" ? 0 : 1);
        QCOMPARE(placed["A2"], 1);
        QVERIFY(!rig->services.world().holdsPart(1) && !rig->services.world().holdsPart(2));
        QVERIFY(run->inStandby(60000));
    }

    // Both places of one cycle refused for their targets (carried beyond the travel by the
    // anchoring): each part dumped, each row set aside with a line naming it, no pick-failure
    // question, no further part picked for them; the good component placed and the job completed.
    // At real machine timing as well.
    void refusedPlacesAreSetAside_data()
    {
        QTest::addColumn<double>("timeScale");
        QTest::newRow("time scale 0") << 0.0;
        QTest::newRow("time scale 1") << 1.0;
    }

    void refusedPlacesAreSetAside()
    {
        QFETCH(double, timeScale);
        const QString job = "aside.pcb";
        std::vector<Row> rows = BeyondOnceAnchored;
        rows.push_back(Rows[3]); // N1, placed after them
        rows.back().panel = "1";
        QVERIFY(run->reset());
        loadParts(std::string());
        QVERIFY(run->makeJob(job, rows, {Marks[0]}, board));
        enterWork(job);
        rig->services.core().setTimeScale(timeScale);
        const auto normal = qScopeGuard([this]() { rig->services.core().setTimeScale(0.0); });
        run->dialogs.clear();
        run->pressRun();
        QVERIFY2(run->runUntil("info 工作完成", 300000), qPrintable(run->shown()));
        for (const char* d : {"B1", "B2"}) {
            QCOMPARE(
                run->dialogs
                    .filter(QRegularExpression(QString("^info %1\\b.* 贴装位置超出行程, 已跳过$").arg(d)))
                    .size(),
                1);
            QCOMPARE(stateInFile(job, d), QString("Left"));
        }
        QCOMPARE(run->dialogs.count("result1 CompErr"), 1);
        QCOMPARE(run->dialogs.count("result2 CompErr"), 1);
        QVERIFY2(run->dialogs.filter("取料").isEmpty(), qPrintable(run->shown()));
        auto placed = placedOnPads(rows);
        QCOMPARE(placed["B1"] + placed["B2"], 0);
        QCOMPARE(placed["N1"], 1);
        int dumped = 0;
        for (const auto& l : rig->parts->landed())
            dumped += l.where == "dump";
        QCOMPARE(dumped, 2);
        // one part picked for each: one pocket of each stack for B1 and B2, one for N1
        QCOMPARE(rig->parts->tape("LeftStack05").advance, 4.0);
        QCOMPARE(rig->parts->tape("LeftStack07").advance, 8.0);
        QVERIFY(run->inStandby(60000));
        headsUpAndEmpty();
    }

    // A refused Run leaves the job file as it was, byte for byte, and moves nothing: on a job never
    // run and on one whose pass is done, for a component beyond the travel and for one with no
    // number for where it goes; for one below the taught bottom edge or beyond its left-bottom
    // corner, named by that side with what to check; for a job made by hand whose board's corners
    // were never taught and whose rows were never seen on the live picture (each named); for a
    // component typed beside the design between the corners, where the operator is told how to
    // confirm its place; and for a panel left without components, or taken back in with every
    // component skipped (as a generation with the panel skipped leaves them), named (the job
    // generated before its regions were recorded: its six rows, one list on both panels).
    void refusedRunLeavesTheJob_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("runBefore");
        QTest::addColumn<QString>("warned"); // the warning holds this
        const QString travel = "以下元件超出行程, 无法运行: 请检查其坐标, 以及\"基板设置\"中基板和拼板的位置:\nN1";
        const QString off = "以下元件不在电路板上, 无法运行:\nN1";
        const QString unread = "以下元件的贴装坐标或角度不是有效数字, 无法运行:\nN1";
        const QString n1 = "UPDATE Component SET %1 WHERE Designator = 'N1'";
        QTest::newRow("beyond the travel, never run") << QStringList{n1.arg("X = 900")} << false << travel;
        QTest::newRow("below the taught bottom edge")
            << QStringList{n1.arg("Y = 80")} << false
            << "以下元件在基板下边缘之下, 无法运行: 请检查其坐标; 若基板下边缘有误, "
               "请在\"基板设置\"中重新示教基板左下角和右下角:\nN1 (拼板 2)";
        QTest::newRow("beyond the left-bottom corner")
            << QStringList{n1.arg("X = 95")} << false
            << "以下元件超出基板左下角, 无法运行: 请检查其坐标; 若基板左下角有误, 请在\"基板设置\"中重新示教:\nN1 (拼板 2)";
        QTest::newRow("X no number, never run") << QStringList{n1.arg("X = 'abc'")} << false << unread;
        QTest::newRow("rotation no number, the pass done") << QStringList{n1.arg("Rotation = 'nan'")} << true << unread;
        QTest::newRow("corners never taught, no row seen")
            << QStringList{"UPDATE PCB SET X = 0, Y = 0 WHERE Name IN ('Origin', 'Orthogonality')"} << false
            << "以下元件的位置无从核对 (基板左下角和右下角未示教, 也未在实时画面上确认), 无法运行: "
               "请在\"基板设置\"中示教"
               "基板左下角和右下角, 或在\"坐标列表\"的实时画面上移动确认:\nL1 (拼板 1), R1 (拼板 1), N1 "
               "(拼板 2), T1 (拼板 2), "
               "L2 (拼板 2)";
        QTest::newRow("typed beside the design")
            << QStringList{"UPDATE Component SET Area = 'OriginalList'",
                           "INSERT INTO OriginalList (Designator, Footprint, [Mid X], [Mid Y], Rotation) "
                           "SELECT Designator, Footprint, X, Y, Rotation FROM Component ORDER BY rowid",
                           "UPDATE PCB SET X = 190, Y = 150 WHERE Name = 'PanelUnit'", n1.arg("X = 262")}
            << false
            << off + " (拼板 2)\n其中以下元件在设计范围之外: 若位置无误, 请在\"坐标列表\"的实时画面上移动确认, "
                     "或用\"校正\"确认:\nN1 (拼板 2)";
        // "新增" writes a panel's first mark at (0, 0): left there, it was never taught. Refused before
        // the camera is sent to the platform's origin for it, naming it and where to teach it.
        QTest::newRow("a panel's mark never taught")
            << QStringList{"DELETE FROM PCB WHERE Name = 'PanelFiducial' AND Value = '2'",
                           "INSERT INTO PCB (Name, Value, [Index], X, Y, Type) VALUES ('PanelFiducial', '2', 1, 0.0, 0.0, '')"}
            << false
            << "以下基准点从未示教, 无法运行: 请在\"基板设置\"的\"2.基准点设置\"中按其\"锁定\"示教:\n基准点 1 (拼板 2)";
        QTest::newRow("a panel without components")
            << QStringList{"UPDATE Component SET Area = 'OriginalList'",
                           "INSERT INTO OriginalList (Designator, Footprint, [Mid X], [Mid Y], Rotation) "
                           "SELECT Designator, Footprint, X, Y, Rotation FROM Component ORDER BY rowid",
                           "UPDATE PCB SET X = 190, Y = 150 WHERE Name = 'PanelUnit'",
                           "DELETE FROM Component WHERE Panel = '2'"}
            << false << "以下拼板没有元件: 若要贴装这些拼板, 请重新生成坐标; 否则请跳过这些拼板:\n拼板 2";
        QTest::newRow("a panel taken back in with every component skipped")
            << QStringList{"UPDATE Component SET Area = 'OriginalList'",
                           "INSERT INTO OriginalList (Designator, Footprint, [Mid X], [Mid Y], Rotation) "
                           "SELECT Designator, Footprint, X, Y, Rotation FROM Component ORDER BY rowid",
                           "UPDATE PCB SET X = 190, Y = 150 WHERE Name = 'PanelUnit'",
                           "UPDATE Component SET Skip = 'True' WHERE Panel = '2'"}
            << false << "以下拼板没有元件: 若要贴装这些拼板, 请重新生成坐标; 否则请跳过这些拼板:\n拼板 2";
    }

    void refusedRunLeavesTheJob()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, runBefore);
        QFETCH(QString, warned);
        const QString job = "refused.pcb";
        prepareJob(job);
        if (runBefore) {
            enterWork(job);
            run->pressRun();
            QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
            QVERIFY(run->inStandby(60000));
            QVERIFY(run->leaveWork());
        }
        QVERIFY(testkit::execOn(run->workDir() + job, faults));
        enterWork(job);
        auto bytes = [this, job]() {
            QFile file(run->workDir() + job);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        QVERIFY(!before.isEmpty());
        const size_t landed = rig->parts->landed().size();
        run->dialogs.clear();
        run->pressRun();
        QVERIFY2(waitUntil([this, warned]() { return !run->dialogs.filter("warning " + warned).isEmpty(); }, 30000),
                 qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));
        QVERIFY(bytes() == before);
        QCOMPARE(rig->parts->landed().size(), landed);
        QVERIFY(!run->dialogs.contains("info 工作完成"));
        QCOMPARE(RunPy::callFunc("database.work_strategy", {"is-over", job}).toString(), QString("true"));
    }

    // What the nozzles allow is told at every Run: a footprint no nozzle serves is named; no head with
    // a known nozzle stops the run instead of completing it.
    void nozzlesAtRun_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("a footprint no nozzle serves") << "footprint";
        QTest::newRow("no head with a known nozzle") << "heads";
    }

    void nozzlesAtRun()
    {
        QFETCH(QString, fault);
        prepareJob("nozzle.pcb");
        if (fault == "footprint") {
            QVERIFY(testkit::execOn(run->app() + "library.db", {"UPDATE FootprintLib SET NozzleTypes = 'CN999;' WHERE Name = 'TST-NONE'"}));
        } else {
            rig->services.world().setTip(1, 180, 180, 0, 0);
            rig->services.world().setTip(2, 180, 180, 0, 0);
        }
        enterWork("nozzle.pcb");
        run->dialogs.clear();
        run->pressRun();
        if (fault == "heads") {
            // the first Run found the heads' nozzles unknown only at its own scan; the second knows it at "sync"
            QVERIFY2(run->runUntil("tips 吸嘴没有找到!"), qPrintable(run->shown()));
            QVERIFY(run->inStandby(60000));
            run->dialogs.clear();
            run->pressRun();
        }
        if (fault == "footprint") {
            QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
            const int heading = run->dialogs.indexOf("info 以下元件无法匹配到合适的吸嘴类型将被跳过:");
            QVERIFY2(heading >= 0, qPrintable(run->shown()));
            QCOMPARE(run->dialogs.value(heading + 1), QString("info N1"));
            auto placed = placedOnPads();
            QCOMPARE(placed["N1"], 0);
            QCOMPARE(placed["L1"] + placed["R1"] + placed["T1"] + placed["L2"], 4);
        } else {
            QVERIFY2(run->runUntil("tips 吸嘴没有找到!"), qPrintable(run->shown()));
            QVERIFY(run->dialogs.contains("lamp Red"));
            QVERIFY(run->inStandby(60000));
            QVERIFY(!run->dialogs.contains("info 工作完成"));
            QVERIFY(placedOnPads().empty());
            // refused before anything was placed: no resume question
            QCOMPARE(RunPy::callFunc("database.work_strategy", {"is-over", "nozzle.pcb"}).toString(),
                     QString("true"));
            if (DatabaseEvent::dbEventSolo->logWriteGet())
                QCOMPARE(run->logWith("Abort", "Key"), 2);  // one for each Run
        }
        QVERIFY(testkit::execOn(run->app() + "library.db", {"UPDATE FootprintLib SET NozzleTypes = 'CN040;CN065;' WHERE Name = 'TST-NONE'"}));
    }

    // A failing service ends the run: Red lamp, the warning, Abort with its reason, standby again.
    void serviceFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("origin mark") << "origin" << "原点校正失败!" << "OriginFixFail";
        QTest::newRow("fiducial") << "fiducial"
                                  << "锚定拼板失败!\n拼板 1: 基准点 1 不在应在的位置 (电路板是否放偏或移动? 基准点是否被遮挡?)"
                                  << "MarkFail";
        // the bank holds CN100 where the head's tip is another type: the change finds the wrong tip
        QTest::newRow("nozzle type") << "nozzle" << "更换吸嘴失败!" << "ReplaceFail";
    }

    void serviceFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        prepareJob();
        if (fault == "origin") {
            SystemDB::query("UPDATE Options SET Value = '1' WHERE Name = 'pitch2back'");
            rig->mark.setHidden(true);
        } else if (fault == "fiducial") {
            rig->setFiducials({});
        } else {
            QVERIFY(testkit::execOn(run->app() + "library.db", {"UPDATE FootprintLib SET NozzleTypes = 'CN100;' WHERE Name = 'TST-CAMERA'"}));
        }
        enterWork();
        run->pressRun();
        QVERIFY2(run->runUntil("warning " + text), qPrintable(run->shown()));
        const auto landed = rig->parts->landed().size();
        const auto peeled = rig->services.world().peelLog().size();
        const int results = run->dialogs.filter("result").size();
        QVERIFY(run->dialogs.contains("lamp Red"));
        QVERIFY(run->inStandby(60000));
        if (DatabaseEvent::dbEventSolo->logWriteGet()) {
            QCOMPARE(run->logWith("Abort", reason), 1);
            QCOMPARE(run->logWith("Abort", "Complete"), 0);
        }
        QVERIFY(!run->dialogs.contains("info 工作完成"));
        headsUpAndEmpty();
        // after the failure nothing but the heads' protection moves: no pick, no peel, no placement
        spin(500);
        QCOMPARE(rig->parts->landed().size(), landed);
        QCOMPARE(rig->services.world().peelLog().size(), peeled);
        QCOMPARE(run->dialogs.filter("result").size(), results);
        if (fault != "nozzle")
            QVERIFY(placedOnPads().empty());
        SystemDB::query("UPDATE Options SET Value = '0' WHERE Name = 'pitch2back'");
        rig->mark.setHidden(false);
    }

    // Each panel's marks sought where the marks found before put the board, every panel's before the
    // first part goes down (which anchors panel 1), each later panel's marks again right before its
    // parts, where the survey found them. On a board lying 1.1 degrees and 0.6 mm off its taught
    // pose, panel 6's lower mark lies 3.2 mm from where it was
    // taught and 4.1 mm from panel 3's upper mark, so sought there it is told from neither. With the
    // upper row shifted 18 mm to the right and the board turned 4 degrees the other way, panel 6's
    // marks lie 10.8 mm or more off where they were taught, beyond the picture's edge. The first
    // panel's first mark is sought where it was taught, its second where the first puts it (and found
    // there); every panel is anchored and all 72 parts land on their pads.
    void panelsSoughtWhereTheBoardLies_data()
    {
        QTest::addColumn<double>("rowShift");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QPointF>("shift");
        QTest::newRow("rows in line, turned 1.1 degrees") << 0.0 << 1.1 << QPointF(0.3, 0.52);
        QTest::newRow("rows shifted 18 mm, turned -4 degrees") << 18.0 << -4.0 << QPointF(0.4, -0.3);
    }

    void panelsSoughtWhereTheBoardLies()
    {
        QFETCH(double, rowShift);
        QFETCH(double, degrees);
        QFETCH(QPointF, shift);
        // turned about the board's taught corner, next to panel 1's marks
        const PanelBoard job(PanelBoard::threeByTwo(rowShift), {degrees, shift, {160, 90}});
        QVERIFY(job.seenWhereTaught(1));
        const std::vector<int> later{2, 3, 4, 5, 6};
        QVERIFY(std::any_of(later.begin(), later.end(), [&job](int p) { return !job.seenWhereTaught(p); }));
        QVERIFY(run->reset());
        for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
            QVERIFY(rig->parts->loadTape(stack, handlingtest::partOf(), PanelBoard::Pads * 3 + 4, pitch));
        QVERIFY(run->makeJob("panels.pcb", job.rows, job.marks, job.pose));
        // where the camera was sent first for each panel's marks: the panel's largest miss, mm
        std::map<int, double> missed;
        FiducialSearch* search = rig->services.root()->service->special->affine->affine;
        auto aiming = connect(search->loc, &QState::entered, this, [&]() {
            if (search->matchCnt != 0)
                return;
            const QPointF mark = job.pose(search->src.value(search->listCnt));
            double& worst = missed[work()->currentPanelNumGet()];
            worst = std::max(worst, apart(search->pos, mark));
        });
        // how many anchorings were made when the first part went down
        int anchoredFirst = -1;
        auto placing = connect(AssembleEvent::AssembleEventSolo.get(), &AssembleEvent::placingChanged, this, [&](int head) {
            if (head != 0 && anchoredFirst < 0)
                anchoredFirst = run->dialogs.count("block 锚定...");
        });
        enterWork("panels.pcb");
        run->pressRun();
        const bool ended = run->runEnds(240000);
        disconnect(aiming);
        disconnect(placing);
        QVERIFY2(ended && run->dialogs.contains("info 工作完成"),
                 qPrintable(QString("%1 placed, on panel %2: %3")
                                .arg(placedOnPads(job.rows, job.pose).size())
                                .arg(work()->currentPanelNumGet())
                                .arg(run->dialogs.filter("warning ").join(", "))));
        QVERIFY(run->inStandby(60000));
        const auto placed = placedOnPads(job.rows, job.pose);
        for (const Row& r : job.rows)
            QVERIFY2(placed.count(r.designator) && placed.at(r.designator) == 1, r.designator);
        QCOMPARE(onBoard(), job.rows.size());
        QCOMPARE(int(missed.size()), 6);
        // panel 1's first mark missed by as much as the board lies off there, its second by as much as
        // the board's turn moves it from where the first mark's shift puts it (the first measured
        // within hundredths of a millimetre)
        const QList<QPointF>& first = job.marks[0];
        const double off = std::max(apart(job.pose(first[0]), first[0]),
                                    apart(job.pose(first[1]) - job.pose(first[0]), first[1] - first[0]));
        QVERIFY2(std::fabs(missed[1] - off) < 0.03,
                 qPrintable(QString("%1 against %2").arg(missed[1]).arg(off)));
        for (int panel = 2; panel <= 6; ++panel)
            QVERIFY2(missed[panel] < 0.05, qPrintable(QString("panel %1 missed by %2 mm").arg(panel).arg(missed[panel])));
        QVERIFY(run->dialogs.filter("warning ").isEmpty());
        // every panel's marks found before the first part went down; each later panel looked at again
        // before its own parts
        QCOMPARE(anchoredFirst, 6);
        QCOMPARE(run->dialogs.count("block 锚定..."), 11);
    }

    // A board is one rigid body: a panel whose marks found do not fit it stops the run before a part of
    // the board goes down, whichever panel's mark was taken wrong.
    // "look-alike on panel 2": panel 2's second mark printed 1.0 mm wide (it matches the 1.2 mm
    // template worse than a full-size pad does, by more than the margin) and a full-size round pad
    // 3 mm from it across the marks' line (which turns the panel's fit and leaves its scale). Sought
    // where panel 1's marks put it, the mark lies at the aim and the pad 3 mm off: the pad is not
    // taken.
    // "wrong first anchoring": a full-size look-alike where panel 1's second mark was taught, the mark
    // itself 2.5 mm across the marks' line (the board came in turned 3.4 degrees about panel 1's first
    // mark). Panel 1 takes the look-alike, which two marks cannot tell; panel 2's marks then lie
    // millimetres from where that fit puts them.
    void oneRigidBoard_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("look-alike on panel 2") << "look-alike on panel 2";
        QTest::newRow("wrong first anchoring") << "wrong first anchoring";
    }

    void oneRigidBoard()
    {
        QFETCH(QString, fault);
        PanelBoard job(PanelBoard::pair(), {});
        const bool first = fault == "wrong first anchoring";
        const QPointF taught = job.marks[0][1];
        const double turn = first ? qRadiansToDegrees(std::atan2(2.5, apart(job.marks[0][0], taught))) : 0.9;
        job.pose = first ? servicetest::BoardPose{turn, {0, 0}, job.marks[0][0]}
                         : servicetest::BoardPose{turn, {0.3, -0.2}, {215, 117.5}};
        constexpr double Printed = 1.2; // the marks' width, mm, and the job's template's
        QVERIFY(run->reset());
        for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
            QVERIFY(rig->parts->loadTape(stack, handlingtest::partOf(), PanelBoard::Pads + 4, pitch));
        QVERIFY(run->makeJob("pair.pcb", job.rows, job.marks, job.pose));
        QVERIFY(testkit::execOn(run->workDir() + "pair.pcb",
                                {QString("UPDATE PCB SET Type = '%1' WHERE Name = 'PanelFiducial'")
                                     .arg(servicetest::fiducialText(Printed))}));
        std::vector<sim::CameraWorld::Mark> drawn;
        for (const QList<QPointF>& marks : job.marks)
            for (const QPointF& m : marks)
                drawn.push_back({job.pose(m).x(), job.pose(m).y(), Printed});
        if (first) {
            drawn.push_back({taught.x(), taught.y(), Printed});
        } else {
            drawn[3].diameter = 1.0;
            const QPointF pad = job.pose(job.marks[1][1] + 3 * job.across(2));
            drawn.push_back({pad.x(), pad.y(), Printed});
        }
        rig->setFiducials(drawn);
        enterWork("pair.pcb");
        testkit::LogCapture log;
        run->pressRun();
        const bool ended = run->runEnds();
        QVERIFY2(ended && run->dialogs.filter("warning ").value(0).startsWith("warning 锚定拼板失败!\n拼板 2: "),
                 qPrintable(QString("%1 placed: %2").arg(onBoard()).arg(run->shown())));
        QVERIFY(run->inStandby(60000));
        QCOMPARE(onBoard(), size_t(0));
        QVERIFY(run->dialogs.filter("result").isEmpty());
        // the panel, the panels whose marks put it there, and how far its mark lay from there
        QVERIFY2(log.has("work: panel 2 not anchored: its marks were not all found where the marks found on "
                         "panels 1 put them"),
                 qPrintable(log.all()));
        const QRegularExpression distance("mark (\\d) found (\\d+\\.\\d+) mm from where the marks found before put it");
        const QRegularExpressionMatch found = distance.match(log.all());
        QVERIFY2(found.hasMatch() && found.captured(2).toDouble() > 2 && found.captured(2).toDouble() < 7,
                 qPrintable(log.all()));
        if (DatabaseEvent::dbEventSolo->logWriteGet())
            QCOMPARE(run->logWith("Abort", "MarkFail"), 1);
    }

    // A board of two panels of one mark each, 50 mm apart (marks 0.4 mm across): panel 1's mark says
    // nothing of the board's turn, so panel 2's is sought as far from where panel 1's shift puts it as
    // a turn of 10 degrees can carry it (8.7 mm). The board lies turned 1.7 degrees about panel 1's
    // mark: panel 2's lies 1.5 mm below that place, and a look-alike 2 mm across the marks' line from it
    // lies 0.5 mm above, nearer than the mark. Which is the mark cannot be told there: the run stops
    // before any part goes down, the warning naming panel 2 and both places as the marks are taught.
    // Without the look-alike the board is placed.
    void lookAlikeBesideAOneMarkPanel_data()
    {
        QTest::addColumn<double>("across"); // mm from panel 2's mark; 0: none
        QTest::newRow("a look-alike 2 mm across") << 2.0;
        QTest::newRow("no look-alike") << 0.0;
    }

    void lookAlikeBesideAOneMarkPanel()
    {
        QFETCH(double, across);
        const PanelBoard::Layout layout{
            2, 2, {50, 35}, {170, 100}, 0, {QPointF(3.5, 3.5), QPointF(46.5, 31.5)}, {9, 9}, {8, 7}, "Q"};
        const QPointF first = layout.corner + layout.marks[0];
        PanelBoard job(layout, {-qRadiansToDegrees(std::asin(1.5 / 50)), {0.3, -0.2}, first});
        for (QList<QPointF>& marks : job.marks)
            marks.removeLast();
        constexpr double Small = 0.4; // the marks' width, mm, and the job's template's
        constexpr int Parts = 4;
        std::vector<Row> rows;
        for (size_t i = 0; i < job.rows.size(); ++i)
            if (i % PanelBoard::Pads < Parts)
                rows.push_back(job.rows[i]);
        QVERIFY(run->reset());
        for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
            QVERIFY(rig->parts->loadTape(stack, handlingtest::partOf(), 2 * Parts + 4, pitch));
        QVERIFY(run->makeJob("lookalike.pcb", rows, job.marks, job.pose));
        QVERIFY(testkit::execOn(run->workDir() + "lookalike.pcb",
                                {QString("UPDATE PCB SET Type = '%1' WHERE Name = 'PanelFiducial'")
                                     .arg(servicetest::fiducialText(Small))}));
        const QPointF one = job.pose(job.marks[0][0]), two = job.pose(job.marks[1][0]);
        const QPointF normal = QPointF(one.y() - two.y(), two.x() - one.x()) / apart(one, two);
        const QPointF lookAlike = two + across * normal;
        std::vector<sim::CameraWorld::Mark> drawn{{one.x(), one.y(), Small}, {two.x(), two.y(), Small}};
        if (across > 0)
            drawn.push_back({lookAlike.x(), lookAlike.y(), Small});
        rig->setFiducials(drawn);
        enterWork("lookalike.pcb");
        testkit::LogCapture log;
        run->pressRun();
        const bool ended = run->runEnds();
        QVERIFY2(ended, qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));
        if (across == 0) {
            QVERIFY2(run->dialogs.contains("info 工作完成"), qPrintable(run->shown()));
            const auto placed = placedOnPads(rows, job.pose);
            for (const Row& r : rows)
                QVERIFY2(placed.count(r.designator) && placed.at(r.designator) == 1, r.designator);
            return;
        }
        const QString warning = run->dialogs.filter("warning ").value(0);
        QVERIFY2(warning.startsWith("warning 锚定拼板失败!\n拼板 2: "), qPrintable(run->shown()));
        QCOMPARE(onBoard(), size_t(0));
        QVERIFY(run->dialogs.filter("result").isEmpty());
        // both places named, each to a hundredth of a millimetre
        QList<QPointF> named;
        static const QRegularExpression place("\\((-?\\d+\\.\\d\\d), (-?\\d+\\.\\d\\d)\\)");
        for (auto it = place.globalMatch(warning); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            named << QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
        }
        QCOMPARE(named.size(), 2);
        const auto near = [](QPointF a, QPointF b) { return apart(a, b) < 0.03; };
        QVERIFY2((near(named[0], two) && near(named[1], lookAlike)) ||
                     (near(named[0], lookAlike) && near(named[1], two)),
                 qPrintable(QString("%1 against (%2, %3) and (%4, %5)")
                                .arg(warning)
                                .arg(two.x())
                                .arg(two.y())
                                .arg(lookAlike.x())
                                .arg(lookAlike.y())));
        QVERIFY2(log.has("work: panel 2 not anchored: point 1 of its search matched alike at two places "
                         "where the marks found on panels 1 put them"),
                 qPrintable(log.all()));
        if (DatabaseEvent::dbEventSolo->logWriteGet())
            QCOMPARE(run->logWith("Abort", "MarkFail"), 1);
    }

    // Once panel 1's first mark is found, its second is sought where the first puts it. The 300 mm
    // board of six panels in a row turned 2.5 degrees about its taught corner and shifted 12 mm (left
    // and away at 45 degrees): panel 1's first mark lies 8.6 mm each way off where it was taught, in
    // the picture; its second 11.9 mm to the left, beyond the picture's edge, and 3.7 mm from where
    // the first mark's shift puts it. Shifted 8 mm, both lie in the picture where they were taught.
    // Either way every panel is anchored and all 72 parts land on their pads.
    void firstPanelFollowsItsFirstMark_data()
    {
        QTest::addColumn<double>("shift");
        QTest::newRow("shifted 12 mm") << 12.0;
        QTest::newRow("shifted 8 mm") << 8.0;
    }

    void firstPanelFollowsItsFirstMark()
    {
        QFETCH(double, shift);
        const PanelBoard::Layout layout = PanelBoard::oneBySix();
        const PanelBoard job(layout, {2.5, QPointF(-shift, shift) / std::sqrt(2.0), layout.corner});
        const auto off = [&job](QPointF taught) {
            const QPointF d = job.pose(taught) - taught;
            return std::max(std::fabs(d.x()), std::fabs(d.y()));
        };
        QVERIFY(off(job.marks[0][0]) < PanelBoard::Sight - 1);
        QCOMPARE(off(job.marks[0][1]) > PanelBoard::Sight, shift > 10);
        QVERIFY(run->reset());
        for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
            QVERIFY(rig->parts->loadTape(stack, handlingtest::partOf(), PanelBoard::Pads * 3 + 4, pitch));
        QVERIFY(run->makeJob("row.pcb", job.rows, job.marks, job.pose));
        enterWork("row.pcb");
        run->pressRun();
        const bool ended = run->runEnds(240000);
        const auto placed = placedOnPads(job.rows, job.pose, true);
        const QString warnings = run->dialogs.filter("warning ").join(", ");
        QVERIFY2(ended && run->dialogs.contains("info 工作完成"),
                 qPrintable(QString("%1 placed: %2").arg(placed.size()).arg(warnings)));
        QVERIFY(run->inStandby(60000));
        for (const Row& r : job.rows)
            QVERIFY2(placed.count(r.designator) && placed.at(r.designator) == 1, r.designator);
        const auto landed = rig->parts->landed();
        const auto setDown = [](const auto& l) { return l.where != "dump"; };
        QCOMPARE(size_t(std::count_if(landed.begin(), landed.end(), setDown)), job.rows.size());
    }

    // The operator's everyday steps keep a job runnable. A job generated from one list on its two
    // panels (before its regions were recorded) is corrected on panel 2 by a shift of (0.3, -0.2) mm
    // through its working copy, which records the board it was generated on; then a panel is skipped
    // in the panel table, or skipped and taken back in with the component page's panel group, or its
    // rows' panel written "02" (panel 2, as the run reads it). The run places every part not skipped,
    // panel 2's where the correction put them (0.36 mm from where they were generated).
    void everydayStepsKeepTheJobRunnable_data()
    {
        QTest::addColumn<QString>("job");       // one name a row: the working copy is the job's own
        QTest::addColumn<QStringList>("steps"); // after the correction
        QTest::addColumn<QStringList>("placed");
        const QString unit = "UPDATE PCB SET Skip = '%1' WHERE Name = 'PanelUnit' AND Value = '%2'";
        const QString rows = "UPDATE Component SET Skip = '%1' WHERE Panel = '%2'";
        QTest::newRow("panel 1 skipped after a correction")
            << "skipped.pcb" << QStringList{unit.arg("True", "1")} << QStringList{"T1", "L2"};
        QTest::newRow("panel 2 skipped and taken back in after a correction")
            << "taken-back.pcb"
            << QStringList{rows.arg("True", "2"), unit.arg("True", "2"), rows.arg("False", "2"),
                           unit.arg("False", "2")}
            << QStringList{"L1", "R1", "T1", "L2"};
        QTest::newRow("panel 2's rows written 02 after a correction")
            << "written-02.pcb" << QStringList{"UPDATE Component SET Panel = '02' WHERE Panel = '2'"}
            << QStringList{"L1", "R1", "T1", "L2"};
    }

    void everydayStepsKeepTheJobRunnable()
    {
        QFETCH(QString, job);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, placed);
        prepareJob(job);
        QVERIFY(
            testkit::execOn(run->workDir() + job,
                            {"UPDATE Component SET Area = 'OriginalList'",
                             "INSERT INTO OriginalList (Designator, Footprint, [Mid X], [Mid Y], Rotation) "
                             "SELECT Designator, Footprint, X, Y, Rotation FROM Component ORDER BY rowid",
                             "UPDATE PCB SET X = 190, Y = 150 WHERE Name = 'PanelUnit'"}));
        const QPointF shift(0.3, -0.2);
        auto call = [](const QString& function, const QVariantList& args) {
            return RunPy::callFunc(function, args).toString();
        };
        QVERIFY(call("file.edit_backup", {"backup", job}).endsWith(job));
        const QVariantMap origins{{"0", QVariantList{240, 130}}, {"1", QVariantList{205, 140}}};
        const QVariantMap targets{{"0", QVariantList{240 + shift.x(), 130 + shift.y()}},
                                  {"1", QVariantList{205 + shift.x(), 140 + shift.y()}}};
        QCOMPARE(call("database.correction", {job, origins, targets, QVariantMap{{"0", "2"}, {"1", "2"}}}),
                 QString("ok"));
        QCOMPARE(call("file.edit_backup", {"save"}), QString("ok"));
        // N1's part is not aligned: it lands a nozzle tip's runout off its pad
        QVERIFY(testkit::execOn(
            run->workDir() + job,
            steps + QStringList{"UPDATE Component SET Skip = 'True' WHERE Designator = 'N1'"}));
        QCOMPARE(RunPy::callFunc("database.board_changed", {job}).toString(), QString("ok"));
        enterWork(job);
        run->pressRun();
        QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));
        std::vector<Row> corrected = Rows;
        for (Row& r : corrected)
            if (qstrcmp(r.panel, "2") == 0)
                r.x += shift.x(), r.y += shift.y();
        std::map<std::string, int> expected;
        for (const QString& d : placed)
            expected[d.toStdString()] = 1;
        QCOMPARE(placedOnPads(corrected), expected);
        QCOMPARE(onBoard(), size_t(placed.size()));
    }

    // A job made by hand whose board corners were never taught runs where its rows were seen on the
    // live picture (each row's place seen there, as the coordinate list records a row moved on it).
    void handMadeJobSeenOnTheBoard()
    {
        const QString job = "seen.pcb";
        prepareJob(job);
        QVERIFY(testkit::execOn(
            run->workDir() + job,
            {"UPDATE PCB SET X = 0, Y = 0 WHERE Name IN ('Origin', 'Orthogonality')",
             "INSERT INTO PCB (Name, Value, X, Y) SELECT 'Seen', Panel, X, Y FROM Component"}));
        enterWork(job);
        run->pressRun();
        QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));
        const std::map<std::string, int> all{{"L1", 1}, {"R1", 1}, {"N1", 1}, {"T1", 1}, {"L2", 1}};
        QCOMPARE(placedOnPads(), all);
    }

    // The survey takes the panels with a row to place: a panel with nothing to place is not looked at,
    // so a mark of it covered (or damaged) stops nothing. Started from panel 2's first component, or
    // with panel 2's rows all skipped, the one panel left is anchored once and placed whole.
    void surveyTakesThePanelsToPlace_data()
    {
        QTest::addColumn<int>("covered"); // the panel whose first mark is covered
        QTest::newRow("started from panel 2, panel 1's mark covered") << 1;
        QTest::newRow("panel 2's rows skipped, its mark covered") << 2;
    }

    void surveyTakesThePanelsToPlace()
    {
        QFETCH(int, covered);
        PanelBoard job(PanelBoard::pair(), {0.9, {0.3, -0.2}, {215, 117.5}});
        const int placing = 3 - covered;
        for (Row& r : job.rows)
            if (covered == 2 && QByteArray(r.panel) == "2")
                r.skip = "True";
        QVERIFY(run->reset());
        for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
            QVERIFY(rig->parts->loadTape(stack, handlingtest::partOf(), PanelBoard::Pads + 4, pitch));
        QVERIFY(run->makeJob("pair.pcb", job.rows, job.marks, job.pose));
        std::vector<sim::CameraWorld::Mark> drawn;
        for (size_t panel = 0; panel < job.marks.size(); ++panel)
            for (int i = 0; i < job.marks[panel].size(); ++i)
                if (int(panel) + 1 != covered || i != 0)
                    drawn.push_back(
                        {job.pose(job.marks[panel][i]).x(), job.pose(job.marks[panel][i]).y(), 1.0});
        rig->setFiducials(drawn);
        enterWork("pair.pcb");
        if (covered == 1) // the page's 定位 on panel 2's first component
            RunPy::callFunc("database.work_strategy", {"start-from-comp", "pair.pcb", PanelBoard::Pads});
        run->pressRun();
        const bool ended = run->runEnds();
        QVERIFY2(ended && run->dialogs.contains("info 工作完成"), qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));
        QCOMPARE(run->dialogs.count("block 锚定..."), 1);
        const auto placed = placedOnPads(job.rows, job.pose);
        for (const Row& r : job.rows)
            QCOMPARE(placed.count(r.designator) ? placed.at(r.designator) : 0,
                     QByteArray(r.panel).toInt() == placing ? 1 : 0);
        QCOMPARE(onBoard(), size_t(PanelBoard::Pads));
    }

    // The survey's marks anchor panel 1; before panel 2's parts every one of its marks is looked at
    // again where the survey found it, and the panel is anchored by them: a shift or a turn of the board
    // since is followed, its parts landing where the board lies now. A mark moved since by more than a
    // mark may lie off the board's fit (0.2 mm) stops the run before them, the warning's second line
    // naming the panel, the mark and how far it moved; one farther than the search takes a mark from
    // its aim (0.5 mm) is not found. Turned 0.3 degrees about panel 2's mark 1, its mark 2 (42 mm away)
    // moves 0.22 mm: stopped, or within the marks' measure placed, never placed off. Marks printed 0.1
    // mm off their places, nothing moved, are placed whole, each panel where its own marks put it (one
    // mark then lies 0.26 mm from where the other panel's marks put it; the four fit one board within
    // 0.14 mm). The board is moved as panel 1's last part is reported placed; at real machine timing as
    // well.
    void boardMovedAfterTheSurvey_data()
    {
        QTest::addColumn<QPointF>("moved");  // mm
        QTest::addColumn<double>("degrees"); // turned before it moved, about `about`
        QTest::addColumn<QString>("about");  // "mark": panel 2's mark 1; "centre": the midpoint of its marks
        QTest::addColumn<bool>("printed");   // the marks printed 0.1 mm off their places
        QTest::addColumn<double>("timeScale");
        QTest::addColumn<QString>("told");   // what the log says when it stops; empty: the board is placed
        QTest::addColumn<bool>("placedOrTold"); // either outcome is sound
        const QString refused = "panel 2: its mark 1 moved 0.3";
        const QString notFound = "work: panel 2 not anchored: its marks were not all found where they were found before";
        const QPointF still;
        QTest::newRow("marks printed ±0.1 mm off, nothing moved")
            << still << 0.0 << "" << true << 0.0 << QString() << false;
        QTest::newRow("moved 0.15 mm") << QPointF(0.15, 0) << 0.0 << "" << false << 0.0 << QString() << false;
        QTest::newRow("turned 0.3° about panel 2's mark 1")
            << still << 0.3 << "mark" << false << 0.0 << "panel 2: its mark 2 moved 0.2" << true;
        QTest::newRow("turned 0.3° about panel 2's centre")
            << still << 0.3 << "centre" << false << 0.0 << QString() << false;
        QTest::newRow("moved 0.35 mm") << QPointF(0.35, 0) << 0.0 << "" << false << 0.0 << refused << false;
        QTest::newRow("slipped 0.8 mm") << QPointF(0.8, 0) << 0.0 << "" << false << 0.0 << notFound << false;
        QTest::newRow("turned 0.3° about panel 2's centre at time scale 1")
            << still << 0.3 << "centre" << false << 1.0 << QString() << false;
        QTest::newRow("moved 0.35 mm at time scale 1")
            << QPointF(0.35, 0) << 0.0 << "" << false << 1.0 << refused << false;
    }

    void boardMovedAfterTheSurvey()
    {
        QFETCH(QPointF, moved);
        QFETCH(double, degrees);
        QFETCH(QString, about);
        QFETCH(bool, printed);
        QFETCH(double, timeScale);
        QFETCH(QString, told);
        QFETCH(bool, placedOrTold);
        PanelBoard job(PanelBoard::pair(), {0.9, {0.3, -0.2}, {215, 117.5}});
        // at real timing panel 1 has four parts to place, the rest skipped
        const int first = timeScale > 0 ? 4 : PanelBoard::Pads;
        for (size_t i = first; i < PanelBoard::Pads; ++i)
            job.rows[i].skip = "True";
        QVERIFY(run->reset());
        for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
            QVERIFY(rig->parts->loadTape(stack, handlingtest::partOf(), PanelBoard::Pads + 4, pitch));
        QVERIFY(run->makeJob("moved.pcb", job.rows, job.marks, job.pose));
        // each panel's marks as printed on the board as it lies first
        const std::array<QPointF, 4> misprint{QPointF(0, -0.1), QPointF(0.1, 0), QPointF(-0.1, 0), QPointF(0, 0.1)};
        worktest::PanelMarks marks;
        for (size_t panel = 0; panel < job.marks.size(); ++panel) {
            marks.push_back({});
            for (int i = 0; i < job.marks[panel].size(); ++i)
                marks.back() << job.pose(job.marks[panel][i]) + (printed ? misprint[panel * 2 + i] : QPointF());
        }
        const QList<QPointF>& second = marks[1];
        const servicetest::BoardPose after{degrees, moved, about == "mark" ? second[0] : (second[0] + second[1]) / 2};
        drawMarks(marks, servicetest::BoardPose{});
        // where each panel's parts belong: where its marks put them, panel 2's on the board as moved
        const auto panelOne = [&](QPointF p) { return similar(job.marks[0], marks[0], p); };
        const auto panelTwo = [&](QPointF p) { return after(similar(job.marks[1], marks[1], p)); };
        int placed = 0;
        const auto move = [&](const QVariantMap& result) {
            if (result.value("state").toString() == "CompOK" && ++placed == first)
                drawMarks(marks, after);
        };
        AssembleEvent* a = AssembleEvent::AssembleEventSolo.get();
        const QList<QMetaObject::Connection> moving{connect(a, &AssembleEvent::result1Changed, this, move),
                                                    connect(a, &AssembleEvent::result2Changed, this, move)};
        const auto unhook = qScopeGuard([&]() {
            for (const auto& c : moving)
                disconnect(c);
            rig->services.core().setTimeScale(0.0);
        });
        enterWork("moved.pcb");
        testkit::LogCapture log;
        rig->services.core().setTimeScale(timeScale);
        run->pressRun();
        const bool ended = run->runEnds(180000);
        const std::vector<Row> ones(job.rows.begin(), job.rows.begin() + PanelBoard::Pads);
        const std::vector<Row> twos(job.rows.begin() + PanelBoard::Pads, job.rows.end());
        const auto onPads = placedOnPads(ones, panelOne);
        for (int i = 0; i < first; ++i)
            QVERIFY2(onPads.count(job.rows[i].designator) && onPads.at(job.rows[i].designator) == 1,
                     job.rows[i].designator);
        // the survey's two and panel 2's look; a look whose marks show a move looks again with a mark of panel 1
        const int searches = run->dialogs.count("block 锚定...");
        QVERIFY2(searches == 3 || searches == 4, qPrintable(run->shown()));
        const QStringList warnings = run->dialogs.filter("warning ");
        if (told.isEmpty() || (placedOrTold && warnings.isEmpty())) { // panel 2's where it lies now
            const auto onMoved = placedOnPads(twos, panelTwo);
            QVERIFY2(ended && run->dialogs.contains("info 工作完成"),
                     qPrintable(QString("%1 of panel 2 placed: %2").arg(onMoved.size()).arg(warnings.join(", "))));
            QVERIFY(run->inStandby(60000));
            for (const Row& r : twos)
                QVERIFY2(onMoved.count(r.designator) && onMoved.at(r.designator) == 1, r.designator);
            QCOMPARE(onBoard(), size_t(first + PanelBoard::Pads));
            return;
        }
        // stopped before panel 2's parts, the panel and why on the warning
        QVERIFY2(ended && warnings.size() == 1 && warnings[0].startsWith("warning 锚定拼板失败!\n拼板 2: "),
                 qPrintable(run->shown()));
        const QRegularExpression markMoved("its mark (\\d) moved (0\\.\\d)");
        const QRegularExpressionMatch named = markMoved.match(told);
        QVERIFY2(named.hasMatch() ? warnings[0].contains(QString("基准点 %1 自找到后移动了 %2").arg(named.captured(1), named.captured(2)))
                                  : warnings[0].contains(QRegularExpression("基准点 \\d( \\(拼板 \\d\\))? 不在应在的位置")),
                 qPrintable(warnings[0]));
        QVERIFY(run->inStandby(60000));
        QCOMPARE(onBoard(), size_t(first));
        QVERIFY2(log.has(told), qPrintable(log.all()));
        if (DatabaseEvent::dbEventSolo->logWriteGet())
            QCOMPARE(run->logWith("Abort", "MarkFail"), 1);
    }

    // A panel that joins the pass after parts went down (its rows taken back in while the run stood)
    // is surveyed on its own; the panel placed next is then looked at again before its parts, not
    // anchored by the survey's marks without a look: the board may have moved meanwhile. The 3 x 2
    // board with panels 1 and 2 to place (panel 3 skipped at first, 4 to 6 throughout): the run
    // stopped (终止) as panel 1's last part is reported placed, the board nudged along X, panel 3's rows
    // taken back in, the run resumed. Nudged 0.3 mm, the look stops the run before panel 2's parts;
    // 0.12 mm, the parts of panels 2 and 3 land where the board lies now.
    void panelJoiningAfterPartsWentDown_data()
    {
        QTest::addColumn<double>("nudge");
        QTest::newRow("nudged 0.3 mm") << 0.3;
        QTest::newRow("nudged 0.12 mm") << 0.12;
    }

    void panelJoiningAfterPartsWentDown()
    {
        QFETCH(double, nudge);
        PanelBoard job(PanelBoard::threeByTwo(0), {0.9, {0.3, -0.2}, {160, 90}});
        const auto panelOf = [](const Row& r) { return QByteArray(r.panel).toInt(); };
        for (Row& r : job.rows)
            if (panelOf(r) >= 3)
                r.skip = "True";
        QVERIFY(run->reset());
        for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
            QVERIFY(rig->parts->loadTape(stack, handlingtest::partOf(), PanelBoard::Pads * 2 + 4, pitch));
        QVERIFY(run->makeJob("joins.pcb", job.rows, job.marks, job.pose));
        servicetest::BoardPose nudged = job.pose;
        nudged.shift += QPointF(nudge, 0);
        int placed = 0;
        const auto stop = [&](const QVariantMap& result) {
            if (result.value("state").toString() != "CompOK" || ++placed != PanelBoard::Pads)
                return;
            drawMarks(job.marks, nudged);
            QTimer::singleShot(0, this, [this]() { // the work page's 终止
                run->logKey("Abort");
                work()->workStateSet("init");
            });
        };
        AssembleEvent* a = AssembleEvent::AssembleEventSolo.get();
        QList<QMetaObject::Connection> stopping{connect(a, &AssembleEvent::result1Changed, this, stop),
                                                connect(a, &AssembleEvent::result2Changed, this, stop)};
        const auto unhook = qScopeGuard([&]() {
            for (const auto& c : stopping)
                disconnect(c);
        });
        enterWork("joins.pcb");
        run->pressRun();
        QVERIFY2(waitUntil([&placed]() { return placed >= PanelBoard::Pads; }, 120000), qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));
        QVERIFY(run->leaveWork());
        QVERIFY(testkit::execOn(run->workDir() + "joins.pcb", {"UPDATE Component SET Skip = 'False' WHERE Panel = '3'"}));
        run->dialogs.clear();
        enterWork("joins.pcb", "是");
        testkit::LogCapture log;
        run->pressRun();
        const bool ended = run->runEnds(180000);
        std::vector<Row> ones, later;
        for (const Row& r : job.rows)
            (panelOf(r) == 1 ? ones : later).push_back(r);
        QCOMPARE(placedOnPads(ones, job.pose).size(), size_t(PanelBoard::Pads));
        const auto onNudged = placedOnPads(later, nudged);
        if (nudge > 0.2) {
            // named as a move, by the look at panel 2 or by the joining panel's survey that measures it
            const QString warning = run->dialogs.filter("warning ").value(0);
            QVERIFY2(ended && warning.startsWith("warning 锚定拼板失败!\n拼板 ") && warning.contains("自找到后移动了 0."),
                     qPrintable(run->shown()));
            QVERIFY2(log.all().contains(QRegularExpression("panel \\d: .*mark \\d moved 0\\.")), qPrintable(log.all()));
            QCOMPARE(onBoard(), size_t(PanelBoard::Pads));
        } else {
            QVERIFY2(ended && run->dialogs.contains("info 工作完成"),
                     qPrintable(QString("%1 placed on the nudged panels: %2").arg(onNudged.size()).arg(run->shown())));
            for (const Row& r : later)
                if (panelOf(r) <= 3)
                    QVERIFY2(onNudged.count(r.designator) && onNudged.at(r.designator) == 1, r.designator);
            QCOMPARE(onBoard(), size_t(3 * PanelBoard::Pads));
        }
        QVERIFY(run->inStandby(60000));
    }

    // A board laid in again after a run whose survey stopped is surveyed anew, not placed by what the
    // stopped survey found. The pair board, started from panel 1's fourth part ("定位"), panel 2's
    // marks hidden: the survey stops at panel 2 ("not where they should be") before a part goes down.
    // The board is laid in again 0.15 mm off and Run pressed: every remaining part lands on its pad
    // where the board lies now.
    void boardLaidInAgainAfterAStoppedSurvey()
    {
        PanelBoard job(PanelBoard::pair(), {0.9, {0.3, -0.2}, {215, 117.5}});
        for (size_t i = PanelBoard::Pads + 2; i < job.rows.size(); ++i)
            job.rows[i].skip = "True"; // panel 2 with two parts to place
        QVERIFY(run->reset());
        for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
            QVERIFY(rig->parts->loadTape(stack, handlingtest::partOf(), PanelBoard::Pads + 4, pitch));
        QVERIFY(run->makeJob("again.pcb", job.rows, job.marks, job.pose));
        drawMarks({job.marks[0]}, job.pose);
        enterWork("again.pcb");
        RunPy::callFunc("database.work_strategy", {"start-from-comp", "again.pcb", 3}); // 定位 at P1-4
        run->pressRun();
        QVERIFY2(waitUntil([this]() { return !run->dialogs.filter("warning ").isEmpty(); }, 120000),
                 qPrintable(run->shown()));
        QVERIFY2(run->dialogs.filter("warning ").value(0).startsWith("warning 锚定拼板失败!\n拼板 2: 基准点 1 不在应在的位置"),
                 qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));
        QCOMPARE(onBoard(), size_t(0));
        servicetest::BoardPose again = job.pose;
        again.shift += QPointF(0.15, 0);
        drawMarks(job.marks, again);
        run->dialogs.clear();
        run->pressRun();
        QVERIFY2(run->runEnds(180000) && run->dialogs.contains("info 工作完成"), qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));
        const std::vector<Row> rest(job.rows.begin() + 3, job.rows.begin() + PanelBoard::Pads + 2);
        const auto onMoved = placedOnPads(rest, again);
        for (const Row& r : rest)
            QVERIFY2(onMoved.count(r.designator) && onMoved.at(r.designator) == 1, r.designator);
        QCOMPARE(onBoard(), rest.size());
    }

    // Parts handed out before the machine stood go down on the board as it lies after the stand. The
    // pair board with one part of panel 1 and four of panel 2 to place; the machine stands as panel 2's
    // second assemble (Q2-3 on head 1, Q2-4 on head 2) starts, nothing picked yet, or as head 1's part of
    // it goes down, head 2's still held; the board is laid in again 0.15 mm off meanwhile; then Run, or
    // Steps and Run, or the cover closed. The parts not yet down are held back (dumped) and their rows
    // handed back, panel 2's marks are looked at again, and every part lands on its pad as the board lay
    // when it went down: rows Done, "工作完成". (The assemble under way placed them by the marks found
    // before the stand, 0.15 mm off their pads, and a Step after the Pause told the strategy nothing.)
    void standDuringAPanel_data()
    {
        QTest::addColumn<QString>("stand");  // "pause": Pause, Run; "step": Pause, three Steps, Run; "cover": opened, closed
        QTest::addColumn<QString>("moment"); // "start": as the assemble starts; "down": as head 1's part goes down
        QTest::addColumn<double>("timeScale");
        QTest::newRow("Pause as the assemble starts") << "pause" << "start" << 0.0;
        QTest::newRow("Pause as the assemble starts, time scale 1") << "pause" << "start" << 1.0;
        QTest::newRow("Pause as head 1's part goes down") << "pause" << "down" << 0.0;
        QTest::newRow("Pause as head 1's part goes down, time scale 1") << "pause" << "down" << 1.0;
        QTest::newRow("Steps after a Pause") << "step" << "start" << 0.0;
        QTest::newRow("the cover opened as the assemble starts") << "cover" << "start" << 0.0;
        QTest::newRow("the cover opened as head 1's part goes down, time scale 1") << "cover" << "down" << 1.0;
    }

    void standDuringAPanel()
    {
        QFETCH(QString, stand);
        QFETCH(QString, moment);
        QFETCH(double, timeScale);
        PanelBoard job(PanelBoard::pair(), {0.9, {0.3, -0.2}, {215, 117.5}});
        std::vector<Row> rows;
        for (size_t i = 0; i < job.rows.size(); ++i) {
            if (i % PanelBoard::Pads >= (i < PanelBoard::Pads ? 1u : 4u))
                job.rows[i].skip = "True";
            else
                rows.push_back(job.rows[i]);
        }
        QVERIFY(run->reset());
        for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
            QVERIFY(rig->parts->loadTape(stack, handlingtest::partOf(), PanelBoard::Pads + 4, pitch));
        QVERIFY(run->makeJob("stand.pcb", job.rows, job.marks, job.pose));
        servicetest::BoardPose moved = job.pose;
        moved.shift += QPointF(0.15, 0);
        AssembleEvent* a = AssembleEvent::AssembleEventSolo.get();
        bool stood = false;
        const auto standAt = [&](bool now) {
            if (!now || stood || a->comp1Get().value("Designator").toString() != "Q2-3")
                return;
            stood = true;
            if (stand == "cover")
                rig->services.world().setCover(false);
            else
                work()->pauseSet(true); // the operator's Pause
        };
        const QList<QMetaObject::Connection> standing{
            connect(a, &AssembleEvent::busyChanged, this, [&](bool busy) { standAt(moment == "start" && busy); }),
            connect(a, &AssembleEvent::placingChanged, this, [&](int head) { standAt(moment == "down" && head == 1); })};
        const auto unhook = qScopeGuard([&]() {
            for (const auto& c : standing)
                disconnect(c);
            rig->services.core().setTimeScale(0.0);
            rig->services.world().setCover(true);
            work()->stepModeSet(false);
        });
        enterWork("stand.pcb");
        rig->services.core().setTimeScale(timeScale);
        run->dialogs.clear();
        run->pressRun();
        QVERIFY2(waitUntil([&]() { return stood && (stand != "cover" || !SecurityEvent::SecurityEventSolo->safeCoverGet()); },
                           120000),
                 qPrintable(run->shown()));
        QVERIFY(standsStill(500));
        const size_t before = rig->parts->landed().size();
        drawMarks(job.marks, moved); // laid in again while the machine stands
        if (stand == "cover") {
            rig->services.world().setCover(true);
        } else {
            if (stand == "step") {
                work()->stepModeSet(true);
                for (int i = 0; i < 3; ++i) {
                    work()->pauseSet(false);
                    QVERIFY(waitUntil([]() { return work()->pauseGet(); }, 20000));
                }
                work()->stepModeSet(false);
            }
            run->continueRun();
        }
        const bool ended = waitUntil([this]() { return run->dialogs.contains("state init"); }, 180000);
        QVERIFY2(ended && run->dialogs.contains("info 工作完成"), qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));
        // each part on its pad as the board lay when it went down, once
        const auto landed = rig->parts->landed();
        std::map<std::string, int> placed;
        for (size_t i = 0; i < landed.size(); ++i) {
            const auto& l = landed[i];
            if (l.where != "board")
                continue;
            const servicetest::BoardPose& pose = i < before ? job.pose : moved;
            bool matched = false;
            for (const Row& r : rows) {
                const QPointF pad = pose(QPointF(r.x, r.y));
                if (std::hypot(l.x - pad.x(), l.y - pad.y()) <= 0.05 && std::fabs(l.part.heightMm - PlaceHeight) <= 0.5) {
                    ++placed[r.designator];
                    matched = true;
                }
            }
            QVERIFY2(matched, qPrintable(QString("part %1 at (%2, %3), %4 down before the board moved: %5")
                                             .arg(i).arg(l.x).arg(l.y).arg(before).arg(run->shown())));
        }
        for (const Row& r : rows) {
            QVERIFY2(placed[r.designator] == 1, r.designator);
            QCOMPARE(stateInFile("stand.pcb", r.designator), QString("Done"));
        }
        QCOMPARE(onBoard(), rows.size());
    }

    // A board of one mark a panel turned after panel 1's parts: the look before each later panel takes
    // the nearest mark of another panel along, and the two anchor it, so the turn is followed (0.1°), or
    // the run stops before the panel where a mark moved beyond 0.2 mm (0.3°), or beyond its aim's reach,
    // where it is not found (0.5°); no part goes down off its pad. The
    // 3 x 1 board of one mark a panel (panels 1 to 3 of the 3 x 2 board, each its lower mark, 63 mm
    // apart), four parts a panel, laid in shifted (or turned), turned about the board's middle after
    // panel 1's last part. Laid in turned 1.2 degrees, panel 2's mark lies 1.3 mm from where panel 1's
    // shift puts it: sought as far as the board's turn can carry it, the board is placed whole.
    void oneMarkBoardTurnedAfterTheSurvey_data()
    {
        QTest::addColumn<double>("laidIn");  // degrees the board lies turned from where it was taught
        QTest::addColumn<double>("degrees"); // turned after panel 1's parts
        QTest::addColumn<QString>("stopped"); // how the warning that stops the run before panel 2's parts
                                              // starts; empty: the whole board placed
        QTest::newRow("turned 0.1°") << 0.0 << 0.1 << QString();
        // panel 1's mark, taken along, moved beyond 0.2 mm since the survey found it
        QTest::newRow("turned 0.3°") << 0.0 << 0.3 << "锚定拼板失败!\n拼板 2: 基准点 1 (拼板 1) 自找到后移动了 0.";
        // and beyond its aim's reach: not found where it was sought
        QTest::newRow("turned 0.5°") << 0.0 << 0.5 << "锚定拼板失败!\n拼板 2: 基准点 1 (拼板 1) 不在应在的位置";
        QTest::newRow("laid in 1.2° off, not moved") << 1.2 << 0.0 << QString();
    }

    void oneMarkBoardTurnedAfterTheSurvey()
    {
        QFETCH(double, laidIn);
        QFETCH(double, degrees);
        QFETCH(QString, stopped);
        PanelBoard job(PanelBoard::threeByTwo(0), {laidIn, {0.3, -0.2}, {160, 90}});
        constexpr int Parts = 4;
        const std::vector<Row> rows = oneMarkJob(job, "onemark.pcb", 3, Parts);
        QVERIFY(!rows.empty());
        const servicetest::BoardPose after{degrees, {}, job.pose(QPointF(160 + 95, 90 + 3.5))};
        const auto turning = onPlaced(Parts, [&]() { drawMarks(job.marks, [&](QPointF p) { return after(job.pose(p)); }); });
        enterWork("onemark.pcb");
        run->pressRun();
        const bool ended = run->runEnds(180000);
        QVERIFY2(ended, qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));
        const std::vector<Row> first(rows.begin(), rows.begin() + Parts), later(rows.begin() + Parts, rows.end());
        QCOMPARE(placedOnPads(first, job.pose).size(), size_t(Parts));
        const auto onTurned = placedOnPads(later, [&](QPointF p) { return after(job.pose(p)); });
        if (stopped.isEmpty()) {
            QVERIFY2(run->dialogs.contains("info 工作完成"), qPrintable(run->shown()));
            for (const Row& r : later)
                QVERIFY2(onTurned.count(r.designator) && onTurned.at(r.designator) == 1, r.designator);
            QCOMPARE(onBoard(), rows.size());
        } else {
            QVERIFY2(run->dialogs.filter("warning ").value(0).startsWith("warning " + stopped), qPrintable(run->shown()));
            QVERIFY(!run->dialogs.contains("info 工作完成"));
            QCOMPARE(onBoard(), size_t(Parts));
        }
    }

    // A board that did not move since its survey is placed as the survey placed it, whatever its marks'
    // print: a look before each later panel measures only how the board moved, and a mark printed off
    // its place is off in both finds. "one mark a panel printed 0.05 mm off": the 3 x 1 board of one
    // mark a panel, its marks printed 0.05 mm up, down and up (a look by a panel's mark and a
    // neighbour's alone would turn the panel by 0.09 degrees, its far parts 0.06 mm off their pads).
    // "faint marks": the three upper panels of two marks (the 3 x 2 board's first row), the template a
    // 1.2 mm mark, panel 2's and panel 3's second marks printed 1.0 mm: such a mark is found anywhere
    // within about 0.09 mm of its centre at each look, so its two finds differ by up to 0.16 mm, which
    // a look judged by its marks' distance alone took for a mark taken wrong. Either way the run ends
    // "工作完成" with every part down once: printed off, each on its pad; with faint marks, where the
    // survey's finds of them put it (within 0.1 mm of its pad: such a find is off by up to 0.09 mm).
    void boardNotMovedPlacedAsSurveyed_data()
    {
        QTest::addColumn<bool>("oneMark");
        QTest::newRow("one mark a panel printed 0.05 mm off") << true;
        QTest::newRow("faint marks") << false;
    }

    void boardNotMovedPlacedAsSurveyed()
    {
        QFETCH(bool, oneMark);
        PanelBoard job(PanelBoard::threeByTwo(0), {0.0, {0.3, -0.2}, {160, 90}});
        job.marks.resize(3);
        if (oneMark)
            for (QList<QPointF>& marks : job.marks)
                marks.removeLast();
        constexpr int Parts = 4;
        std::vector<Row> rows;
        for (size_t i = 0; i < job.rows.size(); ++i)
            if (i < 3 * PanelBoard::Pads && i % PanelBoard::Pads < Parts)
                rows.push_back(job.rows[i]);
        QVERIFY(run->reset());
        for (const auto& [stack, pitch] : {std::pair{"LeftStack05", 4}, std::pair{"RightStack03", 2}})
            QVERIFY(rig->parts->loadTape(stack, handlingtest::partOf(), 3 * Parts + 4, pitch));
        QVERIFY(run->makeJob("printed.pcb", rows, job.marks, job.pose));
        const double templ = oneMark ? 1.0 : 1.2; // the marks' template, mm
        QVERIFY(testkit::execOn(run->workDir() + "printed.pcb",
                                {QString("UPDATE PCB SET Type = '%1' WHERE Name = 'PanelFiducial'")
                                     .arg(servicetest::fiducialText(templ))}));
        std::vector<sim::CameraWorld::Mark> drawn;
        for (int panel = 0; panel < 3; ++panel)
            for (int m = 0; m < job.marks[panel].size(); ++m) {
                const QPointF at = job.pose(job.marks[panel][m]) + (oneMark ? QPointF(0, panel == 1 ? -0.05 : 0.05) : QPointF());
                drawn.push_back({at.x(), at.y(), !oneMark && panel > 0 && m == 1 ? 1.0 : templ});
            }
        rig->setFiducials(drawn);
        enterWork("printed.pcb");
        run->pressRun();
        const bool ended = run->runEnds(180000);
        QVERIFY2(ended && run->dialogs.contains("info 工作完成"), qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));
        const auto placed = placedOnPads(rows, job.pose, false, oneMark ? 0.05 : 0.1);
        for (const Row& r : rows)
            QVERIFY2(placed.count(r.designator) && placed.at(r.designator) == 1, r.designator);
        QCOMPARE(onBoard(), rows.size());
    }

    // A panel of one mark is looked at with a mark of another panel taken along: when that mark is not
    // found, the warning names it with its panel, not only the panel looked at. The 2 x 1 board of one
    // mark a panel (panels 1 and 2 of the 3 x 2 board, each its lower mark), panel 1's mark covered
    // after panel 1's parts.
    void markTakenAlongNotFoundIsNamed()
    {
        PanelBoard job(PanelBoard::threeByTwo(0), {0.0, {0.3, -0.2}, {160, 90}});
        constexpr int Parts = 4;
        QVERIFY(!oneMarkJob(job, "covered.pcb", 2, Parts).empty());
        const auto covering = onPlaced(Parts, [&]() { drawMarks({job.marks[1]}, job.pose); });
        enterWork("covered.pcb");
        run->pressRun();
        QVERIFY2(waitUntil([this]() { return !run->dialogs.filter("warning ").isEmpty(); }, 180000), qPrintable(run->shown()));
        QCOMPARE(run->dialogs.filter("warning ").value(0),
                 QString("warning 锚定拼板失败!\n拼板 2: 基准点 1 (拼板 1) 不在应在的位置 (电路板是否放偏或移动? 基准点是否被遮挡?)"));
        QVERIFY(run->inStandby(60000));
        QCOMPARE(onBoard(), size_t(Parts));
    }

    // The job file's component list changed by another connection during the run, as panel 1's first
    // part is reported placed (the other head's part of the cycle goes down after it): the run stops
    // (Red lamp, the warning naming the rows of the list as it is now that are not placed, "Abort
    // JobChanged"), nothing says the job done, and the part that went down after the edit is recorded
    // on its own row, never on the row the list numbers so now (S1, skipped, once L1 is deleted). Run
    // again places the rows left alone: every part of the list goes down once.
    void jobFileChangedDuringTheRun_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("left"); // as the warning names them
        QTest::addColumn<QStringList>("gone"); // rows of the job deleted from the list
        QTest::newRow("a row added")
            << "INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel, Area, Status) "
               "VALUES ('A1', 225, 175, 0, 'M-LeftStack05', 'TST-SENSOR', 'False', '2', '', '')"
            << QStringList{"N1 (拼板 2)", "T1 (拼板 2)", "L2 (拼板 2)", "A1 (拼板 2)"} << QStringList{};
        QTest::newRow("a placed row deleted") << "DELETE FROM Component WHERE Designator = 'L1'"
                                              << QStringList{"N1 (拼板 2)", "T1 (拼板 2)", "L2 (拼板 2)"}
                                              << QStringList{"L1"};
        QTest::newRow("a row to place deleted")
            << "DELETE FROM Component WHERE Designator = 'T1'" << QStringList{"N1 (拼板 2)", "L2 (拼板 2)"}
            << QStringList{"T1"};
        QTest::newRow("a row to place renamed") << "UPDATE Component SET Designator = 'N9' WHERE Designator = 'N1'"
                                                << QStringList{"N9 (拼板 2)", "T1 (拼板 2)", "L2 (拼板 2)"}
                                                << QStringList{};
    }

    void jobFileChangedDuringTheRun()
    {
        QFETCH(QString, edit);
        QFETCH(QStringList, left);
        QFETCH(QStringList, gone);
        prepareJob("changed.pcb");
        bool edited = false;
        const auto changing = onPlaced(1, [&]() { edited = testkit::execOn(run->workDir() + "changed.pcb", {edit}); });
        enterWork("changed.pcb");
        run->pressRun();
        QVERIFY2(waitUntil([this]() { return !run->dialogs.filter("warning ").isEmpty() || run->dialogs.contains("info 工作完成"); },
                           120000),
                 qPrintable(run->shown()));
        QVERIFY(edited);
        QCOMPARE(run->dialogs.filter("warning "),
                 QStringList{"warning 任务文件的元件列表在运行中被更改, 运行已停止. 以下元件尚未贴装, 再次运行将贴装它们 "
                             "(已贴装的元件不再贴装):\n" + left.join(", ")});
        QVERIFY(run->inStandby(60000));
        QVERIFY(!run->dialogs.contains("info 工作完成"));
        QVERIFY(run->dialogs.contains("lamp Red"));
        if (DatabaseEvent::dbEventSolo->logWriteGet()) {
            QCOMPARE(run->logWith("Abort", "JobChanged"), 1);
            QCOMPARE(run->logWith("Abort", "Complete"), 0);
        }
        // panel 1's cycle went down whole, each part recorded on its own row
        const std::vector<Row> first(Rows.begin(), Rows.begin() + 2);
        const auto placedFirst = placedOnPads(first);
        QCOMPARE(onBoard(), size_t(2));
        for (const Row& r : first) {
            QVERIFY2(placedFirst.count(r.designator) && placedFirst.at(r.designator) == 1, r.designator);
            if (!gone.contains(r.designator))
                QCOMPARE(stateInFile("changed.pcb", r.designator), QString("Done"));
        }
        QCOMPARE(stateInFile("changed.pcb", "S1"), QString());
        QCOMPARE(RunPy::callFunc("database.work_strategy", {"is-over", "changed.pcb"}).toString(), QString("false"));

        run->dialogs.clear();
        run->pressRun();
        QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
        QVERIFY(run->inStandby(60000));
        // every part of the list as it is now once (a row renamed on its pad), the rows placed before
        // the edit not again, a row deleted before its part went down never
        std::vector<Row> now(Rows.begin(), Rows.end());
        if (edit.startsWith("INSERT"))
            now.push_back({"A1", "TST-SENSOR", "LeftStack05", 4, 225, 175, 0, "2", "False"});
        const auto onPads = placedOnPads(now);
        for (const Row& r : now) {
            const bool firstCycle = std::any_of(first.begin(), first.end(), [&r](const Row& f) { return QByteArray(f.designator) == r.designator; });
            const size_t wanted = QString(r.skip) == "True" || (gone.contains(r.designator) && !firstCycle) ? 0 : 1;
            QVERIFY2(onPads.count(r.designator) == wanted && (!wanted || onPads.at(r.designator) == 1), r.designator);
        }
        QCOMPARE(onBoard(), size_t(2 + left.size()));
    }

    // Run A, then B, then A: each time the job on screen is the one placed.
    void runAThenBThenA()
    {
        prepareJob("a.pcb");
        QVERIFY(QFile::copy(run->workDir() + "a.pcb", run->workDir() + "b.pcb"));
        QVERIFY(testkit::execOn(run->workDir() + "b.pcb", {"UPDATE Component SET Skip = 'True' WHERE Designator <> 'L1'"}));
        for (const QString name : {"a.pcb", "b.pcb", "a.pcb"}) {
            QVERIFY(run->leaveWork());
            run->dialogs.clear();
            enterWork(name);
            QVERIFY(Work::holds(name));
            run->pressRun();
            QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
            QVERIFY(run->inStandby(60000));
        }
        // A placed twice (all five each time), B once (L1 only)
        auto placed = placedOnPads();
        QCOMPARE(placed["L1"], 3);
        QCOMPARE(placed["R1"], 2);
        QCOMPARE(placed["L2"], 2);
        QCOMPARE(placed["S1"], 0);
    }

    // Abort between the panels, leave the page and return: "是" places only the rest, "否" starts over.
    void abortLeaveAndReturn_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("yes") << "是";
        QTest::newRow("no") << "否";
    }

    void abortLeaveAndReturn()
    {
        QFETCH(QString, answer);
        prepareJob();
        enterWork();
        run->pressRun();
        // panel 2 looked at again before its parts (both panels' marks were found before the first
        // part): panel 1 is placed and no part is held
        QVERIFY2(waitUntil([this]() { return run->dialogs.count("block 锚定...") == 3; }, 120000),
                 qPrintable(run->shown()));
        run->logKey("Abort");
        work()->workStateSet("init");  // the work page's abort button
        QVERIFY(run->inStandby(60000));
        auto before = placedOnPads();
        QCOMPARE(before["L1"] + before["R1"], 2);
        QVERIFY(run->leaveWork());
        run->dialogs.clear();
        enterWork("run.pcb", answer);
        run->pressRun();
        QVERIFY2(run->runUntil("info 工作完成"), qPrintable(run->shown()));
        auto placed = placedOnPads();
        const int again = answer == "否" ? 2 : 1;
        QCOMPARE(placed["L1"], again);
        QCOMPARE(placed["R1"], again);
        for (const char* d : {"N1", "T1", "L2"})
            QCOMPARE(placed[d], 1);
        QVERIFY(run->inStandby(60000));
    }

    // A refused Run's warning is the last thing the operator is shown, at once, whatever the lamp and
    // the buzzer take at the machine and however long the file systems take to flush after it: the
    // lamp and buzzer commands go out while a flush still runs, a command waiting behind another is
    // logged, never shown over the warning.
    void refusalShownAtOnce_data()
    {
        QTest::addColumn<bool>("flushHeld");
        QTest::addColumn<int>("lampBusyMs"); // the lamp's command at the machine
        QTest::addColumn<int>("lateMs");     // every reply of the bridge on the extension node's ids
        QTest::newRow("the file systems slow to flush, the lamp's command under way") << true << 500 << 0;
        QTest::newRow("the lamp slow at the machine") << false << CmdQueue::WaitWarnMs + 500 << 0;
        QTest::newRow("the bridge slow to answer the extension node") << false << 0 << 30;
    }

    void refusalShownAtOnce()
    {
        QFETCH(bool, flushHeld);
        QFETCH(int, lampBusyMs);
        QFETCH(int, lateMs);
        const QString job = "refused.pcb";
        prepareJob(job);
        QVERIFY(testkit::execOn(run->workDir() + job,
                                {"UPDATE Component SET X = 'abc' WHERE Designator = 'N1'"}));
        enterWork(job);
        worktest::FlushStandIn flush;
        QVERIFY(flush.ok);
        flush.hold(flushHeld);
        sim::BridgeCore& core = rig->services.core();
        sim::World& world = rig->services.world();
        core.setTimeScale(1.0);
        if (lampBusyMs > 0)
            core.addFault({sim::FaultKind::BusyFor, ExtCmd, ExtCmd_RGB_LIGHT, 1, 0, lampBusyMs});
        for (uint32_t fid : {uint32_t(ExtCmd), uint32_t(ExtCmdRsp)})
            if (lateMs > 0)
                core.addFault({sim::FaultKind::LateReply, fid, sim::AnyOpt, sim::Forever, 0, lateMs});
        core.clearTrace();
        testkit::LogCapture log;
        // At the warning: the lamp's commands written so far; after it: every dialog request.
        int lampWrites = -1;
        QStringList over;
        auto watch = connect(
            DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, this, [&](const QVariantMap& m) {
                if (lampWrites >= 0) {
                    over << m.value("dialog").toString() + " " + m.value("content").toString();
                    return;
                }
                if (m.value("dialog") != "warning" || m.value("opt") != "open")
                    return;
                lampWrites = 0;
                for (const sim::TraceEntry& e : simtest::requestsOf(core, ExtCmd))
                    lampWrites += e.opt == MSG_W && e.data[0] == ExtCmd_RGB_LIGHT;
            });
        const auto unhook = qScopeGuard([&]() { disconnect(watch); });
        run->dialogs.clear();
        run->pressRun();
        QVERIFY2(waitUntil([&]() { return lampWrites >= 0; }, 10000), qPrintable(run->shown()));
        QVERIFY2(run->dialogs.filter("warning 以下元件的贴装坐标或角度不是有效数字").size() == 1,
                 qPrintable(run->shown()));
        QCOMPARE(lampWrites, 0);
        // held, the flush keeps the run from standby: the lamp and the buzzer go on meanwhile
        QVERIFY2(waitUntil(
                     [&]() {
                         return world.lampColour() == "Red" && world.beep() && flush.flushing() == flushHeld;
                     },
                     3 * CmdQueue::WaitWarnMs),
                 qPrintable(log.all()));
        flush.hold(false);
        QVERIFY(run->inStandby(60000));
        QCOMPARE(over, QStringList());
        // Which command queues behind the lamp (the buzzer, or the pump's standby order on a slow
        // machine) depends on timing; that one waited, and was logged, does not.
        if (lampBusyMs > CmdQueue::WaitWarnMs)
            QVERIFY2(log.all().contains(QRegularExpression("\\w+ has waited \\d+ ms for id \\d+, held by ExtLamp")),
                     qPrintable(log.all()));
        core.clearFaults();
    }

    // A run's end writes its files to disk whatever page the operator goes to: the page left while
    // the first of the three flushes lasts, they all run to their end, and nothing is logged as not
    // flushed. Shown again meanwhile, the page waits for them (three more, asked for after the page
    // came back) before standby. While they last, the page is told so and is not in standby: a Run
    // pressed then is not taken.
    void flushOutlivesThePage_data()
    {
        QTest::addColumn<bool>("back"); // the page shown again during the flush
        QTest::addColumn<int>("runs");
        QTest::newRow("page left during the flush") << false << 3;
        QTest::newRow("page left and shown again during the flush") << true << 4;
    }

    void flushOutlivesThePage()
    {
        QFETCH(bool, back);
        QFETCH(int, runs);
        const QString job = "refused.pcb";
        prepareJob(job);
        QVERIFY(testkit::execOn(run->workDir() + job, {"UPDATE Component SET X = 'abc' WHERE Designator = 'N1'"}));
        enterWork(job);
        worktest::FlushStandIn flush;
        QVERIFY(flush.ok);
        flush.hold(true);
        rig->services.core().setTimeScale(1.0);
        testkit::LogCapture log;
        QStringList states; // each setting of workState, with whether the files were being written
        auto watch = connect(work(), &WorkEvent::workStateChanged, this, [&](const QString& s) {
            states << s + (work()->filesFlushingGet() ? " flushing" : "");
        });
        const auto unhook = qScopeGuard([&]() { disconnect(watch); });
        run->pressRun();
        QVERIFY2(waitUntil([&]() { return flush.flushing(); }, 10000), qPrintable(run->shown()));
        QVERIFY(work()->filesFlushingGet());
        QCOMPARE(work()->workStateGet(), QString("init"));
        QVERIFY(run->leaveWork());
        if (back) {
            run->showWork(true);
            QVERIFY(waitUntil([this]() { return root->flushFiles->active(); }, 10000));
        }
        QVERIFY(flush.flushing() && flush.runs() == 1); // the first run goes on
        flush.hold(false);
        QVERIFY(waitUntil([]() { return !work()->filesFlushingGet(); }, 10000));
        QCOMPARE(flush.runs(), runs);
        QVERIFY2(!log.has("work: sync did not complete") && !log.has("files not flushed"), qPrintable(log.all()));
        if (!back)
            run->showWork(true);
        QVERIFY(run->inStandby(60000));
        QVERIFY2(!states.filter(QRegularExpression("^(Standby|standby|active) flushing")).size(),
                 qPrintable(states.join(", ")));
        QCOMPARE(flush.runs(), runs + (back ? 0 : 3)); // shown again after the flush: a flush of its own
    }
};

DAVADI_SHARDED_TEST_MAIN(TestWorkRun)
#include "test_workrun.moc"
