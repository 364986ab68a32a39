// The edit services in the running edit machine, beside the start-up machine as the program runs it
// (safety service, special services, assembly cycle) on the in-process simulator with its cameras:
// a job made from the installed template is entered in the editor, and the pages' requests are
// posted to "editEvent" as the pages post them; what happened is read off the simulated machine.

#include "../combo/handlingrig.h"
#include "../service/specialrig.h"

#include "ccdalign.h"
#include "database.h"
#include "dcamalign.h"
#include "edit.h"
#include "editfiducial.h"
#include "editpick.h"
#include "editstack.h"
#include "feed.h"
#include "imgqueue.h"
#include "logcapture.h"
#include "pick.h"
#include "place.h"
#include "sqlmodel.h"
#include "board.h"

#include <QSqlDatabase>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cmath>

using motiontest::InstallCopy;
using motiontest::MotionRun;
using servicetest::SpecialRig;
using servicetest::VideoLog;
using servicetest::gantryMoves;
using servicetest::special;
using servicetest::spin;
using servicetest::waitUntil;

namespace {
// Shorthands for the event singletons; the edit services reach the assembly cycle and the safety
// service through them.
EditEvent* edit() { return EditEvent::editEventSolo; }
AssembleEvent* assembly() { return AssembleEvent::AssembleEventSolo; }
SecurityEvent* security() { return SecurityEvent::SecurityEventSolo; }

// Footprints of the suite's library: name, thickness, deviation, alignment, scan string.
struct Footprint
{
    const char* name;
    double thickness, deviation;
    // The alignment method: "3DSensor" measures on the line sensor, "Camera" on the platform
    // camera, "None" on neither.
    const char* method;
    // Scan string the picking test reads for the line-sensor scan. FP-NR's has no Range, a case
    // the test must handle.
    const char* sensor;
};
// fillLibrary writes each of these footprints to the library. FP-B and FP-M scan at the bottom and
// the middle of a 1.2 mm part. FP-BIG's 2 mm deviation is larger than the 1.0 x 0.5 mm part, and
// FP-N is aligned by neither sensor.
const std::vector<Footprint> Footprints = {
    {"FP-S", 0.35, 0.1, "3DSensor", "@Top=0.1;Range=45;"},   {"FP-C", 0.35, 0.1, "Camera", "@Top=0.1;Range=45;"},
    {"FP-NR", 0.35, 0.1, "3DSensor", "@Top=0.1;"},          {"FP-B", 1.2, 0.1, "3DSensor", "@Bottom=0.5;Range=45;"},
    {"FP-M", 1.2, 0.1, "3DSensor", "@Middle=0.1;Range=90;"}, {"FP-BIG", 0.35, 2.0, "3DSensor", "@Top=0.1;Range=45;"},
    {"FP-N", 0.35, 0.1, "None", "@Top=0.1;Range=45;"}};

// Materials of the job: name, footprint, stack, pitch, pick height (from the machine's base) and
// holding height (above the part), mm.
struct Material
{
    const char* name;
    const char* footprint;
    const char* stack;
    int pitch;
    // Zero unless given. The pick height is added to the pick height base, the holding height to
    // the part's thickness.
    double pickHeight = 0;
    double holdingHeight = 0;
};
// M'Q puts a quote in a material name. M-T is the only tray material, so its pitch of 0 is never
// used for a tape. M-HS and M-HC alone carry heights of their own, and M-C and M-T share FP-C.
const std::vector<Material> Materials = {{"M-S", "FP-S", "LeftStack05", 4},   {"M-C", "FP-C", "RightStack03", 4},
                                         {"M-T", "FP-C", "Tray01", 0},        {"M'Q", "FP-S", "LeftStack06", 4},
                                         {"M-NR", "FP-NR", "LeftStack07", 4}, {"M-B", "FP-B", "LeftStack08", 4},
                                         {"M-M", "FP-M", "LeftStack09", 4},   {"M-E", "FP-BIG", "LeftStack10", 4},
                                         {"M-N", "FP-N", "LeftStack11", 4},
                                         {"M-HS", "FP-S", "LeftStack12", 4, -0.6, 0.6},
                                         {"M-HC", "FP-C", "RightStack04", 4, -0.3, 1.1}};

// Components, in the component model's order: designator, material, X, Y, rotation.
struct Placed
{
    const char* designator;
    const char* material;
    double x, y, rotation;
};
// C1 takes the line-sensor material on LeftStack05 and C2 the camera material on RightStack03;
// they are rows 0 and 1 of the model.
const std::vector<Placed> Components = {{"C1", "M-S", 200, 150, 0}, {"C2", "M-C", 230, 150, 90}};

// Looks a material up by name. An unknown name falls back to the first entry, M-S, so a request
// for "M-X" still gets M-S's stack and footprint from pickRequest.
const Material& material(const QString& name)
{
    for (const Material& m : Materials)
        if (name == QLatin1String(m.name))
            return m;
    return Materials.front();
}
// The same lookup for footprints, falling back to FP-S.
const Footprint& footprint(const QString& name)
{
    for (const Footprint& f : Footprints)
        if (name == QLatin1String(f.name))
            return f;
    return Footprints.front();
}

// Every simulated part is 1.0 x 0.5 mm, as in the library rows, and only its thickness comes from
// the footprint; the picking test reads this back as a size of about 100 x 50.
sim::PartKind kindOf(const Footprint& f) { return handlingtest::partOf(1.0, 0.5, f.thickness); }

// Writes the suite's materials and components into a job file on a connection of its own, named
// "editsrvjob". ok is chained with &&, so the first failing insert skips the rest, and a failed
// open fails the whole fill.
bool fillJob(const QString& file)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "editsrvjob");
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        // Prepares each statement and binds the values in order, so names with quotes such as M'Q
        // go in as data.
        auto run = [&q](const QString& sql, const QVariantList& values) {
            q.prepare(sql);
            for (const QVariant& v : values)
                q.addBindValue(v);
            return q.exec();
        };
        for (const Material& m : Materials)
            ok = ok && run("INSERT INTO Materiel (Name, Footprint, Stack, Pitch, PickOffsetX, PickOffsetY, PickHeight, "
                           "PlaceHeightOffset, HoldingHeight, PickVacuumTime, PlaceVacuumTime, PickSpeed, PlaceSpeed, "
                           "MovingSpeed, Accuracy, PickRetry, Comment, Skip) VALUES (?, ?, ?, ?, 0, 0, ?, 0, ?, 0.05, 0.05, "
                           "100, 120, 100, 'Normal', 3, '', 'False')",
                           {m.name, m.footprint, m.stack, m.pitch, m.pickHeight, m.holdingHeight});
        for (const Placed& c : Components)
            ok = ok && run("INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel, Area, Status) "
                           "VALUES (?, ?, ?, ?, ?, ?, 'False', '1', '', '')",
                           {c.designator, c.x, c.y, c.rotation, c.material, material(c.material).footprint});
        // Closed, with the handles dropped at the brace, before removeDatabase releases the name.
        db.close();
    }
    QSqlDatabase::removeDatabase("editsrvjob");
    return ok;
}

// Adds the footprints again to the library that the reset replaced. Each row has nozzle CN040, an
// 8 mm feeder, peel speed 80, peel force 10, needle fix 0.5 and needle back 0.3. The feed test
// checks that peel speed 80 is taken from here.
bool fillLibrary()
{
    bool ok = true;
    for (const Footprint& f : Footprints)
        LibraryDB::query("INSERT INTO FootprintLib (Name, Length, Width, Thickness, Deviation, NozzleTypes, FeederType, "
                         "AligmentMethod, [3DSensor], Camera, ShootingHeight, PeelSpeed, PeelForce, NeedleFix, NeedleBack) "
                         "VALUES (?, 1.0, 0.5, ?, ?, 'CN040;', '8mm', ?, ?, '@Threshold;P1=0;P2=0;P3=0;', 0, 80, 10, 0.5, 0.3)",
                         {f.name, f.thickness, f.deviation, f.method, f.sensor}, &ok);
    return ok;
}

// Flattens a message into key=value pairs in sorted key order, leaving out nested maps. A reply
// carrying a "data" map shows only its plain keys, e.g. "reply compVisible=true".
QString text(const QVariantMap& m)
{
    QStringList parts;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        if (it.value().type() != QVariant::Map)
            parts << it.key() + QLatin1Char('=') + it.value().toString();
    return parts.join(QLatin1Char(' '));
}

// What the operator and the machine see, in order: replies of "editEvent", dialogs, safety requests.
class Journal
{
public:
    // The streams are connected with no context object, so only what happens after the journal is
    // made gets recorded. The destructor must cut the connections before the lambdas' this goes
    // away, which is why cases make the journal just before posting.
    Journal()
    {
        c << QObject::connect(edit(), &EditEvent::qmlMsgChanged, [this](const QVariantMap& m) {
            replies << m;
            // events holds one line per item across all streams, in order of arrival, for checks
            // of sequence.
            events << "reply " + text(m);
        });
        c << QObject::connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, [this](const QVariantMap& m) {
            dialogs << m;
            events << "dialog " + text(m);
        });
        // Requests sent to the safety service, such as Locate, InitHead or Affine, looked up by
        // their "srv" field.
        c << QObject::connect(security(), &SecurityEvent::cppMsgChanged, [this](const QVariantMap& m) { requests << m; });
        // Pump changes go into events so a case can place the vacuum going on and off among the
        // replies and dialogs.
        c << QObject::connect(security(), &SecurityEvent::airPumChanged, [this](bool on) { events << (on ? "pump on" : "pump off"); });
    }
    ~Journal()
    {
        for (const auto& x : c)
            QObject::disconnect(x);
    }
    // Requests with that service name, in the order they were sent.
    QList<QVariantMap> requestsFor(const QString& srv) const
    {
        QList<QVariantMap> out;
        for (const QVariantMap& m : requests)
            if (m.value("srv") == srv)
                out << m;
        return out;
    }
    // Replies that carry the key at all, whatever its value.
    QList<QVariantMap> repliesWith(const QString& key) const
    {
        QList<QVariantMap> out;
        for (const QVariantMap& m : replies)
            if (m.contains(key))
                out << m;
        return out;
    }
    // True when the last dialog of all is the block dialog closing, which is how the services end
    // their busy block.
    bool blockClosed() const { return !dialogs.isEmpty() && dialogs.last().value("dialog") == "block" && dialogs.last().value("opt") == "close"; }
    // Counts tips dialogs whose content is exactly that text; each match adds 1 from the bool.
    int tips(const QString& content) const
    {
        int n = 0;
        for (const QVariantMap& m : dialogs)
            n += m.value("dialog") == "tips" && m.value("content") == content;
        return n;
    }
    QStringList events;
    QList<QVariantMap> replies, dialogs, requests;

private:
    QList<QMetaObject::Connection> c;
};

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }


// The heights (hundredths) and speeds of the height moves sent to a head.
QList<QPair<int, int>> heightMoves(sim::BridgeCore& core, int chl)
{
    QList<QPair<int, int>> out;
    // HGH_SET commands sent to the head's bus address. The signed 16-bit value at data[2] is the
    // height and data[1] the speed, so a height of -15.4 mm reads as -1540.
    for (const auto& c : motiontest::commandsTo(core, chl == 1 ? Head1Cmd : Head2Cmd, HeadCmd_HGH_SET))
        out << qMakePair(int(canGetS16(&c.data[2])), int(c.data[1]));
    return out;
}

// The request as the page posts it. The material's footprint and stack come from the table, and
// historyPos is where the camera is expected to be sent back at the end: (120, 80) unless given.
QVariantMap pickRequest(int chl, const QString& name, const QPointF& history = QPointF(120, 80))
{
    const Material& m = material(name);
    return {{"pickingTest", "start"}, {"chl", chl}, {"name", name}, {"footprint", m.footprint}, {"stack", m.stack}, {"historyPos", history}};
}
}

// Runs the edit machine beside the rig's start-up machine. init enters a fresh job in the editor
// for each case, and results are read from the simulator, the event singletons and the services'
// own inputs and outputs.
class TestEditSrv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void recentringFindsTheMark();
    void recentringFails_data();
    void recentringFails();
    void secondRecentringDuringASearch();
    void affineCheck_data();
    void affineCheck();

    void testPlacement_data();
    void testPlacement();
    void testPlacementRefused_data();
    void testPlacementRefused();

    void pickingTest_data();
    void pickingTest();
    void trayMaterialByCameraIsNotFed();
    void pickingTestHeights_data();
    void pickingTestHeights();
    void pickingTestWithoutAMeasurement_data();
    void pickingTestWithoutAMeasurement();
    void missingFootprintOrMaterial_data();
    void missingFootprintOrMaterial();
    void scanStringWithoutRange();
    void scanHeights_data();
    void scanHeights();
    void emptyPocketIsNoComp();
    void heldPartIsLogged();

    void heightTargets_data();
    void heightTargets();
    void feedTestTakesTheRequestsPitch();
    void stackCorrection();
    void stackCorrectionOfNothing();

    void leavingDuringAPickingTest_data();
    void leavingDuringAPickingTest();
    void leavingDuringATestPlacement();

    void boardTaughtFromItsTruePose();
    void importedBoardSortedAndPlaced();
    void fiducialCaptureStoresTheConvertedTemplate();

private:
    // Finds a service by type among core's children. This is only meaningful while the editor is
    // in core, as it is between init and cleanup.
    template<class T> T* service() const { return editRoot()->core->findChild<T*>(); }
    Edit* editRoot() const { return qobject_cast<Edit*>(editMachine->root); }
    sim::World& world() { return rig->services.world(); }
    void post(const QVariantMap& msg) { edit()->cppMsg(msg); }
    void enterEditor();
    // The current page first, then a file page other than "edit", which the machine takes as
    // leaving.
    void leaveEditor()
    {
        PageEvent::pageEventSolo->currentPageSet("file");
        PageEvent::pageEventSolo->filePageSet("files");
    }
    void load(const QString& name);
    // A service counts as done once it has stopped running and the rig's motion services are idle
    // too, so no command is still in flight when checks start. The default wait is 60 s.
    bool idle(EditService* s, int ms = 60000) { return waitUntil([s]() { return !s->running(); }, ms) && rig->services.idle(); }
    // Resets both heads in one run, waiting up to 20 s.
    void resetHeads()
    {
        MotionRun run;
        run.add<HeadReset>()->in.chl = 1;
        run.add<HeadReset>()->in.chl = 2;
        QVERIFY(run.run(20000));
    }
    // Landings of parts at one place, such as "board" or "dump", in the order they happened.
    std::vector<sim::PartsWorld::Landed> landed(const std::string& where)
    {
        std::vector<sim::PartsWorld::Landed> out;
        for (const auto& l : rig->parts->landed())
            if (l.where == where)
                out.push_back(l);
        return out;
    }
    // Bus messages sent since the trace was last cleared. init clears it after its set-up, so only
    // a case's own traffic counts.
    int busOut() const
    {
        int n = 0;
        for (const sim::TraceEntry& e : rig->services.core().trace())
            n += e.kind == sim::TraceEntry::BusOut;
        return n;
    }

    std::unique_ptr<SpecialRig> rig;
    std::unique_ptr<EditFileDB> editFile;
    std::unique_ptr<Machine> editMachine;
    // Numbers the jobs so each case works on a new file: job1.pcb, job2.pcb and so on.
    int jobs = 0;
};

void TestEditSrv::initTestCase()
{
    // The rig and its services come first; the edit connection is made once they are open.
    rig = std::make_unique<SpecialRig>();
    QVERIFY(rig->ok());
    QVERIFY(rig->services.open());
    // The edit connection attaches the suite's own library (the install directory is set by now).
    editFile = std::make_unique<EditFileDB>();
    editMachine = std::make_unique<Machine>("edit_machine", edit(), [](QState* parent) { return new Edit(parent); });
    // Opened once for the suite; init reopens the machine when a case has closed it.
    post({{"machine", "open"}});
    QVERIFY(waitUntil([this]() { return editMachine->machine->isRunning(); }, 2000));
}

void TestEditSrv::cleanupTestCase()
{
    // Teardown runs in reverse. The machine is stopped and destroyed before the edit connection
    // closes, and the rig goes last because the others use it.
    post({{"machine", "close"}});
    editMachine.reset();
    EditFileDB::db.close();
    editFile.reset();
    rig.reset();
}

void TestEditSrv::init()
{
    // The "machine closed" row of leavingDuringAPickingTest leaves the machine stopped.
    if (!editMachine->machine->isRunning())
        post({{"machine", "open"}});
    leaveEditor();
    // The previous case's job is left, so its working copy closes before the reset.
    QVERIFY(waitUntil([this]() { return editRoot()->close->active(); }, 5000));
    EditFileDB::db.close();   // the library file is replaced by the reset
    QVERIFY(rig->reset());
    // The reset brings back a library without the suite's footprints, so they are added again for
    // each case.
    QVERIFY(fillLibrary());
    // Tip data for both heads, part play and non-sticky nozzles are restored in case a case
    // changed them; heldPartIsLogged makes head 1 sticky.
    world().setTip(1, 41, 39, 9, -6);
    world().setTip(2, 66, 64, -7, 8);
    rig->parts->setPlay({0, 0, 0.3, 7});
    rig->parts->setSticky(1, false);
    TapeFeed::resetPhases();
    // Full speed and empty affine and failure outputs, so a case sees only what its own request
    // produced.
    assembly()->globalSpeedSet(100);
    special()->affineOutSet({});
    special()->failListSet({});
    {
        QMutexLocker guard(&ImgEvent::imgEventSolo->store->lock);
        // Any template left under "fiducialTemp" is dropped, under the store's lock, so the "no
        // template published" row of recentringFails finds none.
        ImgEvent::imgEventSolo->store->mapImg.remove("fiducialTemp");
    }
    resetHeads();
    enterEditor();
    // Cleared after the head reset and the load, so their moves are not counted by gantryMoves,
    // heightMoves or busOut.
    rig->services.core().clearTrace();
}

void TestEditSrv::cleanup()
{
    // A case may end while the cycle, the stack correction or the affine search is still running.
    // Each must finish, and the motion be idle, before the next init resets the rig.
    QVERIFY(waitUntil([]() { return !assembly()->busyGet() && !special()->fixStackBusyGet() && !special()->affineBusyGet(); }, 60000));
    QVERIFY(rig->services.idle());
}

void TestEditSrv::enterEditor()
{
    // A fresh job each case: its working copy is made and loaded anew.
    const QString name = QString("job%1.pcb").arg(++jobs);
    // The job goes into the rig's install work directory, copied from its template and filled with
    // the suite's materials and components.
    const QString file = rig->services.motion.install.work + name;
    QFile::remove(file);
    QVERIFY(QFile::copy(rig->services.motion.install.app + "workfile.temp", file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(fillJob(file));
    edit()->currentFileSet(name);
    PageEvent::pageEventSolo->currentPageSet("file");
    PageEvent::pageEventSolo->filePageSet("edit");
    // Setting the file, then the file page to "edit", starts the load; the case may only begin
    // once core is active.
    QVERIFY(waitUntil([this]() { return editRoot()->core->active(); }, 10000));
    SqlModel* components = EditFileDB::model("UnionComponent");
    QVERIFY(components);
    components->select();
    // The union model must list exactly the suite's two components before any case relies on row
    // numbers.
    QCOMPARE(components->rowCount(), int(Components.size()));
}

// Puts parts of the material's footprint on its stack: a tray when the stack name starts with
// "Tray", otherwise ten parts on a tape at the material's pitch. M-S, for example, gives ten on
// LeftStack05 at pitch 4.
void TestEditSrv::load(const QString& name)
{
    const Material& m = material(name);
    const sim::PartKind k = kindOf(footprint(m.footprint));
    if (QString(m.stack).startsWith("Tray"))
        QVERIFY(rig->parts->loadTray(m.stack, k));
    else
        QVERIFY(rig->parts->loadTape(m.stack, k, 10, m.pitch));
}

// ---- re-centring and affine check ----------------------------------------------------------------

void TestEditSrv::recentringFindsTheMark()
{
    // The mark really lies at (150.3, 99.9), about 0.32 mm from the taught point. A result within
    // one camera pixel of the truth and more than 0.2 mm from the taught point shows that the
    // search moved it.
    const QPointF taught(150, 100), truth(150.3, 99.9);
    rig->setFiducials({{truth.x(), truth.y(), 1.0}});
    // Published before the request, since the service searches with the template it finds under
    // "fiducialTemp".
    ImgEvent::imgEventSolo->enqueue("fiducialTemp", servicetest::fiducialPicture());
    Journal journal;
    VideoLog video;
    post({{"calculateFiducial", "start"}, {"offset", taught}});
    QVERIFY(idle(service<EditUcam>()));
    const auto replies = journal.repliesWith("calculateFiducial");
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().value("calculateFiducial").toString(), QString("end"));
    const QPointF found = replies.first().value("offset").toPointF();
    // The tolerance is the top camera's scale divided by 100, used here as one pixel.
    const double pixel = DatabaseEvent::dbEventSolo->ucamScaleGet() / 100;
    QVERIFY2(distance(found, truth) <= pixel, qPrintable(QString("(%1, %2)").arg(found.x()).arg(found.y())));
    QVERIFY(distance(found, taught) > 0.2);
    QVERIFY(journal.blockClosed());
    // After the search, the top camera's preview video is opened again.
    QCOMPARE(video.requests.last().value("srv").toString(), QString("OpenVideo"));
    QCOMPARE(video.requests.last().value("chl").toString(), QString("UcamPreview"));
    QVERIFY(waitUntil([this]() { return rig->videoOn("Ucam"); }, 3000));
}

// With a template but no mark, one search is made and fails. Without a template, no search is sent
// and the gantry does not move.
void TestEditSrv::recentringFails_data()
{
    QTest::addColumn<bool>("published");
    QTest::addColumn<int>("searches");
    QTest::newRow("the mark is missing") << true << 1;
    QTest::newRow("no template published") << false << 0;
}

void TestEditSrv::recentringFails()
{
    QFETCH(bool, published);
    QFETCH(int, searches);
    if (published)
        ImgEvent::imgEventSolo->enqueue("fiducialTemp", servicetest::fiducialPicture());
    Journal journal;
    VideoLog video;
    post({{"calculateFiducial", "start"}, {"offset", QPointF(150, 100)}});
    QVERIFY(idle(service<EditUcam>()));
    // Either way the operator gets one failure tips, no reply is sent, and the block closes.
    QCOMPARE(journal.tips("校正失败!"), 1);
    QVERIFY(journal.repliesWith("calculateFiducial").isEmpty());
    QCOMPARE(journal.requestsFor("Affine").size(), searches);
    if (!searches)
        QCOMPARE(gantryMoves(rig->services.core()), 0);
    QVERIFY(journal.blockClosed());
    QCOMPARE(video.requests.last().value("chl").toString(), QString("UcamPreview"));
}

// A second request during the first search replaces the points to seek with its own offset but
// starts no search. In all there is one Affine request and one reply, and the service ends in
// wait.
void TestEditSrv::secondRecentringDuringASearch()
{
    rig->setFiducials({{150.2, 100, 1.0}});
    ImgEvent::imgEventSolo->enqueue("fiducialTemp", servicetest::fiducialPicture());
    Journal journal;
    post({{"calculateFiducial", "start"}, {"offset", QPointF(150, 100)}});
    // Waits until the first search has reached the safety service.
    QVERIFY(waitUntil([&journal]() { return !journal.requestsFor("Affine").isEmpty(); }, 5000));
    post({{"calculateFiducial", "start"}, {"offset", QPointF(160, 110)}});
    QCOMPARE(service<EditUcam>()->pts, QVariantList{QPointF(160, 110)});
    QVERIFY(idle(service<EditUcam>()));
    spin(200);
    QCOMPARE(journal.requestsFor("Affine").size(), 1);
    QCOMPARE(journal.repliesWith("calculateFiducial").size(), 1);
    QVERIFY(service<EditUcam>()->wait->active());
}

void TestEditSrv::affineCheck_data()
{
    // panel is the panel the request checks; found is whether the affine output should report ok.
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("damage");   // run on the job before the request
    QTest::addColumn<int>("marks");        // handed to the service; -1: the service is not started
    QTest::addColumn<bool>("found");
    // Nothing to search passes as found (no marks, no correction); a mark not on the board fails.
    QTest::newRow("a panel without marks") << 7 << QString() << 0 << true;
    QTest::newRow("a panel whose mark is missing") << 2 << QString() << 1 << false;
    QTest::newRow("a panel whose two marks are found") << 3 << QString() << 2 << true;
    // Marks that cannot be read are no check of the panel: it fails without a search.
    QTest::newRow("fiducial rows that cannot be read") << 3 << "DROP VIEW [FiducialList]" << -1 << false;
    // A mark without a template of its own is sought with the job's, as the run seeks it.
    QTest::newRow("a mark without its template: the job's") << 3 << "UPDATE [PCB] SET [Type] = '' WHERE [Value] = 3 AND [Index] = 2"
                                                         << 2 << true;
    QTest::newRow("a mark without its template, the job without one")
        << 3 << "UPDATE [PCB] SET [Type] = '' WHERE [Value] = 3 AND [Index] = 2; UPDATE [PCB] SET [Value] = '' WHERE [Name] = 'FiducialTemp'"
        << -1 << false;
    QTest::newRow("a mark without a position") << 3 << "UPDATE [PCB] SET [Y] = 'y' WHERE [Value] = 3 AND [Index] = 1" << -1
                                               << false;
}

// The job gets three PanelFiducial rows and a job template, all using the same picture. The
// simulator has marks only at panel 3's two positions.
void TestEditSrv::affineCheck()
{
    QFETCH(int, panel);
    QFETCH(QString, damage);
    QFETCH(int, marks);
    QFETCH(bool, found);
    const QString temp = RunPy::img2Str(servicetest::fiducialPicture());
    // Panel 2's mark is not on the board, panel 3's two are.
    const QList<QVariantList> rows = {{2, 150, 100, 1}, {3, 190, 100, 1}, {3, 220, 130, 2}};
    for (const QVariantList& r : rows) {
        bool ok = false;
        EditFileDB::query("INSERT INTO [PCB] (Name, Value, X, Y, [Index], Type, Skip) VALUES ('PanelFiducial', ?, ?, ?, ?, ?, '')",
                          r + QVariantList{temp}, &ok);
        QVERIFY(ok);
    }
    bool set = false;
    EditFileDB::query("UPDATE [PCB] SET [Value] = ? WHERE [Name] = 'FiducialTemp'", {temp}, &set);
    QVERIFY(set);
    rig->setFiducials({{190, 100, 1.0}, {220, 130, 1.0}});
    // The damage is split at ';' and each statement must succeed on the edit connection before the
    // request.
    for (const QString& statement : damage.split(';', Qt::SkipEmptyParts)) {
        bool ok = false;
        EditFileDB::query(statement, {}, &ok);
        QVERIFY(ok);
    }
    // Preset so that a service which never starts can be seen to leave the points untouched.
    const QVariantList before{QPointF(1, 1), QPointF(2, 2)};
    special()->affinePtsSet(before);
    // affineBusy changes twice when the search runs, on and then off, and not at all when the
    // service refuses before starting.
    QSignalSpy started(special(), &SpecialEvent::affineBusyChanged);
    Journal journal;
    post({{"affine", panel}});
    QVERIFY(idle(service<EditAffine>(), 30000));
    QCOMPARE(service<EditAffine>()->panel, panel);
    QCOMPARE(started.count(), marks < 0 ? 0 : 2);
    if (marks < 0) {
        QCOMPARE(special()->affinePtsGet(), before);
        QCOMPARE(gantryMoves(rig->services.core()), 0);
    } else {
        QCOMPARE(special()->affinePtsGet().size(), marks);
        // One template per mark, each equal to temp: a mark whose own Type was cleared is given
        // the job's FiducialTemp, which holds the same picture.
        QVariantList templates;
        for (int i = 0; i < marks; ++i)
            templates << temp;
        QCOMPARE(special()->affineTmpGet(), templates);
        QCOMPARE(special()->affineOutGet().value("ok").toBool(), found);
        // An affine matrix is given only for a found panel with two marks.
        QCOMPARE(special()->affineOutGet().contains("affine"), found && marks == 2);
    }
    if (marks > 0)
        QCOMPARE(special()->affinePtsGet().first().toPointF(), panel == 2 ? QPointF(150, 100) : QPointF(190, 100));
    // A failed panel is reported once by tips. A found one, including a panel with nothing to
    // search, is not.
    QCOMPARE(journal.tips("仿射失败!"), found ? 0 : 1);
    QVERIFY(service<EditAffine>()->wait->active());
}

// ---- test placement ----------------------------------------------------------------------------

void TestEditSrv::testPlacement_data()
{
    QTest::addColumn<int>("chl");
    QTest::addColumn<int>("row");
    QTest::newRow("head 1, line sensor") << 1 << 0;
    QTest::newRow("head 2, platform camera") << 2 << 1;
}

// The cycle's affine is preset to a non-identity matrix and angle 3. The test placement must
// replace them with EditFeed::Identity and 0, take the editor's thickness, and place the chosen
// row at its own position.
void TestEditSrv::testPlacement()
{
    QFETCH(int, chl);
    QFETCH(int, row);
    const Placed& c = Components[size_t(row)];
    load(c.material);
    assembly()->affineSet("[[0.9, 0.1, 2.0], [0.0, 1.0, 0.0]]");
    assembly()->affineAngleSet(3);
    // What the cycle hands each head: one record per head, with the other head's record empty.
    QList<QSqlRecord> given[2];
    QObject scope; // the handlers go with it, however the test ends
    const auto c1 = connect(assembly(), &AssembleEvent::comp1Changed, &scope,
                            [&](const QSqlRecord& r) { given[0] << r; });
    const auto c2 = connect(assembly(), &AssembleEvent::comp2Changed, &scope,
                            [&](const QSqlRecord& r) { given[1] << r; });
    Journal journal;
    post({{"testFeed", "start"}, {"chl", chl}, {"rowid", row}});
    QVERIFY(idle(service<EditFeed>(), 90000));
    // Disconnected before the checks below read the records.
    disconnect(c1);
    disconnect(c2);

    QCOMPARE(assembly()->affineGet(), EditFeed::Identity);
    QCOMPARE(assembly()->affineAngleGet(), 0.0);
    QCOMPARE(assembly()->pcbThinknessGet(), edit()->pcbThicknessGet());
    QCOMPARE(given[chl - 1].size(), 1);
    QCOMPARE(given[chl - 1].first().value("Designator").toString(), QString(c.designator));
    QCOMPARE(given[2 - chl].size(), 1);
    QVERIFY(given[2 - chl].first().isEmpty());
    const auto board = landed("board");
    QCOMPARE(int(board.size()), 1);
    QCOMPARE(board.front().part.chl, chl);
    // Within 0.05 mm of the component's X and Y, and within 0.5 degree of its rotation.
    QVERIFY2(distance({board.front().x, board.front().y}, {c.x, c.y}) <= 0.05,
             qPrintable(QString("(%1, %2)").arg(board.front().x).arg(board.front().y)));
    QVERIFY(std::fabs(handlingtest::angleOff(board.front().part.angle, c.rotation)) <= 0.5);
    const auto moves = journal.requestsFor("Locate");
    QVERIFY(!moves.isEmpty());
    // The last Locate sends the camera back to the component.
    QCOMPARE(moves.last().value("offset").toPointF(), QPointF(c.x, c.y));
    const int visible = journal.events.indexOf("reply compVisible=true");
    // compVisible comes after the pump goes off, and the run ends with it and the block closing.
    // The pump going on is the first thing seen.
    QVERIFY(visible > journal.events.indexOf("pump off"));
    QCOMPARE(journal.events.mid(visible), QStringList({"reply compVisible=true", "dialog dialog=block opt=close"}));
    QCOMPARE(journal.events.first(), QString("pump on"));
    QVERIFY(!security()->airPumGet());
}

void TestEditSrv::testPlacementRefused_data()
{
    // busy holds the cycle busy before the request; rowid is passed as it stands, number or not.
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QVariant>("rowid");
    QTest::addColumn<QString>("x");      // the row's X instead of its number ("" none)
    QTest::addColumn<QString>("told");   // the tips, and the outline shown again ("" none)
    QTest::newRow("the cycle is busy") << true << QVariant(0) << "" << "";
    // The rows are 0 and 1, so 2 is beyond the model, -1 below it, and "x" names no row.
    QTest::newRow("a row beyond the model") << false << QVariant(2) << "" << "";
    QTest::newRow("a negative row") << false << QVariant(-1) << "" << "";
    QTest::newRow("no row") << false << QVariant("x") << "" << "";
    // the cycle would refuse it, and the camera would be sent back to no number
    QTest::newRow("a row at X 'abc'") << false << QVariant(0) << "abc" << "C1 的 X 不是有效数字, 无法移动!";
}

// Each row is refused before anything moves or changes: the service stays in wait, the affine
// keeps "unchanged", and no request reaches the safety service. Only the X row tells the operator,
// and every row except busy logs "EditFeed: refused".
void TestEditSrv::testPlacementRefused()
{
    QFETCH(bool, busy);
    QFETCH(QVariant, rowid);
    QFETCH(QString, x);
    QFETCH(QString, told);
    if (!x.isEmpty()) {
        QVERIFY(EditFileDB::db.execBound({{"UPDATE [Component] SET [X] = ? WHERE [Designator] = 'C1'", QVariantList{x}}}));
        // Re-selected so the service reads the changed X.
        EditFileDB::model("UnionComponent")->select();
    }
    // The cycle held busy by another caller: the flag set without its change signal, so the cycle
    // starts no run of its own that would end at once and clear it (whatever ran before).
    {
        const QSignalBlocker quiet(assembly());
        assembly()->busySet(busy);
    }
    QCOMPARE(assembly()->busyGet(), busy);
    assembly()->affineSet("unchanged");
    Journal journal;
    testkit::LogCapture lines;
    post({{"testFeed", "start"}, {"chl", 1}, {"rowid", rowid}});
    QVERIFY(!service<EditFeed>()->running());
    QVERIFY(service<EditFeed>()->wait->active());
    QCOMPARE(assembly()->affineGet(), QString("unchanged"));
    QCOMPARE(journal.dialogs.size(), told.isEmpty() ? 0 : 1);
    QCOMPARE(journal.tips(told), told.isEmpty() ? 0 : 1);
    QCOMPARE(journal.repliesWith("compVisible").size(), told.isEmpty() ? 0 : 1);
    QVERIFY(journal.requests.isEmpty());
    QCOMPARE(lines.has("EditFeed: refused"), !busy);
    QCOMPARE(assembly()->busyGet(), busy);
    // Cleared by hand, since no run of the cycle will clear it.
    assembly()->busySet(false);
}

// ---- picking test ------------------------------------------------------------------------------

void TestEditSrv::pickingTest_data()
{
    QTest::addColumn<int>("chl");
    QTest::addColumn<QString>("name");
    QTest::newRow("tape, line sensor, head 1") << 1 << "M-S";
    QTest::newRow("tape, platform camera, head 2") << 2 << "M-C";
    QTest::newRow("a material name with a quote") << 1 << "M'Q";
}

// Covers the line sensor on head 1, the platform camera on head 2, and a quoted material name. The
// test feeds, picks, measures and dumps the part, then sends the camera back.
void TestEditSrv::pickingTest()
{
    QFETCH(int, chl);
    QFETCH(QString, name);
    load(name);
    // A head's measurement replies come under "ccd1" or "ccd2".
    const QString key = chl == 1 ? "ccd1" : "ccd2";
    const QPointF history(120, 80);
    Journal journal;
    auto* test = service<EditPickingTest>();
    post(pickRequest(chl, name, history));
    // Checked straight after the post, because the request starts the test at once.
    QVERIFY(test->running());
    QVERIFY(idle(test));

    // First a "clear" of the head's view, then an "update" carrying the measurement.
    const auto replies = journal.repliesWith(key);
    QCOMPARE(replies.size(), 2);
    QCOMPARE(replies[0].value("opt").toString(), QString("clear"));
    QCOMPARE(replies[1].value("opt").toString(), QString("update"));
    const QVariantMap data = replies[1].value("data").toMap();
    QCOMPARE(data.value("state").toString(), QString("CompOK"));
    const double big = std::max(data.value("sizeH").toDouble(), data.value("sizeV").toDouble());
    const double small = std::min(data.value("sizeH").toDouble(), data.value("sizeV").toDouble());
    // The 1.0 x 0.5 mm part reads back as about 100 x 50, within 5 either way, whichever way
    // round.
    QVERIFY2(std::fabs(big - 100) <= 5 && std::fabs(small - 50) <= 5, qPrintable(QString("%1 x %2").arg(big).arg(small)));
    QVERIFY(!test->pick->out.refused);
    QVERIFY(test->dump->out.free);
    QCOMPARE(int(landed("dump").size()), 1);
    QVERIFY(!world().holdsPart(chl));
    QVERIFY(!security()->airPumGet());
    // The block dialog with the test's text opens before anything else; its keys print in sorted
    // order.
    QCOMPARE(journal.events.first(), QString("dialog content=取料测试... dialog=block opt=open"));
    QVERIFY(journal.blockClosed());
    QCOMPARE(journal.requestsFor("InitHead").size(), 1);
    QCOMPARE(journal.requestsFor("Locate").last().value("offset").toPointF(), history);
    // The tape advanced by the material's pitch of 4 for the one pick.
    QCOMPARE(rig->parts->tape(material(name).stack).advance, 4.0);
}

// M-T on Tray01: no peel command goes to either feeder bus, yet the feed step does not refuse and
// the measurement still gives CompOK.
void TestEditSrv::trayMaterialByCameraIsNotFed()
{
    load("M-T");
    Journal journal;
    post(pickRequest(1, "M-T"));
    QVERIFY(idle(service<EditPickingTest>()));
    QCOMPARE(int(motiontest::commandsTo(rig->services.core(), PeelLCmd).size() + motiontest::commandsTo(rig->services.core(), PeelRCmd).size()), 0);
    QCOMPARE(service<EditPickingTest>()->feed1->out.refused, false);
    QCOMPARE(journal.repliesWith("ccd1").size(), 2);
    QCOMPARE(journal.repliesWith("ccd1").last().value("data").toMap().value("state").toString(), QString("CompOK"));
}

// The heights of the test, with a pick height base and a shooting height base of their own: the pick
// at the base plus the material's pick height, the dump there too; the part held at its thickness plus
// the holding height through the pick and the measurement, the empty nozzle checked at the holding
// height alone; the platform camera shoots at the thickness plus its base.
void TestEditSrv::pickingTestHeights_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("chl");
    QTest::newRow("line sensor, head 1") << "M-HS" << 1;
    QTest::newRow("platform camera, head 2") << "M-HC" << 2;
}

void TestEditSrv::pickingTestHeights()
{
    QFETCH(QString, name);
    QFETCH(int, chl);
    const Material& m = material(name);
    const Footprint& f = footprint(m.footprint);
    // Bases of their own, so the expected heights are not zero-based. For M-HS the pick is -14.8 -
    // 0.6 = -15.4 mm and the holding 0.35 + 0.6 = 0.95 mm. For M-HC the pick is -15.1, the holding
    // 1.45, and the shooting 0.35 - 3.5 = -3.15.
    const double pickBase = -14.8, shootingBase = -3.5;
    DatabaseEvent::dbEventSolo->pickHeightBaseSet(pickBase);
    DatabaseEvent::dbEventSolo->shootingHeightBaseSet(shootingBase);
    load(name);
    Journal journal;
    auto* test = service<EditPickingTest>();
    post(pickRequest(chl, name));
    QVERIFY(idle(test));

    const double pick = pickBase + m.pickHeight;
    const double holding = f.thickness + m.holdingHeight;
    QCOMPARE(test->pick->in.pickHeight, pick);
    QCOMPARE(test->pick->in.holdingHeight, holding);
    if (QLatin1String(f.method) == QLatin1String("Camera")) {
        QCOMPARE(test->dcam->in.holdingHeight, holding);
        QCOMPARE(test->dcam->in.shootingHeight, f.thickness + shootingBase);
    } else {
        QCOMPARE(test->ccd->in.holdingHeight, holding);
    }
    QCOMPARE(test->dump->in.dumpHeight, pick);
    // The empty-nozzle check uses the holding height alone: 0.6 or 1.1.
    QCOMPARE(test->check->in.holdingHeight, m.holdingHeight);
    // The nozzle went down to the pick height and came up to the holding height.
    QList<int> heights;
    QStringList shown;
    for (const auto& move : heightMoves(rig->services.core(), chl)) {
        heights << move.first;
        shown << QString::number(move.first);
    }
    // The head was sent to both heights in hundredths; for M-HS these are -1540 and 95.
    QVERIFY2(heights.contains(qRound(pick * 100)) && heights.contains(qRound(holding * 100)),
             qPrintable(QString("%1 and %2 among %3").arg(qRound(pick * 100)).arg(qRound(holding * 100)).arg(shown.join(' '))));
    const auto replies = journal.repliesWith(chl == 1 ? "ccd1" : "ccd2");
    QCOMPARE(replies.size(), 2);
    QCOMPARE(replies.last().value("data").toMap().value("state").toString(), QString("CompOK"));
    QCOMPARE(int(landed("dump").size()), 1);
}

// A material aligned neither by the line sensor nor by the platform camera, and a platform camera
// the gantry cannot reach: the test picks and dumps the part but reports no measurement.
void TestEditSrv::pickingTestWithoutAMeasurement_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unreachable");   // the platform camera's row is gone
    QTest::addColumn<QString>("logged");
    QTest::newRow("alignment None") << "M-N" << false << "";
    QTest::newRow("platform camera not reached") << "M-C" << true
                                                 << "EditPickingTest: the platform camera was not reached, nothing measured";
}

// The part is still picked and dumped and the camera sent back, but the only reply is the "clear",
// so no measurement is reported.
void TestEditSrv::pickingTestWithoutAMeasurement()
{
    QFETCH(QString, name);
    QFETCH(bool, unreachable);
    QFETCH(QString, logged);
    if (unreachable) {
        bool ok = false;
        // Deleting the platform camera's row leaves the gantry no position for the camera.
        SettingDB::query(QStringLiteral("DELETE FROM [Platform] WHERE [Name] = 'Dcam'"), &ok);
        QVERIFY(ok);
    }
    load(name);
    const QPointF history(120, 80);
    Journal journal;
    testkit::LogCapture lines;
    auto* test = service<EditPickingTest>();
    post(pickRequest(1, name, history));
    QVERIFY(idle(test));

    const auto replies = journal.repliesWith("ccd1");
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].value("opt").toString(), QString("clear"));
    if (!logged.isEmpty())
        QVERIFY(lines.has(logged));
    // Neither row logs a line about the pick.
    QVERIFY(!lines.has("EditPickingTest: the pick from"));
    QCOMPARE(int(landed("dump").size()), 1);
    QVERIFY(!world().holdsPart(1));
    QVERIFY(!security()->airPumGet());
    QVERIFY(journal.blockClosed());
    QCOMPARE(journal.requestsFor("Locate").last().value("offset").toPointF(), history);
}

void TestEditSrv::missingFootprintOrMaterial_data()
{
    // footprint and stack replace the request's own; tips is the one dialog expected.
    QTest::addColumn<QString>("footprint");
    QTest::addColumn<QString>("stack");
    QTest::addColumn<QString>("tips");
    QTest::addColumn<QString>("spoil");   // a statement on the job before the request
    QTest::newRow("footprint not in the library") << "FP-X" << "LeftStack05" << "没有该封装!请创建!" << "";
    // M-S is on LeftStack05 and LeftStack06 holds M'Q, so name, footprint and stack together match
    // no material.
    QTest::newRow("no material on that stack") << "FP-S" << "LeftStack06" << "没有符合物料!" << "";
    // A quote in the footprint is looked up as text and is simply not found.
    QTest::newRow("a quote in the footprint") << "FP-S'" << "LeftStack05" << "没有该封装!请创建!" << "";
    // a height or offset that is no number is not taken as 0: the material and the columns are named
    QTest::newRow("a pick height 'abc'") << "FP-S" << "LeftStack05" << "M-S|FP-S 的 PickHeight 不是有效数字, 无法移动!"
                                         << "UPDATE Materiel SET PickHeight = 'abc' WHERE Name = 'M-S'";
    QTest::newRow("an offset 'nan' and a holding height 'inf'")
        << "FP-S" << "LeftStack05" << "M-S|FP-S 的 PickOffsetX, HoldingHeight 不是有效数字, 无法移动!"
        << "UPDATE Materiel SET PickOffsetX = 'nan', HoldingHeight = 'inf' WHERE Name = 'M-S'";
}

// Every row is refused before any bus traffic. The service does not run, only the tips dialog
// appears, no reply is sent, and busOut stays 0.
void TestEditSrv::missingFootprintOrMaterial()
{
    QFETCH(QString, footprint);
    QFETCH(QString, stack);
    QFETCH(QString, tips);
    QFETCH(QString, spoil);
    if (!spoil.isEmpty())
        QVERIFY(EditFileDB::db.execBound({{spoil, QVariantList{}}}));
    Journal journal;
    QVariantMap msg = pickRequest(1, "M-S");
    msg["footprint"] = footprint;
    msg["stack"] = stack;
    post(msg);
    QVERIFY(!service<EditPickingTest>()->running());
    // A short spin gives any late message time to arrive before the counts.
    spin(200);
    QCOMPARE(journal.tips(tips), 1);
    QCOMPARE(journal.dialogs.size(), 1);
    QVERIFY(journal.replies.isEmpty());
    QCOMPARE(busOut(), 0);
}

// FP-NR's scan string has no Range. The test logs that the material gives no scan and reports only
// the "clear", yet still dumps the part.
void TestEditSrv::scanStringWithoutRange()
{
    load("M-NR");
    Journal journal;
    testkit::LogCapture lines;
    post(pickRequest(1, "M-NR"));
    QVERIFY(lines.has("EditPickingTest: M-NR gives no scan"));
    QVERIFY(idle(service<EditPickingTest>()));
    QCOMPARE(journal.repliesWith("ccd1").size(), 1);
    QCOMPARE(int(landed("dump").size()), 1);
    QVERIFY(!world().holdsPart(1));
}

void TestEditSrv::scanHeights_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("height");   // hundredths
    // The expected heights are in hundredths: 70 is 0.7 mm and 50 is 0.5 mm.
    QTest::newRow("@Bottom=0.5 on 1.2 mm") << "M-B" << 70;
    QTest::newRow("@Middle=0.1 on 1.2 mm") << "M-M" << 50;
}

void TestEditSrv::scanHeights()
{
    QFETCH(QString, name);
    QFETCH(int, height);
    load(name);
    post(pickRequest(1, name));
    QVERIFY(idle(service<EditPickingTest>()));
    QList<int> heights;
    for (const auto& m : heightMoves(rig->services.core(), 1))
        heights << m.first;
    QVERIFY2(heights.contains(height), qPrintable(QString::number(height)));
    // The service's own scan height, in mm, matches the height that was sent.
    QCOMPARE(service<EditPickingTest>()->scanHeight * 100, double(height));
}

// The part's deviation (2 mm) is larger than the part: an empty nozzle is still "NoComp".
void TestEditSrv::emptyPocketIsNoComp()
{
    // Nothing is loaded, so the pocket is empty; even though FP-BIG's deviation exceeds the part's
    // size, the empty nozzle still reads as NoComp.
    Journal journal;
    post(pickRequest(1, "M-E"));
    QVERIFY(idle(service<EditPickingTest>()));
    const auto replies = journal.repliesWith("ccd1");
    QCOMPARE(replies.size(), 2);
    QCOMPARE(replies.last().value("data").toMap().value("state").toString(), QString("NoComp"));
}

// A part that stays on the nozzle through the dump is not passed over in silence.
void TestEditSrv::heldPartIsLogged()
{
    // A sticky nozzle keeps the part through the dump. The dump reports not free, both failures
    // are logged, and the pump still goes off.
    load("M-S");
    rig->parts->setSticky(1, true);
    testkit::LogCapture lines;
    post(pickRequest(1, "M-S"));
    QVERIFY(idle(service<EditPickingTest>()));
    QVERIFY(world().holdsPart(1));
    QVERIFY(!service<EditPickingTest>()->dump->out.free);
    QVERIFY(lines.has("EditPickingTest: head 1 is not free after the dump"));
    QVERIFY(lines.has("EditPickingTest: head 1 was not found empty after the dump"));
    QVERIFY(!security()->airPumGet());
    rig->parts->setSticky(1, false);
}

// ---- height, feed test, stack correction --------------------------------------------------------

void TestEditSrv::heightTargets_data()
{
    // One entry per message, naming the head it targets.
    QTest::addColumn<QList<int>>("heads");   // the head of each message, in order
    QTest::newRow("ten for head 1") << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("both heads") << QList<int>{1, 2, 2, 1, 2, 1, 1, 2, 1, 2};
}

// Message i asks for -1 - i mm. After all ten, each head that was addressed has had exactly one
// height move, to its last target, at EditSetHeight::Speed. With "both heads", head 1's last is
// message 8 (-9 mm, -900) and head 2's is message 9 (-10 mm, -1000); the earlier targets are never
// sent.
void TestEditSrv::heightTargets()
{
    QFETCH(QList<int>, heads);
    double last[2] = {0, 0};
    for (int i = 0; i < heads.size(); ++i) {
        last[heads[i] - 1] = -1.0 - i;
        post({{"head", "setHeight"}, {"chl", heads[i]}, {"height", last[heads[i] - 1]}});
    }
    spin(500);
    for (int chl : {1, 2}) {
        const auto moves = heightMoves(rig->services.core(), chl);
        if (!heads.contains(chl)) {
            QVERIFY(moves.isEmpty());
            continue;
        }
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.first().first, int(std::lround(last[chl - 1] * 100)));
        QCOMPARE(moves.first().second, EditSetHeight::Speed);
    }
}

// A feed at LeftStack05's needle point with pitch 8. The request's pitch overrides the material's
// 4, the peel speed 80 comes from FP-S's library row, and the tape advances 8 in a single feed.
void TestEditSrv::feedTestTakesTheRequestsPitch()
{
    QVERIFY(rig->parts->loadTape("LeftStack05", kindOf(footprint("FP-S")), 10, 4));
    const auto needle = sim::PartsWorld::needlePoint("LeftStack05");
    QVERIFY(needle);
    auto* peel = service<EditPeel>();
    int feeds = 0;
    QObject scope; // the handlers go with it, however the test ends
    connect(peel->feed, &QState::entered, &scope, [&feeds]() { ++feeds; });
    post({{"feed", "start"}, {"stack", "LeftStack05"}, {"offset", QPointF((*needle)[0], (*needle)[1])}, {"pitch", 8},
          {"footprint", "FP-S"}, {"name", "M-S"}});
    QCOMPARE(peel->pitch, 8);
    QCOMPARE(peel->peelspeed, 80);
    QVERIFY(idle(peel));
    QCOMPARE(rig->parts->tape("LeftStack05").advance, 8.0);
    QCOMPARE(feeds, 1);
    // Not in the job: the defaults.
    post({{"feed", "stop"}, {"stack", "LeftStack06"}});
    QCOMPARE(peel->stack, QString("LeftStack05"));
    // M-X is not in the job, so the peel settings fall back to speed 100, torque 10 and no needle
    // offsets.
    post({{"feed", "start"}, {"stack", "LeftStack06"}, {"pitch", 4}, {"footprint", "FP-S"}, {"name", "M-X"}});
    QCOMPARE(peel->peelspeed, 100);
    QCOMPARE(peel->torque, 10);
    QCOMPARE(peel->needleFix, 0.0);
    QCOMPARE(peel->needleBack, 0.0);
    QVERIFY(idle(peel));
    QCOMPARE(feeds, 2);
}

// LeftStack01 is stored 0.12 mm off in X and -0.08 in Y from where its parts are, and
// LeftStack02's mark is hidden. Correcting both must bring LeftStack01 within 0.015 mm of the
// truth and report LeftStack02 alone as failed.
void TestEditSrv::stackCorrection()
{
    const auto truth = sim::PartsWorld::pickPoint("LeftStack01");
    QVERIFY(truth);
    QVERIFY(InstallCopy::set("LeftStackBank", "LeftStack01", "X", (*truth)[0] + 0.12));
    QVERIFY(InstallCopy::set("LeftStackBank", "LeftStack01", "Y", (*truth)[1] - 0.08));
    rig->hideStackMark("LeftStack02");
    edit()->fixListSet({"LeftStack01", "LeftStack02"});
    Journal journal;
    post({{"fixstack", "start"}});
    QVERIFY(idle(service<EditFixStack>(), 30000));
    // The edit list is handed to the special service as its stack list.
    QCOMPARE(special()->stackListGet(), QList<QString>({"LeftStack01", "LeftStack02"}));
    const QVariantMap stored = SettingDB::query("SELECT [X], [Y] FROM [LeftStackBank] WHERE [Name] = ?", {"LeftStack01"}).value(0).toMap();
    QVERIFY(distance({stored.value("X").toDouble(), stored.value("Y").toDouble()}, {(*truth)[0], (*truth)[1]}) <= 0.015);
    QStringList infos;
    for (const QVariantMap& m : journal.dialogs)
        if (m.value("dialog") == "info")
            infos << m.value("content").toString();
    // Two info dialogs: the heading, then the failure list itself.
    QCOMPARE(infos, QStringList({"以下料栈校正失败:", special()->failListGet()}));
    QVERIFY(infos.last().contains("LeftStack02") && !infos.last().contains("LeftStack01"));
    // The reply "fixstack=over" is the last thing seen.
    QCOMPARE(journal.events.last(), QString("reply fixstack=over"));
}

// An empty list still clears the special service's earlier list and ends with one reply, with no
// failure reported.
void TestEditSrv::stackCorrectionOfNothing()
{
    edit()->fixListSet({});
    special()->stackListSet({"LeftStack01"});
    Journal journal;
    post({{"fixstack", "start"}});
    QVERIFY(idle(service<EditFixStack>(), 30000));
    QVERIFY(special()->stackListGet().isEmpty());
    QCOMPARE(journal.repliesWith("fixstack").size(), 1);
    for (const QVariantMap& m : journal.dialogs)
        QVERIFY(m.value("dialog") != "info");
}

// ---- leaving the editor -------------------------------------------------------------------------

void TestEditSrv::leavingDuringAPickingTest_data()
{
    // The test is stopped either by leaving the editor or by closing the machine.
    QTest::addColumn<bool>("closeMachine");
    QTest::newRow("the editor left") << false;
    QTest::newRow("the machine closed") << true;
}

void TestEditSrv::leavingDuringAPickingTest()
{
    QFETCH(bool, closeMachine);
    load("M-S");
    // Real time, so the case can act while the pick is running; it is set back to 0.0 at the end.
    rig->services.core().setTimeScale(1.0);
    Journal journal;
    auto* test = service<EditPickingTest>();
    post(pickRequest(1, "M-S"));
    // Waits until the pick step runs with the vacuum on.
    QVERIFY(waitUntil([test]() { return test->pick->active(); }, 30000));
    QVERIFY(security()->airPumGet());
    if (closeMachine) {
        post({{"machine", "close"}});
        QVERIFY(waitUntil([this]() { return !editMachine->machine->isRunning(); }, 2000));
    } else {
        leaveEditor();
    }
    // Checked at once: stopping ends the test, closes the block and switches the pump off straight
    // away.
    QVERIFY(!test->running());
    QVERIFY(journal.blockClosed());
    QVERIFY(!security()->airPumGet());
    rig->services.core().setTimeScale(0.0);
}

// Leaving during a test placement closes the block, but the cycle already started carries on. The
// pump stays on while the cycle holds the part, and only once it finishes is the part on the board
// and the pump off.
void TestEditSrv::leavingDuringATestPlacement()
{
    load("M-S");
    rig->services.core().setTimeScale(1.0);
    Journal journal;
    post({{"testFeed", "start"}, {"chl", 1}, {"rowid", 0}});
    QVERIFY(waitUntil([]() { return assembly()->busyGet(); }, 5000));
    leaveEditor();
    QVERIFY(journal.blockClosed());
    QVERIFY(security()->airPumGet());   // the cycle still holds its part by vacuum
    QVERIFY(waitUntil([]() { return !assembly()->busyGet(); }, 60000));
    QVERIFY(!security()->airPumGet());
    QCOMPARE(int(landed("board").size()), 1);
    rig->services.core().setTimeScale(0.0);
}

QTEST_MAIN(TestEditSrv)
// ---- board set-up end to end ---------------------------------------------------------------------

namespace {
// A position taught on the top camera: the nearest camera pixel.
double taught(double mm) { return std::round(mm / 0.015) * 0.015; }

// Rows of the imported list in board coordinates: designator, material, footprint, u, v, rotation.
struct CadRow
{
    const char* designator;
    const char* material;
    const char* footprint;
    // Board coordinates in mm and rotation in degrees, as the CAD list gives them.
    double u, v, rotation;
};
// B1 is taught as the panel offset, B2 is the part placed by the first board case, and B3 is
// turned 179 degrees.
const std::vector<CadRow> Cad = {{"B1", "M-S", "FP-S", 10, 12, 0}, {"B2", "M-S", "FP-S", 60, 40, 90},
                                 {"B3", "M-C", "FP-C", 30, 50, 179}};
} // namespace

// The board lies shifted and turned by 2.5 degrees; its corners and first component are taught where
// they really are, the component list is generated from the CAD list, and the single-component test
// placement puts a generated part where the board really has it.
void TestEditSrv::boardTaughtFromItsTruePose()
{
    // The board's true pose: at (120, 90), offset (0.35, -0.25), turned 2.5 degrees.
    sim::Board b;
    b.x = 120;
    b.y = 90;
    b.offsetX = 0.35;
    b.offsetY = -0.25;
    b.rotation = 2.5;
    const QString job = edit()->currentFileGet();
    // Writes the rounded true position of a board point into a PCB row, narrowed by Value when one
    // is given.
    auto teach = [&](const char* name, const char* value, double u, double v) {
        const auto at = b.actual(u, v);
        QString sql = "UPDATE [PCB] SET [X] = ?, [Y] = ? WHERE [Name] = ?";
        QVariantList values = {taught(at[0]), taught(at[1]), name};
        if (value) {
            sql += " AND [Value] = ?";
            values << value;
        }
        bool ok = false;
        EditFileDB::db.query(sql, values, &ok);
        return ok;
    };
    // Origin is the board's (0, 0) and Orthogonality its (width, 0); together they give the
    // board's angle. PanelOffset LeftBottom is the first component.
    QVERIFY(teach("Origin", nullptr, 0, 0));
    QVERIFY(teach("Orthogonality", nullptr, b.width, 0));
    QVERIFY(teach("PanelOffset", "LeftBottom", Cad.front().u, Cad.front().v));
    for (const CadRow& r : Cad) {
        bool ok = false;
        EditFileDB::db.query("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation], [Layer]) "
                             "VALUES (?, ?, ?, ?, ?, ?, 'T')", {r.designator, r.material, r.footprint, r.u, r.v, r.rotation}, &ok);
        QVERIFY(ok);
    }
    // The angle worked out from the taught corners must be within 0.02 of 2.5 degrees, despite
    // rounding to camera pixels.
    const QVariant angle = RunPy::callFunc("database.update_pcb_theta", {job});
    QVERIFY2(angle.canConvert<double>() && !RunPy::isFailure(angle), qPrintable(angle.toString()));
    QVERIFY(std::fabs(angle.toDouble() - b.rotation) < 0.02);
    edit()->pcbAngleSet(angle.toDouble());
    for (const char* f : {"database.update_panel_unit", "database.update_panel_list"})
        QCOMPARE(RunPy::callFunc(f, {job}).toString(), QString("ok"));
    QCOMPARE(RunPy::callFunc("database.generate_comps", {job, "OriginalList"}).toString(), QString("ok"));

    SqlModel* components = EditFileDB::model("UnionComponent");
    components->select();
    // The job's two components and the three generated ones.
    QCOMPARE(components->rowCount(), int(Components.size() + Cad.size()));
    for (size_t i = 0; i < Cad.size(); ++i) {
        // Generated rows follow the job's two, in CAD order.
        const int row = int(Components.size() + i);
        const auto truth = b.actual(Cad[i].u, Cad[i].v);
        const QPointF at(components->roleData(row, "X").toDouble(), components->roleData(row, "Y").toDouble());
        QVERIFY2(distance(at, {truth[0], truth[1]}) <= 0.05, qPrintable(QString("%1: (%2, %3)").arg(Cad[i].designator).arg(at.x()).arg(at.y())));
        // Each generated rotation is the CAD rotation plus the board's, within 0.1 degree.
        QVERIFY(std::fabs(handlingtest::angleOff(components->roleData(row, "Rotation").toDouble(), Cad[i].rotation + b.rotation)) <= 0.1);
    }

    // Row 3 is B2, at (60, 40) on the board and turned 90 degrees.
    const int row = int(Components.size() + 1);
    load(Cad[1].material);
    post({{"testFeed", "start"}, {"chl", 1}, {"rowid", row}});
    QVERIFY(idle(service<EditFeed>(), 90000));
    const auto placed = landed("board");
    QCOMPARE(int(placed.size()), 1);
    const auto truth = b.actual(Cad[1].u, Cad[1].v);
    QVERIFY2(distance({placed.front().x, placed.front().y}, {truth[0], truth[1]}) <= 0.05,
             qPrintable(QString("(%1, %2)").arg(placed.front().x).arg(placed.front().y)));
    QVERIFY(std::fabs(handlingtest::angleOff(placed.front().part.angle, Cad[1].rotation + b.rotation)) <= 0.5);
}

// A position file as the layout tool writes it (preamble, quoted cells, both sides) is imported, cut
// to its top layer, generated on the board taught from its true pose and ordered by path; the
// single-component placement then puts every imported part where the board really has it.
void TestEditSrv::importedBoardSortedAndPlaced()
{
    sim::Board b;
    b.x = 160;  // every part lands inside the simulator's board area
    b.y = 90;
    b.offsetX = -0.2;
    b.offsetY = 0.3;
    // Turned -1.5 degrees, the opposite way from the first board case.
    b.rotation = -1.5;
    const QString job = edit()->currentFileGet();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A file name with a space and non-ASCII letters in it.
    const QString csv = folder.filePath("板 1.csv");
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Several lines of preamble come before the quoted header row, with CRLF line ends
        // throughout.
        QByteArray text = "Altium Designer Pick and Place Locations\r\nC:\\Board\\Board.PrjPcb\r\n\r\n=====\r\n"
                          "Date:       12/12/26\r\nTime:       10:15\r\nRevision:   1\r\nVariant:    No variations\r\n"
                          "Units used: mm\r\n\r\n\"Designator\",\"Comment\",\"Layer\",\"Footprint\",\"Center-X(mm)\","
                          "\"Center-Y(mm)\",\"Rotation\",\"Description\"\r\n";
        for (const CadRow& r : Cad)
            text += QString("\"%1\",\"%2\",\"TopLayer\",\"%3\",\"%4\",\"%5\",\"%6\",\"\"\r\n")
                        .arg(r.designator, r.material, r.footprint).arg(r.u, 0, 'f', 4).arg(r.v, 0, 'f', 4).arg(r.rotation).toUtf8();
        // A bottom-layer part, which must not reach the board.
        text += "\"Q9\",\"M-S\",\"BottomLayer\",\"FP-S\",\"40.0000\",\"20.0000\",\"0\",\"\"\r\n";
        QVERIFY(f.write(text) == text.size());
    }
    QCOMPARE(RunPy::callFunc("database.import_csv", {job, csv}).toString(), QString("ok"));
    bool ok = false;
    // Only rows whose layer was imported as "T" are kept, so Q9 goes and the three TopLayer rows
    // remain.
    EditFileDB::db.query("DELETE FROM [OriginalList] WHERE [Layer] != ?", {"T"}, &ok);
    QVERIFY(ok);
    // The two corners and the first component, where the board really has them.
    const struct { const char* name; const char* value; double u, v; } corners[] = {
        {"Origin", "", 0, 0}, {"Orthogonality", "", b.width, 0}, {"PanelOffset", "LeftBottom", Cad.front().u, Cad.front().v}};
    for (const auto& c : corners) {
        const auto at = b.actual(c.u, c.v);
        EditFileDB::db.query("UPDATE [PCB] SET [X] = ?, [Y] = ? WHERE [Name] = ? AND (IFNULL(?, '') = '' OR [Value] = ?)",
                             {taught(at[0]), taught(at[1]), c.name, c.value, c.value}, &ok);
        QVERIFY2(ok, c.name);
    }
    const QVariant angle = RunPy::callFunc("database.update_pcb_theta", {job});
    QVERIFY2(angle.canConvert<double>() && !RunPy::isFailure(angle), qPrintable(angle.toString()));
    edit()->pcbAngleSet(angle.toDouble());
    for (const char* f : {"database.update_panel_unit", "database.update_panel_list"})
        QCOMPARE(RunPy::callFunc(f, {job}).toString(), QString("ok"));
    QCOMPARE(RunPy::callFunc("database.generate_comps", {job, "OriginalList"}).toString(), QString("ok"));
    // compsort.run reorders the components, so the loop below finds rows by designator, not by
    // position.
    QCOMPARE(RunPy::callFunc("compsort.run", {job}).toString(), QString("ok"));

    SqlModel* components = EditFileDB::model("UnionComponent");
    components->select();
    QCOMPARE(components->rowCount(), int(Components.size() + Cad.size()));
    size_t placedCount = 0;
    for (const CadRow& r : Cad) {
        int row = -1;
        // Designators are unique, so this finds the one row.
        for (int i = 0; i < components->rowCount(); ++i)
            if (components->roleData(i, "Designator").toString() == QLatin1String(r.designator))
                row = i;
        QVERIFY2(row >= 0, r.designator);
        load(r.material);
        post({{"testFeed", "start"}, {"chl", 1}, {"rowid", row}});
        QVERIFY(idle(service<EditFeed>(), 90000));
        const auto placed = landed("board");
        // Each placement adds one more landing on the board.
        QCOMPARE(placed.size(), ++placedCount);
        const auto truth = b.actual(r.u, r.v);
        QVERIFY2(distance({placed.back().x, placed.back().y}, {truth[0], truth[1]}) <= 0.05,
                 qPrintable(QString("%1: (%2, %3)").arg(r.designator).arg(placed.back().x).arg(placed.back().y)));
        QVERIFY2(std::fabs(handlingtest::angleOff(placed.back().part.angle, r.rotation + b.rotation)) <= 0.5, r.designator);
    }
}

// The capture of the fiducial teach popup, step by step as it runs it: the camera over a simulated
// mark, the live picture cropped by "image.crop_temp", stored, and converted by "binary".
void TestEditSrv::fiducialCaptureStoresTheConvertedTemplate()
{
    // The top camera is sent through the safety service to (150, 100), near the mark at (150.2,
    // 100.1).
    const QPointF mark(150.2, 100.1);
    rig->setFiducials({{mark.x(), mark.y(), 1.0}});
    security()->cppMsg({{"srv", "Locate"}, {"head", "Ucam"}, {"offset", QPointF(150, 100)}});
    QVERIFY(rig->services.idle(20000));
    {
        QMutexLocker guard(&ImgEvent::imgEventSolo->store->lock);
        // Old frames are dropped, so the wait below sees a picture taken at the new position.
        ImgEvent::imgEventSolo->store->mapImg.remove("UcamPreview");
    }
    ImgEvent::imgEventSolo->cppMsg({{"srv", "OpenVideo"}, {"cam", "Ucam"}, {"chl", "UcamPreview"}});
    QVERIFY(waitUntil([]() { return !ImgEvent::imgEventSolo->dequeue("UcamPreview").isNull(); }, 10000));
    // The crop must be square, between 60 and 200 pixels a side.
    const QString crop = RunPy::callFunc("image.crop_temp", {RunPy::img2Str(ImgEvent::imgEventSolo->dequeue("UcamPreview"))}).toString();
    QVERIFY(!crop.isEmpty());
    const QImage cropped = RunPy::str2Img(crop);
    QVERIFY(cropped.width() == cropped.height() && cropped.width() > 60 && cropped.width() < 200);

    // Inserted through the FiducialList view; the row then shows up in PCB as the one PcbFiducial
    // row read below.
    QVERIFY(EditFileDB::db.execBound({{"INSERT INTO [FiducialList] ([Name], [Value], [Index], [X], [Y], [Type]) VALUES "
                                       "('PcbFiducial', '1', 1, 150, 100, ?)", QVariantList{crop}}}));
    // The crop request with the row's name, value and index converts the stored crop and publishes
    // the result.
    post({{"editOpt", "getCropTemp"}, {"name", "PcbFiducial"}, {"value", "1"}, {"index", "1"}});
    const QVariantList rows = EditFileDB::query("SELECT [Type] FROM [PCB] WHERE [Name] = 'PcbFiducial'");
    QCOMPARE(rows.size(), 1);
    const QString stored = rows.first().toMap().value("Type").toString();
    QVERIFY(stored != crop);
    const QImage converted = RunPy::str2Img(stored).convertToFormat(QImage::Format_Grayscale8);
    QCOMPARE(converted.size(), cropped.size());
    QSet<int> levels;
    for (int y = 0; y < converted.height(); ++y)
        for (int x = 0; x < converted.width(); ++x)
            levels.insert(qGray(converted.pixel(x, y)));
    // The converted picture keeps the crop's size and has at most two grey levels.
    QVERIFY2(levels.size() <= 2, qPrintable(QString::number(levels.size())));
    // The published picture equals the stored one.
    QCOMPARE(ImgEvent::imgEventSolo->dequeue("fiducialTemp").convertToFormat(QImage::Format_Grayscale8), converted);
    // The video is closed here, since no other step closes it.
    ImgEvent::imgEventSolo->cppMsg({{"srv", "CloseVideo"}, {"cam", "Ucam"}});
}

#include "test_editsrv.moc"
