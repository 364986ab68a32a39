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
//   without holding the thread (FlushFiles);
// - "Protection" through the safety service; then `workState` "Standby".
// Every setting of `workState` other than "standby" closes the head camera's video and ends standby;
// every setting other than "active" ends the active run.
//
// The warning that stopped a run (WorkSupport::stopWarning) is held in `refusal` until the operator
// has pressed it away ("read" from the popup) or presses Run or Step in standby, which closes it.
#include "action.h"

class QProcess;
class QTimer;
class SecuritySync;
class SyncPoint;
class WorkStandby;
class WorkActive;

// Debian's "sync", run `times` times one after the other, each waited for up to `limitMs` (then killed
// and logged, and the next run started). The step waits for them as a step waits, not by holding the
// thread: a flush slowed by a busy disk would otherwise freeze the pages (a run's warning not painted),
// the machine's watchers and the exchanges under way (a lamp command caught half-way holds its id,
// and the buzzer's command waits behind it).
class FlushFiles : public Action
{
    Q_OBJECT
public:
    FlushFiles(QState* parent, int times, int limitMs);

private:
    void runOnce();
    void finished(QProcess* sync);
    void drop();

    const int times;
    const int limitMs;
    int left = 0;
    QProcess* running = nullptr;
    QTimer* limit;
};

class Work : public Action
{
    Q_OBJECT
public:
    explicit Work(QState* parent);

    Action* const close;
    Action* const open;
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
