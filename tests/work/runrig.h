#pragma once
// Whole production runs against the simulator with the start-up machine's services, the real run
// strategy and run log, and the assembly cycle, driven as the work page drives them: the edit machine
// first (its closing check settles fileSaved), then the work machine; the page shown; the resume
// question answered; Run pressed (workState "active", the "Run" entry). Shared by the
// whole-run suite and the run benchmark, so every step answers with a bool instead of verifying.
#include "specialrig.h"

#include "handlingrig.h"

#include "edit.h"
#include "work.h"
#include "workactive.h"
#include "workstandby.h"

#include <QFile>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>
#include <vector>

namespace worktest {

using servicetest::waitUntil;

inline WorkEvent* work() { return WorkEvent::workEventSolo; }

// One row of a job's placement list, its material taken from the stack ("M-<stack>").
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

// Each panel's marks, panel 1 first.
using PanelMarks = std::vector<QList<QPointF>>;

// The footprints "TST-SENSOR", "TST-CAMERA" and "TST-NONE" (by alignment) in `library`, then the
// rows, their materials and the panels in the job file `file`.
inline bool fillJob(const QString& file, const QString& library, const std::vector<Row>& rows,
                    const PanelMarks& panels)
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
            const QString m = method == QLatin1String("SENSOR")   ? "3DSensor"
                              : method == QLatin1String("CAMERA") ? "Camera"
                                                                  : "None";
            run("INSERT INTO library.FootprintLib (Name, Length, Width, Thickness, Deviation, NozzleTypes, "
                "FeederType, "
                "AligmentMethod, [3DSensor], Camera, ShootingHeight, PeelSpeed, PeelForce, NeedleFix, "
                "NeedleBack) "
                "VALUES (?, 1.0, 0.5, 0.35, 0.1, 'CN040;CN065;', '8mm', ?, '@Top=0.1;Range=45;', "
                "'@Threshold;P1=0;P2=0;P3=0;', 0, 80, 10, 0.5, 0.3)",
                {QString("TST-") + method, m});
        }
        ok = ok && q.exec("BEGIN");
        // Each statement prepared once: a job of tens of thousands of rows is made in a moment.
        QSqlQuery material(db), component(db);
        ok = ok &&
             material.prepare("INSERT OR IGNORE INTO Materiel (Name, Footprint, Stack, Pitch, PickOffsetX, "
                              "PickOffsetY, PickHeight, "
                              "PlaceHeightOffset, HoldingHeight, PickVacuumTime, PlaceVacuumTime, PickSpeed, "
                              "PlaceSpeed, MovingSpeed, "
                              "Accuracy, PickRetry, Comment, Skip) VALUES (?, ?, ?, ?, 0, 0, 0, 0, 0, 0.05, "
                              "0.05, 100, 120, 100, "
                              "'Normal', 2, '', 'False')") &&
             component.prepare(
                 "INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel, "
                 "Area, Status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', '')");
        auto exec = [&ok](QSqlQuery& statement, const QVariantList& values) {
            for (int i = 0; i < values.size(); ++i)
                statement.bindValue(i, values.at(i));
            ok = ok && statement.exec();
        };
        QSet<QPair<QString, QString>> materials;
        for (size_t i = 0; ok && i < rows.size(); ++i) {
            const Row& r = rows[i];
            const QString name = QString("M-") + r.stack;
            if (!materials.contains({name, r.footprint})) {
                materials.insert({name, r.footprint});
                exec(material, {name, r.footprint, r.stack, r.pitch});
            }
            exec(component, {r.designator, r.x, r.y, r.rotation, name, r.footprint, r.skip, r.panel});
        }
        run("UPDATE PCB SET Value = 'Panel' WHERE Name = 'FiducialType'");
        run("UPDATE PCB SET Value = 1.0 WHERE Name = 'Thickness'");
        // The board's corners taught along a bottom edge below every row and mark of the runs: a job
        // whose board is bounded nowhere is not run.
        run("UPDATE PCB SET X = 100, Y = 85 WHERE Name = 'Origin'");
        run("UPDATE PCB SET X = 480, Y = 85 WHERE Name = 'Orthogonality'");
        const QString picture = servicetest::fiducialText();
        for (size_t panel = 1; panel <= panels.size(); ++panel) {
            const QList<QPointF>& marks = panels[panel - 1];
            run("INSERT INTO PCB (Name, Value, [Index], X, Y, Type, Skip) VALUES ('PanelUnit', ?, 0, 0, 0, "
                "'0', 'False')",
                {int(panel)});
            for (int i = 0; i < marks.size(); ++i)
                run("INSERT INTO PCB (Name, Value, [Index], X, Y, Type) VALUES ('PanelFiducial', ?, ?, ?, ?, "
                    "?)",
                    {int(panel), i + 1, marks[i].x(), marks[i].y(), picture});
        }
        ok = ok && q.exec("COMMIT");
    }
    QSqlDatabase::removeDatabase("runjob");
    return ok;
}

class RunRig : public QObject
{
public:
    RunRig()
    {
        if (!special.ok() || !special.services.open())
            return;
        logDb = std::make_unique<LogDB>();
        systemDb = std::make_unique<SystemDB>();
        workDb = std::make_unique<WorkFileDB>();
        editDb = std::make_unique<EditFileDB>();
        edit = std::make_unique<Machine>("edit_machine", EditEvent::editEventSolo.get(),
                                         [](QState* p) { return new Edit(p); });
        machine = std::make_unique<Machine>("work_machine", work(), [](QState* p) { return new Work(p); });
        root = qobject_cast<Work*>(machine->root);
        record();
    }
    ~RunRig() override
    {
        work()->cppMsg({{"machine", "close"}});
        EditEvent::editEventSolo->cppMsg({{"machine", "close"}});
        machine.reset();
        edit.reset();
        logDb.reset();
        systemDb.reset();
    }

    bool ok() const { return root != nullptr; }
    QString app() const { return special.services.motion.install.app; }
    QString workDir() const { return special.services.motion.install.work; }
    QString shown() const { return dialogs.join(" | "); }

    // A fresh machine: the services reset, the nozzle tips of the job's types, no part sticking.
    bool reset()
    {
        if (!special.reset())
            return false;
        special.services.world().setTip(1, 41, 39, 9, -6);
        special.services.world().setTip(2, 66, 64, -7, 8);
        special.parts->setSticky(1, false);
        special.parts->setSticky(2, false);
        return true;
    }

    // The job `name` made from the job template, the board's marks drawn where `pose` puts them; the
    // run log and the recorded dialogs emptied.
    template <class Pose>
    bool makeJob(const QString& name, const std::vector<Row>& rows, const PanelMarks& panels,
                 const Pose& pose)
    {
        std::vector<sim::CameraWorld::Mark> drawn;
        for (const QList<QPointF>& marks : panels)
            for (const QPointF& p : marks)
                drawn.push_back({pose(p).x(), pose(p).y(), 1.0});
        special.setFiducials(drawn);
        const QString job = workDir() + name;
        QFile::remove(job);
        if (!QFile::copy(app() + "workfile.temp", job))
            return false;
        QFile(job).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        LogDB::query("DELETE FROM log");
        dialogs.clear();
        return fillJob(job, app() + "library.db", rows, panels);
    }

    void showWork(bool shown)
    {
        PageEvent::pageEventSolo->currentPageSet("file");
        PageEvent::pageEventSolo->filePageSet(shown ? "work" : "files");
    }

    // The work page shown with `name`, through the edit machine's settled save question, to standby;
    // the resume question, when `resume` names an answer, answered with it.
    bool enterWork(const QString& name, const QString& resume = QString())
    {
        if (!edit->machine->isRunning()) {
            EditEvent::editEventSolo->cppMsg({{"machine", "open"}});
            if (!waitUntil([this]() { return edit->machine->isRunning(); }, 2000) ||
                !waitUntil([]() { return EditEvent::editEventSolo->fileSavedGet(); }, 2000))
                return false;
        }
        if (!machine->machine->isRunning()) {
            work()->cppMsg({{"machine", "open"}});
            if (!waitUntil([this]() { return machine->machine->isRunning() && root->close->active(); }, 2000))
                return false;
        }
        work()->currentFileSet(name);
        showWork(true);
        if (!resume.isEmpty()) {
            if (!waitUntil([this]() { return dialogs.contains("work resume "); }, 10000))
                return false;
            if (resume == "否") { // the popup's "否": over, then the counters read again
                RunPy::callFunc("database.work_strategy", {"set-over", name});
                RunPy::callFunc("database.work_strategy", {"work-status", name});
            }
            work()->cppMsg({{"resume", "close"}});
        }
        return inStandby(60000) && work()->workStateGet() == "standby";
    }

    bool leaveWork()
    {
        PageEvent::pageEventSolo->currentPageSet("manual");
        return waitUntil([this]() { return root->close->active(); }, 5000);
    }

    // What the work page's run button does from standby.
    void pressRun()
    {
        work()->pauseSet(false);
        work()->workStateSet("active");
        logKey("Run");
    }

    // The run button during a paused run: the pause cleared, the "Run" entry.
    void continueRun()
    {
        work()->pauseSet(false);
        logKey("Run");
    }

    void logKey(const QString& type)
    {
        RunPy::callFunc("database.loginput_opt", {DatabaseEvent::dbEventSolo->logWriteGet(),
                                                  work()->currentFileGet(), type, "Key", "", ""});
    }

    bool inStandby(int ms)
    {
        return waitUntil([this]() { return root->standby->mainLoop->active(); }, ms);
    }

    bool runUntil(const QString& line, int ms = 120000)
    {
        return waitUntil([this, line]() { return dialogs.contains(line); }, ms);
    }

    // The run came to its end: done, or stopped with a warning.
    bool runEnds(int ms = 120000)
    {
        return waitUntil(
            [this]() { return dialogs.contains("info 工作完成") || !dialogs.filter("warning ").isEmpty(); },
            ms);
    }

    // Run-log entries of `type`, and with a value LIKE `value` when one is given.
    int logWith(const QString& type, const QString& value = QString())
    {
        const QVariantList rows =
            value.isNull() ? LogDB::query("SELECT count(*) AS n FROM log WHERE Type = ?", {type})
                           : LogDB::query("SELECT count(*) AS n FROM log WHERE Type = ? AND Value LIKE ?",
                                          {type, value});
        return rows.value(0).toMap().value("n").toInt();
    }

    servicetest::SpecialRig special;
    std::unique_ptr<Machine> edit;
    std::unique_ptr<Machine> machine;
    Work* root = nullptr;
    // What the operator saw, in order: "<dialog> <content>", "work <dialog> <msg>", "lamp <colour>",
    // "result1|2 <state>", "state <workState>".
    QStringList dialogs;

private:
    void record()
    {
        connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, this,
                [this](const QVariantMap& m) {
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
        connect(work(), &WorkEvent::workStateChanged, this,
                [this](const QString& s) { dialogs << "state " + s; });
    }

    std::unique_ptr<WorkFileDB> workDb;
    std::unique_ptr<LogDB> logDb;
    std::unique_ptr<SystemDB> systemDb;
    std::unique_ptr<EditFileDB> editDb;
};

} // namespace worktest
