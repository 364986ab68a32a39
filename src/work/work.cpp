#include "work.h"

#include "database.h"
#include "eventobjects.h"
#include "gates.h"
#include "paths.h"
#include "runpy.h"
#include "securitysrv.h"
#include "workactive.h"
#include "workstandby.h"
#include "worksupport.h"

#include "logcategories.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <utility>

namespace {
WorkEvent* work() { return WorkEvent::workEventSolo; }

bool workShown()
{
    const PageEvent* page = PageEvent::pageEventSolo;
    return page->currentPageGet() == QLatin1String("file") && page->filePageGet() == QLatin1String("work");
}

QVariant md5(const QString& opt)
{
    return RunPy::callFunc(QStringLiteral("file.work_md5"), {opt, work()->currentFileGet()});
}

void video(const QString& srv)
{
    QVariantMap msg{{QStringLiteral("srv"), srv}, {QStringLiteral("cam"), QStringLiteral("Ucam")}};
    if (srv == QLatin1String("OpenVideo"))
        msg.insert(QStringLiteral("chl"), QStringLiteral("UcamPreview"));
    ImgEvent::imgEventSolo->cppMsg(msg);
}
}

FileFlush::FileFlush(QObject* parent, int times, int limitMs, int giveUpMs)
    : QObject(parent),
      kill([](QProcess* sync) { sync->kill(); }),
      times(times),
      limitMs(limitMs),
      giveUpMs(giveUpMs),
      limit(new QTimer(this))
{
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, &FileFlush::overdue);
}

// A run still under way when the program quits is cut, and the log says so. One given up is let go
// of unwaited: its QProcess would wait for it at its destruction, on a disk that does not answer.
FileFlush::~FileFlush()
{
    if (hung) {
        hung->disconnect(this);
        hung->setParent(nullptr);
    }
    if (!running)
        return;
    running->disconnect(this);
    qCWarning(lcWork).noquote()
        << QStringLiteral("work: files not flushed: the program quit during a sync, %1 more not run").arg(left);
    kill(running);
}

void FileFlush::request()
{
    if (hung) {
        qCWarning(lcWork).noquote()
            << QStringLiteral("work: files not flushed: the sync given up, started %1 ms ago, has not ended; "
                              "none is started while it lasts")
                   .arg(since.elapsed());
        return;
    }
    left = times;
    if (running)
        return;
    emit busyChanged(true);
    runOnce();
}

void FileFlush::runOnce()
{
    --left;
    auto* sync = new QProcess(this);
    running = sync;
    killed = false;
    since.start();
    connect(sync, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, sync]() { finished(sync); });
    connect(sync, &QProcess::errorOccurred, this, [this, sync](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finished(sync);
    });
    limit->start(limitMs);
    sync->start(QStringLiteral("sync"), QStringList());
}

// Past its limit a run is killed; past the kill, given up.
void FileFlush::overdue()
{
    if (!running)
        return;
    if (!killed) {
        killed = true;
        limit->start(giveUpMs);
        kill(running);
        return;
    }
    qCWarning(lcWork).noquote()
        << QStringLiteral("work: files not flushed: a sync has not ended %1 ms after it was killed; given up, "
                          "%2 more not run")
               .arg(giveUpMs)
               .arg(left);
    hung = std::exchange(running, nullptr);
    left = 0;
    emit busyChanged(false);
}

void FileFlush::finished(QProcess* sync)
{
    if (sync == hung) {
        qCWarning(lcWork).noquote()
            << QStringLiteral("work: the sync given up has ended, %1 ms after it started").arg(since.elapsed());
        hung = nullptr;
        sync->deleteLater();
        return;
    }
    if (sync != running)
        return;
    running = nullptr;
    limit->stop();
    sync->deleteLater();
    if (sync->error() != QProcess::UnknownError || sync->exitStatus() != QProcess::NormalExit ||
        sync->exitCode() != 0)
        qCWarning(lcWork).noquote()
            << QStringLiteral("work: sync did not complete: %1")
                   .arg(killed ? QStringLiteral("killed after %1 ms").arg(limitMs) : sync->errorString());
    if (left > 0)
        return runOnce();
    emit busyChanged(false);
}

FlushFiles::FlushFiles(QState* parent, FileFlush* flush) : Action(parent, QString())
{
    connect(flush, &FileFlush::busyChanged, this, [this](bool busy) {
        if (!busy)
            emit end();
    });
    bind([this, flush]() {
        flush->request();
        if (!flush->busy())
            emit end();
    });
}

Work::Work(QState* parent)
    : Action(parent, QString()),
      close(new Action(this, QStringLiteral("srv[work]:Close"))),
      open(new Action(this, QStringLiteral("srv[work]:Open"))),
      fileFlush(new FileFlush(this, 3, 10000)),
      waitEditSaved(new SyncPoint(open, 100)),
      load(new Action(open, QString())),
      sync(new SecuritySync(open)),
      core(new Action(open, QString())),
      ending(new Action(core, QString())),
      waitDb(new Delay(100, ending, QString())),
      flushFiles(new FlushFiles(ending, fileFlush)),
      waitSafe(new SyncPoint(ending, 20)),
      waitHead(new SecuritySync(ending)),
      standby(new WorkStandby(core)),
      active(new WorkActive(core))
{
    standby->setObjectName(QStringLiteral("srv[work]:Standby"));
    active->setObjectName(QStringLiteral("srv[work]:Active"));
    *this << *close ^ *open ^ *close;
    *open << *waitEditSaved ^ *load ^ *sync ^ *core;
    *core << *ending ^ *standby ^ *active ^ *ending;
    *ending << *waitDb ^ *flushFiles ^ *waitSafe ^ *waitHead ^ *new End(ending);
    sync->debug(0);
    waitHead->in.msg = {{QStringLiteral("srv"), QStringLiteral("Protection")}};
    waitHead->debug(0);

    close->enterWith([]() {
        if (work()->currentFileGet() != QLatin1String(" "))
            md5(QStringLiteral("save"));
    });
    open->enterWith([this]() {
        work()->workStateSet(QStringLiteral("init"));
        standby->prepare->afterRun = false;
    });
    waitEditSaved->syncRequestWith([this]() {
        if (EditEvent::editEventSolo->fileSavedGet())
            waitEditSaved->syncOver();
    });
    load->startWith([this]() { loadJob(); });
    work()->onCppMsgChanged([this](const QVariantMap& msg) {
        if (msg.contains(QStringLiteral("resume")))
            emit load->end();
    });

    // Every run ends here: the counters show where the job stands now (nothing current once done).
    ending->startWith([this]() {
        readCounters();
        work()->workStateSet(QStringLiteral("init"));
        SecurityEvent::SecurityEventSolo->airPumSet(false);
        AssembleEvent::AssembleEventSolo->busySet(false);
        SpecialEvent* special = SpecialEvent::SpecialEventSolo;
        special->affineBusySet(false);
        // Where the run asked a search that never started to look: no later search (the editor's
        // panel check, the bank calibration) may take them as its own.
        special->affineSeekSet({});
    });
    waitSafe->syncRequestWith([this]() {
        const SpecialEvent* sp = SpecialEvent::SpecialEventSolo;
        if (!sp->safe1BusyGet() && !sp->safe2BusyGet() && !sp->rplNzlBusyGet() && !sp->originFixBusyGet())
            waitSafe->syncOver();
    });
    ending->summary([]() { work()->workStateSet(QStringLiteral("Standby")); });

    standby->startWith([]() {
        video(QStringLiteral("OpenVideo"));
        work()->workStateSet(QStringLiteral("standby"));
    });
    // Runs after the active run's own start, whose checks may refuse the Run: a run refused there has
    // ended already, and nothing is switched on for it (the pump would go on after the warning, and
    // the page would be told "active" again only to be told "init" once more).
    active->startWith([this]() {
        standby->prepare->afterRun = true;
        if (work()->workStateGet() != QLatin1String("active"))
            return;
        work()->workStateSet(QStringLiteral("active"));
        SecurityEvent::SecurityEventSolo->airPumSet(true);
    });
    connect(fileFlush, &FileFlush::busyChanged, work(), [](bool busy) { work()->filesFlushingSet(busy); });
    connect(work(), &WorkEvent::workStateChanged, this, &Work::onWorkState);
    connect(DialogEvent::DialogEventSolo, &DialogEvent::qmlMsgChanged, this, &Work::onDialog);

    PageEvent* page = PageEvent::pageEventSolo;
    connect(page, &PageEvent::currentPageChanged, this, &Work::gate);
    connect(page, &PageEvent::filePageChanged, this, &Work::gate);
}

// Every setting counts, also to the same value; ending a step that is not active does nothing.
void Work::gate()
{
    if (workShown())
        emit close->end();
    else
        emit open->end();
}

void Work::onWorkState(const QString& state)
{
    // Run or Step pressed in standby (also by the start key, under the warning): the warning of the
    // run before has done its work.
    if (state == QLatin1String("active") && standby->active() && !work()->refusalGet().isEmpty()) {
        work()->refusalSet(QString());
        DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("warning")},
                                              {QStringLiteral("opt"), QStringLiteral("close")}});
    }
    if (state != QLatin1String("standby")) {
        video(QStringLiteral("CloseVideo"));
        emit standby->end();
    }
    if (state != QLatin1String("active"))
        emit active->end();
}

// The warning that stopped a run is held until the operator has pressed it away; another warning
// that took its place (the cover, the connection) brings it back when it goes.
void Work::onDialog(const QVariantMap& msg)
{
    const QString refusal = work()->refusalGet();
    if (refusal.isEmpty() || msg.value(QStringLiteral("dialog")).toString() != QLatin1String("warning"))
        return;
    const QString opt = msg.value(QStringLiteral("opt")).toString();
    if (opt == QLatin1String("read") && msg.value(QStringLiteral("content")).toString() == refusal)
        work()->refusalSet(QString());
    else if (opt == QLatin1String("closed"))
        WorkSupport::warning(refusal);
}

bool Work::holds(const QString& name)
{
    return WorkFileDB::db.db.isOpen() && QFileInfo(WorkFileDB::path()) == QFileInfo(Paths::workDir() + name);
}

// A changed file is loaded again, and so is one the work connection does not hold (the first
// opening after a start, or another job run in between): the strategy works on `currentFile`.
void Work::loadJob()
{
    const QString name = work()->currentFileGet();
    const bool changed = md5(QStringLiteral("chk-modify")).toString() == QLatin1String("true");
    if (changed || !holds(name)) {
        if (!loadFile(name)) {
            qCWarning(lcWork).noquote() << QStringLiteral("work: the job file %1 did not load").arg(name);
            readCounters(QVariantMap());
            emit open->end();
            return;
        }
        readCounters();
    }
    SpecialEvent::SpecialEventSolo->bulkClearSet(QStringLiteral("Bulk0"));
    if (RunPy::callFunc(QStringLiteral("database.work_strategy"), {QStringLiteral("is-over"), name}).toString()
        == QLatin1String("false")) {
        work()->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("resume")}, {QStringLiteral("opt"), QStringLiteral("open")}});
        return;
    }
    emit load->end();
}

// The counters the work page shows, as the strategy has them: where the pass goes on and how many
// components the job has. What it does not say (also a failed call) shows nothing, never a guess.
void Work::readCounters()
{
    readCounters(RunPy::callFunc(QStringLiteral("database.work_strategy"),
                                 {QStringLiteral("work-status"), work()->currentFileGet()})
                     .toMap());
}

void Work::readCounters(const QVariantMap& status)
{
    work()->currentPanelNumSet(status.value(QStringLiteral("currentPanel"), 0).toInt());
    work()->currentCompNumSet(status.value(QStringLiteral("currentComp"), -1).toInt());
    work()->sumCompNumSet(status.value(QStringLiteral("compCount"), -1).toInt());
}

// A job file without its Thickness row would keep the previous job's board thickness: not loaded.
bool Work::loadFile(const QString& name)
{
    if (WorkFileDB::load(name) && work()->syncFromDatabase())
        return true;
    WorkFileDB::db.close();
    return false;
}
