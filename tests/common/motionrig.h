#pragma once
// End-to-end runs of the program's motions against the in-process machine simulator.
//
//   MotionRig    one per test case (or per suite, with reset() between cases): a private copy of
//                the install directory (DAVADI_APP_DIR points at it), the settings connections open
//                and loaded into dbEvent, the simulator on loopback with the machine's node models in
//                the seeded settings' geometry with the seeded nozzles (sim/headgeometry.h), the
//                Event objects in a quiet state (cover closed, no run on screen), the shared motion
//                state forgotten (gantry caches, head axes), and every dialog request captured.
//   The motions themselves run in a testkit::StepRun (steprun.h); a suite whose cases share one
//   rig derives from testkit::RigSuite<MotionRig> (rigsuite.h).
//
// The simulator runs at time scale 0 (moves take no time) unless asked otherwise. Every wait here is
// bounded; the simulator and the copy of the install directory go with the rig.

#include "copytree.h"
#include "headgeometry.h"
#include "simfixture.h"
#include "steprun.h"
#include "world.h"

#include "database.h"
#include "eventobjects.h"
#include "headinit.h"
#include "locatetarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <canmsg.h>

#include <memory>

namespace motiontest {

// A private copy of the assembled install directory, named through DAVADI_APP_DIR; the settings,
// system, version and library connections opened on it and the machine settings loaded into dbEvent.
class InstallCopy
{
public:
    bool setUp()
    {
        source = qEnvironmentVariable("DAVADI_APP_DIR");
        if (!root.isValid() || source.isEmpty() || !QFileInfo(source + QStringLiteral("setting.db")).exists())
            return false;
        app = root.filePath(QStringLiteral("app")) + QLatin1Char('/');
        work = root.filePath(QStringLiteral("work")) + QLatin1Char('/');
        if (!testkit::copyTree(source, app) || !QDir().mkpath(work))
            return false;
        qputenv("DAVADI_APP_DIR", app.toUtf8());
        qputenv("DAVADI_WORK_DIR", work.toUtf8());
        return reload();
    }
    ~InstallCopy()
    {
        SettingDB::db.close();
        SystemDB::db.close();
        VersionDB::db.close();
        LibraryDB::db.close();
        if (!source.isEmpty())
            qputenv("DAVADI_APP_DIR", source.toUtf8());
    }

    // Fresh databases from the assembled install directory, opened and loaded again.
    bool reload()
    {
        SettingDB::db.close();
        SystemDB::db.close();
        VersionDB::db.close();
        LibraryDB::db.close();
        for (const char* f : {"setting.db", "system.db", "version.db", "library.db"}) {
            const QString name = QLatin1String(f);
            QFile::remove(app + name);
            if (!QFile::copy(source + name, app + name))
                return false;
            QFile(app + name).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        SettingDB settings;
        SystemDB system;
        VersionDB version;
        LibraryDB library;
        return DatabaseEvent::dbEventSolo->syncFromDatabase();
    }

    // Writes one cell of a settings table through the program's connection (bound values).
    static bool set(const QString& table, const QString& name, const QString& column, const QVariant& value)
    {
        bool ok = false;
        SettingDB::query(QStringLiteral("UPDATE [%1] SET [%2] = ? WHERE [Name] = ?").arg(table, column), {value, name}, &ok);
        return ok;
    }

    QTemporaryDir root;
    QString source, app, work;
};

// Dialog requests written to qmlMsg of "dialogEvent" while it lives.
class DialogLog
{
public:
    DialogLog()
    {
        connection = QObject::connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged,
                                      [this](const QVariantMap& msg) { requests << msg; });
    }
    ~DialogLog() { QObject::disconnect(connection); }
    DialogLog(const DialogLog&) = delete;
    DialogLog& operator=(const DialogLog&) = delete;

    // Requests of one kind with one content (any content when empty).
    int count(const QString& dialog, const QString& content = QString()) const
    {
        int n = 0;
        for (const QVariantMap& m : requests)
            n += m.value(QStringLiteral("dialog")).toString() == dialog
                && (content.isEmpty() || m.value(QStringLiteral("content")).toString() == content);
        return n;
    }
    void clear() { requests.clear(); }

    QList<QVariantMap> requests;

private:
    QMetaObject::Connection connection;
};

// The commands the bridge put on the bus for `fid` (as the node received them), oldest first;
// with `id` >= 0 only those whose byte 0 (the command id) equals it.
struct BusCommand
{
    int64_t tUs = 0;   // when it went out, microseconds of the simulator's clock
    sim::Payload data{};
};
inline std::vector<BusCommand> commandsTo(sim::BridgeCore& core, uint32_t fid, int id = -1)
{
    std::vector<BusCommand> out;
    for (const sim::TraceEntry& e : core.trace())
        if (e.kind == sim::TraceEntry::BusOut && e.fid == fid && (id < 0 || e.data[0] == id))
            out.push_back({e.tUs, e.data});
    return out;
}

// The commands that went out for one nozzle, in order: its valve's ("valve close") and its head
// node's ("hgh 0 100": height in hundredths of a millimetre and speed; "hgh home"; "agl 9000 150";
// "snap"). A command written again for want of its reply (a slow machine's) counts once: no step of
// a scan sends the same command twice in a row.
inline QStringList nozzleCommands(sim::BridgeCore& core, int chl)
{
    const uint32_t head = chl == 1 ? Head1Cmd : Head2Cmd;
    QStringList out;
    for (const sim::TraceEntry& e : core.trace()) {
        if (e.kind != sim::TraceEntry::BusOut)
            continue;
        const int value = canGetS16(e.data.data() + 2);
        QString command;
        const qint8 opt = qint8(e.data[3]);
        if (e.fid == Valve1Cmd && e.data[0] == ValveCmd_SET && e.data[2] == chl)
            command = QStringLiteral("valve %1").arg(opt == 0 ? "close" : opt < 0 ? "suck" : "blow");
        else if (e.fid != head)
            continue;
        else if (e.data[0] == HeadCmd_HGH_SET)
            command = QStringLiteral("hgh %1 %2").arg(value).arg(e.data[1]);
        else if (e.data[0] == HeadCmd_AGL_SET)
            command = QStringLiteral("agl %1 %2").arg(value).arg(e.data[1]);
        else if (e.data[0] == HeadCmd_HGH_RST)
            command = QStringLiteral("hgh home");
        else if (e.data[0] == HeadCmd_CCD_SNAP)
            command = QStringLiteral("snap");
        else
            command = QString::fromLatin1(canCmdName(e.fid, e.data[0]));
        if (out.isEmpty() || out.last() != command)
            out << command;
    }
    return out;
}
// The gantry moves the bridge put on the bus (in any accuracy mode).
inline int gantryMoves(sim::BridgeCore& core)
{
    int n = 0;
    for (const BusCommand& c : commandsTo(core, DriverxyCmd)) {
        const int id = c.data[0];
        n += id == DriverxyCmd_HIGH_MODE || id == DriverxyCmd_MID_MODE || id == DriverxyCmd_LOW_MODE;
    }
    return n;
}

// The origin row of the encoder settings, (-1, -1) when there is none.
inline QPointF storedOrigin()
{
    const QVariantList rows = SettingDB::query(QStringLiteral("SELECT [X], [Y] FROM [LinerEncoder] WHERE [Name] = 'Origin'"));
    if (rows.isEmpty())
        return QPointF(-1, -1);
    const QVariantMap r = rows.first().toMap();
    return QPointF(r.value(QStringLiteral("X")).toDouble(), r.value(QStringLiteral("Y")).toDouble());
}

// The Event objects as a quiet machine has them: cover closed, nothing paused on screen, no special
// service running, both heads enabled as the settings say.
inline void quietEvents()
{
    SecurityEvent* security = SecurityEvent::SecurityEventSolo;
    security->safeCoverSet(true);
    PageEvent::pageEventSolo->currentPageSet(QStringLiteral("manual"));
    PageEvent::pageEventSolo->filePageSet(QStringLiteral("manual"));
    WorkEvent::workEventSolo->workStateSet(QString());
    WorkEvent::workEventSolo->stepModeSet(false);
    SpecialEvent* special = SpecialEvent::SpecialEventSolo;
    special->affineBusySet(false);
    special->originFixBusySet(false);
    special->rplNzlBusySet(false);
}

// The motion state the program keeps for its whole life, forgotten between test cases.
inline void forgetMotionState()
{
    LocateCaches::invalidate();
    headAxis[0] = headAxis[1] = headAxis[2] = 0;
}

class MotionRig
{
public:
    explicit MotionRig(double timeScale = 0.0)
    {
        installed = install.setUp();
        simulator = std::make_unique<simtest::SimFixture>(timeScale);
        world = std::make_unique<sim::World>(simulator->core());
        seedMachine();
        quietEvents();
        forgetMotionState();
    }
    ~MotionRig()
    {
        world.reset();
        simulator.reset();
    }
    MotionRig(const MotionRig&) = delete;
    MotionRig& operator=(const MotionRig&) = delete;

    bool ok() const { return installed && simulator->ok(); }
    bool ready() const { return ok(); }

    // Between test cases of one suite: fresh settings, the machine back to its start, quiet events.
    bool reset()
    {
        simulator->core().reset();
        simulator->core().clearTrace();
        seedMachine();
        dialogs.clear();
        quietEvents();
        forgetMotionState();
        return install.reload();
    }

    // The simulated machine in the seeded settings' geometry, with the seeded nozzles fitted.
    void seedMachine()
    {
        world->with([](sim::MachineState& m) { sim::applySeedMachine(m); });
    }

    sim::World& machine() { return *world; }
    sim::BridgeCore& core() { return simulator->core(); }

    InstallCopy install;
    DialogLog dialogs;
    std::unique_ptr<simtest::SimFixture> simulator;
    std::unique_ptr<sim::World> world;

private:
    bool installed = false;
};

// The step machine as the motion suites name it.
using MotionRun = testkit::StepRun;

} // namespace motiontest
