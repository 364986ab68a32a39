// Gantry positioning: the target of every kind of named point on the seeded settings, the travel
// limits, refused points, the shared caches, and whole moves on the simulated gantry.
//
// Seeded geometry (counts): Origin (5000, 40000), scale (100, 1000) per mm, Min (0, 0),
// Max (60000, 450000); tools (mm) Ucam (0, 0), Head1 (-40, 0), Head2 (-60, 0), Needle (-20, 25),
// TracePosition (120, 360).

#include "locate.h"
#include "motionrig.h"
#include "paths.h"
#include "rigsuite.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

// Lets QFETCH carry a whole request in one column.
Q_DECLARE_METATYPE(LocateIn)

using testkit::StepRun;

namespace {
// The exact dialog text expected in a tips dialog when a move is held at a travel limit; it is
// compared as it stands.
const QString OutOfRange = QStringLiteral("移动超出范围");

// Offsets are in millimetres; tagX and tagY name the columns read for the point and default to X
// and Y.
LocateIn request(const QString& head, const QString& table, const QString& name, QPointF offset = {},
                 const QString& tagX = QStringLiteral("X"), const QString& tagY = QStringLiteral("Y"))
{
    LocateIn in;
    in.head = head;
    in.table = table;
    in.name = name;
    in.offset = offset;
    in.tagX = tagX;
    in.tagY = tagY;
    return in;
}

// Who writes the settings file between two moves.
enum class Writer { Program, OtherConnection, OtherProgram };

// Runs `sql` on the settings file as `writer` does, then puts the file's time stamp back as it was:
// an edit within the same clock tick as the last look at the file.
bool writeWithinOneTick(Writer writer, const QString& sql)
{
    // The settings file's path, encoded for the POSIX calls below.
    const QByteArray path = QFile::encodeName(Paths::appDir() + QStringLiteral("setting.db"));
    struct stat before;
    // The time stamp is taken before the write so it can be put back; if stat fails, nothing is
    // written.
    if (::stat(path.constData(), &before) != 0)
        return false;
    bool ok = false;
    switch (writer) {
    case Writer::Program:
        // Goes through the program's own settings connection.
        SettingDB::query(sql, {}, &ok);
        break;
    case Writer::OtherConnection: {
        const QString name = QStringLiteral("another writer");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QFile::decodeName(path));
            ok = db.open() && QSqlQuery(db).exec(sql);
        }
        QSqlDatabase::removeDatabase(name);
        break;
    }
    case Writer::OtherProgram: {
        QProcess sqlite3;
        // Runs the sqlite3 command-line tool with the file and the statement as its two arguments.
        sqlite3.start(QStringLiteral("sqlite3"), {QFile::decodeName(path), sql});
        ok = sqlite3.waitForFinished(10000) && sqlite3.exitStatus() == QProcess::NormalExit
            && sqlite3.exitCode() == 0;
        // If it has not finished within the wait, it is killed so no process outlives the test.
        if (sqlite3.state() != QProcess::NotRunning) {
            sqlite3.kill();
            sqlite3.waitForFinished(2000);
        }
        break;
    }
    }
    // UTIME_OMIT leaves the access time alone while the modification time goes back to its value
    // before the write, so a reader cannot see the edit from the time stamp; true needs both the
    // write and the restore to succeed.
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    return ok && ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}
}
// Lets QFETCH carry the writer column.
Q_DECLARE_METATYPE(Writer)

class TestLocate : public testkit::RigSuite<motiontest::MotionRig>
{
    Q_OBJECT

private slots:
    void targets_data();
    void targets();
    void refusedPoints_data();
    void refusedPoints();
    void settingsEditsReachTheNextTarget();
    void anyWritersEditReachesTheNextTarget_data();
    void anyWritersEditReachesTheNextTarget();
    void anEditOfAWalSettingsFileReachesTheNextTarget();
    void moveBringsTheToolOverThePoint_data();
    void moveBringsTheToolOverThePoint();
    void heldMoveReportsBothAxes();
    void refusedMoveDoesNotDrive();
    void offsetIsClearedAfterEachMove();
    void oneLocateRunTwiceForgetsItsOffset();
};

void TestLocate::targets_data()
{
    // Positions are in counts, after any clamping to the travel limits; heldX and heldY tell
    // whether each axis was clamped.
    QTest::addColumn<LocateIn>("in");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<bool>("heldX");
    QTest::addColumn<bool>("heldY");

    // The held flags default to false, so only the limit rows pass them.
    auto row = [](const char* tag, const LocateIn& in, QPointF p, bool hx = false, bool hy = false) {
        QTest::newRow(tag) << in << p << hx << hy;
    };
    // Each tool over a platform point: Origin + scale * (tool + point).
    row("ucam over origin", request("Ucam", "Platform", "Origin"), {5000, 40000});
    // 7000 = 5000 + 100 * (-40 + 60) and 30000 = 40000 + 1000 * (0 - 10), so Dcam is the point
    // (60, -10) mm.
    row("head1 over dcam", request("Head1", "Platform", "Dcam"), {7000, 30000});
    row("head2 over dump", request("Head2", "Platform", "Dump"), {1000, 15000});
    // 5000 + 100 * (-20 + 20) and 40000 + 1000 * (25 + 23.5): the stack's needle columns hold (20,
    // 23.5) mm.
    row("needle over a stack's needle columns", request("Needle", "LeftStackBank", "LeftStack01", {}, "NeedleX", "NeedleY"),
        {5000, 88500});
    // Dcam is not one of the tools, so only the point counts: 5000 + 100 * 60 = 11000.
    row("another tool adds nothing", request("Dcam", "Platform", "Dcam"), {11000, 30000});
    row("an empty tool adds nothing", request("", "Platform", "Dump"), {7000, 15000});
    // The offset is added in millimetres before scaling: 5000 + 100 * 1.5 = 5150 and 40000 + 1000
    // * (-2.25) = 37750.
    row("extra offset", request("Ucam", "Platform", "Origin", {1.5, -2.25}), {5150, 37750});
    row("offset on a tool", request("Head1", "RightStackBank", "RightStack29", {0.5, 0}), {53050, 340000});
    // The encoder table names its own rows in counts: no tool, offset, scale or limit.
    row("encoder max", request("Head1", "LinerEncoder", "Max", {5, 5}), {60000, 450000});
    row("encoder min", request("Needle", "LinerEncoder", "Min", {-3, 0}), {0, 0});
    row("encoder other name is origin", request("Ucam", "LinerEncoder", "Scale"), {5000, 40000});
    // The head table: the trace position less the named tool.
    row("trace position for the camera", request("Ucam", "PlacementHead", "TracePosition"), {17000, 400000});
    // The Head1 tool adds (-40, 0) while the point is the trace position less that same tool, so
    // the two cancel.
    row("trace position less the nozzle's own point", request("Head1", "PlacementHead", "Head1"), {17000, 400000});
    // The point is (120 + 20, 360 - 25) = (140, 335) mm, which gives 19000 and 375000 counts.
    row("trace position less the needle", request("Ucam", "PlacementHead", "Needle"), {19000, 375000});
    // Travel limits, X first then Y; equal to a limit passes.
    row("below min on X", request("Ucam", "Platform", "Origin", {-60, 0}), {0, 40000}, true, false);
    // 40000 + 1000 * 420 = 460000 lies above Max, so Y is clamped to 450000.
    row("above max on Y", request("Ucam", "Platform", "Origin", {0, 420}), {5000, 450000}, false, true);
    row("both axes held", request("Ucam", "Platform", "Origin", {-60, 420}), {0, 450000}, true, true);
    row("above max on X", request("Head2", "Platform", "NozzleBank5", {120, 0}), {60000, 20000}, true, false);
    // An offset of -50 lands exactly on 0 and 410 exactly on 450000, so neither axis is flagged.
    row("exactly on both limits", request("Ucam", "Platform", "Origin", {-50, 410}), {0, 450000});
}

void TestLocate::targets()
{
    QFETCH(LocateIn, in);
    QFETCH(QPointF, position);
    QFETCH(bool, heldX);
    QFETCH(bool, heldY);
    // Computes the target only; nothing moves, and a refusal carries its reason in fault.
    const LocateTarget t = LocateCaches::target(in);
    QVERIFY2(t.ok(), qPrintable(t.fault));
    QCOMPARE(t.position, position);
    QCOMPARE(t.heldX, heldX);
    QCOMPARE(t.heldY, heldY);
    // Only encoder-table targets are unscaled.
    QCOMPARE(t.scaled, in.table != QLatin1String("LinerEncoder"));
}

void TestLocate::refusedPoints_data()
{
    QTest::addColumn<LocateIn>("in");
    // An empty column means no cell is edited before the lookup.
    QTest::addColumn<QString>("column");   // a cell of the Platform row "Dump" set to `value` first
    QTest::addColumn<QVariant>("value");

    // An invalid QVariant, used only where no cell is edited.
    const QVariant none;
    QTest::newRow("missing row") << request("Ucam", "Platform", "Nowhere") << QString() << none;
    // Names and identifiers carrying quotes or brackets must be refused rather than widen or end
    // the statement.
    QTest::newRow("name that breaks pasted SQL") << request("Ucam", "Platform", "Origin' OR '1'='1") << QString() << none;
    QTest::newRow("unknown table") << request("Ucam", "Platforms", "Origin") << QString() << none;
    QTest::newRow("table that breaks brackets") << request("Ucam", "Platform] WHERE 1; --", "Origin") << QString() << none;
    QTest::newRow("unknown column") << request("Ucam", "Platform", "Origin", {}, "Z", "Y") << QString() << none;
    QTest::newRow("column that breaks brackets") << request("Ucam", "Platform", "Origin", {}, "X]", "Y") << QString() << none;
    QTest::newRow("text value") << request("Ucam", "Platform", "Dump") << "X" << QVariant(QStringLiteral("abc"));
    QTest::newRow("empty value") << request("Ucam", "Platform", "Dump") << "Y" << QVariant(QStringLiteral(""));
    // A null string value, unlike the empty string of the row above.
    QTest::newRow("null value") << request("Ucam", "Platform", "Dump") << "X" << QVariant(QVariant::String);
    // A NaN offset is refused even though the point itself is valid.
    QTest::newRow("offset no number") << request("Ucam", "Platform", "Dump", {qQNaN(), 0}) << QString() << none;
}

void TestLocate::refusedPoints()
{
    QFETCH(LocateIn, in);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    // The cell is spoiled before the lookup, so the refusal comes from the bad value.
    if (!column.isEmpty())
        QVERIFY(motiontest::InstallCopy::set("Platform", "Dump", column, value));
    const LocateTarget t = LocateCaches::target(in);
    QVERIFY(!t.ok());
    // The schema is untouched by names that tried to break out of the statement.
    QCOMPARE(SettingDB::query("SELECT count(*) AS n FROM [Platform]").value(0).toMap().value("n").toInt(), 8);
}

void TestLocate::settingsEditsReachTheNextTarget()
{
    const LocateIn head1 = request("Head1", "Platform", "Origin");
    // 5000 + 100 * (-40) = 1000.
    QCOMPARE(LocateCaches::target(head1).position, QPointF(1000, 40000));
    // Edited on a settings page: a tool row, an encoder row, and the scale through its write-back.
    QVERIFY(motiontest::InstallCopy::set("PlacementHead", "Head1", "X", -41.5));
    // 5000 + 100 * (-41.5) = 850, so the edited tool row is read on the very next call.
    QCOMPARE(LocateCaches::target(head1).position, QPointF(850, 40000));
    QVERIFY(motiontest::InstallCopy::set("LinerEncoder", "Origin", "Y", 41000));
    QCOMPARE(LocateCaches::target(head1).position, QPointF(850, 41000));
    // The X scale changes from 100 to 110: 5000 - 110 * 41.5 = 435.
    DatabaseEvent::dbEventSolo->linScaleXSet(110);
    QCOMPARE(LocateCaches::target(head1).position, QPointF(5000 - 110 * 41.5, 41000));
    // A broken cache row refuses every scaled move until it is mended.
    QVERIFY(motiontest::InstallCopy::set("PlacementHead", "Needle", "Y", "n/a"));
    QVERIFY(!LocateCaches::target(head1).ok());
    QVERIFY(motiontest::InstallCopy::set("PlacementHead", "Needle", "Y", 25));
    QVERIFY(LocateCaches::target(head1).ok());
}

void TestLocate::anyWritersEditReachesTheNextTarget_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<LocateIn>("in");
    QTest::addColumn<QPointF>("position");   // after the edit; none when the point is gone
    // Moving Dump to X 30 mm gives 5000 + 100 * 30 = 8000.
    const QString moveDump = QStringLiteral("UPDATE [Platform] SET [X] = 30 WHERE [Name] = 'Dump'");
    const LocateIn dump = request("Ucam", "Platform", "Dump");
    QTest::newRow("a point, this program") << Writer::Program << moveDump << dump << QPointF(8000, 15000);
    QTest::newRow("a point, another connection") << Writer::OtherConnection << moveDump << dump << QPointF(8000, 15000);
    QTest::newRow("a point, another program") << Writer::OtherProgram << moveDump << dump << QPointF(8000, 15000);
    // A null position means the lookup must be refused once the edit is made.
    QTest::newRow("a row removed, another connection")
        << Writer::OtherConnection << "DELETE FROM [VibrationFeeder] WHERE [Name] = 'VibrationFeeder02'"
        << request("Head2", "VibrationFeeder", "VibrationFeeder02") << QPointF();
    // A schema change is no row change: the connection's change count stays.
    QTest::newRow("a table renamed, this program")
        << Writer::Program << "ALTER TABLE [Platform] RENAME TO [PlatformBefore]" << dump << QPointF();
    QTest::newRow("a tool row, this program")
        << Writer::Program << "UPDATE [PlacementHead] SET [X] = -41.5 WHERE [Name] = 'Head1'"
        << request("Head1", "Platform", "Origin") << QPointF(850, 40000);
}

// Every move reads what the last write left, whoever wrote it and however soon after the last move.
void TestLocate::anyWritersEditReachesTheNextTarget()
{
    QFETCH(Writer, writer);
    QFETCH(QString, sql);
    QFETCH(LocateIn, in);
    QFETCH(QPointF, position);
    // The target is looked up first so the edit has something to be compared with.
    const LocateTarget before = LocateCaches::target(in);
    QVERIFY2(before.ok(), qPrintable(before.fault));
    // The expected value must differ from the old one, or a stale result would pass.
    QVERIFY(before.position != position);
    // Because the time stamp is put back, the edit can only be found by something other than the
    // file's modification time.
    QVERIFY(writeWithinOneTick(writer, sql));
    const LocateTarget after = LocateCaches::target(in);
    // No expected row uses the point (0, 0), so a null position can stand for a refusal.
    QCOMPARE(after.ok(), !position.isNull());
    if (after.ok())
        QCOMPARE(after.position, position);
}

// A file in WAL mode keeps its header's change counter: the edit is found another way.
void TestLocate::anEditOfAWalSettingsFileReachesTheNextTarget()
{
    const QString name = QStringLiteral("mode switch");
    {
        // A separate connection switches the file to WAL and is removed once its handle has gone
        // out of scope.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(Paths::appDir() + QStringLiteral("setting.db"));
        QSqlQuery q(db);
        QVERIFY(db.open() && q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
    }
    QSqlDatabase::removeDatabase(name);
    const LocateIn dump = request("Ucam", "Platform", "Dump");
    // Looked up once before the edit, the same way as in the rows above.
    QCOMPARE(LocateCaches::target(dump).position, QPointF(7000, 15000));
    QVERIFY(writeWithinOneTick(Writer::OtherConnection, QStringLiteral("UPDATE [Platform] SET [X] = 30 WHERE [Name] = 'Dump'")));
    QCOMPARE(LocateCaches::target(dump).position, QPointF(8000, 15000));
}

void TestLocate::moveBringsTheToolOverThePoint_data()
{
    QTest::addColumn<LocateIn>("in");
    QTest::addColumn<QPointF>("counts");
    // 0 for the top camera, 1 or 2 for a nozzle.
    QTest::addColumn<int>("tool");          // 0 the top camera, 1 or 2 a nozzle
    // Where that tool stands on the simulated machine, in mm.
    QTest::addColumn<QPointF>("platform");  // where that tool stands on the simulated machine, mm
    QTest::newRow("camera over the dump") << request("Ucam", "Platform", "Dump") << QPointF(7000, 15000) << 0
                                          << QPointF(20, -25);
    QTest::newRow("head2 over a vibration feeder") << request("Head2", "VibrationFeeder", "VibrationFeeder02")
                                                   << QPointF(14800, 10000) << 2 << QPointF(158, -30);
    QTest::newRow("head1 over the platform camera") << request("Head1", "Platform", "Dcam") << QPointF(7000, 30000)
                                                    << 1 << QPointF(60, -10);
    // (60000 - 5000) / 100 = 550 and (450000 - 40000) / 1000 = 410, so the camera stands at (550,
    // 410) mm.
    QTest::newRow("encoder far limit") << request("Ucam", "LinerEncoder", "Max") << QPointF(60000, 450000) << 0
                                       << QPointF(550, 410);
}

void TestLocate::moveBringsTheToolOverThePoint()
{
    QFETCH(LocateIn, in);
    QFETCH(QPointF, counts);
    QFETCH(int, tool);
    QFETCH(QPointF, platform);
    StepRun run;
    auto* locate = run.add<Locate>();
    locate->in = in;
    // The gantry must receive accuracy code 4 for Normal, with the speed of 120 passed on
    // unchanged.
    locate->in.accuracy = QStringLiteral("Normal");
    locate->in.speed = 120;
    QVERIFY(run.run(5000));
    const auto c = rig->machine().gantryCounts();
    QCOMPARE(QPointF(c[0], c[1]), counts);
    const sim::Gantry g = rig->machine().snapshot().gantry;
    QCOMPARE(g.speed, 120);
    QCOMPARE(g.accuracy, 4);
    QVERIFY(locate->out.onTarget());
    // A reachable target raises no tips dialog.
    QCOMPARE(rig->dialogs.count("tips"), 0);
    // with() returns whatever the lambda returns, read under the machine's state.
    const auto at = rig->machine().with([tool](sim::MachineState& m) {
        return tool == 0 ? sim::cameraAt(m) : sim::nozzleAt(m, tool);
    });
    QCOMPARE(QPointF(at[0], at[1]), platform);
}

void TestLocate::heldMoveReportsBothAxes()
{
    simtest::LogCapture log;
    StepRun run;
    auto* locate = run.add<Locate>();
    QSignalSpy held(locate, &Locate::outOfRange);
    // Only the offset is set; the target comes out clamped on both axes to (0, 450000) counts, the
    // same as the "both axes held" row.
    locate->in.offset = QPointF(-60, 420);
    QVERIFY(run.run(5000));
    const auto at = rig->machine().gantryCounts();
    QCOMPARE(QPointF(at[0], at[1]), QPointF(0, 450000));
    // outOfRange is emitted once per held axis, and each emission brings its own tips dialog.
    QCOMPARE(held.count(), 2);
    QCOMPARE(rig->dialogs.count("tips", OutOfRange), 2);
    QVERIFY(locate->out.heldX && locate->out.heldY && !locate->out.onTarget());
    // The logged line is matched verbatim, spacing and accuracy name included.
    QVERIFY(log.has("position:  QPointF(0,450000) \"High\""));
}

void TestLocate::refusedMoveDoesNotDrive()
{
    simtest::LogCapture log;
    StepRun run;
    auto* first = run.add<Locate>();
    first->in = request("Ucam", "Platform", "Dump");
    auto* missing = run.add<Locate>();
    missing->in = request("Head1", "Platform", "Nowhere", {3, 3});
    bool summed = false;
    // The summary still runs for a refused step, and it reports the refusal.
    missing->summary([&]() { summed = missing->out.refused; });
    QVERIFY(run.run(5000));
    QVERIFY(summed);
    const sim::Gantry g = rig->machine().snapshot().gantry;
    // Only the first step drove the gantry; its target stays the Dump's counts.
    QCOMPARE(g.moves, 1);
    QCOMPARE(QPointF(g.toX, g.toY), QPointF(7000, 15000));
    QCOMPARE(rig->dialogs.count("tips"), 1);
    // The single dialog names the point that was not found.
    QVERIFY(rig->dialogs.requests.value(0).value("content").toString().contains("Nowhere"));
    QVERIFY(log.has("no row [Name] = 'Nowhere' in [Platform]"));
    // The offset is cleared even when the move is refused.
    QCOMPARE(missing->in.offset, QPointF(0, 0));
}

void TestLocate::offsetIsClearedAfterEachMove()
{
    StepRun run;
    auto* locate = run.add<Locate>();
    locate->in.head = QStringLiteral("Needle");
    locate->in.offset = QPointF(10, 10);
    QVERIFY(run.run(5000));
    auto at = rig->machine().gantryCounts();
    // 5000 + 100 * 10 less the needle's 2000 gives 4000, and the Y comes out at 75000; it sits
    // 1000 and 10000 counts past the bare point.
    QCOMPARE(QPointF(at[0], at[1]), QPointF(4000, 75000));
    QCOMPARE(locate->in.offset, QPointF(0, 0));

    StepRun again;
    auto* second = again.add<Locate>();
    // The copied input already carries the cleared offset, so the second run goes to the bare
    // point (3000, 65000).
    second->in = locate->in;
    QVERIFY(again.run(5000));
    at = rig->machine().gantryCounts();
    QCOMPARE(QPointF(at[0], at[1]), QPointF(3000, 65000));
}

// The same step entered again without a new offset goes to the bare point.
void TestLocate::oneLocateRunTwiceForgetsItsOffset()
{
    StepRun run;
    auto* locate = run.add<Locate>();
    locate->in.head = QStringLiteral("Needle");
    locate->in.offset = QPointF(10, 10);
    QList<QPointF> reached;
    auto* again = run.add<Action>(QString());
    // Emitting loop from again enters locate once more; the second pass emits end and finishes the
    // run.
    again->next(locate, again, &Action::loop);
    again->bind([&]() {
        const auto at = rig->machine().gantryCounts();
        reached << QPointF(at[0], at[1]);
        if (reached.size() < 2)
            emit again->loop();
        else
            emit again->end();
    });
    QVERIFY(run.run(10000));
    QCOMPARE(reached, (QList<QPointF>{QPointF(4000, 75000), QPointF(3000, 65000)}));
    // Both passes drove the gantry, the second without the offset.
    QCOMPARE(rig->machine().snapshot().gantry.moves, 2);
}

QTEST_GUILESS_MAIN(TestLocate)
#include "test_locate.moc"
