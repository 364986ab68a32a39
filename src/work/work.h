#pragma once
// The production run's root. While the work page is on screen (`currentPage` "file", `filePage`
// "work" of "pageEvent") it is in `srv[work]:Open`: it waits until job editing has settled its save
// question, loads the job file when it changed or is not the one the work connection holds, asks
// whether to resume an unfinished job, and then runs for ever protection (`ending`), standby and the
// active run. Leaving the page returns it to `srv[work]:Close`, which keeps the job file's digest.
//
// Contract of the protection step `ending`:
// - `workState` "init", the air pump off, the assembly and the affine alignment stopped; the nozzle
//   change and the origin correction cannot be stopped, so their flags are left to them and
//   `waitSafe` waits until they, and the post-placement checks of both heads, are idle;
// - the file systems are flushed (Debian's "sync", three times, each with a time limit), waited for
//   without holding the thread (FlushFiles); the flush is the program's (FileFlush) and goes on when
//   the page is left during it;
// - "Protection" through the safety service; then `workState` "Standby".
// Every setting of `workState` other than "standby" closes the head camera's video and ends standby;
// every setting other than "active" ends the active run.
//
// The warning that stopped a run (WorkSupport::stopWarning) is held in `refusal` until the operator
// has pressed it away ("read" from the popup) or presses Run or Step in standby, which closes it.
#include "action.h"

#include <QElapsedTimer>

#include <functional>

class QProcess;
class QTimer;
class SecuritySync;
class SyncPoint;
class WorkStandby;
class WorkActive;

// Debian's "sync", run `times` times one after the other, each waited for up to `limitMs` (then killed
// and logged, and the next run started), without holding the thread: a flush slowed by a busy disk
// would otherwise freeze the pages (a run's warning not painted), the machine's watchers and the
// exchanges under way (a lamp command caught half-way holds its id, and the buzzer's command waits
// behind it).
//
// The flush is the program's, not the step's that asked for it: leaving the work page (or stopping
// its machine) does not cut it, every run asked for is made, and the log says so when one is not
// (it failed, was killed past its limit, or the program quit meanwhile). A request made while a run
// is under way is served by `times` runs started after it. A run that outlives its kill by
// `giveUpMs` (an uninterruptible wait on a disk that does not answer) is given up: logged, the flush
// idle again, and no run started while it lives, since each would hang alike; its late end is logged.
class FileFlush : public QObject
{
    Q_OBJECT
public:
    static constexpr int GiveUpMs = 3000;

    FileFlush(QObject* parent, int times, int limitMs, int giveUpMs = GiveUpMs);
    ~FileFlush() override;

    void request();
    bool busy() const { return running != nullptr; }
    // How a run past its limit is stopped; a test stands in a kill that does nothing, as SIGKILL does
    // for a run waiting on a hung disk.
    std::function<void(QProcess*)> kill;

signals:
    void busyChanged(bool busy);

private:
    void runOnce();
    void overdue();
    void finished(QProcess* sync);

    const int times;
    const int limitMs;
    const int giveUpMs;
    int left = 0;                // runs asked for and not started yet
    QProcess* running = nullptr; // the run waited for
    QProcess* hung = nullptr;    // a run given up that has not ended yet
    bool killed = false;         // the run under way was killed past its limit
    QTimer* limit;
    QElapsedTimer since; // the run under way, or the one given up
};

// The protection step's flush: asks the program's FileFlush for its runs and passes once it is idle.
// Left, it leaves the flush going.
class FlushFiles : public Action
{
    Q_OBJECT
public:
    FlushFiles(QState* parent, FileFlush* flush);
};

class Work : public Action
{
    Q_OBJECT
public:
    explicit Work(QState* parent);

    Action* const close;
    Action* const open;
    FileFlush* const fileFlush;
    SyncPoint* const waitEditSaved;
    Action* const load;
    SecuritySync* const sync;
    Action* const core;
    Action* const ending;
    Delay* const waitDb;
    FlushFiles* const flushFiles;
    SyncPoint* const waitSafe;
    SecuritySync* const waitHead;
    WorkStandby* const standby;
    WorkActive* const active;

    // Whether the work connection holds the job file `name` of the work directory.
    static bool holds(const QString& name);

private:
    void gate();
    void loadJob();
    bool loadFile(const QString& name);
    static void readCounters();
    static void readCounters(const QVariantMap& status);
    void onWorkState(const QString& state);
    void onDialog(const QVariantMap& msg);
};
