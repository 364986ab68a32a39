// The assembly cycle in the running start-up machine: both heads fed, picked, aligned (line sensor and
// platform camera), placed on a turned board, checked and, when wrong, dumped, with the records a
// job file's component view gives; its decisions (feed-twice, speeds, outcomes) read off the
// simulated machine.

#include "specialrig.h"

#include "handlingrig.h"

#include "assemble.h"
#include "boardoutline.h"
#include "boot.h"
#include "component.h"
#include "database.h"
#include "dcamalign.h"
#include "feed.h"
#include "headinit.h"
#include "partcheck.h"
#include "pick.h"
#include "place.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <map>

using motiontest::MotionRun;
using servicetest::SpecialRig;
using servicetest::waitUntil;
using simtest::LogCapture;

using servicetest::special;

namespace {
AssembleEvent* assembly() { return AssembleEvent::AssembleEventSolo; }

// Affine matrix text in the two-row form affineSet takes. It maps every point to itself, so each
// part's target is its record's X and Y unchanged. init sets it back before each test because
// several outcomes rows replace it.
const QString Identity = QStringLiteral("[[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]");

// A small job made from the job-file template: its footprints in a copy of the library, one material
// per component, and the records exactly as the component view gives them.
class JobFixture
{
public:
    // Copies the job template and the library into the temporary directory, then fills the job
    // through its own named SQLite connection. Returns true only if every copy, the open and the
    // fill succeeded, and if the view gave exactly one record per row of Rows; a designator
    // missing from the view, or keyed twice, fails the fixture. The permissions are set because
    // QFile::copy keeps the source file's permissions, and both copies must be writable.
    bool make(const QString& app)
    {
        if (!dir.isValid() || !QFile::copy(app + "workfile.temp", dir.filePath("job.pcb"))
            || !QFile::copy(app + "library.db", dir.filePath("library.db")))
            return false;
        QFile::setPermissions(dir.filePath("job.pcb"), QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(dir.filePath("library.db"), QFile::ReadOwner | QFile::WriteOwner);
        bool ok = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "assemblejob");
            db.setDatabaseName(dir.filePath("job.pcb"));
            ok = db.open() && fill(db, app);
            db.close();
        }
        QSqlDatabase::removeDatabase("assemblejob");
        return ok && records.size() == Rows.size();
    }

    // Uses map::at, so an unknown designator throws std::out_of_range instead of giving an empty
    // record.
    QSqlRecord operator[](const QString& designator) const { return records.at(designator); }

private:
    // One component of the job. The stack name later selects the loader in TestAssemble::load: a
    // name containing "Stack" is a tape, and the others are a tray, a vibration feeder or bulk.
    // Pitch is 0 for the feeders that are not tapes.
    struct Row
    {
        const char* designator;
        const char* footprint;
        const char* stack;
        int pitch;
        double x, y, rotation;
    };
    // Boards lie in the platform's free area; every pad well inside it.
    static inline const std::vector<Row> Rows = {
        {"L1", "TST-SENSOR", "LeftStack05", 4, 190, 150, 30},  {"L2", "TST-SENSOR", "LeftStack05", 4, 205, 140, 0},
        {"L3", "TST-SENSOR", "LeftStack06", 4, 215, 160, 90},  {"R1", "TST-CAMERA", "RightStack03", 4, 230, 150, 90},
        {"R2", "TST-SENSOR", "RightStack03", 4, 182, 170, -45}, {"N1", "TST-NONE", "LeftStack07", 4, 240, 130, 0},
        {"T1", "TST-SENSOR", "Tray01", 0, 250, 165, 0},         {"V1", "TST-SENSOR", "VibrationFeeder02", 0, 170, 120, 0},
        {"B1", "TST-SENSOR", "Bulk03", 0, 260, 145, 0}};

    // Attaches the copied library under the alias "library", so footprint rows go into library.db
    // while Materiel and Component rows go into job.pcb. It then runs the application's
    // UnionComponent.sql and reads every row of the UnionComponent view into records, keyed by
    // Designator. The records therefore hold whatever columns that view joins, including ones
    // never inserted here, such as StackRotation.
    bool fill(QSqlDatabase& db, const QString& app)
    {
        QSqlQuery q(db);
        // Prepares each statement and binds values by position, in list order, to its "?" marks.
        // It returns false when either the prepare or the exec fails, and fill passes that failure
        // up.
        auto run = [&q](const QString& sql, const QVariantList& values = {}) {
            if (!q.prepare(sql))
                return false;
            for (const QVariant& v : values)
                q.addBindValue(v);
            return q.exec();
        };
        if (!run("ATTACH DATABASE ? AS library", {dir.filePath("library.db")}))
            return false;
        const QString footprint = "INSERT INTO library.FootprintLib (Name, Length, Width, Thickness, Deviation, NozzleTypes, "
                                  "FeederType, AligmentMethod, [3DSensor], Camera, ShootingHeight, PeelSpeed, PeelForce, "
                                  "NeedleFix, NeedleBack) VALUES (?, 1.0, 0.5, 0.35, 0.1, 'CN040;', '8mm', ?, "
                                  "'@Top=0.1;Range=45;', '@Threshold;P1=0;P2=0;P3=0;', 0, 80, 10, 0.5, 0.3)";
        // Three footprints of the same size (Length 1.0, Width 0.5, Thickness 0.35) that differ
        // only in AligmentMethod. "TST-SENSOR" gets "3DSensor", "TST-CAMERA" gets "Camera" and
        // "TST-NONE" gets "None".
        for (const char* method : {"SENSOR", "CAMERA", "NONE"}) {
            const QString m = method == QLatin1String("SENSOR") ? "3DSensor" : method == QLatin1String("CAMERA") ? "Camera" : "None";
            if (!run(footprint, {QString("TST-") + method, m}))
                return false;
        }
        // Each row gets its own material, "M-" plus the designator, which carries the row's stack
        // and pitch. Every material has MovingSpeed 100, so the speed test sets its own values.
        for (const Row& r : Rows) {
            const QString material = QString("M-") + r.designator;
            if (!run("INSERT INTO Materiel (Name, Footprint, Stack, Pitch, PickOffsetX, PickOffsetY, PickHeight, "
                     "PlaceHeightOffset, HoldingHeight, PickVacuumTime, PlaceVacuumTime, PickSpeed, PlaceSpeed, MovingSpeed, "
                     "Accuracy, PickRetry, Comment, Skip) VALUES (?, ?, ?, ?, 0, 0, 0, 0, 0, 0.05, 0.05, 100, 120, 100, "
                     "'Normal', 3, '', 'False')",
                     {material, r.footprint, r.stack, r.pitch})
                || !run("INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel, Area, Status) "
                        "VALUES (?, ?, ?, ?, ?, ?, 'False', '1', '', '')",
                        {r.designator, r.x, r.y, r.rotation, material, r.footprint}))
                return false;
        }
        QFile view(app + "sql/UnionComponent.sql");
        if (!view.open(QIODevice::ReadOnly) || !q.exec(QString::fromUtf8(view.readAll())))
            return false;
        if (!q.exec("SELECT * FROM UnionComponent"))
            return false;
        while (q.next())
            records[q.value("Designator").toString()] = q.record();
        return true;
    }

    // Removed with its contents when the fixture is destroyed, which happens with the test object
    // at the end of the run.
    QTemporaryDir dir;
    std::map<QString, QSqlRecord> records;
};

// Returns a changed copy, taken by value, so the fixture's shared record stays the same for later
// rows and tests.
QSqlRecord with(QSqlRecord r, const QVariantMap& values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        r.setValue(it.key(), it.value());
    return r;
}

// The default 1.0 × 0.5 matches the footprints' Length and Width. A part made with other sizes,
// such as the 1.6 × 0.8 used in outcomes, is therefore the wrong part for its record.
sim::PartKind kind(double length = 1.0, double width = 0.5) { return handlingtest::partOf(length, width); }

using handlingtest::angleOff;

using Pose = servicetest::BoardPose;

// The pad in board coordinates, before any board pose or affine matrix is applied.
QPointF pad(const QSqlRecord& r) { return {r.value("X").toDouble(), r.value("Y").toDouble()}; }

// What one cycle did: the results and checks as they were set, the steps entered.
class CycleLog
{
public:
    // All signals come from the shared event objects, plus the cycle's own states. A check counts
    // only when its record is set non-empty, so clearing the record is not counted as a start.
    // cycles counts each entry of the core state, which is one per started cycle. placing counts
    // announcements for heads 1 and 2 only.
    explicit CycleLog(Assemble* a)
    {
        connections << QObject::connect(assembly(), &AssembleEvent::result1Changed, [this](const QVariantMap& m) { result[0] << m; });
        connections << QObject::connect(assembly(), &AssembleEvent::result2Changed, [this](const QVariantMap& m) { result[1] << m; });
        connections << QObject::connect(special(), &SpecialEvent::safe1CompChanged, [this](const QSqlRecord& r) { checks[0] += !r.isEmpty(); });
        connections << QObject::connect(special(), &SpecialEvent::safe2CompChanged, [this](const QSqlRecord& r) { checks[1] += !r.isEmpty(); });
        connections << QObject::connect(a->core, &QState::entered, [this]() { ++cycles; });
        connections << QObject::connect(assembly(), &AssembleEvent::placingChanged, [this](int chl) {
            if (chl == 1 || chl == 2)
                ++placing[chl - 1];
        });
        // A dump that drops a part (a "CompErr" head); a failed dump starts its own head's check.
        for (int chl : {1, 2})
            connections << QObject::connect(a->head(chl).dump, &QState::entered, [this, chl]() {
                // On entering a head's dump, when that head's output is "CompErr" and the head
                // still has a component, one is added if either line-sensor check is still busy.
                // outcomes expects 0 for every row.
                const QVariantMap out = chl == 1 ? special()->comp1OutGet() : special()->comp2OutGet();
                if (out.value("state") == "CompErr" && !(chl == 1 ? assembly()->comp1Get() : assembly()->comp2Get()).isEmpty())
                    checksRunningAtDump += special()->safe1BusyGet() || special()->safe2BusyGet();
            });
    }
    // The lambdas capture this, so they must be disconnected before a log that is a local variable
    // goes away; otherwise a later signal would write into a destroyed object.
    ~CycleLog()
    {
        for (const auto& c : connections)
            QObject::disconnect(c);
    }
    QList<QVariantMap> result[2];
    int checks[2] = {0, 0};
    int placing[2] = {0, 0}; // the head announced as placing: recorded, its part about to go down
    int cycles = 0;
    int checksRunningAtDump = 0;

private:
    QList<QMetaObject::Connection> connections;
};
}

// Drives the assembly service of the simulated machine through its event properties and checks the
// results, the checks, the landed parts and the log lines.
class TestAssemble : public QObject
{
    Q_OBJECT

private slots:
    // The rig and the job are made once for all tests; init brings the machine back to a known
    // state before each one.
    void initTestCase()
    {
        rig = std::make_unique<SpecialRig>();
        QVERIFY(rig->ok());
        QVERIFY(rig->services.open());
        QVERIFY(job.make(rig->services.motion.install.app));
    }
    void init();
    void cleanupTestCase() { rig.reset(); }

    void fixtureRecordsFromTheComponentView();
    void decisions_data();
    void decisions();
    void unalignedResultHasIntegerZeros();

    void bothHeadsPlaceOnATurnedBoard();
    void outcomes_data();
    void outcomes();
    void speedsAndBoardThickness();
    void feedTwice_data();
    void feedTwice();
    void stopDuringThePickOfHead2();
    void secondStartDuringACycleChangesNothing();
    void bulkPartWithAnEmptyQueueBesideAnAlignedPart();

private:
    sim::World& world() { return rig->services.world(); }
    Assemble* assemble() { return rig->services.root()->service->assemble; }
    // Resets both heads in one motion run, allowing 20000 ms.
    void resetHeads()
    {
        MotionRun run;
        run.add<HeadReset>()->in.chl = 1;
        run.add<HeadReset>()->in.chl = 2;
        QVERIFY(run.run(20000));
    }
    // Loads the part source named by the record's Stack, using the Pitch column for tapes. A count
    // of 0 gives an empty tape, which the empty-stack outcome uses. A tray ignores the count, and
    // bulk always gets the two listed entries.
    void load(const QSqlRecord& r, const sim::PartKind& k = kind(), int count = 10)
    {
        const std::string stack = r.value("Stack").toString().toStdString();
        if (stack.find("Stack") != std::string::npos)
            QVERIFY(rig->parts->loadTape(stack, k, count, r.value("Pitch").toDouble()));
        else if (stack.rfind("Tray", 0) == 0)
            QVERIFY(rig->parts->loadTray(stack, k));
        else if (stack.rfind("Vibration", 0) == 0)
            QVERIFY(rig->parts->loadVibrationFeeder(stack, k, count));
        else
            QVERIFY(rig->parts->loadBulk(stack, k, {{1.2, -1.0, -35}, {-1.5, 0.8, 20}}));
    }
    // Starts a cycle and waits until it and the checks it started are over.
    bool cycle(const QSqlRecord& c1, const QSqlRecord& c2, int ms = 90000)
    {
        // The records are set before busy is raised, because raising busy starts the cycle, which
        // reads comp1 and comp2. The wait also covers the line-sensor checks and the camera
        // alignments, which can still be running after busy drops.
        assembly()->comp1Set(c1);
        assembly()->comp2Set(c2);
        assembly()->busySet(true);
        return waitUntil([]() { return !assembly()->busyGet() && !special()->safe1BusyGet() && !special()->safe2BusyGet()
                                       && !special()->ccd1BusyGet() && !special()->ccd2BusyGet(); }, ms);
    }
    // Keeps only the parts that landed at the given place, such as "board" or "dump".
    std::vector<sim::PartsWorld::Landed> landed(const std::string& where)
    {
        std::vector<sim::PartsWorld::Landed> out;
        for (const auto& l : rig->parts->landed())
            if (l.where == where)
                out.push_back(l);
        return out;
    }
    std::unique_ptr<SpecialRig> rig;
    JobFixture job;
};

// Tests change the tips, stickiness, feed-twice option, speed, board thickness, matrix, board
// outline and bulk queue. Each of these is set back here, so no row depends on the one before. The
// tip numbers are the ones every test expects.
void TestAssemble::init()
{
    QVERIFY(rig->reset());
    world().setTip(1, 41, 39, 9, -6);
    world().setTip(2, 66, 64, -7, 8);
    rig->parts->setSticky(1, false);
    rig->parts->setSticky(2, false);
    TapeFeed::resetPhases();
    DatabaseEvent::dbEventSolo->feedTwiceSet(false);
    assembly()->globalSpeedSet(100);
    assembly()->pcbThinknessSet(0);
    assembly()->affineSet(Identity);
    assembly()->affineAngleSet(0);
    assembly()->boardOutline.reset();
    assembly()->result1Set({});
    assembly()->result2Set({});
    special()->comp1OutSet({});
    special()->comp2OutSet({});
    special()->bulkClearSet("all");
    resetHeads();
}

// StackRotation is not inserted by the fixture; it comes from the view. The left-bank stack of L1
// reads 90 and the right-bank stack of R1 reads -90. The alignment method is the footprint's,
// turned into view text.
void TestAssemble::fixtureRecordsFromTheComponentView()
{
    const QSqlRecord r = job["L1"];
    for (const char* column : {"Stack", "Pitch", "AligmentMethod", "Width", "Length", "MovingSpeed", "3DSensor", "Camera",
                               "StackRotation", "PickOffsetX", "PlaceHeightOffset", "Thickness", "Deviation", "X", "Y"})
        QVERIFY2(r.indexOf(column) >= 0, column);
    QCOMPARE(r.value("StackRotation").toInt(), 90);
    QCOMPARE(job["R1"].value("StackRotation").toInt(), -90);
    QCOMPARE(job["R1"].value("AligmentMethod").toString(), QString("Camera"));
    QCOMPARE(job["N1"].value("AligmentMethod").toString(), QString("None"));
}

// Feed-twice holds only with the option on, both heads on the same tape stack, and pitch 4. Pitch
// 8, different stacks, an idle head 2, and tray, vibration or bulk sources give false. Pitch "4"
// given as text still counts, so the pitch is compared by value and not by type.
void TestAssemble::decisions_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QVariantMap>("change");   // on the first record
    QTest::addColumn<bool>("twice");
    QTest::newRow("same left stack, pitch 4") << true << "L1" << "L2" << QVariantMap() << true;
    QTest::newRow("same right stack, pitch 4") << true << "R1" << "R2" << QVariantMap() << true;
    QTest::newRow("option off") << false << "L1" << "L2" << QVariantMap() << false;
    QTest::newRow("pitch 8") << true << "L1" << "L2" << QVariantMap{{"Pitch", 8}} << false;
    QTest::newRow("pitch as text") << true << "L1" << "L2" << QVariantMap{{"Pitch", "4"}} << true;
    QTest::newRow("different stacks") << true << "L1" << "L3" << QVariantMap() << false;
    QTest::newRow("head 2 idle") << true << "L1" << "" << QVariantMap() << false;
    QTest::newRow("vibration feeder") << true << "V1" << "V1" << QVariantMap{{"Pitch", 4}} << false;
    QTest::newRow("tray") << true << "T1" << "T1" << QVariantMap{{"Pitch", 4}} << false;
    QTest::newRow("bulk") << true << "B1" << "B1" << QVariantMap{{"Pitch", 4}} << false;
}

// When both heads name the same component, c2 takes the changed c1, so a changed pitch applies to
// both. The second pick is shifted by +4 on the left stack and by -4 on the right.
void TestAssemble::decisions()
{
    QFETCH(bool, option);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QVariantMap, change);
    QFETCH(bool, twice);
    const QSqlRecord c1 = with(job[first], change);
    QSqlRecord c2 = second.isEmpty() ? QSqlRecord() : job[second];
    if (second == first)
        c2 = c1;
    QCOMPARE(Assemble::feedTwiceFor(option, c1, c2), twice);
    QCOMPARE(Assemble::secondPickShift("LeftStack05"), 4.0);
    QCOMPARE(Assemble::secondPickShift("RightStack03"), -4.0);
}

// A part with no alignment gets a fixed "CompOK" result. sizeH is the Width (0.5) and sizeV is the
// Length (1.0). Rotation and centre deviations must be integer zeros, checked by their type, not
// doubles.
void TestAssemble::unalignedResultHasIntegerZeros()
{
    const QVariantMap r = Assemble::unalignedResult(job["N1"]);
    QCOMPARE(r.value("state").toString(), QString("CompOK"));
    QCOMPARE(r.value("placeDeviation").toPointF(), QPointF(0, 0));
    QCOMPARE(r.value("sizeH").toDouble(), 0.5);
    QCOMPARE(r.value("sizeV").toDouble(), 1.0);
    for (const char* key : {"rotation", "centerDeviationX", "centerDeviationY"}) {
        QCOMPARE(r.value(key).userType(), int(QMetaType::Int));
        QCOMPARE(r.value(key).toInt(), 0);
    }
}

// The main case: a board turned by 2.5 degrees and shifted, its two marks measured by the affine
// alignment; a line-sensor part on head 1 and a camera part on head 2.
void TestAssemble::bothHeadsPlaceOnATurnedBoard()
{
    // The true board is turned by 2.5 and shifted by (0.6, -0.4). board(p) maps an ideal point to
    // its place on the machine. The fiducials are put at the mapped ideal marks, and the affine
    // alignment must measure the angle within 0.05 before the matrix is handed to the assembly.
    const Pose board{2.5, QPointF(0.6, -0.4)};
    const QList<QPointF> ideal{{160, 100}, {290, 200}};
    rig->setFiducials({{board(ideal[0]).x(), board(ideal[0]).y(), 1.0}, {board(ideal[1]).x(), board(ideal[1]).y(), 1.0}});
    special()->affinePtsSet({ideal[0], ideal[1]});
    special()->affineTmpSet({servicetest::fiducialText(), servicetest::fiducialText()});
    special()->affineBusySet(true);
    QVERIFY(waitUntil([]() { return !special()->affineBusyGet(); }, 30000));
    const QVariantMap measured = special()->affineOutGet();
    QVERIFY2(measured.value("ok").toBool(), qPrintable(QVariant(measured).toString()));
    QVERIFY(std::fabs(measured.value("affineAngle").toDouble() - 2.5) < 0.05);
    assembly()->affineSet(measured.value("affine").toString());
    assembly()->affineAngleSet(measured.value("affineAngle").toDouble());

    const QSqlRecord c1 = job["L1"], c2 = job["R1"];
    load(c1);
    load(c2);
    // Gives the picked parts play on the nozzle, so the placement checks below pass only if the
    // line-sensor and camera alignments correct it.
    sim::PartPlay play;
    play.offset = 0.1;
    play.turn = 3;
    rig->parts->setPlay(play);
    CycleLog log(assemble());
    LogCapture lines;
    QVERIFY(cycle(c1, c2));

    QCOMPARE(log.cycles, 1);
    QCOMPARE(log.result[0].size(), 1);
    QCOMPARE(log.result[1].size(), 1);
    QCOMPARE(assembly()->result1Get().value("state").toString(), QString("CompOK"));
    QCOMPARE(assembly()->result2Get().value("state").toString(), QString("CompOK"));
    QCOMPARE(special()->safe1OutGet().value("state").toString(), QString("Safe"));
    QCOMPARE(special()->safe2OutGet().value("state").toString(), QString("Safe"));
    QVERIFY(!world().holdsPart(1));
    QVERIFY(!world().holdsPart(2));
    QVERIFY(!assembly()->busyGet());
    const auto onBoard = landed("board");
    QCOMPARE(int(onBoard.size()), 2);
    for (const auto& l : onBoard) {
        const QSqlRecord& c = l.part.chl == 1 ? c1 : c2;
        // The true target is the pad carried through the board pose. The landed angle must equal
        // the record's Rotation plus the board's 2.5, within 0.5. For L1 that is 30 + 2.5 = 32.5.
        const QPointF truePad = board(pad(c));
        const QByteArray what = QByteArray("head ") + QByteArray::number(l.part.chl) + " at (" + QByteArray::number(l.x, 'f', 4)
            + ", " + QByteArray::number(l.y, 'f', 4) + ") turned " + QByteArray::number(l.part.angle, 'f', 3);
        QVERIFY2(std::hypot(l.x - truePad.x(), l.y - truePad.y()) <= 0.05, what);
        QVERIFY2(std::fabs(angleOff(l.part.angle, c.value("Rotation").toDouble() + 2.5)) <= 0.5, what);
    }
    // The log must show the service, both feeds, the wait for the checks, the pick, the camera
    // alignment, the wait for the CCD, the place, the line-sensor alignment of head 1 and the
    // check of head 2. With both parts correct, no dump step may appear.
    for (const char* step : {"\"srv[assemble]\"", "\"Feed_1\"", "\"Feed_2\"", "\"WaitSafe\"", "\"Pick\"", "\"DcamAlign\"",
                             "\"WaitCCD\"", "\"Place\"", "\"srv[ccd1]:Align\"", "\"srv[safe2]:chk\""})
        QVERIFY2(lines.has(step), step);
    QVERIFY(!lines.has("\"Dump\""));
}

void TestAssemble::outcomes_data()
{
    // Per head: what it is given; then where its part ends ("board", "dump", "nozzle" or "" for
    // nothing picked), whether its check started, and its result's state ("" none).
    QTest::addColumn<QString>("setup1");
    QTest::addColumn<QString>("setup2");
    QTest::addColumn<QString>("where1");
    QTest::addColumn<QString>("where2");
    QTest::addColumn<bool>("check1");
    QTest::addColumn<bool>("check2");
    QTest::addColumn<QString>("state1");
    QTest::addColumn<QString>("state2");
    // Both heads with no alignment method still place and start their checks.
    QTest::newRow("None and None") << "none" << "none" << "board" << "board" << true << true << "CompOK" << "CompOK";
    QTest::newRow("line-sensor part") << "sensor" << "idle" << "board" << "" << true << false << "CompOK" << "";
    // Nothing is picked from the empty tape, so no part lands anywhere, yet head 1's check still
    // runs and its result is "NoComp".
    QTest::newRow("pick missed from an empty stack") << "empty" << "sensor" << "" << "board" << true << true << "NoComp" << "CompOK";
    QTest::newRow("wrong part") << "wrong" << "sensor" << "dump" << "board" << false << true << "CompErr" << "CompOK";
    QTest::newRow("camera part of the wrong size") << "sensor" << "cameraWrong" << "board" << "dump" << true << false << "CompOK" << "CompErr";
    // The part stays on the nozzle after placing: the result is still "CompOK", and the check then
    // reports "Retention".
    QTest::newRow("part kept after placing") << "sticky" << "idle" << "nozzle" << "" << true << false << "CompOK" << "";
    QTest::newRow("wrong part the dump cannot free") << "wrongSticky" << "idle" << "nozzle" << "" << true << false << "CompErr" << "";
    QTest::newRow("unknown alignment method") << "unknown" << "sensor" << "dump" << "board" << false << true << "CompErr" << "CompOK";
    // The matrix is global, so setting it through head 2 refuses both heads' targets and dumps
    // both parts.
    QTest::newRow("failing board matrix") << "sensor" << "badAffine" << "dump" << "dump" << false << false << "CompErr" << "CompErr";
    QTest::newRow("null board matrix") << "sensor" << "nullAffine" << "dump" << "dump" << false << false << "CompErr" << "CompErr";
    QTest::newRow("place target beyond the travel") << "beyond" << "sensor" << "dump" << "board" << false << true << "CompErr" << "CompOK";
    QTest::newRow("place target off the board") << "offBoard" << "sensor" << "dump" << "board" << false << true << "CompErr" << "CompOK";
    // The fiducials carry both targets 300 mm away along Y, beyond the travel: both parts dumped
    // within the one cycle.
    QTest::newRow("both targets carried beyond the travel") << "carried"
                                                            << "carried"
                                                            << "dump"
                                                            << "dump" << false << false << "CompErr"
                                                            << "CompErr";
    QTest::newRow("camera point out of reach") << "sensor" << "cameraAway" << "board" << "dump" << true << false << "CompOK" << "CompErr";
    QTest::newRow("bad stack name") << "badStack" << "sensor" << "" << "board" << false << true << "CompErr" << "CompOK";
    QTest::newRow("head 2 idle") << "sensor" << "idle" << "board" << "" << true << false << "CompOK" << "";
    // Where the part goes is no number: that head takes no part at all, the other places its own.
    QTest::newRow("place X no number") << "xText" << "sensor" << "" << "board" << false << true << "CompErr" << "CompOK";
    QTest::newRow("place Y empty") << "none" << "yEmpty" << "board" << "" << true << false << "CompOK" << "CompErr";
    QTest::newRow("rotation not finite") << "rotationNan" << "idle" << "" << "" << false << false << "CompErr" << "";
    // A rotation left blank is 0 degrees: the part is placed.
    QTest::newRow("rotation blank") << "rotationBlank" << "idle" << "board" << "" << true << false << "CompOK" << "";
}

// Builds each head's record and machine state from its setup word, runs one cycle and checks each
// head separately. Setups that change global state (the matrix, the board outline, the camera
// platform) affect both heads, whichever head names them.
void TestAssemble::outcomes()
{
    QFETCH(QString, setup1);
    QFETCH(QString, setup2);
    QFETCH(QString, where1);
    QFETCH(QString, where2);
    QFETCH(bool, check1);
    QFETCH(bool, check2);
    QFETCH(QString, state1);
    QFETCH(QString, state2);
    const QString setups[2] = {setup1, setup2};
    QSqlRecord comps[2];
    for (int i = 0; i < 2; ++i) {
        const int chl = i + 1;
        const QString s = setups[i];
        // Head 1 from the left bank, head 2 from the right; camera parts from the right bank.
        QSqlRecord c = chl == 1 ? job["L1"] : job["R2"];
        if (s == "idle")
            continue;
        // For "none", head 1 takes N1; head 2 takes R2 with its method changed, so that it stays
        // on its own bank.
        if (s == "none")
            c = chl == 1 ? job["N1"] : with(job["R2"], {{"AligmentMethod", "None"}});
        if (s.startsWith("camera"))
            c = job["R1"];
        if (s == "unknown")
            c = with(c, {{"AligmentMethod", "Laser"}});
        if (s == "beyond")
            c = with(c, {{"X", 5000}});
        // "xText" sets X to "abc", "yEmpty" sets Y to "", "rotationNan" sets Rotation to "nan" and
        // "rotationBlank" sets Rotation to "".
        if (s == "xText" || s == "yEmpty" || s == "rotationNan" || s == "rotationBlank")
            c = with(c, {{s == "xText" ? "X" : s == "yEmpty" ? "Y" : "Rotation",
                          s == "xText" ? "abc" : s == "yEmpty" || s == "rotationBlank" ? "" : "nan"}});
        // The board begins 1 mm beyond head 1's pad along Y; head 2's pad lies on it.
        if (s == "offBoard") {
            const QVariantList strip{0, 0, 0, 1, pad(c).y() + 1, qInf()};
            assembly()->boardOutline =
                std::make_shared<const BoardOutline>(QVariantList{QVariant(QVariantList{QVariant(strip)})});
        }
        if (s == "badStack")
            c = with(c, {{"Stack", "LeftStack77"}});
        // A matrix that carries every target 300 along Y, so both heads' targets fall beyond the
        // travel.
        if (s == "carried")
            assembly()->affineSet("[[1.0, 0.0, 0.0], [0.0, 1.0, 300.0]]");
        // Only two columns per row, instead of the three of Identity.
        if (s == "badAffine")
            assembly()->affineSet("[[1.0, 0.0], [0.0, 1.0]]");
        if (s == "nullAffine")
            assembly()->affineSet(QString());
        // Moves the camera platform's X in the settings database to 9000, so the camera alignment
        // point cannot be reached.
        if (s == "cameraAway") {
            bool ok = false;
            SettingDB::query("UPDATE Platform SET X = ? WHERE Name = ?", {9000, "Dcam"}, &ok);
            QVERIFY(ok);
        }
        // A wrong part is 1.6 × 0.8 against the footprint's 1.0 × 0.5.
        const bool wrong = s.startsWith("wrong") || s == "cameraWrong";
        // "LeftStack77" is never loaded; the record names a stack the rig does not have.
        if (s != "badStack")
            load(c, wrong ? kind(1.6, 0.8) : kind(), s == "empty" ? 0 : 10);
        if (s == "sticky" || s == "wrongSticky")
            rig->parts->setSticky(chl, true);
        comps[i] = c;
    }
    CycleLog log(assemble());
    LogCapture lines;
    QVERIFY(cycle(comps[0], comps[1]));

    const QString wheres[2] = {where1, where2};
    const bool checks[2] = {check1, check2};
    const QString states[2] = {state1, state2};
    // Counts each head's parts on the board and in the dump. A row passes only with at most one
    // landing per head at its expected place, and with a held part exactly when "nozzle" is
    // expected.
    const auto all = rig->parts->landed();
    for (int i = 0; i < 2; ++i) {
        const int chl = i + 1;
        const QByteArray head = "head " + QByteArray::number(chl);
        int onBoard = 0, dumped = 0;
        for (const auto& l : all)
            if (l.part.chl == chl) {
                onBoard += l.where == "board";
                dumped += l.where == "dump";
            }
        QVERIFY2(onBoard == (wheres[i] == "board" ? 1 : 0), head);
        QVERIFY2(dumped == (wheres[i] == "dump" ? 1 : 0), head);
        QVERIFY2(world().holdsPart(chl) == (wheres[i] == "nozzle"), head);
        QVERIFY2((log.checks[i] > 0) == checks[i], head);
        if (states[i].isEmpty()) {
            QVERIFY2(log.result[i].isEmpty(), head);
        } else {
            QVERIFY2(log.result[i].size() == 1, head);
            QCOMPARE(log.result[i].front().value("state").toString(), states[i]);
        }
    }
    // A head is announced as placing (and so recorded by the run) only when its part goes down: a
    // target refused, a part missing or wrong, is never recorded as being placed.
    // A target refused is told to the operator, part by part, and to the caller, which sets the
    // component aside instead of picking it again.
    for (int i = 0; i < 2; ++i) {
        const QByteArray head = "head " + QByteArray::number(i + 1);
        QVERIFY2(log.placing[i] == (states[i] == "CompOK" ? 1 : 0), head);
        // Which refusal each setup must report in its result. "rotationBlank" reads as 0 degrees
        // and is not refused.
        const QString refused = setups[i] == "offBoard"                           ? Assemble::OffBoard
                                : setups[i] == "beyond" || setups[i] == "carried" ? Assemble::BeyondTravel
                                : setups[i] == "xText" || setups[i] == "yEmpty" || setups[i] == "rotationNan"
                                    ? Assemble::NotANumber
                                    : QString();
        if (!states[i].isEmpty())
            QCOMPARE(log.result[i].front().value(Assemble::PlaceRefused).toString(), refused);
        // The message for each refusal, appended to the component's label. A head that is not
        // refused must show none of them; for that head the beyond-travel message is the one
        // counted, and it must appear zero times.
        const QString told = refused == Assemble::OffBoard     ? QString::fromUtf8(" 贴装位置不在电路板上")
                             : refused == Assemble::NotANumber ? QString::fromUtf8(" 贴装坐标或角度不是有效数字")
                                                               : QString::fromUtf8(" 贴装位置超出行程");
        QCOMPARE(rig->services.motion.dialogs.count("tips", Component::label(comps[i]) + told),
                 refused.isEmpty() ? 0 : 1);
        // refused before its feed: its tape not advanced
        if (refused == Assemble::NotANumber)
            QCOMPARE(rig->parts->tape(comps[i].value("Stack").toString().toStdString()).advance, 0.0);
    }
    // A part kept on a nozzle is what the check reports.
    if (where1 == "nozzle")
        QCOMPARE(special()->safe1OutGet().value("state").toString(), QString("Retention"));
    // The dump waits for both checks: none runs when a head's dump starts.
    if (where1 == "dump" || where2 == "dump")
        QVERIFY(lines.has("\"Dump\""));
    // In every row, no line-sensor check is busy when a dump that drops a part starts.
    QCOMPARE(log.checksRunningAtDump, 0);
    QVERIFY(!assembly()->busyGet());
    // Takes off any part still held, such as a sticky part, before the next row.
    world().removePart(1);
    world().removePart(2);
}

// The gantry speed of each step, as the simulator last took it when the step ended.
void TestAssemble::speedsAndBoardThickness()
{
    // Global speed is 50 and board thickness is 1.6. Head 1 uses RightStack04 with MovingSpeed 80;
    // head 2 uses RightStack03 with MovingSpeed 60 and another pad, so each has its own tape and
    // target.
    assembly()->globalSpeedSet(50);
    assembly()->pcbThinknessSet(1.6);
    const QSqlRecord c1 = with(job["R1"], {{"MovingSpeed", 80}, {"Stack", "RightStack04"}});
    const QSqlRecord c2 = with(job["R1"], {{"MovingSpeed", 60}, {"X", 205}, {"Y", 165}});
    load(c1);
    load(c2);
    std::map<QString, int> speeds;
    QList<QMetaObject::Connection> sampling;
    // Keeps the gantry speed at the moment each step exits; each later exit of the same step
    // overwrites the value.
    auto sample = [this, &speeds, &sampling](Action* step, const QString& name) {
        sampling << QObject::connect(step, &QState::exited, [this, &speeds, name]() { speeds[name] = world().snapshot().gantry.speed; });
    };
    const Assemble::Head& h1 = assemble()->head(1);
    const Assemble::Head& h2 = assemble()->head(2);
    sample(h1.feed1, "feed1_1");
    sample(h1.pick, "pick1");
    sample(h2.feed1, "feed2_1");
    sample(h2.pick, "pick2");
    sample(h1.dcamAlign, "dcamAlign1");
    sample(h2.dcamAlign, "dcamAlign2");
    sample(h1.place, "place1");
    sample(h2.place, "place2");
    const bool done = cycle(c1, c2);
    for (const auto& c : sampling)
        QObject::disconnect(c);
    QVERIFY(done);

    // At global speed 50, head 1's pick reads 80 × 50% = 40 and head 2's reads 60 × 50% = 30. From
    // head 2's feed on, every sampled step reads 30.
    const std::map<QString, int> expected = {{"feed1_1", 80}, {"pick1", 40}, {"feed2_1", 30}, {"pick2", 30},
                                             {"dcamAlign1", 30}, {"dcamAlign2", 30}, {"place1", 30}, {"place2", 30}};
    for (const auto& [step, speed] : expected)
        QVERIFY2(speeds[step] == speed, qPrintable(QString("%1 at %2").arg(step).arg(speeds[step])));
    const auto onBoard = landed("board");
    QCOMPARE(int(onBoard.size()), 2);
    for (const auto& l : onBoard)
        QVERIFY2(std::fabs(l.part.heightMm - (-16 + 0.35 + 1.6)) < 1e-6, qPrintable(QString::number(l.part.heightMm)));
}

void TestAssemble::feedTwice_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<bool>("twice");
    QTest::newRow("left bank") << "L1" << "L2" << 4 << true;
    QTest::newRow("right bank") << "R2" << "R2" << 4 << true;
    QTest::newRow("pitch 8") << "L1" << "L2" << 8 << false;
    QTest::newRow("different stacks") << "L1" << "L3" << 4 << false;
}

// Head 1 feeds both pockets at once; head 2 takes the one a pitch beyond and places it right.
void TestAssemble::feedTwice()
{
    // With the option on, head 2's target is moved to (222, 128) at rotation 0, so both parts land
    // apart even when both heads share a record. A second tape is loaded only when the stacks
    // differ.
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, pitch);
    QFETCH(bool, twice);
    DatabaseEvent::dbEventSolo->feedTwiceSet(true);
    const QSqlRecord c1 = with(job[first], {{"Pitch", pitch}});
    const QSqlRecord c2 = with(job[second], {{"Pitch", pitch}, {"X", 222}, {"Y", 128}, {"Rotation", 0}});
    load(c1);
    if (c2.value("Stack") != c1.value("Stack"))
        load(c2);
    // A Feed_1 or Feed_2 that was skipped ends without its summary.
    int feeds = 0;
    QList<QMetaObject::Connection> counting;
    // Each of the four feed steps that runs emits sumUp. With feed-twice, two of them are skipped,
    // giving 2 instead of 4.
    for (int chl : {1, 2})
        for (Action* a : {static_cast<Action*>(assemble()->head(chl).feed1), static_cast<Action*>(assemble()->head(chl).feed2)})
            counting << QObject::connect(a, &Action::sumUp, [&feeds]() { ++feeds; });
    const bool done = cycle(c1, c2);
    for (const auto& c : counting)
        QObject::disconnect(c);
    QVERIFY(done);
    QCOMPARE(assembly()->feedTwice, twice);
    QCOMPARE(assembly()->result1Get().value("state").toString(), QString("CompOK"));
    QCOMPARE(assembly()->result2Get().value("state").toString(), QString("CompOK"));
    // Only head 1's tape is checked. It advances by two pitches when both heads share it and by
    // one pitch otherwise; for example, 2 × 4 = 8 on the left bank.
    const auto tape = rig->parts->tape(c1.value("Stack").toString().toStdString());
    QCOMPARE(tape.advance, double((c2.value("Stack") == c1.value("Stack") ? 2 : 1) * pitch));
    QCOMPARE(tape.misses, 0);
    const auto onBoard = landed("board");
    QCOMPARE(int(onBoard.size()), 2);
    for (const auto& l : onBoard) {
        const QPointF target = pad(l.part.chl == 1 ? c1 : c2);
        QVERIFY2(std::hypot(l.x - target.x(), l.y - target.y()) <= 0.05, qPrintable(QString("head %1").arg(l.part.chl)));
    }
    QCOMPARE(feeds, twice ? 2 : 4);
}

// Stopped while head 2 picks: nothing is placed, head 1's alignment still answers, and the service
// takes the next cycle.
void TestAssemble::stopDuringThePickOfHead2()
{
    // Clearing busy on entry into head 2's pick stops the cycle there. The wait then ends once the
    // service is back in its wait state and head 1's CCD alignment is over. Head 1's output still
    // reads "CompOK".
    const QSqlRecord c1 = job["L1"], c2 = job["R2"];
    load(c1);
    load(c2);
    CycleLog log(assemble());
    auto stop = QObject::connect(assemble()->head(2).pick, &QState::entered, []() { assembly()->busySet(false); });
    assembly()->comp1Set(c1);
    assembly()->comp2Set(c2);
    assembly()->busySet(true);
    QVERIFY(waitUntil([this]() { return assemble()->wait->active() && !special()->ccd1BusyGet(); }, 60000));
    QObject::disconnect(stop);
    QVERIFY(!assembly()->busyGet());
    QCOMPARE(special()->comp1OutGet().value("state").toString(), QString("CompOK"));
    QVERIFY(landed("board").empty());
    QVERIFY(log.result[0].isEmpty() && log.result[1].isEmpty());

    // The caller protects the heads before the next move; here it simply takes the parts off.
    world().removePart(1);
    world().removePart(2);
    load(job["L3"]);
    QVERIFY(cycle(job["L3"], QSqlRecord()));
    QCOMPARE(log.cycles, 2);
    QCOMPARE(log.result[0].size(), 1);
}

void TestAssemble::secondStartDuringACycleChangesNothing()
{
    const QSqlRecord c1 = job["L1"];
    load(c1);
    CycleLog log(assemble());
    // Raising busy again while head 1 picks must not start a second cycle: one cycle, one result
    // and one landing follow, and the service ends in its wait state.
    auto again = QObject::connect(assemble()->head(1).pick, &QState::entered, []() { assembly()->busySet(true); });
    const bool done = cycle(c1, QSqlRecord());
    QObject::disconnect(again);
    QVERIFY(done);
    QCOMPARE(log.cycles, 1);
    QCOMPARE(log.result[0].size(), 1);
    QCOMPARE(int(landed("board").size()), 1);
    QVERIFY(assemble()->wait->active());
}

// Head 2's bulk search finds nothing while head 1 holds an aligned part: the search skips the head
// protection during a cycle, so head 1's part is not turned back and still lands right.
void TestAssemble::bulkPartWithAnEmptyQueueBesideAnAlignedPart()
{
    // B1's bulk is never loaded, and init cleared every bulk queue, so head 2's search finds
    // nothing and reports "NoComp" while head 1's part lands within 0.05 and 0.5 of its pad.
    const QSqlRecord c1 = job["L1"], c2 = job["B1"];
    load(c1);
    QVERIFY(cycle(c1, c2));
    QCOMPARE(assembly()->result1Get().value("state").toString(), QString("CompOK"));
    QCOMPARE(assembly()->result2Get().value("state").toString(), QString("NoComp"));
    const auto onBoard = landed("board");
    QCOMPARE(int(onBoard.size()), 1);
    const QPointF target = pad(c1);
    QVERIFY(std::hypot(onBoard[0].x - target.x(), onBoard[0].y - target.y()) <= 0.05);
    QVERIFY(std::fabs(angleOff(onBoard[0].part.angle, c1.value("Rotation").toDouble())) <= 0.5);
}

// Creates the application object QTest needs and runs every private slot: initTestCase, then init
// before each test, then cleanupTestCase.
QTEST_MAIN(TestAssemble)
#include "test_assemble.moc"
