// The production run's machine with a scripted strategy and the services' Event properties set by
// the test: the load step, the protection step, page gating, the decide step and the waits, the run
// log, the post-placement checks and standby's requests. The real safety service is not running, so
// a safety request passes at once; the gantry moves of standby find no bridge and stay under way.
#include "changepoint.h"
#include "component.h"
#include "database.h"
#include "flushstandin.h"
#include "gates.h"
#include "machine.h"
#include "nozzleactions.h"
#include "paths.h"
#include "place.h"
#include "simfixture.h"
#include "sqlfile.h"
#include "sqlmodel.h"
#include "work.h"
#include "workactive.h"
#include "workrig.h"
#include "workstandby.h"
#include "worksupport.h"
#include "world.h"

#include <QRegularExpression>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

namespace {
// The warning of marks not found where sought, for the panel (or board) %1.
const QString NotFound = QStringLiteral("锚定拼板失败!\n%1: 基准点不在应在的位置 (电路板是否放偏或移动? 基准点是否被遮挡?)");
WorkEvent* work() { return WorkEvent::workEventSolo; }
SpecialEvent* special() { return SpecialEvent::SpecialEventSolo; }
AssembleEvent* assembly() { return AssembleEvent::AssembleEventSolo; }

using testkit::execOn;

const QStringList jobRows = {
    "INSERT INTO Materiel (Name, Footprint, Stack) VALUES ('10K', 'R0603', 'LeftStack1')",
    "INSERT INTO Component (Designator, Materiel, Footprint, Panel) VALUES ('R1', '10K', 'R0603', '1'),"
    " ('R2', '10K', 'R0603', '1'), ('R3', '10K', 'R0603', '2')",
    "UPDATE PCB SET Value = 1.2 WHERE Name = 'Thickness'"};
}

class TestWork : public QObject
{
    Q_OBJECT

    QTemporaryDir appCopy;
    std::unique_ptr<DatabaseWrappers> databases;
    std::unique_ptr<Machine> machine;
    Work* root = nullptr;
    std::unique_ptr<Journal> journal;
    QString dir;

    // Run pressed: one that goes on reaches its first decision without a warning, a refused one is
    // back in "init".
    void pressRunTo(bool refused)
    {
        work()->workStateSet(QStringLiteral("active"));
        if (refused) {
            QTRY_VERIFY_WITH_TIMEOUT(journal->lines.contains("state init"), 3000);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(StrategyDouble::lines().contains("work_strategy next-action"), 3000);
        QVERIFY(journal->starting("dialog warning").isEmpty());
    }

    // The components of the job's rows as the run names them.
    static QStringList labels(const QList<int>& rows)
    {
        QStringList labels;
        for (int row : rows)
            labels << Component::label(WorkSupport::component(row));
        return labels;
    }

    // The lines of a refused Run for the rows named off the board ("<side>:<row>", `more` of the
    // first side counted after them), in the order the Run tells them, and the counts its log line
    // gives (beyond the travel, below the bottom edge, beyond a corner).
    static QStringList offLines(const QStringList& named, int more, int counts[3])
    {
        static const QList<QPair<QString, QString>> sides{
            {"travel", "以下元件超出行程, 无法运行: 请检查其坐标, 以及\"基板设置\"中基板和拼板的位置:"},
            {"below", "以下元件在基板下边缘之下, 无法运行: 请检查其坐标; 若基板下边缘有误, "
                      "请在\"基板设置\"中重新示教基板左下角和右下角:"},
            {"left", "以下元件超出基板左下角, 无法运行: 请检查其坐标; 若基板左下角有误, 请在\"基板设置\"中重新示教:"},
            {"right", "以下元件超出基板右下角, 无法运行: 请检查其坐标; 若基板右下角有误, 请在\"基板设置\"中重新示教:"},
            {"off", "以下元件不在电路板上, 无法运行:"}};
        QStringList lines;
        counts[0] = counts[1] = counts[2] = 0;
        for (const auto& [side, heading] : sides) {
            QList<int> rows;
            for (const QString& n : named)
                if (n.section(':', 0, 0) == side)
                    rows << n.section(':', 1).toInt();
            if (rows.isEmpty())
                continue;
            const int count = rows.size() + (lines.isEmpty() ? more : 0);
            lines << heading + "\n" + labels(rows).join(", ") +
                         (count > rows.size() ? QString(", 另有 %1 个").arg(count - rows.size()) : QString());
            counts[side == "travel" ? 0 : side == "below" ? 1 : 2] += side == "off" ? 0 : count;
        }
        return lines;
    }

    // "place.pcb": the job's rows at (200, 150), four more on panel 2, and the rows `moved` (each
    // "designator=x,y[,rotation]") typed elsewhere.
    void newPlaceJob(const QStringList& moved)
    {
        QStringList edits{
            "UPDATE Component SET X = 200, Y = 150, Rotation = 0",
            "INSERT INTO Component (Designator, Materiel, Footprint, Panel, X, Y, Rotation) VALUES"
            " ('C1', '10K', 'R0603', '2', 200, 150, 0), ('C2', '10K', 'R0603', '2', 200, 150, 0),"
            " ('C3', '10K', 'R0603', '2', 200, 150, 0), ('C4', '10K', 'R0603', '2', 200, 150, 0)"};
        for (const QString& m : moved) {
            const QStringList target = m.section('=', 1).split(',');
            edits << QString(
                         "UPDATE Component SET X = '%1', Y = '%2', Rotation = '%3' WHERE Designator = '%4'")
                         .arg(target.at(0), target.at(1), target.value(2, "0"), m.section('=', 0, 0));
        }
        newJob("place.pcb", edits);
    }

    QString newJob(const QString& name, const QStringList& extra = {})
    {
        const QString path = dir + name;
        QFile::remove(path);
        QFile::copy(Paths::appDir() + QStringLiteral("workfile.temp"), path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        execOn(path, jobRows + extra);
        return path;
    }

    void showWork(bool shown)
    {
        PageEvent::pageEventSolo->currentPageSet(QStringLiteral("file"));
        PageEvent::pageEventSolo->filePageSet(shown ? QStringLiteral("work") : QStringLiteral("files"));
    }

    void openMachine()
    {
        work()->cppMsg({{QStringLiteral("machine"), QStringLiteral("open")}});
        QTRY_VERIFY_WITH_TIMEOUT(machine->machine->isRunning() && root->close->active(), 2000);
    }

    // From close to standby with the file `name` and the scripted answers already queued.
    bool toStandby(const QString& name)
    {
        work()->currentFileSet(name);
        showWork(true);
        return QTest::qWaitFor([this]() { return root->standby->prepare->active() || root->close->active(); },
                               5000) &&
               root->standby->active();
    }

    bool toActive()
    {
        journal->lines.clear();
        work()->workStateSet(QStringLiteral("active"));
        return QTest::qWaitFor([]() { return StrategyDouble::lines().contains("work_strategy next-action"); },
                               3000);
    }

    // The run with one scripted next-action reply, then the default (an origin correction, which
    // holds the cycle at its wait while the flag stays set).
    bool runWith(const QString& reply)
    {
        StrategyDouble::queue("next-action", reply);
        return toActive();
    }

    // The work page's counters: panel, component row, number of components.
    static QString counters()
    {
        return QStringLiteral("%1 %2 %3")
            .arg(work()->currentPanelNumGet())
            .arg(work()->currentCompNumGet())
            .arg(work()->sumCompNumGet());
    }

private slots:
    void initTestCase()
    {
        // A private install directory: the settings that the test changes are written back there.
        QVERIFY(appCopy.isValid());
        const QString source = Paths::appDir();
        QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = appCopy.path() + QLatin1Char('/') + QDir(source).relativeFilePath(file);
            QVERIFY(QDir().mkpath(QFileInfo(target).path()) && QFile::copy(file, target));
            QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        qputenv("DAVADI_APP_DIR", appCopy.path().toUtf8() + '/');
        dir = Paths::workDir();
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        EventObjects::createAll();
        databases = std::make_unique<DatabaseWrappers>();
        QVERIFY(DatabaseEvent::dbEventSolo->syncFromDatabase());
        QVERIFY(StrategyDouble::install());
        machine = std::make_unique<Machine>(QStringLiteral("work_machine"), work(),
                                            [](QState* parent) { return new Work(parent); });
        root = qobject_cast<Work*>(machine->root);
        QVERIFY(root);
        newJob(QStringLiteral("a.pcb"));
        journal = std::make_unique<Journal>();
    }

    void init()
    {
        showWork(false);
        WorkFileDB::db.close();
        execOn(dir + "a.pcb", {"DELETE FROM RunComp", "UPDATE PCB SET Value = 1.2 WHERE Name = 'Thickness'",
                               "UPDATE PCB SET Value = 'Pcb' WHERE Name = 'FiducialType'"});
        StrategyDouble::reset();
        EditEvent::editEventSolo->fileSavedSet(true);
        special()->safe1BusySet(false);
        special()->safe2BusySet(false);
        special()->rplNzlBusySet(false);
        special()->originFixBusySet(false);
        assembly()->busySet(false);
        work()->pauseSet(false);
        work()->refusalSet(QString());
        openMachine();
        StrategyDouble::reset(); // entering close kept the previous case's digest
        journal->lines.clear();
    }

    void cleanup()
    {
        work()->cppMsg({{QStringLiteral("machine"), QStringLiteral("close")}});
        QTRY_VERIFY_WITH_TIMEOUT(!machine->machine->isRunning(), 2000);
        WorkFileDB::db.close();
    }

    void loadStep_data()
    {
        QTest::addColumn<QString>("md5");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("isOver");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("held");
        const QString chk = "work_md5 chk-modify %1";
        for (const QString md5 : {"true", "false", "error: no job"}) {
            for (const bool present : {true, false}) {
                for (const QString over : {"false", "true"}) {
                    const QString file = present ? "a.pcb" : "gone.pcb";
                    QStringList calls{chk.arg(file)};
                    // not held by the connection: loaded whatever the digest says
                    if (present)
                        calls << "work_strategy work-status " + file << "work_strategy is-over " + file;
                    QTest::addRow("%s/%s/%s", qPrintable(md5), present ? "present" : "missing",
                                  qPrintable(over))
                        << md5 << present << over << calls << false;
                }
            }
        }
        // held by the connection while its content changed: loaded again only when the digest says so
        QTest::addRow("true/held") << "true" << true << "true"
                                   << QStringList{chk.arg("a.pcb"), "work_strategy work-status a.pcb",
                                                  "work_strategy is-over a.pcb"}
                                   << true;
        QTest::addRow("false/held") << "false" << true << "true"
                                    << QStringList{chk.arg("a.pcb"), "work_strategy is-over a.pcb"} << true;
    }

    // The calls in order, the counters, "Bulk0", the hold released by any "resume" map; a missing file
    // goes back to close.
    void loadStep()
    {
        QFETCH(QString, md5);
        QFETCH(bool, present);
        QFETCH(QString, isOver);
        QFETCH(QStringList, calls);
        QFETCH(bool, held);
        if (held) {
            QVERIFY(WorkFileDB::load("a.pcb") && work()->syncFromDatabase());
            work()->currentCompNumSet(7);
            QVERIFY(execOn(dir + "a.pcb", {"UPDATE PCB SET Value = 1.5 WHERE Name = 'Thickness'"}));
        }
        const bool loads = !held || md5 == "true";
        work()->sumCompNumSet(7);
        StrategyDouble::queue("work_md5", StrategyDouble::quoted(md5));
        StrategyDouble::queue("is-over", StrategyDouble::quoted(isOver));
        special()->bulkClearSet(QString());
        work()->currentFileSet(present ? "a.pcb" : "gone.pcb");
        showWork(true);
        if (!present) {
            QTRY_VERIFY_WITH_TIMEOUT(root->close->active() && journal->count("state init") == 1, 3000);
            QCOMPARE(StrategyDouble::lines(), calls + QStringList{"work_md5 save gone.pcb"});
            QVERIFY(!WorkFileDB::db.db.isOpen());
            QCOMPARE(counters(), QString("0 -1 -1")); // no job: nothing to show
            return;
        }
        if (isOver == "false") {
            QTRY_VERIFY_WITH_TIMEOUT(journal->count("work resume open") == 1, 3000);
            QTest::qWait(150);
            QVERIFY(root->load->active());
            work()->cppMsg({{"resume", "close"}});
        }
        QTRY_VERIFY_WITH_TIMEOUT(root->core->active(), 3000);
        // then the protection step reads the counters again
        QTRY_COMPARE(StrategyDouble::lines(), calls + QStringList{"work_strategy work-status a.pcb"});
        QCOMPARE(special()->bulkClearGet(), QString("Bulk0"));
        QCOMPARE(work()->currentCompNumGet(), 3);
        QCOMPARE(work()->sumCompNumGet(), 5);
        QCOMPARE(work()->pcbThinknessGet(), held && loads ? 1.5 : 1.2);
        QVERIFY(Work::holds("a.pcb"));
    }

    // Once held, an unchanged file is not loaded again; a changed one is; another job in between is.
    void loadsWhatTheConnectionDoesNotHold()
    {
        newJob("b.pcb", {"UPDATE PCB SET Value = 0.8 WHERE Name = 'Thickness'"});
        for (const QString name : {"a.pcb", "b.pcb", "a.pcb"}) {
            StrategyDouble::reset();
            work()->currentFileSet(name);
            showWork(true);
            QTRY_VERIFY_WITH_TIMEOUT(root->core->active(), 3000);
            QVERIFY(Work::holds(name));
            QCOMPARE(work()->pcbThinknessGet(), name == "a.pcb" ? 1.2 : 0.8);
            QVERIFY(StrategyDouble::lines().contains("work_strategy work-status " + name));
            showWork(false);
            QTRY_VERIFY(root->close->active());
        }
        StrategyDouble::reset();
        showWork(true);
        QTRY_VERIFY_WITH_TIMEOUT(root->core->active(), 3000);
        QCOMPARE(StrategyDouble::lines().mid(0, 2),
                 (QStringList{"work_md5 chk-modify a.pcb", "work_strategy is-over a.pcb"}));
        // a file without its Thickness row is a failed load: no job, no counters
        QCOMPARE(work()->sumCompNumGet(), 5);
        newJob("thin.pcb", {"DELETE FROM PCB WHERE Name = 'Thickness'"});
        showWork(false);
        work()->currentFileSet("thin.pcb");
        showWork(true);
        QTRY_VERIFY_WITH_TIMEOUT(root->close->active() && !WorkFileDB::db.db.isOpen(), 3000);
        QCOMPARE(work()->pcbThinknessGet(), 1.2);
        QCOMPARE(counters(), QString("0 -1 -1"));
    }

    void waitsForTheEditorAndKeepsTheDigest()
    {
        EditEvent::editEventSolo->fileSavedSet(false);
        work()->currentFileSet("a.pcb");
        showWork(true);
        QTest::qWait(300);
        QVERIFY(root->waitEditSaved->active());
        QVERIFY(StrategyDouble::lines().isEmpty());
        EditEvent::editEventSolo->fileSavedSet(true);
        QTRY_VERIFY_WITH_TIMEOUT(root->core->active(), 3000);
        showWork(false);
        QTRY_VERIFY(root->close->active());
        QCOMPARE(StrategyDouble::lines().last(), QString("work_md5 save a.pcb"));
        // the blank name of a program start calls nothing
        StrategyDouble::reset();
        work()->currentFileSet(" ");
        showWork(true);
        QTRY_VERIFY(root->close->active() && !root->open->active());
        QVERIFY(!StrategyDouble::lines().contains("work_md5 save  "));
    }

    // The flags, the waits on the checks and on the services that cannot be stopped, "Protection",
    // and one close-video per setting of workState other than "standby".
    void protection()
    {
        special()->safe1BusySet(true);
        special()->rplNzlBusySet(true);
        special()->originFixBusySet(true);
        SecurityEvent::SecurityEventSolo->airPumSet(true);
        assembly()->busySet(true);
        special()->affineBusySet(true);
        work()->currentFileSet("a.pcb");
        showWork(true);
        QTRY_VERIFY_WITH_TIMEOUT(root->waitSafe->active(), 3000);
        QVERIFY(!SecurityEvent::SecurityEventSolo->airPumGet());
        QVERIFY(!assembly()->busyGet() && !special()->affineBusyGet());
        QVERIFY(special()->rplNzlBusyGet() && special()->originFixBusyGet()); // left to their services
        for (auto clear : {&SpecialEvent::safe1BusySet, &SpecialEvent::rplNzlBusySet}) {
            QTest::qWait(100);
            QVERIFY(root->waitSafe->active());
            (special()->*clear)(false);
        }
        QTest::qWait(100);
        QCOMPARE(journal->count("srv Protection"), 0);
        special()->originFixBusySet(false);
        QTRY_VERIFY_WITH_TIMEOUT(root->standby->active(), 3000);
        QCOMPARE(journal->starting("state "),
                 (QStringList{"state init", "state init", "state Standby", "state standby"}));
        QCOMPARE(journal->count("video CloseVideo"), 3);
        QCOMPARE(journal->count("video OpenVideo"), 1);
        QCOMPARE(journal->count("srv Protection"), 1);
        QVERIFY(journal->lines.indexOf("srv Protection") < journal->lines.indexOf("state Standby"));
    }

    // Debian's "sync" three times, one run after the other, each killed past its limit (logged, and
    // the next run started), waited for with the thread free: the test looks while a run lasts. The
    // flush is the program's, not the step's: stopped or left in its first run, it makes every run;
    // asked again during a run, it makes three more after it. A run that outlives its kill (a hung
    // disk) is given up: logged, the step goes on, and no run is started until it has ended.
    void flushFiles_data()
    {
        QTest::addColumn<QString>("sync");   // "quick", "held" until released, "missing", "unkillable"
        QTest::addColumn<QString>("during"); // in the first run: "stop" the machine, "leave" the step, "ask" again
        QTest::addColumn<int>("runs");
        QTest::addColumn<QStringList>("logged"); // the "work:" lines, each by its start
        const QString killed = "work: sync did not complete: killed after 1000 ms";
        const QString failed = "work: sync did not complete";
        QTest::newRow("quick") << "quick" << "" << 3 << QStringList();
        QTest::newRow("each run past its limit") << "held" << "" << 3 << QStringList{killed, killed, killed};
        QTest::newRow("no sync on PATH") << "missing" << "" << 0 << QStringList{failed, failed, failed};
        QTest::newRow("machine stopped in the first run") << "held" << "stop" << 3 << QStringList();
        QTest::newRow("step left in the first run") << "held" << "leave" << 3 << QStringList();
        QTest::newRow("asked again in the first run") << "held" << "ask" << 4 << QStringList();
        QTest::newRow("a run that outlives its kill")
            << "unkillable" << "" << 4
            << QStringList{"work: files not flushed: a sync has not ended 300 ms after it was killed; given up, 2 more",
                           "work: files not flushed: the sync given up", "work: the sync given up has ended"};
    }

    void flushFiles()
    {
        QFETCH(QString, sync);
        QFETCH(QString, during);
        QFETCH(int, runs);
        QFETCH(QStringList, logged);
        worktest::FlushStandIn stand(sync != "missing");
        QVERIFY(stand.ok);
        const bool held = sync == "held" || sync == "unkillable";
        stand.hold(held);
        testkit::LogCapture log;
        // A run held until the test lets it go is not to be killed first, however slowly the machine
        // starts it.
        FileFlush flush(nullptr, 3, during.isEmpty() ? 1000 : 30000, 300);
        if (sync == "unkillable")
            flush.kill = [](QProcess*) {};
        QSignalSpy busy(&flush, &FileFlush::busyChanged);
        testkit::StepRun run;
        auto* step = run.add<FlushFiles>(&flush);
        QTimer leave;
        step->next(new End(run.root), &leave, &QTimer::timeout);
        run.start();
        if (held)
            QTRY_VERIFY_WITH_TIMEOUT(stand.flushing(), 3000);
        if (during == "stop")
            run.machine.stop();
        if (during == "leave") {
            leave.start(0);
            QVERIFY(run.wait(3000));
            QVERIFY(flush.busy());
        }
        if (during == "ask")
            flush.request();
        if (!during.isEmpty())
            stand.hold(false);
        QTRY_VERIFY_WITH_TIMEOUT(!flush.busy(), 15000);
        if (during != "stop")
            QVERIFY(run.wait(3000));
        if (sync == "unkillable") { // given up while it still runs: the step went on
            QVERIFY(stand.flushing());
            flush.request();
            QVERIFY(!flush.busy());
            stand.hold(false);
            QTRY_VERIFY_WITH_TIMEOUT(log.count("work: the sync given up has ended") == 1, 10000);
            flush.request(); // the disk answers again: flushed anew
            QTRY_VERIFY_WITH_TIMEOUT(!flush.busy(), 10000);
        }
        QCOMPARE(stand.runs(), runs);
        const QStringList lines = log.lines().filter(QRegularExpression("^work: "));
        QVERIFY2(lines.size() == logged.size(), qPrintable(lines.join('\n')));
        for (int i = 0; i < logged.size(); ++i)
            QVERIFY2(lines.at(i).startsWith(logged.at(i)), qPrintable(lines.at(i)));
        // busy once for the whole flush (twice where it was given up and asked again)
        QCOMPARE(busy.count(), sync == "unkillable" ? 4 : 2);
    }

    void gating_data()
    {
        QTest::addColumn<QString>("where");
        for (const char* w : {"waitEditSaved", "load", "ending", "standby", "active"})
            QTest::newRow(w) << QString(w);
    }

    void gating()
    {
        QFETCH(QString, where);
        work()->currentFileSet("a.pcb");
        if (where == "waitEditSaved")
            EditEvent::editEventSolo->fileSavedSet(false);
        if (where == "load")
            StrategyDouble::queue("is-over", "'false'");
        if (where == "ending")
            special()->safe1BusySet(true);
        showWork(true);
        Action* step = where == "waitEditSaved" ? static_cast<Action*>(root->waitEditSaved)
                       : where == "load"        ? root->load
                       : where == "ending"      ? root->ending
                                                : static_cast<Action*>(root->standby);
        QTRY_VERIFY_WITH_TIMEOUT(step->active(), 3000);
        if (where == "active") {
            QVERIFY(toActive());
        }
        const QString state = work()->workStateGet();
        StrategyDouble::reset();
        PageEvent::pageEventSolo->currentPageSet("manual");
        QTRY_VERIFY(root->close->active());
        QCOMPARE(StrategyDouble::lines(), QStringList{"work_md5 save a.pcb"});
        QCOMPARE(work()->workStateGet(), state);
        // a page change that keeps the work page hidden does nothing; showing it opens again
        PageEvent::pageEventSolo->filePageSet("work");
        QVERIFY(root->close->active());
        PageEvent::pageEventSolo->currentPageSet("file");
        QTRY_VERIFY(root->open->active());
    }

    void dispatch_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("both") << "{'action': 'assemble', '1': 2, '2': 1}"
                              << QStringList{"R3", "R2", "cur 1", "panel 1", "busy"};
        QTest::newRow("head 2") << "{'action': 'assemble', '2': 1}"
                                << QStringList{"", "R2", "cur 1", "panel 1", "busy"};
        QTest::newRow("panel 2") << "{'action': 'assemble', '1': 2}"
                                 << QStringList{"R3", "", "cur 2", "panel 2", "busy"};
        QTest::newRow("7 and 5") << "{'action': 'assemble', '1': 2, '2': 0}"
                                 << QStringList{"R3", "R1", "cur 0", "panel 1", "busy"};
        QTest::newRow("origin") << "{'action': 'origin-fix'}" << QStringList{"originFix"};
        QTest::newRow("affine")
            << "{'action': 'affine-panel', 'id': 2, 'pts': [[1, 2.5], [3, 4]], 'tmp': ['a', 'b']}"
            << QStringList{"panel 2", "pts 1,2.5;3,4", "tmp a,b", "affine"};
        QTest::newRow("nozzle") << "{'action': 'replace-nozzle', 'chl': 2, 'type': 'CN065'}"
                                << QStringList{"chl 2 CN065", "replace"};
        QTest::newRow("pick-fail") << "{'action': 'pause', 'tip': 'pick-fail', 'row': 1}"
                                   << QStringList{"pause",
                                                  "lamp Red",
                                                  "work pickFailed message",
                                                  "work pickFailed info",
                                                  "msg R0603(LeftStack1)取料R2失败!",
                                                  "held"};
        QTest::newRow("placing")
            << "{'action': 'pause', 'tip': 'placing', 'rows': [1, 2], 'items': ["
               "{'id': 2, 'row': 1, 'designator': 'R2', 'panel': 1, 'panels': 2}, "
               "{'id': 3, 'row': 2, 'designator': 'R3', 'panel': 2, 'panels': 2}]}"
            << QStringList{"pause", "lamp Red", "work placing open",
                           "msg 以下元件贴装时被中断,请查看电路板上是否已贴上:\nR2 (拼板 1), R3 (拼板 2)",
                           "held"};
        QTest::newRow("placing, one panel")
            << "{'action': 'pause', 'tip': 'placing', 'rows': [1], 'items': [{'id': 2, 'row': 1, "
               "'designator': 'R2', 'panel': 1, 'panels': 1}]}"
            << QStringList{"pause", "lamp Red", "work placing open",
                           "msg 以下元件贴装时被中断,请查看电路板上是否已贴上:\nR2", "held"};
        QTest::newRow("nozzle-not-find")
            << "{'action': 'pause', 'tip': 'nozzle-not-find'}"
            << QStringList{"pause", "lamp Red", "dialog tips 吸嘴没有找到!", "log Abort Key", "ended"};
        QTest::newRow("abort") << "{'action': 'abort'}"
                               << QStringList{
                                      "pause", "lamp Yellow", "dialog info 工作完成", "log Abort Complete",
                                      "attch", "ended"};
        // The pass ended by a change of the job file under the run: a stop, not a completion, naming
        // the rows the list holds now that are not placed.
        QTest::newRow("abort, the job file changed")
            << "{'action': 'abort', 'changed': [{'designator': 'R2', 'panel': 1, 'panels': 2}, "
               "{'designator': 'R3', 'panel': 2, 'panels': 2}]}"
            << QStringList{"pause", "lamp Red",
                           "dialog warning 任务文件的元件列表在运行中被更改, 运行已停止. 以下元件尚未贴装, "
                           "再次运行将贴装它们 (已贴装的元件不再贴装):\nR2 (拼板 1), R3 (拼板 2)",
                           "log Abort JobChanged", "!lamp Yellow", "!dialog info 工作完成", "!attch", "stopped"};
    }

    void dispatch()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, expected);
        QVERIFY(toStandby("a.pcb"));
        work()->currentCompNumSet(9);
        work()->currentPanelNumSet(9);
        QString pickMessage;
        QObject scope; // the handlers go with it, however the test ends
        auto pick = connect(work(), &WorkEvent::qmlMsgChanged, &scope, [&](const QVariantMap& m) {
            if (m.contains("msg"))
                pickMessage = m.value("msg").toString();
        });
        assembly()->comp1Set(QSqlRecord());
        assembly()->comp2Set(QSqlRecord());
        work()->stepModeSet(true);
        // each action's service is left busy, so the cycle stops at its wait
        QVERIFY(runWith(reply));
        QTest::qWait(100);
        disconnect(pick);
        for (const QString& e : expected) {
            if (e == "busy")
                QVERIFY(assembly()->busyGet() && root->active->waitAssemble->active());
            else if (e.startsWith("R") || e.isEmpty()) {
                const int i = expected.indexOf(e);
                const QSqlRecord r = i == 0 ? assembly()->comp1Get() : assembly()->comp2Get();
                QCOMPARE(r.value("Designator").toString(), e);
            } else if (e.startsWith("cur "))
                QCOMPARE(work()->currentCompNumGet(), e.mid(4).toInt());
            else if (e == "originFix")
                QVERIFY(special()->originFixBusyGet() && root->active->waitOriginFix->active());
            else if (e.startsWith("panel "))
                QCOMPARE(work()->currentPanelNumGet(), e.mid(6).toInt());
            else if (e.startsWith("pts ")) {
                QStringList pts;
                for (const QVariant& p : special()->affinePtsGet())
                    pts << QString("%1,%2").arg(p.toPointF().x()).arg(p.toPointF().y());
                QCOMPARE("pts " + pts.join(';'), e);
            } else if (e.startsWith("tmp "))
                QCOMPARE("tmp " + special()->affineTmpGet().first().toString() + "," +
                             special()->affineTmpGet().last().toString(),
                         e);
            else if (e == "affine")
                QVERIFY(special()->affineBusyGet() && root->active->waitAffine->active());
            else if (e.startsWith("chl "))
                QCOMPARE(QString("chl %1 %2").arg(special()->rplNzlChlGet()).arg(special()->rplNzlTypeGet()),
                         e);
            else if (e == "replace")
                QVERIFY(special()->rplNzlBusyGet() && root->active->waitRplNzl->active());
            else if (e == "pause")
                QVERIFY(work()->pauseGet());
            else if (e == "held") {
                QVERIFY(root->active->next->active());
                QCOMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 1);
                work()->pauseSet(false);
                QTRY_COMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 2);
            } else if (e.startsWith("msg "))
                QCOMPARE(pickMessage, e.mid(4));
            else if (e.startsWith("log "))
                QVERIFY2(StrategyDouble::lines("loginput_opt")
                             .contains("loginput_opt true a.pcb " + e.mid(4) + "  "),
                         qPrintable(StrategyDouble::lines("loginput_opt").join('\n')));
            else if (e == "attch")
                QCOMPARE(StrategyDouble::lines("loginput_attch").value(0),
                         "loginput_attch true " + QDate::currentDate().toString("yyyy-M-d"));
            else if (e == "!attch")
                QVERIFY(StrategyDouble::lines("loginput_attch").isEmpty());
            else if (e.startsWith("!"))
                QVERIFY2(!journal->lines.contains(e.mid(1)), qPrintable(journal->lines.join(" | ")));
            else if (e == "ended" || e == "stopped") { // "stopped": ended as a failure, the step mode kept
                QTRY_VERIFY_WITH_TIMEOUT(root->ending->active() || root->standby->active(), 2000);
                if (e == "ended" && reply.contains("abort"))
                    QVERIFY(!work()->stepModeGet());
            } else
                QVERIFY2(journal->lines.contains(e), qPrintable(e + " not in " + journal->lines.join(" | ")));
        }
    }

    // The strategy hears "run-resumed" before its first decision after the machine stood without the
    // run's making (the board may have been touched meanwhile), once: Run or a Step on a pause (here the
    // run's own, a pick failure's). The pause a gate sets after its step in step mode is the run's own:
    // the next step tells nothing.
    void runPressedOnAPausedRun_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("told");
        QTest::newRow("Run pressed") << "run" << true;
        QTest::newRow("a step") << "step" << true;
        QTest::newRow("a step after the gate's own pause") << "gate" << false;
    }

    void runPressedOnAPausedRun()
    {
        QFETCH(QString, how);
        QFETCH(bool, told);
        const auto normal = qScopeGuard([]() { work()->stepModeSet(false); });
        QVERIFY(toStandby("a.pcb"));
        if (how == "gate") {
            QVERIFY(runWith("{'action': 'assemble', '1': 0}"));
            QTRY_VERIFY_WITH_TIMEOUT(root->active->waitAssemble->active(), 3000);
            work()->stepModeSet(true);
            QVERIFY(CheckPoint::passes()); // a motion of the cycle let through, the run paused after it
            QVERIFY(work()->pauseGet());
            work()->pauseSet(false); // the next step
            assembly()->busySet(false);
        } else {
            QVERIFY(runWith("{'action': 'pause', 'tip': 'pick-fail', 'row': 1}, {'action': 'origin-fix'}"));
            QTRY_VERIFY_WITH_TIMEOUT(root->active->next->active() && work()->pauseGet(), 3000);
            work()->stepModeSet(how == "step");
            work()->pauseSet(false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(special()->originFixBusyGet()
                                     && StrategyDouble::lines("work_strategy").count("work_strategy next-action") == 2,
                                 3000);
        QStringList calls;
        for (const QString& c : StrategyDouble::lines("work_strategy"))
            if (c == "work_strategy next-action" || c == "work_strategy run-resumed")
                calls << c;
        const QStringList wanted = told ? QStringList{"work_strategy next-action", "work_strategy run-resumed",
                                                      "work_strategy next-action"}
                                        : QStringList{"work_strategy next-action", "work_strategy next-action"};
        QCOMPARE(calls, wanted);
        special()->originFixBusySet(false);
    }

    // A search during which the machine stood is not taken, found or not: its marks are not put to the
    // strategy, nothing is put in force, and the next decision, told of the stand, asks again. No
    // decision is made while the run is still paused (a search passes the paused gates).
    void searchDuringAStand_data()
    {
        QTest::addColumn<QString>("stand");
        QTest::addColumn<bool>("found");
        QTest::newRow("Pause and Run during the search") << "pause" << true;
        QTest::newRow("Pause and Run, its marks not found") << "pause" << false;
        QTest::newRow("paused through the search's end") << "paused" << true;
        QTest::newRow("a Step after a Pause, through the search's end") << "step" << true;
        QTest::newRow("the cover opened and closed") << "cover" << true;
    }

    void searchDuringAStand()
    {
        QFETCH(QString, stand);
        QFETCH(bool, found);
        const auto normal = qScopeGuard([]() {
            work()->stepModeSet(false);
            SecurityEvent::SecurityEventSolo->safeCoverSet(true);
        });
        QVERIFY(toStandby("a.pcb"));
        special()->affineOutSet({{"ok", found},
                                 {"pts", QVariantList{QPointF(1, 2), QPointF(3.5, 4)}},
                                 {"affine", "[[1.0, 0.0, 2.0], [0.0, 1.0, 3.0]]"},
                                 {"affineAngle", 0.5}});
        QVERIFY(runWith("{'action': 'affine-panel', 'id': 2, 'pts': [[1, 2], [3.5, 4]], 'tmp': ['', '']}"));
        QTRY_VERIFY_WITH_TIMEOUT(root->active->waitAffine->active(), 3000);
        if (stand == "cover") {
            SecurityEvent::SecurityEventSolo->safeCoverSet(false);
            SecurityEvent::SecurityEventSolo->safeCoverSet(true);
        } else {
            work()->pauseSet(true);
            if (stand == "pause")
                work()->pauseSet(false);
        }
        QTest::ignoreMessage(QtWarningMsg, "work: the marks sought for panel 2 not taken: the machine stood during the search");
        special()->affineBusySet(false);
        if (stand == "paused" || stand == "step") {
            QTest::qWait(200);
            QCOMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 1);
            work()->stepModeSet(stand == "step");
            work()->pauseSet(false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(special()->originFixBusyGet(), 3000);
        const QStringList calls = StrategyDouble::lines("work_strategy");
        QCOMPARE(calls.mid(calls.indexOf("work_strategy next-action")),
                 (QStringList{"work_strategy next-action", "work_strategy run-resumed", "work_strategy next-action"}));
        QCOMPARE(assembly()->anchorStandGet(), Place::NoMarks);
        QVERIFY(journal->starting("dialog warning").isEmpty());
        special()->originFixBusySet(false);
    }

    // A look whose marks the strategy took (its answer "" or a transformation) yet that anchored nothing
    // is not asked for ever: the same look asked again (same panel and points) with nothing else decided
    // and no stand since is searched once more (the strategy looks once more at marks whose moves
    // disagreed), and asked a second time in a row it stops the run, naming the panel and why; an answer
    // not acted on between them changes nothing. After a stand (here while such an answer is asked again)
    // the same look is a look again: counted anew. (The machine searched on and placed nothing, the run
    // active.)
    void sameLookAskedAgain_data()
    {
        QTest::addColumn<QString>("kind");    // the job's FiducialType
        QTest::addColumn<QString>("verdict"); // the strategy's answer to every look
        QTest::addColumn<bool>("junk");       // a failed answer after the first look
        QTest::addColumn<bool>("stand");      // Pause and Run while it is asked again
        QTest::addColumn<int>("looks");       // searches made before the run stops
        QTest::addColumn<QString>("shown");
        const QString unanchored = "%1: 找到的基准点未能锚定拼板 (运行策略出错)";
        QTest::newRow("panel 2, the search's own taken") << "Panel" << "''" << false << false << 2 << unanchored.arg("拼板 2");
        QTest::newRow("board marks, a transformation taken")
            << "Pcb" << "{'affine': '[[1.0, 0.0, 5.0], [0.0, 1.0, 6.0]]', 'affineAngle': 0.0}" << false << false << 2
            << unanchored.arg("电路板");
        QTest::newRow("a failed answer between") << "Panel" << "''" << true << false << 2 << unanchored.arg("拼板 2");
        QTest::newRow("a stand while a failed answer is asked again")
            << "Panel" << "''" << true << true << 3 << unanchored.arg("拼板 2");
    }

    void sameLookAskedAgain()
    {
        QFETCH(QString, kind);
        QFETCH(QString, verdict);
        QFETCH(bool, junk);
        QFETCH(bool, stand);
        QFETCH(int, looks);
        QFETCH(QString, shown);
        QVERIFY(execOn(dir + "a.pcb", {QString("UPDATE PCB SET Value = '%1' WHERE Name = 'FiducialType'").arg(kind)}));
        QVERIFY(toStandby("a.pcb"));
        special()->affineOutSet({{"ok", true},
                                 {"pts", QVariantList{QPointF(1, 2), QPointF(3.5, 4)}},
                                 {"affine", "[[1.0, 0.0, 2.0], [0.0, 1.0, 3.0]]"},
                                 {"affineAngle", 0.5}});
        const QString look = "{'action': 'affine-panel', 'id': 2, 'pts': [[1, 2], [3.5, 4]], 'tmp': ['', '']}";
        QStringList replies{look}, verdicts;
        if (junk)
            replies << "'raise'";
        for (int i = 0; i < 8; ++i) {
            replies << look;
            verdicts << verdict;
        }
        StrategyDouble::queue("next-action", replies.join(", "));
        StrategyDouble::queue("affine-panel-ok", verdicts.join(", "));
        // the search service: each search ends at once with the marks found
        int searches = 0;
        QObject scope;
        connect(special(), &SpecialEvent::affineBusyChanged, &scope, [&](bool busy) {
            if (!busy)
                return;
            ++searches;
            QTimer::singleShot(0, &scope, [&]() {
                special()->affineBusySet(false); // the next decision made: the failed answer asked again later
                if (stand && searches == 1) {
                    work()->pauseSet(true);
                    work()->pauseSet(false);
                }
            });
        });
        if (junk)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^work: strategy reply not acted on "));
        QTest::ignoreMessage(QtWarningMsg, "work: panel 2 not anchored: the strategy asks for the marks it has just taken "
                                           "again, with nothing placed and no stand since");
        QVERIFY(toActive());
        QTRY_VERIFY_WITH_TIMEOUT(!journal->starting("dialog warning").isEmpty(), 5000);
        QCOMPARE(journal->starting("dialog warning"), QStringList{"dialog warning 锚定拼板失败!\n" + shown});
        QCOMPARE(searches, looks);
        QCOMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), looks + 1 + int(junk));
        QCOMPARE(StrategyDouble::lines("work_strategy").count("work_strategy run-resumed"), stand ? 1 : 0);
        QTRY_VERIFY(StrategyDouble::lines("loginput_opt").contains("loginput_opt true a.pcb Abort MarkFail  "));
        QTRY_VERIFY(root->ending->active() || root->standby->active());
    }

    // A part held back as the machine stood since its panel's marks were found is no failed pick and no
    // row set aside: its part is dumped, its row handed back, and the next decision, told of the stand,
    // has the marks looked at again. Held back with no stand since the decision that handed it out (the
    // strategy placing by marks found before a stand it was told of), the run stops: it would hand the
    // row out again at the cost of a part each time.
    void placeHeldBackForAStand_data()
    {
        QTest::addColumn<bool>("stoodSince");
        QTest::newRow("a stand during the cycle") << true;
        QTest::newRow("no stand since the decision") << false;
    }

    void placeHeldBackForAStand()
    {
        QFETCH(bool, stoodSince);
        QVERIFY(toStandby("a.pcb"));
        QVERIFY(runWith("{'action': 'assemble', '1': 0, '2': 2}"));
        QTRY_VERIFY_WITH_TIMEOUT(root->active->waitAssemble->active(), 3000);
        if (stoodSince) {
            work()->pauseSet(true);
            work()->pauseSet(false);
        } else {
            QTest::ignoreMessage(QtWarningMsg, "work: row 0 handed out to be placed by marks found before a stand the "
                                               "strategy was told of");
        }
        journal->lines.clear();
        assembly()->result1Set({{"state", "CompErr"}, {"sizeH", 1}, {"sizeV", 1}, {"placeRefused", "stand"}});
        assembly()->result2Set({{"state", "CompOK"}, {"sizeH", 1}, {"sizeV", 1}});
        assembly()->busySet(false);
        const QStringList log = StrategyDouble::lines("loginput_opt");
        QVERIFY2(log.contains("loginput_opt true a.pcb Dump R1|R0603|10K  Head1"), qPrintable(log.join('\n')));
        QVERIFY(!StrategyDouble::lines().contains("work_strategy skip-comp a.pcb 0"));
        QCOMPARE(WorkFileDB::query("SELECT Status FROM UnionComplist WHERE Designator = 'R1'").value(0).toMap().value("Status").toString(),
                 QString());
        if (!stoodSince) {
            QTRY_COMPARE(journal->starting("dialog warning"), QStringList{"dialog warning 运行策略出错!"});
            QVERIFY(!StrategyDouble::lines().contains("work_strategy hand-back a.pcb 0"));
            QTRY_VERIFY(StrategyDouble::lines("loginput_opt").contains("loginput_opt true a.pcb Abort StrategyFail  "));
            return;
        }
        QTRY_COMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 2);
        const QStringList calls = StrategyDouble::lines("work_strategy");
        const int handed = calls.indexOf("work_strategy hand-back a.pcb 0");
        QVERIFY2(handed > 0 && calls.indexOf("work_strategy run-resumed") > handed, qPrintable(calls.join('\n')));
        QVERIFY(calls.contains("work_strategy set-comp-done  2"));
        QVERIFY(journal->starting("work pickFailed").isEmpty() && journal->starting("dialog warning").isEmpty());
    }

    // Replies that cannot be acted on are asked again, at most three times in a row.
    void junkReplies_data()
    {
        QTest::addColumn<QString>("junk");
        QTest::newRow("failure") << "'raise'";
        QTest::newRow("text") << "'nonsense'";
        QTest::newRow("no action") << "{'tip': 'x'}";
        QTest::newRow("unknown action") << "{'action': 'dance'}";
        QTest::newRow("row outside") << "{'action': 'assemble', '1': 3}";
        QTest::newRow("negative row") << "{'action': 'assemble', '2': -1}";
        QTest::newRow("chl 3") << "{'action': 'replace-nozzle', 'chl': 3, 'type': 'CN040'}";
        QTest::newRow("pts not pairs")
            << "{'action': 'affine-panel', 'id': 1, 'pts': [[1, 2, 3]], 'tmp': []}";
        QTest::newRow("pts text") << "{'action': 'affine-panel', 'id': 1, 'pts': [['a', 2]], 'tmp': []}";
        QTest::newRow("aims not pairing up")
            << "{'action': 'affine-panel', 'id': 1, 'pts': [[1, 2]], 'tmp': [''], 'aims': [[1, 2], [3, 4]]}";
        QTest::newRow("aims not points")
            << "{'action': 'affine-panel', 'id': 1, 'pts': [[1, 2]], 'tmp': [''], 'aims': 'there'}";
        QTest::newRow("a reach that is no distance")
            << "{'action': 'affine-panel', 'id': 1, 'pts': [[1, 2]], 'tmp': [''], 'aims': [[1, 2]], 'reach': 'far'}";
        QTest::newRow("a reach of nothing")
            << "{'action': 'affine-panel', 'id': 1, 'pts': [[1, 2]], 'tmp': [''], 'aims': [[1, 2]], 'reach': 0}";
        QTest::newRow("judged neither true nor false")
            << "{'action': 'affine-panel', 'id': 1, 'pts': [[1, 2]], 'tmp': [''], 'aims': [[1, 2]], 'judged': 1}";
        QTest::newRow("marks not naming the points")
            << "{'action': 'affine-panel', 'id': 1, 'pts': [[1, 2]], 'tmp': [''], 'marks': [[1, 1], [2, 1]]}";
        QTest::newRow("marks not pairs")
            << "{'action': 'affine-panel', 'id': 1, 'pts': [[1, 2]], 'tmp': [''], 'marks': [[1, 'a']]}";
        QTest::newRow("rows left that are no list") << "{'action': 'abort', 'changed': 'R2'}";
        QTest::newRow("pick-fail no row") << "{'action': 'pause', 'tip': 'pick-fail'}";
        // replies that wait for nothing: acted on, they would be asked again at once, for ever
        QTest::newRow("assemble no row") << "{'action': 'assemble'}";
        QTest::newRow("pause, another tip") << "{'action': 'pause', 'tip': 'hmm'}";
        QTest::newRow("pause, no tip") << "{'action': 'pause'}";
    }

    void junkReplies()
    {
        QFETCH(QString, junk);
        QVERIFY(toStandby("a.pcb"));
        StrategyDouble::queue("next-action", junk + ", " + junk + ", " + junk + ", {'action': 'origin-fix'}");
        QElapsedTimer asked;
        asked.start();
        QVERIFY(toActive());
        QTRY_VERIFY_WITH_TIMEOUT(special()->originFixBusyGet(), 3000); // three refused, the fourth acted on
        QVERIFY(asked.elapsed() >= 3 * WorkActive::RetryMs);           // each asked again on the timer
        QVERIFY(!work()->pauseGet());
        QVERIFY(!assembly()->busyGet() && !special()->rplNzlBusyGet() && !special()->affineBusyGet());
        special()->originFixBusySet(false);
        cleanup();
        init();
        QVERIFY(toStandby("a.pcb"));
        StrategyDouble::queue("next-action", QStringList{junk, junk, junk, junk}.join(", "));
        QVERIFY(toActive());
        QTRY_VERIFY_WITH_TIMEOUT(journal->lines.contains("dialog warning 运行策略出错!"), 3000);
        QVERIFY(
            StrategyDouble::lines("loginput_opt").contains("loginput_opt true a.pcb Abort StrategyFail  "));
        QCOMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 4);
        QTRY_VERIFY(root->ending->active() || root->standby->active());
    }

    // Run is refused before anything moves when the job's board cannot be read or changed since its
    // generation: Red lamp, pause, the warning, Abort with its reason, workState "init"; no head
    // initialisation, no decision asked for. A job that knows nothing of its board runs unbounded.
    void boardChecksAtRun_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("warning"); // empty: the run goes on
        QTest::addColumn<QString>("reason");
        QTest::newRow("generated before its board was recorded") << "board_changed"
                                                                 << "'ok'"
                                                                 << ""
                                                                 << "";
        QTest::newRow("nothing known of the board") << "board_outline"
                                                    << "[]"
                                                    << ""
                                                    << "";
        QTest::newRow("changed") << "board_changed"
                                 << "'changed'"
                                 << "拼板或基板原点在生成坐标后已更改, 请重新生成坐标!"
                                 << "BoardChanged";
        // panels taken back in that have no component to place: named, with the ways out
        QTest::newRow("panels without components")
            << "board_changed"
            << "['2', '3']"
            << "以下拼板没有元件: 若要贴装这些拼板, 请重新生成坐标; 否则请跳过这些拼板:\n拼板 2, 拼板 3"
            << "BoardChanged";
        // the job's error text is shown under the warning (for the other answers only the heading is
        // compared)
        const char* unread[][3] = {
            {"not compared: locked", "board_changed", "error: database is locked"},
            {"not compared: failed", "board_changed", nullptr},
            {"not bounded: no number", "board_outline", "error: board angle is no number"},
            {"not bounded: failed", "board_outline", nullptr},
            {"not bounded: no list", "board_outline", "{'x': 1}"},
            {"components not read", "rows-to-place", nullptr}};
        for (const auto& u : unread) {
            const QString answer = u[2] ? QString(u[2]) : QString("raise");
            const bool text = answer.startsWith("error");
            QTest::newRow(u[0]) << u[1] << (answer.startsWith('{') ? answer : "'" + answer + "'")
                                << "无法核对任务文件中的电路板, 请检查任务文件!\n" +
                                       (text ? answer : QString())
                                << "BoardUnread";
        }
    }

    void boardChecksAtRun()
    {
        QFETCH(QString, verb);
        QFETCH(QString, answer);
        QFETCH(QString, warning);
        QFETCH(QString, reason);
        QVERIFY(toStandby("a.pcb"));
        StrategyDouble::queue(verb, answer);
        journal->lines.clear();
        if (reason == "BoardUnread" || (verb == "board_changed" && answer.startsWith('[')))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("work: Run refused"));
        QSignalSpy pump(SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::airPumChanged);
        work()->workStateSet(QStringLiteral("active"));
        if (warning.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(StrategyDouble::lines().contains("work_strategy next-action"), 3000);
            QVERIFY(journal->lines.contains("srv InitHead"));
            QVERIFY(journal->starting("dialog warning").isEmpty());
            // the accepted run switches the pump on, and leaves it on
            QTRY_VERIFY_WITH_TIMEOUT(!pump.isEmpty(), 3000);
            QVERIFY(pump.last().value(0).toBool());
            QVERIFY(SecurityEvent::SecurityEventSolo->airPumGet());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(journal->lines.contains("state init"), 3000);
        const QStringList warned = journal->starting("dialog warning ");
        QCOMPARE(warned.size(), 1);
        QVERIFY2(warning.endsWith('\n') ? warned.first().startsWith("dialog warning " + warning.trimmed())
                                        : warned.first() == "dialog warning " + warning,
                 qPrintable(warned.first()));
        const int red = journal->lines.indexOf("lamp Red");
        QVERIFY(red >= 0 && red < journal->lines.indexOf("pause true"));
        QVERIFY(journal->lines.indexOf("pause true") < journal->lines.indexOf(warned.first()));
        QVERIFY(journal->lines.indexOf(warned.first()) < journal->lines.lastIndexOf("state init"));
        QVERIFY(
            StrategyDouble::lines("loginput_opt").contains("loginput_opt true a.pcb Abort " + reason + "  "));
        QVERIFY(!journal->lines.contains("srv InitHead"));
        QVERIFY(!StrategyDouble::lines().contains("work_strategy next-action"));
        QVERIFY(!StrategyDouble::lines().contains("work_strategy sync a.pcb"));
        QTRY_VERIFY_WITH_TIMEOUT(root->ending->active() || root->standby->active(), 3000);
        // nothing is switched on for the refused run, nor is it said to be active again
        QCOMPARE(journal->starting("state ").count("state active"), 1);
        for (const QList<QVariant>& setting : pump)
            QVERIFY(!setting.value(0).toBool());
    }

    // Every component still to place is checked at Run, before anything moves and before the strategy
    // records anything ("sync" opens the pass): in the list on screen, with numbers for where it goes,
    // on the board the job knows and within the travel of a head that may place it. A refused Run
    // names the components, for each reason the first few and how many more (rows that nothing
    // bounds: rowsBoundedByNothing); one off the board by the side it lies off the taught corners
    // (below the bottom edge, beyond the left-bottom or the right-bottom corner) or beyond the travel,
    // each with what to check.
    void componentsCheckedAtRun_data()
    {
        QTest::addColumn<QStringList>("moved"); // designator=x,y[,rotation]
        QTest::addColumn<QString>("outline");
        QTest::addColumn<QString>("toPlace");
        QTest::addColumn<bool>("head1");
        QTest::addColumn<QStringList>("named"); // rows named off the board, each "<side>:<row>"
        QTest::addColumn<int>("more");
        QTest::addColumn<QList<int>>("unread"); // rows named for a target that is no number
        QTest::addColumn<QStringList>("missing"); // rows named as not in the list
        QTest::addColumn<QString>("corners"); // the taught corners alone, asked for when a row is off
        QTest::addColumn<QList<int>>("beside"); // rows named beside the design, between the corners
        const QString board = "[[[0, 0, 1, 0, 100, 300]]]"; // one region: X 100 to 300 mm
        const QString open = "[[[0, 0, 1, 0, -1000, 1000]]]"; // a region beyond the travel
        const QString corners = "[[[0, 0, 1, 0, 50, 500]]]";
        // the taught corners: the bottom edge from (50, 100) to (500, 100), the board above it; and
        // the board as the run reads it, those corners and the region of X 100 to 300 mm
        const QString edgeStrips = "[50, 100, 1, 0, -3, 453], [50, 100, 0, 1, -3, 1e309]";
        const QString edge = "[[" + edgeStrips + "]]";
        const QString onEdge = "[[" + edgeStrips + ", [0, 0, 1, 0, 100, 300]]]";
        const QString all = "[0, 1, 2]";
        const QList<int> none;
        QTest::newRow("all on the board") << QStringList{} << board << all << true << QStringList{} << 0 << none << QStringList{} << QString() << none;
        QTest::newRow("off the board")
            << QStringList{"R2=50,150"} << board << all << true << QStringList{"off:1"} << 0 << none << QStringList{} << QString() << none;
        QTest::newRow("beyond the travel")
            << QStringList{"R3=900,150"} << open << all << true << QStringList{"travel:2"} << 0 << none << QStringList{} << QString() << none;
        QTest::newRow("beyond the travel along Y")
            << QStringList{"R1=200,411"} << open << all << true << QStringList{"travel:0"} << 0 << none << QStringList{} << QString() << none;
        // beside the design but between the taught corners: the operator is told how to confirm it
        QTest::newRow("beside the design, between the corners")
            << QStringList{"R2=320,150", "R3=40,150"} << board << all << true << QStringList{"left:2", "off:1"} << 0 << none
            << QStringList{} << corners << QList<int>{1};
        QTest::newRow("beside the design, corners never taught")
            << QStringList{"R2=320,150"} << board << all << true << QStringList{"off:1"} << 0 << none << QStringList{}
            << "[]" << none;
        QTest::newRow("beside the design, corners not read")
            << QStringList{"R2=320,150"} << board << all << true << QStringList{"off:1"} << 0 << none << QStringList{}
            << "'error: board angle is no number'" << none;
        QTest::newRow("beyond the travel, between the corners")
            << QStringList{"R3=900,150"} << board << all << true << QStringList{"travel:2"} << 0 << none << QStringList{}
            << "[[[0, 0, 1, 0, 0, 1000]]]" << none;
        // off the taught corners: by the side, each with what to check
        QTest::newRow("below the bottom edge")
            << QStringList{"R2=200,96"} << onEdge << all << true << QStringList{"below:1"} << 0 << none << QStringList{}
            << edge << none;
        QTest::newRow("below the bottom edge and beyond the left-bottom corner")
            << QStringList{"R2=40,96"} << onEdge << all << true << QStringList{"left:1"} << 0 << none << QStringList{}
            << edge << none;
        QTest::newRow("beyond the left-bottom corner")
            << QStringList{"R1=46,150"} << onEdge << all << true << QStringList{"left:0"} << 0 << none << QStringList{}
            << edge << none;
        QTest::newRow("beyond the right-bottom corner")
            << QStringList{"R3=504,150"} << onEdge << all << true << QStringList{"right:2"} << 0 << none << QStringList{}
            << edge << none;
        QTest::newRow("every side")
            << QStringList{"R1=200,96", "R2=504,150", "R3=900,150"} << onEdge << all << true
            << QStringList{"travel:2", "below:0", "right:1"} << 0 << none << QStringList{} << edge << none;
        // head 1 reaches X 0.5 mm, head 2 only from 10 mm on
        QTest::newRow("within one head's travel")
            << QStringList{"R1=0.5,150"} << open << all << true << QStringList{} << 0 << none << QStringList{} << QString() << none;
        QTest::newRow("within a disabled head's travel")
            << QStringList{"R1=0.5,150"} << open << all << false << QStringList{"travel:0"} << 0 << none << QStringList{} << QString() << none;
        QTest::newRow("placed or left out: not checked")
            << QStringList{"R2=50,150", "R3=abc,150"} << board << "[0]" << true << QStringList{} << 0 << none << QStringList{} << QString() << none;
        QStringList far;
        for (const char* d : {"R1", "R2", "R3", "C1", "C2", "C3", "C4"})
            far << QString(d) + "=900,150";
        QTest::newRow("seven: five named")
            << far << board << "[0, 1, 2, 3, 4, 5, 6]" << true
            << QStringList{"travel:0", "travel:1", "travel:2", "travel:3", "travel:4"} << 2 << none
            << QStringList{} << QString() << none;
        // a target that is no number is never taken as 0, within a board known or the travel
        for (const char* x : {"abc", "", "nan", "inf"})
            QTest::newRow(qPrintable(QString("X '%1'").arg(x)))
                << QStringList{QString("R2=%1,150").arg(x)} << open << all << true << QStringList{} << 0 << QList<int>{1}
                << QStringList{} << QString() << none;
        QTest::newRow("Y 'nan' on a known board")
            << QStringList{"R2=200,nan"} << board << all << true << QStringList{} << 0 << QList<int>{1} << QStringList{} << QString() << none;
        QTest::newRow("rotation 'abc'")
            << QStringList{"R3=200,150,abc"} << board << all << true << QStringList{} << 0 << QList<int>{2} << QStringList{} << QString() << none;
        QTest::newRow("rotation '-inf'")
            << QStringList{"R1=200,150,-inf"} << board << all << true << QStringList{} << 0 << QList<int>{0} << QStringList{} << QString() << none;
        // a rotation left blank (as a component added without a row to copy) is 0 degrees
        for (const char* rotation : {"", " "})
            QTest::newRow(qPrintable(QString("rotation '%1'").arg(rotation)))
                << QStringList{QString("R3=200,150,%1").arg(rotation)} << board << all << true << QStringList{} << 0 << none
                << QStringList{} << QString() << none;
        // the strategy's rows and the list on screen disagree: that row is not waved through
        QTest::newRow("a row not in the list")
            << QStringList{} << board << "[0, 1, 2, 9]" << true << QStringList{} << 0 << none << QStringList{"第10行"} << QString() << none;
        QTest::newRow("each reason on its own line")
            << QStringList{"R1=abc,150", "R2=50,150"} << board << "[0, 1, 2, 7]" << true << QStringList{"off:1"} << 0
            << QList<int>{0} << QStringList{"第8行"} << QString() << none;
    }

    void componentsCheckedAtRun()
    {
        QFETCH(QStringList, moved);
        QFETCH(QString, outline);
        QFETCH(QString, toPlace);
        QFETCH(bool, head1);
        QFETCH(QStringList, named);
        QFETCH(int, more);
        QFETCH(QList<int>, unread);
        QFETCH(QStringList, missing);
        QFETCH(QString, corners);
        QFETCH(QList<int>, beside);
        newPlaceJob(moved);
        QVERIFY(toStandby("place.pcb"));
        StrategyDouble::queue("board_outline", outline);
        if (!corners.isEmpty())
            StrategyDouble::queue("board_outline", corners);
        StrategyDouble::queue("rows-to-place", toPlace);
        DatabaseEvent::dbEventSolo->head1EnableSet(head1);
        const auto enable = qScopeGuard([]() { DatabaseEvent::dbEventSolo->head1EnableSet(true); });
        journal->lines.clear();
        const bool refused = !named.isEmpty() || !unread.isEmpty() || !missing.isEmpty();
        const int off = named.size() + more;
        int sides[3];
        const QStringList offTold = offLines(named, more, sides);
        if (refused)
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(QString("^work: Run refused: %1 components of place\\.pcb: %2 not in "
                                           "the list, %3 with no number for where they go, %4 off "
                                           "the board or beyond the travel \\(%5 beyond the travel, %6 below "
                                           "the bottom edge, %7 beyond a corner\\), 0 bounded by nothing$")
                                       .arg(missing.size() + unread.size() + off)
                                       .arg(missing.size())
                                       .arg(unread.size())
                                       .arg(off)
                                       .arg(sides[0])
                                       .arg(sides[1])
                                       .arg(sides[2])));
        pressRunTo(refused);
        if (!refused || QTest::currentTestFailed())
            return;
        QStringList told;
        if (!missing.isEmpty())
            told << "以下元件在元件列表中找不到, 无法运行:\n" + missing.join(", ");
        if (!unread.isEmpty())
            told << "以下元件的贴装坐标或角度不是有效数字, 无法运行:\n" + labels(unread).join(", ");
        told << offTold;
        if (!beside.isEmpty())
            told << "其中以下元件在设计范围之外: 若位置无误, 请在\"坐标列表\"的实时画面上移动确认, "
                    "或用\"校正\"确认:\n" +
                        labels(beside).join(", ");
        QCOMPARE(journal->starting("dialog warning "), QStringList{"dialog warning " + told.join('\n')});
        // the corners are read once at most, whatever the number of rows off the board
        QVERIFY(StrategyDouble::lines("board_outline").count("board_outline place.pcb true") <= 1);
        const QString reason = unread.isEmpty() && missing.isEmpty() ? "OffBoard" : "BadPosition";
        QVERIFY(StrategyDouble::lines("loginput_opt")
                    .contains("loginput_opt true place.pcb Abort " + reason + "  "));
        QVERIFY(!journal->lines.contains("srv InitHead"));
        QVERIFY(!StrategyDouble::lines().contains("work_strategy next-action"));
        // nothing recorded: the pass is opened only by a Run that goes on
        QVERIFY(!StrategyDouble::lines().contains("work_strategy sync place.pcb"));
    }

    // Run checks and places the job as its file holds it, read by the run itself and not through the
    // page's table: a row moved off the board from another connection after the table and the run's
    // rows were read is refused at its new place and its record read as moved, and the table is not
    // read again for the Run (the page reads it when it shows it; at 50,000 rows reading it cost more
    // than Run's checks).
    void runReadsTheJobFileItself()
    {
        newPlaceJob({});
        QVERIFY(toStandby("place.pcb"));
        SqlModel* table = WorkFileDB::model("UnionComponent");
        QVERIFY(table);
        QCOMPARE(WorkSupport::positions({1}).value(0), QPointF(200, 150)); // the rows held before the edit
        QVERIFY(execOn(dir + "place.pcb", {"UPDATE Component SET X = 50 WHERE Designator = 'R2'"}));
        QSignalSpy tableRead(table, &QAbstractItemModel::modelReset);
        StrategyDouble::queue("board_outline", "[[[0, 0, 1, 0, 100, 300]]]");
        StrategyDouble::queue("rows-to-place", "[0, 1, 2]");
        journal->lines.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^work: Run refused: 1 components of place\\.pcb"));
        pressRunTo(true);
        int sides[3];
        QCOMPARE(journal->starting("dialog warning "),
                 QStringList{"dialog warning " + offLines({"off:1"}, 0, sides).join('\n')});
        QCOMPARE(WorkSupport::component(1).value("X").toDouble(), 50.0);
        QCOMPARE(tableRead.count(), 0);
        QCOMPARE(table->roleData(1, "X").toDouble(), 200.0); // as the page read it
        // the job loaded again: its rows as the file holds them then, not as the run read them
        QVERIFY(execOn(dir + "place.pcb", {"DELETE FROM Component WHERE Designator = 'R1'"}));
        QVERIFY(WorkFileDB::load("place.pcb"));
        QCOMPARE(WorkSupport::componentCount(), 6);
        QCOMPARE(WorkSupport::component(0).value("Designator").toString(), QString("R2"));
    }

    // A job made by hand is bounded by its taught corners or, when they were never taught, by the
    // points seen on the live picture alone (the job's outline, then the squares about them): a row
    // off every one of those is bounded by nothing and is refused by name with both ways out, before
    // anything moves. A row beyond the travel is named as such, a generated list's row off its regions
    // as off the board, and so is the row of a job whose bounds cannot be read.
    void rowsBoundedByNothing_data()
    {
        QTest::addColumn<QStringList>("moved"); // designator=x,y
        QTest::addColumn<QString>("outline");
        QTest::addColumn<QString>("bounded"); // whether more than the points seen bounds the board
        QTest::addColumn<QString>("toPlace");
        QTest::addColumn<QList<int>>("untaught"); // rows named as bounded by nothing
        QTest::addColumn<QStringList>("off");     // rows named off the board or beyond it: "<side>:<row>"
        const QString seen = "[[[200, 150, 1, 0, -3, 3], [200, 150, 0, 1, -3, 3]]]"; // about (200, 150)
        const QString all = "[0, 1, 2]";
        const QList<int> none;
        QTest::newRow("nothing known") << QStringList{} << "[]"
                                       << "False" << all << QList<int>{0, 1, 2} << QStringList{};
        QTest::newRow("nothing known, nothing to place") << QStringList{} << "[]"
                                                         << "False"
                                                         << "[]" << none << QStringList{};
        QTest::newRow("nothing known, beyond the travel")
            << QStringList{"R3=900,150"} << "[]"
            << "False" << all << QList<int>{0, 1} << QStringList{"travel:2"};
        QTest::newRow("every row seen") << QStringList{} << seen << "False" << all << none << QStringList{};
        QTest::newRow("a row not seen")
            << QStringList{"R2=230,150"} << seen << "False" << all << QList<int>{1} << QStringList{};
        QTest::newRow("a generated list's row off its regions")
            << QStringList{"R2=230,150"} << seen << "True" << all << none << QStringList{"off:1"};
        QTest::newRow("bounds not read")
            << QStringList{"R2=230,150"} << seen << "'error: no panel units'" << all << none << QStringList{"off:1"};
    }

    void rowsBoundedByNothing()
    {
        QFETCH(QStringList, moved);
        QFETCH(QString, outline);
        QFETCH(QString, bounded);
        QFETCH(QString, toPlace);
        QFETCH(QList<int>, untaught);
        QFETCH(QStringList, off);
        newPlaceJob(moved);
        QVERIFY(toStandby("place.pcb"));
        int sides[3];
        const QStringList offTold = offLines(off, 0, sides);
        StrategyDouble::queue("board_outline", outline);
        StrategyDouble::queue("board_bounded", bounded);
        StrategyDouble::queue("rows-to-place", toPlace);
        journal->lines.clear();
        const bool refused = !untaught.isEmpty() || !off.isEmpty();
        if (refused)
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(QString("^work: Run refused: %1 components of place\\.pcb: 0 not in "
                                           "the list, 0 with no number for where they go, %2 off "
                                           "the board or beyond the travel \\(%3 beyond the travel, %4 below "
                                           "the bottom edge, %5 beyond a corner\\), %6 bounded by nothing$")
                                       .arg(untaught.size() + off.size())
                                       .arg(off.size())
                                       .arg(sides[0])
                                       .arg(sides[1])
                                       .arg(sides[2])
                                       .arg(untaught.size())));
        pressRunTo(refused);
        if (!refused || QTest::currentTestFailed())
            return;
        QStringList told;
        if (!untaught.isEmpty())
            told << "以下元件的位置无从核对 (基板左下角和右下角未示教, 也未在实时画面上确认), 无法运行: "
                    "请在\"基板设置\"中示教"
                    "基板左下角和右下角, 或在\"坐标列表\"的实时画面上移动确认:\n" +
                        labels(untaught).join(", ");
        told << offTold;
        QCOMPARE(journal->starting("dialog warning "), QStringList{"dialog warning " + told.join('\n')});
        const QString reason = untaught.isEmpty() ? "OffBoard" : "BoardUntaught";
        QVERIFY(StrategyDouble::lines("loginput_opt")
                    .contains("loginput_opt true place.pcb Abort " + reason + "  "));
        // asked once at most, whatever the number of rows off the outline
        QVERIFY(StrategyDouble::lines("board_bounded").size() <= 1);
        QVERIFY(!journal->lines.contains("srv InitHead"));
        QVERIFY(!StrategyDouble::lines().contains("work_strategy next-action"));
        QVERIFY(!StrategyDouble::lines().contains("work_strategy sync place.pcb"));
    }

    // A place refused for its target is not retried as a pick failure: its row is set aside (left
    // out of the pass, as the operator's skip leaves it) with a line naming it; a part dumped for any
    // other reason is a failed attempt as before.
    void refusedPlaceSetsTheRowAside_data()
    {
        QTest::addColumn<QString>("refused1"); // "placeRefused" of head 1's result ("" none)
        QTest::addColumn<QString>("refused2");
        QTest::addColumn<bool>("recordFails"); // the strategy's "skip-comp" fails
        QTest::newRow("off the board") << "board"
                                       << "" << false;
        QTest::newRow("beyond the travel") << ""
                                           << "travel" << false;
        QTest::newRow("both heads in one cycle") << "board"
                                                 << "travel" << false;
        QTest::newRow("the strategy's record fails") << "board"
                                                     << "" << true;
        // refused before its pick: set aside alike, but no part was dumped
        QTest::newRow("no number for where it goes") << "number"
                                                     << "" << false;
        QTest::newRow("dumped, not refused") << ""
                                             << "" << false;
    }

    void refusedPlaceSetsTheRowAside()
    {
        QFETCH(QString, refused1);
        QFETCH(QString, refused2);
        QFETCH(bool, recordFails);
        QVERIFY(toStandby("a.pcb"));
        QVERIFY(runWith("{'action': 'assemble', '1': 0, '2': 2}"));
        if (recordFails) {
            StrategyDouble::queue("skip-comp", "'raise'");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("row 0 not set aside by the strategy"));
        }
        journal->lines.clear();
        const QString refused[2] = {refused1, refused2};
        const QString rows[2] = {"R1", "R3"};
        for (int head : {1, 2}) {
            QVariantMap result{{"state", "CompErr"}, {"sizeH", 1}, {"sizeV", 1}};
            if (!refused[head - 1].isEmpty())
                result.insert("placeRefused", refused[head - 1]);
            head == 1 ? assembly()->result1Set(result) : assembly()->result2Set(result);
        }
        assembly()->busySet(false);
        QTRY_COMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 2);
        for (int head : {1, 2}) {
            const int row = head == 1 ? 0 : 2;
            const bool aside = !refused[head - 1].isEmpty();
            const QString label = Component::label(WorkSupport::component(row));
            QCOMPARE(StrategyDouble::lines().contains(QString("work_strategy skip-comp a.pcb %1").arg(row)),
                     aside);
            const QString why = refused[head - 1] == "board"    ? " 贴装位置不在电路板上, 已跳过"
                                : refused[head - 1] == "number" ? " 贴装坐标或角度不是有效数字, 已跳过"
                                                                : " 贴装位置超出行程, 已跳过";
            QCOMPARE(journal->lines.contains("dialog info " + label + why), aside);
            QCOMPARE(
                WorkFileDB::query("SELECT Status FROM UnionComplist WHERE Designator = ?", {rows[head - 1]})
                    .value(0)
                    .toMap()
                    .value("Status")
                    .toString(),
                aside ? QString("Left") : QString());
            // the part itself was dumped all the same, if one was picked
            QCOMPARE(StrategyDouble::lines("loginput_opt")
                         .contains(QString("loginput_opt true a.pcb Dump %1|R0603|10K  Head%2")
                                       .arg(rows[head - 1])
                                       .arg(head)),
                     refused[head - 1] != "number");
        }
        QVERIFY(journal->starting("work pickFailed").isEmpty());
    }

    // A failing service: Red lamp, pause, the warning, Abort with its reason, workState "init", in
    // this order; a succeeding one reports to the strategy and the cycle goes on.
    void services_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("done");
        for (bool ok : {true, false}) {
            QTest::addRow("origin %d", ok) << "{'action': 'origin-fix'}" << ok << "原点校正失败!"
                                           << "OriginFixFail"
                                           << "origin-fix-done";
            QTest::addRow("affine %d", ok)
                << "{'action': 'affine-panel', 'id': 1, 'pts': [], 'tmp': []}" << ok << NotFound.arg("电路板")
                << "MarkFail"
                << "affine-panel-ok";
            QTest::addRow("nozzle %d", ok)
                << "{'action': 'replace-nozzle', 'chl': 1, 'type': 'CN040'}" << ok << "更换吸嘴失败!"
                << "ReplaceFail"
                << "replace-nozzle-done";
        }
    }

    void services()
    {
        QFETCH(QString, reply);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QFETCH(QString, done);
        QVERIFY(toStandby("a.pcb"));
        special()->originFixOKSet(ok);
        special()->rplNzlOKSet(ok);
        special()->affineOutSet({{"ok", ok},
                                 {"pts", QVariantList{QPointF(1, 2), QPointF(3.5, 4)}},
                                 {"affine", "[[1.0, 0.0, 2.0], [0.0, 1.0, 3.0]]"},
                                 {"affineAngle", 0.5}});
        QVERIFY(runWith(reply));
        QTest::qWait(50);
        journal->lines.clear();
        special()->originFixBusySet(false);
        special()->affineBusySet(false);
        special()->rplNzlBusySet(false);
        if (ok) {
            QTRY_COMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 2);
            QVERIFY(StrategyDouble::lines().contains("work_strategy " + done)
                    || StrategyDouble::lines().contains("work_strategy " + done + " "));
            if (reason == "MarkFail") {
                QCOMPARE(assembly()->affineAngleGet(), 0.5);
                // the marks as found go with the report
                QVariantList reported;
                for (const QVariant& c : StrategyDouble::calls())
                    if (c.toList().value(1) == done)
                        reported = c.toList().mid(2);
                const QVariantList found{QVariantList{1.0, 2.0}, QVariantList{3.5, 4.0}};
                QCOMPARE(reported, QVariantList{QVariant(found)});
            }
            return;
        }
        QTRY_COMPARE(journal->lines.mid(0, 3),
                     (QStringList{"lamp Red", "pause true", "dialog warning " + text}));
        QVERIFY(journal->lines.contains("state init"));
        QVERIFY(work()->pauseGet());
        QVERIFY(
            StrategyDouble::lines("loginput_opt").contains("loginput_opt true a.pcb Abort " + reason + "  "));
        QVERIFY(!StrategyDouble::lines().contains("work_strategy " + done)
                && !StrategyDouble::lines().contains("work_strategy " + done + " "));
        QTRY_VERIFY(root->ending->active() || root->standby->active());
    }

    // Marks found that the strategy cannot set against the rest of the board (they do not fit it, a
    // mark moved since the survey found it, or the call failed) anchor nothing: the run stops as for
    // marks not found, the board's transformation left as it was; the warning's second line names the
    // panel (the board, on a job anchored by the board's marks) and why, the log the strategy's text.
    // So does a search that saw two places alike where a mark was sought, the warning naming both
    // places to a hundredth of a millimetre as the marks are taught (an answer naming no pair of
    // places is a mark not found).
    void anchoringRefused_data()
    {
        QTest::addColumn<QString>("kind");    // the job's FiducialType
        QTest::addColumn<QVariantMap>("out"); // the search's answer
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("shown");   // the warning's second line
        QTest::addColumn<QString>("logged");
        const QVariantMap found{{"ok", true},
                                {"pts", QVariantList{QPointF(1, 2), QPointF(3.5, 4)}},
                                {"affine", "[[1.0, 0.0, 2.0], [0.0, 1.0, 3.0]]"},
                                {"affineAngle", 0.5}};
        QTest::newRow("a mark moved since the survey")
            << "Panel" << found
            << "{'refused': 'panel 2: its mark 1 moved 0.213 mm since the survey found it, beyond 0.200 mm (the"
               " board moved since)', 'reason': 'moved', 'panel': 2, 'mark': 1, 'distance': 0.2134, 'limit': 0.2}"
            << "拼板 2: 基准点 1 自找到后移动了 0.213 mm, 超过 0.200 mm: 电路板已移动. 若要继续, 请用 \"定位\" 从下一个元件重新开始"
            << "panel 2: its mark 1 moved 0.213 mm since the survey found it, beyond 0.200 mm (the board moved since)";
        QTest::newRow("another panel's mark moved since the survey")
            << "Panel" << found
            << "{'refused': \"panel 2: panel 1's mark 1 moved 0.262 mm since the survey found it, beyond 0.200 mm (the"
               " board moved since)\", 'reason': 'moved', 'panel': 2, 'mark': 1, 'markPanel': 1, 'distance': 0.262,"
               " 'limit': 0.2}"
            << "拼板 2: 基准点 1 (拼板 1) 自找到后移动了 0.262 mm, 超过 0.200 mm: 电路板已移动. 若要继续, 请用 \"定位\" 从下一个元件重新开始"
            << "panel 2: panel 1's mark 1 moved 0.262 mm";
        QTest::newRow("a mark off the move the others show")
            << "Panel" << found
            << "{'refused': \"panel 2: panel 3's mark 1 lies 0.075 mm off the move the other marks show, beyond the"
               " 0.050 mm its two finds can differ by (a mark taken wrong)\", 'reason': 'astray', 'panel': 2,"
               " 'mark': 1, 'markPanel': 3, 'distance': 0.075, 'limit': 0.05}"
            << "拼板 2: 基准点 1 (拼板 3) 偏离其他基准点显示的移动 0.075 mm, 超过 0.050 mm (基准点是否认错?)"
            << "panel 2: panel 3's mark 1 lies 0.075 mm off the move";
        QTest::newRow("marks farther apart than the survey found them")
            << "Panel" << found
            << "{'refused': 'panel 2: its mark 1 and its mark 2 lie 0.150 mm farther apart than the survey found them,"
               " beyond 0.100 mm (a mark taken wrong)', 'reason': 'apart', 'panel': 2, 'marks': [[2, 1], [2, 2]],"
               " 'distance': 0.15, 'limit': 0.1}"
            << "拼板 2: 基准点 1 与基准点 2 的间距与找到时相差 0.150 mm, 超过 0.100 mm (基准点是否认错?)"
            << "panel 2: its mark 1 and its mark 2 lie 0.150 mm farther apart";
        QTest::newRow("marks that do not fit the other panels")
            << "Panel" << found
            << "{'refused': 'panel 2 does not fit panels 1, 3: scale', 'reason': 'misfit', 'panel': 2, 'panels': [1, 3]}"
            << "拼板 2: 基准点与拼板 1, 3 的基准点不符 (基准点是否认错或示教有误?)"
            << "panel 2 does not fit panels 1, 3: scale";
        QTest::newRow("marks that do not pair up")
            << "Panel" << found
            << "{'refused': 'the marks found on panel 2 do not pair up', 'reason': 'unpaired', 'panel': 2}"
            << "拼板 2: 运行策略无法核对找到的基准点"
            << "the marks found on panel 2 do not pair up";
        QTest::newRow("a text") << "Pcb" << found << "'the marks found on panel 1 do not fit the board'"
                                << "电路板: 运行策略无法核对找到的基准点"
                                << "the marks found on panel 1 do not fit the board";
        QTest::newRow("a failed call") << "Pcb" << found << "'raise'"
                                       << "电路板: 运行策略无法核对找到的基准点"
                                       << "not anchored:";
        const QVariantList places{QPointF(223.8221, 102.0403), QPointF(223.8827, 104.0394)};
        QTest::newRow("two places alike where a mark was sought")
            << "Panel" << QVariantMap{{"ok", false}, {"alike", places}, {"mark", 1}} << ""
            << "拼板 2: 在基准点应在的位置附近找到两处相似的标记 (223.82, 102.04) 与 (223.88, 104.04), "
               "无法判断哪处是基准点 (附近是否有与基准点相似的焊盘?)"
            << "point 1 of its search matched alike at two places";
        QTest::newRow("one place alike")
            << "Panel" << QVariantMap{{"ok", false}, {"alike", places.mid(0, 1)}, {"mark", 1}} << ""
            << NotFound.arg("拼板 2").mid(8) << "its marks were not all found";
    }

    void anchoringRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, out);
        QFETCH(QString, verdict);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        QVERIFY(execOn(dir + "a.pcb", {QString("UPDATE PCB SET Value = '%1' WHERE Name = 'FiducialType'").arg(kind)}));
        QVERIFY(toStandby("a.pcb"));
        assembly()->affineAngleSet(0);
        special()->affineOutSet(out);
        if (!verdict.isEmpty())
            StrategyDouble::queue("affine-panel-ok", verdict);
        QVERIFY(runWith("{'action': 'affine-panel', 'id': 2, 'pts': [[1, 2], [3.5, 4]], 'tmp': ['', '']}"));
        QTest::qWait(50);
        journal->lines.clear();
        testkit::LogCapture log;
        special()->affineBusySet(false);
        QTRY_COMPARE(journal->lines.mid(0, 3),
                     (QStringList{"lamp Red", "pause true", "dialog warning 锚定拼板失败!\n" + shown}));
        QVERIFY2(log.has("work: panel 2 not anchored:") && log.has(logged), qPrintable(log.all()));
        QVERIFY(StrategyDouble::lines("loginput_opt").contains("loginput_opt true a.pcb Abort MarkFail  "));
        QCOMPARE(assembly()->affineAngleGet(), 0.0);
        QCOMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 1);
        QTRY_VERIFY(root->ending->active() || root->standby->active());
    }

    // Where the strategy anchors a panel by marks it found before (the board's survey) it answers the
    // panel's transformation, which the run takes in place of the search's (a single mark gives none);
    // an answer that is no transformation stops the run as marks refused do. The search's own is taken
    // on the empty text alone: any other answer that is no map (a list, a number, a text) stops the
    // run, though the search found a transformation.
    void anchoredByMarksFoundBefore_data()
    {
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("affine"); // the board's transformation afterwards; "" refused
        QTest::addColumn<double>("angle");
        const QString own = "[[1.0, 0.0, 5.0], [0.0, 1.0, 6.0]]";
        QTest::newRow("the search's") << "''"
                                      << "[[1.0, 0.0, 2.0], [0.0, 1.0, 3.0]]" << 0.5;
        QTest::newRow("the strategy's") << "{'affine': '" + own + "', 'affineAngle': 0.25}" << own << 0.25;
        QTest::newRow("no transformation") << "{'affineAngle': 0.25}"
                                           << "" << 0.0;
        QTest::newRow("no angle") << "{'affine': '" + own + "'}"
                                  << "" << 0.0;
        QTest::newRow("an angle of text") << "{'affine': '" + own + "', 'affineAngle': '0.25'}"
                                          << "" << 0.0;
        QTest::newRow("an empty map") << "{}"
                                      << "" << 0.0;
        QTest::newRow("an angle that is no finite number") << "{'affine': '" + own + "', 'affineAngle': float('nan')}"
                                                           << "" << 0.0;
        QTest::newRow("a list") << "['', 0.25]"
                                << "" << 0.0;
        QTest::newRow("an empty list") << "[]"
                                       << "" << 0.0;
        QTest::newRow("a number") << "0"
                                  << "" << 0.0;
        QTest::newRow("a text") << "'ok'"
                                << "" << 0.0;
    }

    void anchoredByMarksFoundBefore()
    {
        QFETCH(QString, verdict);
        QFETCH(QString, affine);
        QFETCH(double, angle);
        QVERIFY(toStandby("a.pcb"));
        QVariantMap out{{"ok", true}, {"pts", QVariantList{QPointF(1, 2)}}};
        if (!verdict.startsWith('{'))
            out = {{"ok", true},
                   {"pts", QVariantList{QPointF(1, 2), QPointF(3.5, 4)}},
                   {"affine", "[[1.0, 0.0, 2.0], [0.0, 1.0, 3.0]]"},
                   {"affineAngle", 0.5}};
        special()->affineOutSet(out);
        StrategyDouble::queue("affine-panel-ok", verdict);
        QVERIFY(runWith(
            "{'action': 'affine-panel', 'id': 2, 'pts': [[1, 2]], 'tmp': [''], 'aims': [[1.1, 2.1]]}"));
        QTest::qWait(50);
        assembly()->affineSet("before"); // the previous panel's
        assembly()->affineAngleSet(0);
        journal->lines.clear();
        if (affine.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^work: panel 2 not anchored: "));
        special()->affineBusySet(false);
        if (affine.isEmpty()) {
            QTRY_COMPARE(journal->lines.mid(0, 3),
                         (QStringList{"lamp Red", "pause true", "dialog warning 锚定拼板失败!\n电路板: 运行策略无法核对找到的基准点"}));
            QCOMPARE(assembly()->affineGet(), QString("before"));
            QCOMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 1);
            QTRY_VERIFY(StrategyDouble::lines("loginput_opt").contains("loginput_opt true a.pcb Abort MarkFail  "));
            return;
        }
        QTRY_COMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 2);
        QCOMPARE(assembly()->affineGet(), affine);
        QCOMPARE(assembly()->affineAngleGet(), angle);
        QVERIFY(journal->starting("dialog warning").isEmpty());
    }

    // A mark not found where the marks found before put it names the panel sought and the panels whose
    // marks put it there (any of them may hold the mark taken wrong), or, on a look again, that they
    // were found there before (the board moved since, or a mark is covered); the warning's second line
    // names the panel (the board, on a job anchored by the board's marks).
    void searchFailureNamesThePanels_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("subject");
        QTest::newRow("aimed") << "Panel" << ", 'aims': [[1.1, 2.1]], 'aimsFrom': [1, 3]"
                               << "the marks found on panels 1, 3 put them" << "拼板 2";
        QTest::newRow("looked at again") << "Panel" << ", 'aims': [[1.1, 2.1]], 'aimsFrom': [2], 'judged': True"
                                         << "they were found before" << "拼板 2";
        QTest::newRow("looked at again with another panel's mark")
            << "Panel" << ", 'aims': [[1.1, 2.1]], 'aimsFrom': [1, 2], 'judged': True" << "they were found before"
            << "拼板 2";
        QTest::newRow("where taught") << "Pcb" << ""
                                      << "sought" << "电路板";
    }

    void searchFailureNamesThePanels()
    {
        QFETCH(QString, kind);
        QFETCH(QString, from);
        QFETCH(QString, where);
        QFETCH(QString, subject);
        QVERIFY(execOn(dir + "a.pcb", {QString("UPDATE PCB SET Value = '%1' WHERE Name = 'FiducialType'").arg(kind)}));
        QVERIFY(toStandby("a.pcb"));
        special()->affineOutSet({{"ok", false}}); // the search names no mark: none is named
        QVERIFY(runWith("{'action': 'affine-panel', 'id': 2, 'pts': [[1, 2]], 'tmp': ['']" + from + "}"));
        QTest::qWait(50);
        journal->lines.clear();
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable("work: panel 2 not anchored: its marks were not all found where " + where));
        special()->affineBusySet(false);
        QTRY_COMPARE(journal->lines.mid(0, 3), (QStringList{"lamp Red", "pause true", "dialog warning " + NotFound.arg(subject)}));
        QVERIFY(StrategyDouble::lines("loginput_opt").contains("loginput_opt true a.pcb Abort MarkFail  "));
        QVERIFY(!StrategyDouble::lines().contains("work_strategy affine-panel-ok"));
    }

    // A mark the search did not find is named with its panel where the strategy named the points it
    // asked for: the panel's own, or the mark of another panel its look took along. A search that names
    // a point the request did not hold names no mark.
    void missedMarkNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("missed");
        QTest::addColumn<QString>("told");
        const QString where = " 不在应在的位置 (电路板是否放偏或移动? 基准点是否被遮挡?)";
        QTest::newRow("its own mark") << "Panel" << 1 << "拼板 2: 基准点 1" + where;
        QTest::newRow("the mark taken along") << "Panel" << 2 << "拼板 2: 基准点 1 (拼板 3)" + where;
        QTest::newRow("the board's mark") << "Pcb" << 2 << "电路板: 基准点 2" + where;
        QTest::newRow("a point not asked for") << "Panel" << 3 << "拼板 2: 基准点不在应在的位置 (电路板是否放偏或移动? 基准点是否被遮挡?)";
    }

    void missedMarkNamed()
    {
        QFETCH(QString, kind);
        QFETCH(int, missed);
        QFETCH(QString, told);
        QVERIFY(execOn(dir + "a.pcb", {QString("UPDATE PCB SET Value = '%1' WHERE Name = 'FiducialType'").arg(kind)}));
        QVERIFY(toStandby("a.pcb"));
        special()->affineOutSet({{"ok", false}, {"missed", missed}});
        const QString marks = kind == "Pcb" ? "[[1, 1], [1, 2]]" : "[[2, 1], [3, 1]]";
        QVERIFY(runWith(QString("{'action': 'affine-panel', 'id': %1, 'pts': [[1, 2], [5, 6]], 'tmp': ['', ''], "
                                "'marks': %2}")
                            .arg(kind == "Pcb" ? 1 : 2)
                            .arg(marks)));
        QTest::qWait(50);
        journal->lines.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^work: panel \\d not anchored: its marks were not all found"));
        special()->affineBusySet(false);
        QTRY_COMPARE(journal->lines.mid(0, 3), (QStringList{"lamp Red", "pause true", "dialog warning 锚定拼板失败!\n" + told}));
        QVERIFY(StrategyDouble::lines("loginput_opt").contains("loginput_opt true a.pcb Abort MarkFail  "));
    }

    // A search the run asked for that never started (its service was not waiting for it) is forgotten
    // when the run is aborted: a later search started the way the editor's panel check and the bank
    // calibration start theirs (marks and templates only) finds neither the run's aims nor its
    // following, and seeks its marks where they are given.
    void abortedRunLeavesNoAims_data()
    {
        QTest::addColumn<QString>("aims");
        QTest::newRow("a later panel, sought where the marks found put it") << ", 'aims': [[1.1, 2.1]]";
        QTest::newRow("the first panel of a pass, following its first mark") << "";
    }

    void abortedRunLeavesNoAims()
    {
        QFETCH(QString, aims);
        QVERIFY(toStandby("a.pcb"));
        QVERIFY(runWith("{'action': 'affine-panel', 'id': 2, 'pts': [[1, 2]], 'tmp': ['']" + aims + "}"));
        QTRY_VERIFY_WITH_TIMEOUT(root->active->waitAffine->active(), 3000);
        // No search service here: the request is never taken.
        QCOMPARE(special()->affineSeekGet().value("aims").toList().isEmpty(), aims.isEmpty());
        QVERIFY(special()->affineSeekGet().value("follow").toBool());
        work()->workStateSet("init"); // the work page's abort button
        QTRY_VERIFY_WITH_TIMEOUT(root->standby->active(), 3000);
        QVERIFY(!special()->affineBusyGet());

        QVariantMap seekTaken{{"aims", "none seen"}};
        QObject scope;
        connect(special(), &SpecialEvent::affineBusyChanged, &scope, [&](bool busy) {
            if (busy)
                seekTaken = special()->affineSeekGet();
        });
        special()->affinePtsSet({QPointF(10, 20), QPointF(60, 20)});
        special()->affineTmpSet({"t", "t"});
        special()->affineBusySet(true);
        special()->affineBusySet(false);
        QCOMPARE(seekTaken, QVariantMap());
    }

    // Every mark the run will seek is read at Run, before anything moves or is recorded: one taught at
    // no number refuses the Run, named by its place in its panel's list (with the panel on a job of
    // several), the first few and how many more, as components are.
    void marksCheckedAtRun_data()
    {
        QTest::addColumn<QString>("unread");
        QTest::addColumn<QString>("warning"); // empty: the run goes on
        QTest::addColumn<QString>("reason");
        QTest::newRow("every mark a number") << "[]"
                                             << ""
                                             << "";
        QTest::newRow("a panel's mark") << "[{'panel': 2, 'mark': 1, 'panels': 2}]"
                                        << "以下基准点的坐标不是有效数字, 无法运行:\n基准点 1 (拼板 2)"
                                        << "BadPosition";
        QTest::newRow("the board's marks")
            << "[{'panel': 0, 'mark': 1, 'panels': 3}, {'panel': 0, 'mark': 2, 'panels': 3}]"
            << "以下基准点的坐标不是有效数字, 无法运行:\n基准点 1, 基准点 2"
            << "BadPosition";
        QString seven;
        for (int panel = 1; panel <= 7; ++panel)
            seven += QString("{'panel': %1, 'mark': 2, 'panels': 7}, ").arg(panel);
        QTest::newRow("seven: five named")
            << "[" + seven + "]"
            << "以下基准点的坐标不是有效数字, 无法运行:\n基准点 2 (拼板 1), 基准点 2 (拼板 2), "
               "基准点 2 (拼板 3), 基准点 2 (拼板 4), 基准点 2 (拼板 5), 另有 2 个"
            << "BadPosition";
        // A mark left at (0, 0) where "新增" writes it was never taught: named with where to teach it.
        const QString untaught = "以下基准点从未示教, 无法运行: 请在\"基板设置\"的\"2.基准点设置\"中按其\"锁定\"示教:\n";
        QTest::newRow("a mark never taught")
            << "[{'panel': 2, 'mark': 1, 'panels': 2, 'untaught': True}]" << untaught + "基准点 1 (拼板 2)"
            << "MarkUntaught";
        QTest::newRow("one of each")
            << "[{'panel': 1, 'mark': 2, 'panels': 2, 'untaught': False}, {'panel': 2, 'mark': 1, 'panels': 2, "
               "'untaught': True}]"
            << "以下基准点的坐标不是有效数字, 无法运行:\n基准点 2 (拼板 1)\n" + untaught + "基准点 1 (拼板 2)"
            << "BadPosition";
        QTest::newRow("not read") << "'raise'"
                                  << "无法核对任务文件中的电路板, 请检查任务文件!"
                                  << "BoardUnread";
    }

    void marksCheckedAtRun()
    {
        QFETCH(QString, unread);
        QFETCH(QString, warning);
        QFETCH(QString, reason);
        QVERIFY(toStandby("a.pcb"));
        StrategyDouble::queue("unread-marks", unread);
        journal->lines.clear();
        if (!reason.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^work: Run refused: "));
        work()->workStateSet(QStringLiteral("active"));
        if (warning.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(StrategyDouble::lines().contains("work_strategy next-action"), 3000);
            QVERIFY(StrategyDouble::lines().contains("work_strategy unread-marks a.pcb"));
            QVERIFY(journal->starting("dialog warning").isEmpty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(journal->lines.contains("state init"), 3000);
        const QStringList warned = journal->starting("dialog warning ");
        QCOMPARE(warned.size(), 1);
        // a failed call's text follows the heading
        QVERIFY2(reason == "BoardUnread" ? warned.first().startsWith("dialog warning " + warning + "\n")
                                         : warned.first() == "dialog warning " + warning,
                 qPrintable(warned.first()));
        QVERIFY(
            StrategyDouble::lines("loginput_opt").contains("loginput_opt true a.pcb Abort " + reason + "  "));
        QVERIFY(!journal->lines.contains("srv InitHead"));
        QVERIFY(!StrategyDouble::lines().contains("work_strategy next-action"));
        QVERIFY(!StrategyDouble::lines().contains("work_strategy sync a.pcb"));
    }

    void resultLogging_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("logs");
        const QString s = "R2|R0603|10K|0.123457|2|%1";
        QTest::newRow("CompOK") << "CompOK"
                                << QStringList{"CompOK " + s + " Head2 ", "CompDone R2|R0603|10K  "};
        QTest::newRow("CompErr") << "CompErr"
                                 << QStringList{"CompErr " + s + " Head2 ", "Dump R2|R0603|10K  Head2"};
        QTest::newRow("NoComp") << "NoComp" << QStringList{"NoComp " + s + " Head2 "};
    }

    void resultLogging()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, logs);
        QVERIFY(toStandby("a.pcb"));
        QVERIFY(runWith("{'action': 'assemble', '2': 1}"));
        const QSqlRecord r = assembly()->comp2Get();
        const QString tail = QString::number(r.value("Deviation").toDouble(), 'g', 6) + " Head2 " +
                             r.value("AligmentMethod").toString();
        assembly()->result2Set({{"state", state}, {"sizeH", 0.1234567}, {"sizeV", 2.0}});
        QStringList expected;
        for (QString l : logs)
            expected << "loginput_opt true a.pcb " +
                            (l.endsWith(" Head2 ")
                                 ? l.arg(tail.section(' ', 0, 0)) + r.value("AligmentMethod").toString()
                                 : l);
        QCOMPARE(StrategyDouble::lines("loginput_opt"), expected);
        const bool placed = state == "CompOK";
        QCOMPARE(StrategyDouble::lines().contains("work_strategy set-comp-done  1"), placed);
        QCOMPARE(WorkFileDB::query("SELECT Status FROM UnionComplist WHERE Designator = 'R2'")
                     .value(0)
                     .toMap()
                     .value("Status")
                     .toString(),
                 placed ? QString("Done") : QString());
        // outside the assembly wait nothing is logged
        assembly()->busySet(false);
        QTRY_VERIFY(!root->active->waitAssemble->active());
        assembly()->result2Set({{"state", "CompOK"}});
        QCOMPARE(StrategyDouble::lines("loginput_opt").size(), expected.size());
    }

    // The row of a head whose place motion starts is recorded before the motion, only during the
    // assembly wait.
    void placingIsRecorded()
    {
        QVERIFY(toStandby("a.pcb"));
        QVERIFY(runWith("{'action': 'assemble', '1': 0, '2': 2}"));
        for (int head : {2, 0, 1, 0})
            assembly()->placingSet(head);
        QCOMPARE(StrategyDouble::lines("work_strategy").filter("set-comp-placing"),
                 (QStringList{"work_strategy set-comp-placing  2", "work_strategy set-comp-placing  0"}));
        assembly()->busySet(false);
        QTRY_VERIFY(!root->active->waitAssemble->active());
        assembly()->placingSet(1);
        QCOMPARE(StrategyDouble::lines("work_strategy").filter("set-comp-placing").size(), 2);
    }

    // A record the strategy could not commit holds the part back: `placing` is cleared while the
    // assembly asks, and the operator is told which component was dumped.
    void unrecordedPlacingIsRefused()
    {
        QVERIFY(toStandby("a.pcb"));
        QVERIFY(runWith("{'action': 'assemble', '1': 0, '2': 2}"));
        StrategyDouble::queue("set-comp-placing", "'raise'");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("row 0 not recorded as being placed, its part is dumped"));
        journal->lines.clear();
        assembly()->placingSet(1);
        QCOMPARE(assembly()->placingGet(), 0);
        QVERIFY(journal->lines.contains("dialog tips R1的贴装记录无法保存,元件已抛料!"));
        assembly()->placingSet(2); // the next record commits: the place goes on
        QCOMPARE(assembly()->placingGet(), 2);
    }

    // A check that answers after the operator loaded another job reopens nothing in it: a log line,
    // the operator told of the part on the nozzle, no pause.
    void retentionOfALeftJob()
    {
        newJob("b.pcb");
        QVERIFY(toStandby("a.pcb"));
        QVERIFY(runWith("{'action': 'assemble', '2': 2}"));
        special()->safe2CompSet(assembly()->comp2Get()); // the check of a.pcb's R3 starts
        special()->safe2BusySet(true);
        assembly()->result2Set({{"state", "CompOK"}, {"sizeH", 1}, {"sizeV", 1}});
        work()->workStateSet("init"); // aborted; then the operator leaves and loads b.pcb
        showWork(false);
        QTRY_VERIFY(root->close->active());
        work()->currentFileSet("b.pcb");
        showWork(true);
        QTRY_VERIFY_WITH_TIMEOUT(Work::holds("b.pcb"), 3000);
        work()->pauseSet(false);
        journal->lines.clear();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("row 2 of a.pcb, which is no longer the job on screen"));
        special()->safe2OutSet({{"state", "Retention"}});
        special()->safe2BusySet(false);
        QCOMPARE(journal->lines, QStringList{"dialog tips 贴装后吸嘴上仍有元件!"});
        QVERIFY(!work()->pauseGet());
        QVERIFY(StrategyDouble::lines("work_strategy").filter("set-comp-retained").isEmpty());
        QVERIFY(StrategyDouble::lines("loginput_opt").filter("Retention").isEmpty());
    }

    // A component's new state changes its one row of the completion list the page shows, without
    // reading the list again (which resets the page's table): placed, with the state written through
    // the list or already written by the strategy from its own connection; and pending again after a
    // part stayed on the nozzle.
    void completionListChangesOneRow_data()
    {
        QTest::addColumn<QString>("strategyWrote");
        QTest::addColumn<bool>("retained");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("color");
        QTest::newRow("placed") << QString() << false << "Done"
                                << "Row=green";
        QTest::newRow("placed, written by the strategy") << "Done" << false << "Done"
                                                         << "Row=green";
        QTest::newRow("retained") << "Done" << true << ""
                                  << "";
    }

    void completionListChangesOneRow()
    {
        QFETCH(QString, strategyWrote);
        QFETCH(bool, retained);
        QFETCH(QString, status);
        QFETCH(QString, color);
        QVERIFY(toStandby("a.pcb"));
        QVERIFY(runWith("{'action': 'assemble', '2': 1}"));
        SqlModel* list = WorkFileDB::model("UnionComplist");
        QVERIFY(list);
        QVERIFY(list->select());
        QCOMPARE(list->rowCount(), 3);
        if (!strategyWrote.isEmpty())
            execOn(dir + "a.pcb", {"INSERT INTO RunComp (CompRowid, Designator, State) VALUES (2, 'R2', '" +
                                   strategyWrote + "')"});
        QSignalSpy reset(list, &QAbstractItemModel::modelReset);
        QSignalSpy layout(list, &QAbstractItemModel::layoutChanged);
        QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
        special()->safe2CompSet(assembly()->comp2Get());
        assembly()->result2Set({{"state", "CompOK"}, {"sizeH", 1}, {"sizeV", 1}});
        if (retained)
            special()->safe2OutSet({{"state", "Retention"}});
        QCOMPARE(reset.count(), 0);
        QCOMPARE(layout.count(), 0);
        QVERIFY(!changed.isEmpty());
        for (const QList<QVariant>& cells : changed) {
            QCOMPARE(cells.at(0).toModelIndex().row(), 1);
            QCOMPARE(cells.at(1).toModelIndex().row(), 1);
        }
        QCOMPARE(list->roleData(1, "Status").toString(), status);
        QCOMPARE(list->roleData(1, "RoleColor").toString(), color);
        QCOMPARE(WorkFileDB::query("SELECT Status FROM UnionComplist WHERE rowid = 2")
                     .value(0)
                     .toMap()
                     .value("Status")
                     .toString(),
                 status);
        for (int row : {0, 2})
            QCOMPARE(list->roleData(row, "RoleColor").toString(), QString());
    }

    // A part still on a nozzle after placing: paused, logged, and its row pending again.
    void retention()
    {
        QVERIFY(toStandby("a.pcb"));
        QVERIFY(runWith("{'action': 'assemble', '1': 0, '2': 2}"));
        special()->safe1CompSet(assembly()->comp1Get());
        special()->safe2CompSet(assembly()->comp2Get());
        assembly()->result2Set({{"state", "CompOK"}, {"sizeH", 1}, {"sizeV", 1}});
        QCOMPARE(WorkFileDB::query("SELECT Status FROM UnionComplist WHERE Designator = 'R3'")
                     .value(0)
                     .toMap()
                     .value("Status")
                     .toString(),
                 QString("Done"));
        journal->lines.clear();
        special()->safe1OutSet({{"state", "Safe"}});
        QVERIFY(journal->lines.isEmpty());
        special()->safe2OutSet({{"state", "Retention"}});
        QCOMPARE(journal->lines,
                 (QStringList{"lamp Red", "pause true", "dialog tips 贴装后吸嘴上仍有元件!"}));
        QVERIFY(work()->pauseGet());
        QCOMPARE(StrategyDouble::lines("loginput_opt").last(),
                 QString("loginput_opt true a.pcb Retention R3|R0603|10K Head2 "));
        QCOMPARE(WorkFileDB::query("SELECT Status FROM UnionComplist WHERE Designator = 'R3'")
                     .value(0)
                     .toMap()
                     .value("Status")
                     .toString(),
                 QString());
    }

    // A check result is acted on wherever the run has got to; completion and the failure path wait
    // for the checks under way.
    void checkWhereverTheRunIs_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("found");
        for (const QString found : {"Retention", "Safe"}) {
            for (const QString moment : {"completion", "abort", "failure"})
                QTest::addRow("%s/%s", qPrintable(moment), qPrintable(found)) << moment << found;
        }
    }

    void checkWhereverTheRunIs()
    {
        QFETCH(QString, moment);
        QFETCH(QString, found);
        QVERIFY(toStandby("a.pcb"));
        QVERIFY(runWith("{'action': 'assemble', '2': 2}" +
                        QString(moment == "completion" ? ", {'action': 'abort'}" : "")));
        special()->safe2CompSet(assembly()->comp2Get()); // the check of R3 starts
        special()->safe2BusySet(true);
        assembly()->result2Set({{"state", "CompOK"}, {"sizeH", 1}, {"sizeV", 1}});
        special()->originFixOKSet(false);
        assembly()->busySet(false);
        if (moment == "abort") {
            QTRY_VERIFY(root->active->waitOriginFix->active());
            work()->workStateSet("init"); // the page's abort button
            QTRY_VERIFY_WITH_TIMEOUT(root->ending->active(), 2000);
        } else if (moment == "failure") {
            QTRY_VERIFY(root->active->waitOriginFix->active());
            special()->originFixBusySet(false);
        } else {
            QTRY_COMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 2);
        }
        QTest::qWait(100);
        // nothing ends the run while the check may still find the part
        QVERIFY(!journal->lines.contains("dialog info 工作完成"));
        QVERIFY(!journal->lines.contains("dialog warning 原点校正失败!"));
        QCOMPARE(root->active->active(), moment != "abort");
        journal->lines.clear();
        const bool kept = found == "Retention";
        if (moment == "completion" && !kept)
            StrategyDouble::queue("next-action", "{'action': 'abort'}");
        special()->safe2OutSet({{"state", found}});
        special()->safe2BusySet(false);
        if (kept)
            QCOMPARE(journal->lines.mid(0, 3),
                     (QStringList{"lamp Red", "pause true", "dialog tips 贴装后吸嘴上仍有元件!"}));
        else
            QVERIFY(!journal->lines.contains("dialog tips 贴装后吸嘴上仍有元件!"));
        QCOMPARE(StrategyDouble::lines().contains("work_strategy set-comp-retained a.pcb 2"), kept);
        QCOMPARE(StrategyDouble::lines("loginput_opt")
                     .contains("loginput_opt true a.pcb Retention R3|R0603|10K Head2 "),
                 kept);
        QCOMPARE(WorkFileDB::query("SELECT Status FROM UnionComplist WHERE Designator = 'R3'")
                     .value(0)
                     .toMap()
                     .value("Status")
                     .toString(),
                 kept ? QString() : QString("Done"));
        if (moment == "completion") {
            // asked again once the check is over: complete after a clean check; the part placed again
            // otherwise, once the operator has cleared the nozzle and lifted the pause (the board may
            // have been touched meanwhile: the strategy is told first)
            if (kept) {
                QTest::qWait(100);
                QCOMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 2);
                work()->pauseSet(false);
            }
            QTRY_COMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 3);
            QCOMPARE(StrategyDouble::lines("work_strategy").contains("work_strategy run-resumed"), kept);
            QTest::qWait(50);
            QCOMPARE(journal->lines.contains("dialog info 工作完成"), !kept);
        } else if (moment == "failure") {
            QTRY_VERIFY(journal->lines.contains("dialog warning 原点校正失败!"));
        }
    }

    // Standby: a request while its branch is not waiting is dropped; standbyBusy while it moves.
    void standbyRequests()
    {
        QVERIFY(toStandby("a.pcb"));
        QVERIFY(work()->standbyBusyGet()); // the preparation's gantry move finds no bridge
        QTRY_VERIFY(journal->lines.contains("srv InitHead"));
        work()->cppMsg({{"nozzle", "replace"}});
        work()->cppMsg({{"nozzle", "scan"}});
        QTest::qWait(200);
        QCOMPARE(journal->count("srv InitHead"), 1);
        QCOMPARE(journal->count("srv ScanNozzle"), 0);
        work()->workStateSet("active");
        QTRY_VERIFY(root->active->active());
        QVERIFY(!work()->standbyBusyGet());
    }

    void nozzleChange_data()
    {
        QTest::addColumn<bool>("head1");
        QTest::addColumn<bool>("head2");
        for (bool one : {true, false})
            for (bool two : {true, false})
                QTest::addRow("%d%d", one, two) << one << two;
    }

    // Head initialisation, the change point, then the enabled heads lowered to -17 mm at speed 50;
    // standbyBusy from the first move to the end; against the simulator.
    void nozzleChange()
    {
        QFETCH(bool, head1);
        QFETCH(bool, head2);
        simtest::SimFixture fixture;
        QVERIFY(fixture.ok());
        sim::World world(fixture.core());
        DatabaseEvent* db = DatabaseEvent::dbEventSolo;
        db->head1EnableSet(head1);
        db->head2EnableSet(head2);
        QVERIFY(toStandby("a.pcb"));
        WorkNzlOpt* opt = root->standby->nzlOpt;
        QTRY_VERIFY_WITH_TIMEOUT(opt->replaceWait->active() && opt->scanWait->active(), 5000);
        QVERIFY(!work()->standbyBusyGet());
        const auto max = world.gantryCounts(); // the preparation's corner
        QVERIFY(root->standby->prepare->standby->out.onTarget());
        QCOMPARE(max[0], root->standby->prepare->standby->out.position.x());
        QStringList seen;
        QSignalSpy busy(work(), &WorkEvent::standbyBusyChanged);
        QObject scope; // the handlers go with it, however the test ends
        for (int i = 0; i < 2; ++i)
            connect(opt->heads[i].setHgh, &QState::entered, &scope,
                    [&seen, i]() { seen << QString::number(i + 1); });
        connect(opt->placePos, &QState::entered, &scope, [&seen]() { seen << "placePos"; });
        journal->lines.clear();
        work()->cppMsg({{"nozzle", "replace"}});
        work()->cppMsg({{"nozzle", "replace"}}); // the branch is moving: dropped
        QTRY_VERIFY_WITH_TIMEOUT(busy.count() >= 2 && opt->replaceWait->active(), 5000);
        QCOMPARE(journal->count("srv InitHead"), 1);
        QStringList expected{"placePos"};
        if (head1)
            expected << "1";
        if (head2)
            expected << "2";
        seen.removeDuplicates();
        std::sort(seen.begin() + 1, seen.end());
        QCOMPARE(seen, expected);
        QCOMPARE(busy.first().first().toBool(), true);
        QCOMPARE(busy.last().first().toBool(), false);
        QCOMPARE(opt->heads[0].setHgh->in.hgh, -17.0);
        QCOMPARE(opt->heads[1].setHgh->in.spd, 50);
        QCOMPARE(opt->heads[1].setHgh->in.chl, 2);
        // the change point takes each axis's own scale (seeded: 100 and 1000 counts per mm)
        QVERIFY(opt->placePos->out.point.ok());
        const QVariantMap origin =
            SettingDB::query("SELECT X, Y FROM LinerEncoder WHERE Name = 'Origin'").value(0).toMap();
        const QVariantMap min =
            SettingDB::query("SELECT X, Y FROM LinerEncoder WHERE Name = 'Min'").value(0).toMap();
        const double y = (min.value("Y").toDouble() - origin.value("Y").toDouble() + 100) /
                         DatabaseEvent::dbEventSolo->linScaleYGet();
        QCOMPARE(opt->placePos->out.point.offset.y(), y);
        const auto counts = world.gantryCounts();
        QVERIFY(opt->placePos->locate->out.onTarget());
        QCOMPARE(counts[0], opt->placePos->locate->out.position.x());
        QCOMPARE(counts[1], opt->placePos->locate->out.position.y());
        for (int chl : {1, 2})
            QCOMPARE(world.head(chl).height == -1700, chl == 1 ? head1 : head2);
        db->head1EnableSet(true);
        db->head2EnableSet(true);
    }

    // A scan asked for runs once; standby is busy from its start until its popup has been asked
    // for, so the page offers no run button a popup could take the press of.
    void scanRequests()
    {
        QVERIFY(toStandby("a.pcb"));
        WorkNzlOpt* opt = root->standby->nzlOpt;
        emit root->standby->prepare->end();
        QTRY_VERIFY(opt->scanWait->active());
        QVERIFY(!work()->standbyBusyGet());
        journal->lines.clear();
        QList<bool> busyAtPopup;
        QObject watch; // the handler goes with it, however the test ends
        connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, &watch,
                [&busyAtPopup](const QVariantMap& m) {
                    if (m.value("dialog") == "scan")
                        busyAtPopup << work()->standbyBusyGet();
                });
        work()->cppMsg({{"nozzle", "scan"}});
        QVERIFY(work()->standbyBusyGet());
        work()->cppMsg({{"nozzle", "scan"}}); // the page sends it twice
        QTRY_VERIFY(journal->lines.contains("dialog scan"));
        QTest::qWait(100);
        QCOMPARE(journal->count("srv ScanNozzle"), 1);
        QCOMPARE(busyAtPopup, QList<bool>{true});
        QVERIFY(!work()->standbyBusyGet());
    }

    // The preparation: the strategy's "sync" answer shown when not "ok", each left-out designator on a
    // line of its own as written; the scan popup when a nozzle is of no known type; clearing the pause
    // while the decide step is not active ends nothing.
    void preparation_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("designators") << "['R1', 'R2']"
                                     << "R1\nR2";
        QTest::newRow("a line break inside one") << "['R1\\nR2', 'C1\\t\\u2028']"
                                                 << "R1\\nR2\nC1\\t\\u2028";
        QTest::newRow("a control of the text's direction inside one") << "['R\\u202e1', '\\u2066C1\\u200f']"
                                                                      << "R\\u202e1\n\\u2066C1\\u200f";
        QTest::newRow("a text") << "'no job'"
                                << "no job";
    }
    void preparation()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        QVERIFY(toStandby("a.pcb"));
        StrategyDouble::queue("sync", answer);
        DatabaseEvent* db = DatabaseEvent::dbEventSolo;
        const QString head1 = db->nozzleHead1Get();
        db->nozzleHead1Set("Error");
        QVERIFY(toActive());
        db->nozzleHead1Set(head1);
        QCOMPARE(journal->starting("dialog "),
                 (QStringList{"dialog info 以下元件无法匹配到合适的吸嘴类型将被跳过:", "dialog info " + shown,
                              "dialog scan"}));
        QCOMPARE(assembly()->affineGet(), QString("[[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]"));
        QCOMPARE(assembly()->pcbThinknessGet(), 1.2);
        QTRY_VERIFY(root->active->waitOriginFix->active()); // the default reply holds the cycle there
        work()->pauseSet(true);
        work()->pauseSet(false);
        QTest::qWait(100);
        QVERIFY(root->active->waitOriginFix->active());
        QCOMPARE(StrategyDouble::lines("work_strategy").count("work_strategy next-action"), 1);
    }

    // The work page's counters are the strategy's whenever a run has ended (each protection step),
    // as when the job is loaded; what the strategy does not say, also a failed call, shows nothing.
    void countersAfterARun_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a pass under way") << "{'currentPanel': 2, 'currentComp': 3, 'compCount': 5}"
                                          << "2 3 5";
        QTest::newRow("the job done") << "{'currentPanel': 0, 'currentComp': -1, 'compCount': 16}"
                                      << "0 -1 16";
        QTest::newRow("nothing said") << "{}"
                                      << "0 -1 -1";
        QTest::newRow("a failed call") << "'raise'"
                                       << "0 -1 -1";
    }
    void countersAfterARun()
    {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QVERIFY(toStandby("a.pcb"));
        QVERIFY(runWith("{'action': 'assemble', '1': 2}"));
        QTRY_COMPARE(counters(), QString("2 2 5"));
        StrategyDouble::queue("work-status", status);
        work()->workStateSet(QStringLiteral("init")); // the run ends, however
        QTRY_VERIFY_WITH_TIMEOUT(root->standby->active(), 3000);
        QCOMPARE(counters(), shown);
    }

    // The warning that stopped a run stays until the operator has pressed it away or starts the next
    // run: standby's preparation opens no popup over it, and another warning that took its place
    // brings it back when it goes.
    void refusalStaysUntilRead_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("held");
        const QString text = QString::fromUtf8("原点校正失败!");
        QTest::newRow("pressed away") << "read " + text << QStringList{} << false;
        QTest::newRow("another text pressed away") << "read other" << QStringList{} << true;
        QTest::newRow("closed by a request") << "closed" << QStringList{"open " + text} << true;
        QTest::newRow("run again") << "run" << QStringList{"close"} << false;
    }
    void refusalStaysUntilRead()
    {
        QFETCH(QString, then);
        QFETCH(QStringList, after);
        QFETCH(bool, held);
        const QString text = QString::fromUtf8("原点校正失败!");
        simtest::SimFixture fixture; // the preparation's gantry move ends
        QVERIFY(fixture.ok());
        QVERIFY(toStandby("a.pcb"));
        QTRY_VERIFY_WITH_TIMEOUT(root->standby->mainLoop->active(), 5000);
        QCOMPARE(journal->count("dialog scan"), 1); // standby's preparation shows its scan
        special()->originFixOKSet(false);
        QVERIFY(runWith("{'action': 'origin-fix'}"));
        special()->originFixBusySet(false);
        QTRY_VERIFY(journal->lines.contains("dialog warning " + text));
        QCOMPARE(work()->refusalGet(), text);
        QTRY_VERIFY_WITH_TIMEOUT(root->standby->mainLoop->active(), 5000);
        QCOMPARE(journal->count("dialog scan"), 0); // the scan ran, its popup stays shut
        QStringList requests; // what the machine asks of the warning popup
        auto watch = connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, this,
                             [&requests](const QVariantMap& m) {
                                 const QString opt = m.value("opt").toString();
                                 if (m.value("dialog") == "warning" && (opt == "open" || opt == "close"))
                                     requests << (opt + ' ' + m.value("content").toString()).trimmed();
                             });
        if (then == "run") {
            work()->workStateSet(QStringLiteral("active"));
        } else {
            const QStringList words = then.split(' ');
            QVariantMap msg{{"dialog", "warning"}, {"opt", words.value(0)}};
            if (words.size() > 1)
                msg.insert("content", words.value(1));
            DialogEvent::DialogEventSolo->qmlMsg(msg); // the popup's report
        }
        disconnect(watch);
        QCOMPARE(requests, after);
        QCOMPARE(work()->refusalGet(), held ? text : QString());
    }

    // The standby that follows a run opens no scan popup: it would close on the next press, so the
    // operator's first press on the run's last word ("Job done") or on a button standby brings back
    // would only close it. Entering production again shows the scan as at first.
    void noScanPopupAfterARun_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("said");
        QTest::newRow("job done") << "{'action': 'abort'}" << QString::fromUtf8("dialog info 工作完成");
        QTest::newRow("aborted by the operator") << QString() << QString();
    }
    void noScanPopupAfterARun()
    {
        QFETCH(QString, reply);
        QFETCH(QString, said);
        simtest::SimFixture fixture; // the preparation's gantry move ends
        QVERIFY(fixture.ok());
        QVERIFY(toStandby("a.pcb"));
        QTRY_VERIFY_WITH_TIMEOUT(root->standby->mainLoop->active(), 5000);
        QCOMPARE(journal->count("dialog scan"), 1);
        QVERIFY(reply.isEmpty() ? toActive() : runWith(reply));
        if (reply.isEmpty()) {
            QTRY_VERIFY(root->active->waitOriginFix->active()); // the default reply holds the cycle there
            work()->workStateSet(QStringLiteral("init"));
            special()->originFixBusySet(false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(root->standby->mainLoop->active(), 5000);
        QVERIFY(journal->lines.contains("srv ScanNozzle")); // the scan ran
        QCOMPARE(journal->count("dialog scan"), 0);
        QVERIFY(said.isEmpty() || journal->lines.contains(said));
        showWork(false);
        QTRY_VERIFY_WITH_TIMEOUT(root->close->active(), 2000);
        journal->lines.clear();
        QVERIFY(toStandby("a.pcb"));
        QTRY_VERIFY_WITH_TIMEOUT(root->standby->mainLoop->active(), 5000);
        QCOMPARE(journal->count("dialog scan"), 1);
    }

    // One wording of a component in every message: the panel is named only on a job of several
    // panels. The motions' tips take it from the component list's record, the placing question
    // from the strategy's rows (see the dispatch rows), the page from the same function.
    void componentLabel_data()
    {
        QTest::addColumn<int>("panels");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("label");
        QTest::newRow("one panel") << 1 << 2 << "R3";
        QTest::newRow("two panels, the first") << 2 << 0 << QString::fromUtf8("R1 (拼板 1)");
        QTest::newRow("two panels, the second") << 2 << 2 << QString::fromUtf8("R3 (拼板 2)");
        QTest::newRow("no panel units") << 0 << 2 << "R3";
    }
    void componentLabel()
    {
        QFETCH(int, panels);
        QFETCH(int, row);
        QFETCH(QString, label);
        QStringList units{"DELETE FROM PCB WHERE Name = 'PanelUnit'"};
        for (int n = 1; n <= panels; ++n)
            units << QStringLiteral("INSERT INTO PanelList (Value, X, Y, Rotation, Skip, [Index]) "
                                    "VALUES ('%1', 0, 0, '0', 'False', '0')")
                         .arg(n);
        QVERIFY(execOn(dir + "a.pcb", units));
        QVERIFY(WorkFileDB::load("a.pcb"));
        const QSqlRecord record = WorkSupport::component(row);
        QCOMPARE(Component::label(record), label);
        QCOMPARE(WorkEvent::componentLabel(Component::text(record, "Designator"),
                                           Component::integer(record, "Panel"), panels),
                 label);
        QCOMPARE(WorkEvent::componentLabel("R5", 0, panels), QString("R5")); // a record of no panel
    }
};

QTEST_MAIN(TestWork)
#include "test_work.moc"
