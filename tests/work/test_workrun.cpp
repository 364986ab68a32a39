// Whole production runs against the simulator at time scale 0, with the start-up machine's services,
// the real run strategy and run log, and the assembly cycle: a job of two panels anchored by their own
// marks on a board that lies shifted and turned by 2.5 degrees. The harness does what the work page
// does: the edit machine first (its closing check settles fileSaved), then the work machine; the page
// shown; the resume question answered; Run pressed ("sync", workState "active", the "Run" entry).
#include "specialrig.h"

#include "handlingrig.h"

#include "edit.h"
#include "work.h"
#include "workactive.h"
#include "workstandby.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <cmath>

using servicetest::SpecialRig;
using servicetest::spin;
using servicetest::waitUntil;

namespace {
WorkEvent* work() { return WorkEvent::workEventSolo; }

// The board of these runs: turned and shifted against its taught pose.
struct Pose : servicetest::BoardPose
{
    Pose() : BoardPose{2.5, {0.6, -0.4}} {}
};

struct Row
{
    const char* designator;
    const char* footprint;
    const char* stack;
    int pitch;
    double x, y, rotation;
    const char* panel;
    const char* skip;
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
const QList<QPointF> Marks1{{160, 100}, {290, 200}};
const QList<QPointF> Marks2{{170, 190}, {280, 110}};

bool fillJob(const QString& file, const QString& library)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "runjob");
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        auto run = [&q, &ok](const QString& sql, const QVariantList& values = {}) {
            ok = ok && q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = ok && q.exec();
        };
        run("ATTACH DATABASE ? AS library", {library});
        run("DELETE FROM library.FootprintLib WHERE Name LIKE 'TST-%'");
        for (const char* method : {"SENSOR", "CAMERA", "NONE"}) {
            const QString m = method == QLatin1String("SENSOR") ? "3DSensor" : method == QLatin1String("CAMERA") ? "Camera" : "None";
            run("INSERT INTO library.FootprintLib (Name, Length, Width, Thickness, Deviation, NozzleTypes, FeederType, "
                "AligmentMethod, [3DSensor], Camera, ShootingHeight, PeelSpeed, PeelForce, NeedleFix, NeedleBack) "
                "VALUES (?, 1.0, 0.5, 0.35, 0.1, 'CN040;CN065;', '8mm', ?, '@Top=0.1;Range=45;', "
                "'@Threshold;P1=0;P2=0;P3=0;', 0, 80, 10, 0.5, 0.3)",
                {QString("TST-") + method, m});
        }
        for (const Row& r : Rows) {
            run("INSERT OR IGNORE INTO Materiel (Name, Footprint, Stack, Pitch, PickOffsetX, PickOffsetY, PickHeight, "
                "PlaceHeightOffset, HoldingHeight, PickVacuumTime, PlaceVacuumTime, PickSpeed, PlaceSpeed, MovingSpeed, "
                "Accuracy, PickRetry, Comment, Skip) VALUES (?, ?, ?, ?, 0, 0, 0, 0, 0, 0.05, 0.05, 100, 120, 100, "
                "'Normal', 2, '', 'False')",
                {QString("M-") + r.stack, r.footprint, r.stack, r.pitch});
            run("INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel, Area, Status) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', '')",
                {r.designator, r.x, r.y, r.rotation, QString("M-") + r.stack, r.footprint, r.skip, r.panel});
        }
        run("UPDATE PCB SET Value = 'Panel' WHERE Name = 'FiducialType'");
        run("UPDATE PCB SET Value = 1.0 WHERE Name = 'Thickness'");
        const QString picture = servicetest::fiducialText();
        int panel = 1;
        for (const QList<QPointF>& marks : {Marks1, Marks2}) {
            run("INSERT INTO PCB (Name, Value, [Index], X, Y, Type, Skip) VALUES ('PanelUnit', ?, 0, 0, 0, '0', 'False')", {panel});
            for (int i = 0; i < marks.size(); ++i)
                run("INSERT INTO PCB (Name, Value, [Index], X, Y, Type) VALUES ('PanelFiducial', ?, ?, ?, ?, ?)",
                    {panel, i + 1, marks[i].x(), marks[i].y(), picture});
            ++panel;
        }
    }
    QSqlDatabase::removeDatabase("runjob");
    return ok;
}
}

class TestWorkRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<SpecialRig> rig;
    std::unique_ptr<WorkFileDB> workDb;
    std::unique_ptr<LogDB> logDb;
    std::unique_ptr<SystemDB> systemDb;
    std::unique_ptr<EditFileDB> editDb;
    std::unique_ptr<Machine> edit;
    std::unique_ptr<Machine> machine;
    Work* root = nullptr;
    QStringList dialogs;
    Pose board;

    QString app() const { return rig->services.motion.install.app; }
    QString workDir() const { return rig->services.motion.install.work; }

    // Every stack the job uses, but `empty`, which is left without parts.
    void loadParts(const std::string& empty)
    {
        const sim::PartKind kind = handlingtest::partOf();
        QVERIFY(rig->parts->loadTape("LeftStack05", kind, empty == "LeftStack05" ? 0 : 10, 4));
        QVERIFY(rig->parts->loadTape("RightStack03", kind, 10, 2));
        QVERIFY(rig->parts->loadTape("LeftStack07", kind, empty == "LeftStack07" ? 0 : 10, 4));
        QVERIFY(rig->parts->loadTray("Tray01", kind));
    }

    void showWork(bool shown)
    {
        PageEvent::pageEventSolo->currentPageSet("file");
        PageEvent::pageEventSolo->filePageSet(shown ? "work" : "files");
    }

    // What the work page's run button does from standby.
    void pressRun()
    {
        RunPy::callFunc("database.work_strategy", {"sync", work()->currentFileGet()});
        work()->pauseSet(false);
        work()->workStateSet("active");
        RunPy::callFunc("database.loginput_opt", {DatabaseEvent::dbEventSolo->logWriteGet(), work()->currentFileGet(), "Run", "Key", "", ""});
    }

    // The run button during a paused run: the pause cleared, the "Run" entry.
    void continueRun()
    {
        work()->pauseSet(false);
        RunPy::callFunc("database.loginput_opt", {DatabaseEvent::dbEventSolo->logWriteGet(), work()->currentFileGet(), "Run", "Key", "", ""});
    }

    bool inStandby(int ms) { return waitUntil([this]() { return root->standby->mainLoop->active(); }, ms); }

    int logCount(const QString& type)
    {
        QVariantList rows = LogDB::query("SELECT count(*) AS n FROM log WHERE Type = ?", {type});
        return rows.value(0).toMap().value("n").toInt();
    }

private slots:
    void initTestCase()
    {
        rig = std::make_unique<SpecialRig>();
        QVERIFY(rig->ok());
        QVERIFY(rig->services.open());
        logDb = std::make_unique<LogDB>();
        systemDb = std::make_unique<SystemDB>();
        workDb = std::make_unique<WorkFileDB>();
        editDb = std::make_unique<EditFileDB>();
        edit = std::make_unique<Machine>("edit_machine", EditEvent::editEventSolo.get(), [](QState* p) { return new Edit(p); });
        machine = std::make_unique<Machine>("work_machine", work(), [](QState* p) { return new Work(p); });
        root = qobject_cast<Work*>(machine->root);
        connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, this, [this](const QVariantMap& m) {
            dialogs << (m.value("dialog").toString() + " " + m.value("content").toString()).trimmed();
        });
        connect(work(), &WorkEvent::qmlMsgChanged, this, [this](const QVariantMap& m) {
            dialogs << "work " + m.value("dialog").toString() + " " + m.value("msg").toString();
        });
        connect(SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::lampChanged, this,
                [this](const QString& c) { dialogs << "lamp " + c; });
        connect(AssembleEvent::AssembleEventSolo.get(), &AssembleEvent::result1Changed, this,
                [this](const QVariantMap& m) { dialogs << "result1 " + m.value("state").toString(); });
        connect(AssembleEvent::AssembleEventSolo.get(), &AssembleEvent::result2Changed, this,
                [this](const QVariantMap& m) { dialogs << "result2 " + m.value("state").toString(); });
        connect(work(), &WorkEvent::workStateChanged, this, [this](const QString& s) { dialogs << "state " + s; });
    }

    void cleanupTestCase()
    {
        work()->cppMsg({{"machine", "close"}});
        EditEvent::editEventSolo->cppMsg({{"machine", "close"}});
        machine.reset();
        edit.reset();
        logDb.reset();
        systemDb.reset();
        rig.reset();
    }

private:
    // A fresh machine and job: the parts loaded, the board's marks drawn, the job file made.
    void prepareJob(const QString& name = "run.pcb", const std::string& empty = std::string())
    {
        QVERIFY(rig->reset());
        rig->services.world().setTip(1, 41, 39, 9, -6);
        rig->services.world().setTip(2, 66, 64, -7, 8);
        rig->parts->setSticky(1, false);
        rig->parts->setSticky(2, false);
        loadParts(empty);
        std::vector<sim::CameraWorld::Mark> drawn;
        for (const QList<QPointF>& marks : {Marks1, Marks2})
            for (const QPointF& p : marks)
                drawn.push_back({board(p).x(), board(p).y(), 1.0});
        rig->setFiducials(drawn);
        const QString job = workDir() + name;
        QFile::remove(job);
        QVERIFY(QFile::copy(app() + "workfile.temp", job));
        QFile(job).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(fillJob(job, app() + "library.db"));
        LogDB::query("DELETE FROM log");
        dialogs.clear();
    }

    // The work page shown with `name`, through the edit machine's settled save question, to standby.
    void enterWork(const QString& name = "run.pcb", const QString& resume = QString())
    {
        if (!edit->machine->isRunning()) {
            EditEvent::editEventSolo->cppMsg({{"machine", "open"}});
            QVERIFY(waitUntil([this]() { return edit->machine->isRunning(); }, 2000));
            QVERIFY(waitUntil([]() { return EditEvent::editEventSolo->fileSavedGet(); }, 2000));
        }
        if (!machine->machine->isRunning()) {
            work()->cppMsg({{"machine", "open"}});
            QVERIFY(waitUntil([this]() { return machine->machine->isRunning() && root->close->active(); }, 2000));
        }
        work()->currentFileSet(name);
        showWork(true);
        if (!resume.isEmpty()) {
            QVERIFY(waitUntil([this]() { return dialogs.contains("work resume "); }, 10000));
            if (resume == "否") {  // the popup's "否": over, then the counters read again
                RunPy::callFunc("database.work_strategy", {"set-over", name});
                RunPy::callFunc("database.work_strategy", {"work-status", name});
            }
            work()->cppMsg({{"resume", "close"}});
        }
        QVERIFY2(inStandby(60000), qPrintable(dialogs.join(" | ")));
        QCOMPARE(work()->workStateGet(), QString("standby"));
    }

    void leaveWork()
    {
        PageEvent::pageEventSolo->currentPageSet("manual");
        QVERIFY(waitUntil([this]() { return root->close->active(); }, 5000));
    }

    bool runUntil(const QString& line, int ms = 120000)
    {
        return waitUntil([this, line]() { return dialogs.contains(line); }, ms);
    }

    std::map<std::string, int> placedOnPads()
    {
        std::map<std::string, int> placed;
        for (const auto& l : rig->parts->landed()) {
            if (l.where != "board")
                continue;
            for (const Row& r : Rows) {
                const QPointF pad = board(QPointF(r.x, r.y));
                if (std::hypot(l.x - pad.x(), l.y - pad.y()) <= 0.05)
                    ++placed[r.designator];
            }
        }
        return placed;
    }

    int logWith(const QString& type, const QString& value)
    {
        return LogDB::query("SELECT count(*) AS n FROM log WHERE Type = ? AND Value LIKE ?", {type, value})
            .value(0).toMap().value("n").toInt();
    }

    bool libraryExec(const QString& sql, const QVariantList& values)
    {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "runlibrary");
            db.setDatabaseName(app() + "library.db");
            QSqlQuery q(db);
            ok = db.open() && q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = ok && q.exec();
        }
        QSqlDatabase::removeDatabase("runlibrary");
        return ok;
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

    // Still now, and still a second later.
    void heldStill()
    {
        QVERIFY(standsStill(500));
        const QString held = motionState();
        spin(1000);
        QCOMPARE(motionState(), held);
        QVERIFY(!dialogs.contains("info 工作完成"));
    }

private slots:
    void wholeJob()
    {
        prepareJob();
        enterWork();
        dialogs.clear();
        pressRun();
        const bool done = waitUntil([this]() { return dialogs.contains("info 工作完成"); }, 120000);
        if (!done)
            qDebug() << "active:" << root->active->next->active() << root->active->waitAssemble->active()
                     << root->active->waitOriginFix->active() << root->active->waitAffine->active()
                     << root->active->waitRplNzl->active() << AssembleEvent::AssembleEventSolo->busyGet()
                     << work()->pauseGet() << RunPy::callFunc("database.work_strategy", {"work-status", "run.pcb"});
        QVERIFY2(done, qPrintable(dialogs.join(" | ")));
        QVERIFY(inStandby(60000));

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
            // the pick height base, the part's thickness and the board's
            QVERIFY2(std::fabs(l.part.heightMm - (-16 + 0.35 + 1.0)) < 1e-6, qPrintable(QString::number(l.part.heightMm)));
        }
        QCOMPARE(onBoard, 5);
        for (const Row& r : Rows)
            QCOMPARE(placed[r.designator], QString(r.skip) == "True" ? 0 : 1);
        QVERIFY(!rig->services.world().holdsPart(1) && !rig->services.world().holdsPart(2));
        const QVariantList statuses = WorkFileDB::query("SELECT Designator, Status FROM UnionComplist");
        for (const QVariant& s : statuses) {
            const QVariantMap m = s.toMap();
            QCOMPARE(m.value("Status").toString(), m.value("Designator") == "S1" ? QString() : QString("Done"));
        }
        QCOMPARE(SecurityEvent::SecurityEventSolo->lampGet(), QString("Yellow"));
        if (DatabaseEvent::dbEventSolo->logWriteGet()) {
            QCOMPARE(logCount("Run"), 1);
            QCOMPARE(logCount("CompOK"), 5);
            QCOMPARE(logCount("CompDone"), 5);
            QCOMPARE(LogDB::query("SELECT count(*) AS n FROM log WHERE Type = 'Abort' AND Value = 'Complete'").value(0).toMap().value("n").toInt(), 1);
        }
        QCOMPARE(RunPy::callFunc("database.work_strategy", {"is-over", "run.pcb"}).toString(), QString("true"));
    }

    // Pause holds the machine after the motion under way; each step lets the run through the next gate
    // and pauses it again; the cover opened holds it too, closed it lets the run go on to the end.
    void pauseStepAndCover()
    {
        prepareJob();
        enterWork();
        pressRun();
        QVERIFY2(waitUntil([this]() { return !placedOnPads().empty(); }, 120000), qPrintable(dialogs.join(" | ")));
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
        continueRun();
        heldStill();
        if (QTest::currentTestFailed())
            return;
        rig->services.world().setCover(true);
        QVERIFY2(runUntil("info 工作完成"), qPrintable(dialogs.join(" | ")));
        auto placed = placedOnPads();
        for (const Row& r : Rows)
            QCOMPARE(placed[r.designator], QString(r.skip) == "True" ? 0 : 1);
        QVERIFY(inStandby(60000));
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
        pressRun();
        QVERIFY2(waitUntil([this]() { return dialogs.filter("取料").size() == 1; }, 120000), qPrintable(dialogs.join(" | ")));
        QVERIFY(dialogs.contains("lamp Red"));
        QVERIFY2(dialogs.filter("取料").first().contains("TST-SENSOR(LeftStack05)取料L1失败!"), qPrintable(dialogs.join(" | ")));
        QVERIFY(work()->pauseGet());
        QVERIFY(root->active->next->active());
        if (DatabaseEvent::dbEventSolo->logWriteGet())
            QCOMPARE(logWith("NoComp", "L1|%"), 2);  // PickRetry 2
        RunPy::callFunc("database.work_strategy", {"skip-stack", "run.pcb", 0});
        continueRun();  // the popup's continue
        QVERIFY2(runUntil("info 工作完成"), qPrintable(dialogs.join(" | ")));
        auto placed = placedOnPads();
        for (const char* d : {"R1", "N1", "T1"})
            QCOMPARE(placed[d], 1);
        QCOMPARE(placed["L1"] + placed["L2"], 0);
        QVERIFY(inStandby(60000));
    }

    // A part kept on the nozzle after placing: the run pauses, the component stays pending and is
    // placed once after the nozzle has been cleared and Run pressed.
    void stuckPart()
    {
        prepareJob();
        rig->parts->setSticky(1, true);
        enterWork();
        pressRun();
        QVERIFY2(runUntil("tips 贴装后吸嘴上仍有元件!"), qPrintable(dialogs.join(" | ")));
        QVERIFY(work()->pauseGet());
        QCOMPARE(placedOnPads()["L1"], 0);
        const QVariantList l1 = WorkFileDB::query("SELECT Status FROM UnionComplist WHERE Designator = 'L1'");
        QCOMPARE(l1.value(0).toMap().value("Status").toString(), QString());
        rig->parts->setSticky(1, false);
        rig->services.world().removePart(1);  // the operator clears the nozzle
        continueRun();
        QVERIFY2(runUntil("info 工作完成"), qPrintable(dialogs.join(" | ")));
        auto placed = placedOnPads();
        for (const Row& r : Rows)
            QCOMPARE(placed[r.designator], QString(r.skip) == "True" ? 0 : 1);
        QVERIFY(inStandby(60000));
    }

    // A failing service ends the run: Red lamp, the warning, Abort with its reason, standby again.
    void serviceFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("origin mark") << "origin" << "原点校正失败!" << "OriginFixFail";
        QTest::newRow("fiducial") << "fiducial" << "锚定拼板失败!" << "MarkFail";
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
            QVERIFY(libraryExec("UPDATE FootprintLib SET NozzleTypes = 'CN100;' WHERE Name = 'TST-CAMERA'", {}));
        }
        enterWork();
        pressRun();
        QVERIFY2(runUntil("warning " + text), qPrintable(dialogs.join(" | ")));
        const auto landed = rig->parts->landed().size();
        const auto peeled = rig->services.world().peelLog().size();
        const int results = dialogs.filter("result").size();
        QVERIFY(dialogs.contains("lamp Red"));
        QVERIFY(inStandby(60000));
        if (DatabaseEvent::dbEventSolo->logWriteGet())
            QCOMPARE(logWith("Abort", reason), 1);
        // after the failure nothing but the heads' protection moves: no pick, no peel, no placement
        spin(500);
        QCOMPARE(rig->parts->landed().size(), landed);
        QCOMPARE(rig->services.world().peelLog().size(), peeled);
        QCOMPARE(dialogs.filter("result").size(), results);
        if (fault != "nozzle")
            QVERIFY(placedOnPads().empty());
        SystemDB::query("UPDATE Options SET Value = '0' WHERE Name = 'pitch2back'");
        rig->mark.setHidden(false);
    }

    // Run A, then B, then A: each time the job on screen is the one placed.
    void runAThenBThenA()
    {
        prepareJob("a.pcb");
        QVERIFY(QFile::copy(workDir() + "a.pcb", workDir() + "b.pcb"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bjob");
            db.setDatabaseName(workDir() + "b.pcb");
            QVERIFY(db.open());
            QSqlQuery(db).exec("UPDATE Component SET Skip = 'True' WHERE Designator <> 'L1'");
        }
        QSqlDatabase::removeDatabase("bjob");
        for (const QString name : {"a.pcb", "b.pcb", "a.pcb"}) {
            leaveWork();
            dialogs.clear();
            enterWork(name);
            QVERIFY(Work::holds(name));
            pressRun();
            QVERIFY2(runUntil("info 工作完成"), qPrintable(dialogs.join(" | ")));
            QVERIFY(inStandby(60000));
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
        pressRun();
        // the second anchoring: panel 1 is placed and no part is held
        QVERIFY2(waitUntil([this]() { return dialogs.count("block 锚定...") == 2; }, 120000), qPrintable(dialogs.join(" | ")));
        RunPy::callFunc("database.loginput_opt", {DatabaseEvent::dbEventSolo->logWriteGet(), "run.pcb", "Abort", "Key", "", ""});
        work()->workStateSet("init");  // the work page's abort button
        QVERIFY(inStandby(60000));
        auto before = placedOnPads();
        QCOMPARE(before["L1"] + before["R1"], 2);
        leaveWork();
        dialogs.clear();
        enterWork("run.pcb", answer);
        pressRun();
        QVERIFY2(runUntil("info 工作完成"), qPrintable(dialogs.join(" | ")));
        auto placed = placedOnPads();
        const int again = answer == "否" ? 2 : 1;
        QCOMPARE(placed["L1"], again);
        QCOMPARE(placed["R1"], again);
        for (const char* d : {"N1", "T1", "L2"})
            QCOMPARE(placed[d], 1);
        QVERIFY(inStandby(60000));
    }
};

QTEST_MAIN(TestWorkRun)
#include "test_workrun.moc"
