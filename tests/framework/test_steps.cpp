// The step engine: signal order, chains, branches, parallel steps, delays, gates and machines.
#include "action.h"
#include "eventobjects.h"
#include "gates.h"
#include "machine.h"

#include "logcapture.h"
#include "steprun.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStateMachine>
#include <QTimer>
#include <QtTest>

using testkit::LogCapture;
using testkit::StepRun;

namespace {
// Records a step's signals into a shared trace as "<name>:<signal>".
void trace(Action* step, QStringList& out)
{
    // The name is copied when the callables are attached. `out` is captured by reference and is
    // declared before the StepRun in every test that traces, so it outlives the machine.
    const QString n = step->objectName();
    step->startWith([&out, n]() { out << n + ":start"; });
    step->bind([&out, n]() { out << n + ":callBindng"; });
    step->summary([&out, n]() { out << n + ":sumUp"; });
    step->endWith([&out, n]() { out << n + ":end"; });
    step->abortWith([&out, n]() { out << n + ":abort"; });
}
}

class TestSteps : public QObject
{
    Q_OBJECT
private slots:
    // Step a holds only an End. Entering a runs start and callBindng; its End then brings sumUp
    // and end, after which b is entered. b is still active, so it has no sumUp or end.
    void emptyChainEmitsInOrder()
    {
        QStringList out;
        StepRun rig(QStringLiteral("root"));
        auto* step = new Action(rig.root, QStringLiteral("a"));
        auto* after = new Action(rig.root, QStringLiteral("b"));
        *step << *new End(step);
        *rig.root << *step ^ *after;
        trace(step, out);
        trace(after, out);
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(after->active(), 2000);
        QCOMPARE(out, (QStringList{"a:start", "a:callBindng", "a:sumUp", "a:end", "b:start", "b:callBindng"}));
    }

    // The parent's start and callBindng run before the child's callables. The child's summary runs
    // while the child is still active and before the parent's sumUp.
    void parentCallablesRunBeforeChildren()
    {
        QStringList out;
        StepRun rig(QStringLiteral("root"));
        auto* child = new Action(rig.root, QStringLiteral("child"));
        auto* end = new End(rig.root);
        *rig.root << *child ^ *end;
        *child << *new End(child);
        trace(rig.root, out);
        child->startWith([&]() { out << "parent fills child"; });
        child->bind([&]() { out << "child binds"; });
        child->summary([&]() { out << QString("parent reads child, child active=%1").arg(child->active()); });
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(out.contains("root:end"), 2000);
        QCOMPARE(out, (QStringList{"root:start", "root:callBindng", "parent fills child", "child binds",
                                   "parent reads child, child active=1", "root:sumUp", "root:end"}));
    }

    // The abort transition added by next() is taken instead of the end link, so normal is never
    // entered and leaves no trace.
    void branchFollowsAbort()
    {
        QStringList out;
        StepRun rig(QStringLiteral("root"));
        auto* step = new Action(rig.root, QStringLiteral("step"));
        auto* normal = new Action(rig.root, QStringLiteral("normal"));
        auto* recovery = new Action(rig.root, QStringLiteral("recovery"));
        *rig.root << *step ^ *normal;
        step->next(recovery, step, &Action::abort);
        step->bind([step]() { emit step->abort(); });
        trace(normal, out);
        trace(recovery, out);
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(recovery->active(), 2000);
        QVERIFY(!normal->active());
        QCOMPARE(out, (QStringList{"recovery:start", "recovery:callBindng"}));
    }

    // The branch waiting 30 ms is created first, so the order check below depends on the waits
    // rather than on creation order. The parallel step must end once, only after both branches
    // have ended.
    void parallelEndsOnceAfterEveryChild()
    {
        QStringList out;
        StepRun rig(QStringLiteral("root"));
        auto* par = new Action(QState::ParallelStates, rig.root, QStringLiteral("par"));
        *rig.root << *par ^ *new End(rig.root);
        QList<Delay*> kids;
        for (int ms : {30, 5}) {
            auto* branch = new Action(par, QStringLiteral("branch%1").arg(ms));
            auto* wait = new Delay(ms, branch, QString());
            *branch << *wait ^ *new End(branch);
            trace(branch, out);
        }
        trace(par, out);
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(out.contains("par:end"), 2000);
        QCOMPARE(out.count("par:end"), 1);
        QCOMPARE(out.count("par:sumUp"), 1);
        QVERIFY(out.indexOf("branch30:end") < out.indexOf("par:sumUp"));
        QVERIFY(out.indexOf("branch5:end") < out.indexOf("branch30:end"));
    }

    void handlerEndEntersNextBeforeItReturns()
    {
        StepRun rig(QStringLiteral("root"));
        // Nothing ends this step by itself; the test ends it by hand below.
        auto* wait = new Action(rig.root, QString());
        auto* next = new Action(rig.root, QString());
        *rig.root << *wait ^ *next;
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(wait->active(), 2000);
        // The end is emitted from the test, outside any transition. By the time emit returns, the
        // next step is already active.
        emit wait->end();
        QVERIFY(next->active());
    }

    // A signal emitted while the machine is idle (from a timer) runs the callables attached to it
    // first, wherever they were attached with respect to the link, then takes the transition, and
    // only then does the emitting handler go on.
    void idleSignalRunsItsCallablesFirst_data()
    {
        // In the abort case the transition is on holder and triggered by a's abort. In the end
        // case, a is linked straight to b.
        QTest::addColumn<bool>("abort");  // a child's abort its parent branches on; else a step's own end
        QTest::addColumn<bool>("attachedAfterLink");
        QTest::newRow("end, callable attached before the link") << false << false;
        QTest::newRow("end, callable attached after the link") << false << true;
        QTest::newRow("a child's abort, callable attached after the parent's link") << true << true;
    }
    void idleSignalRunsItsCallablesFirst()
    {
        QFETCH(bool, abort);
        QFETCH(bool, attachedAfterLink);
        QStringList out;
        StepRun rig(QStringLiteral("root"));
        auto* holder = new Action(rig.root, QString());
        auto* a = new Action(holder, QString());
        auto* b = new Action(rig.root, QString());
        *holder << *a;
        const auto attach = [&]() {
            if (abort)
                a->abortWith([&]() { out << "a.abortWith callable"; });
            else
                a->endWith([&]() { out << "a.endWith callable"; });
        };
        if (!attachedAfterLink)
            attach();
        *rig.root << *holder;
        if (abort)
            holder->next(b, a, &Action::abort);
        else
            *a ^ *b;
        if (attachedAfterLink)
            attach();
        b->startWith([&]() { out << "b.start"; });
        // The timer fires while the machine is idle, so the emit does not come from inside a
        // transition.
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [&]() {
            if (abort)
                emit a->abort();
            else
                emit a->end();
            out << QStringLiteral("after the emit, b active %1").arg(b->active());
        });
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(a->active(), 2000);
        timer.start(0);
        // The run is done once it holds three entries: the callable, b's start, and the line
        // written after the emit.
        QTRY_COMPARE_WITH_TIMEOUT(out.size(), 3, 2000);
        QCOMPARE(out, (QStringList{abort ? "a.abortWith callable" : "a.endWith callable", "b.start",
                                   "after the emit, b active 1"}));
    }

    // Entry is logged as `--> "name"` and exit as `    "name" -->`. Quiet logs nothing after
    // debug(0). root and last are entered but never left, so they have no exit line. last, made
    // with a null QString, has no entry line either, unlike blank, whose name is an empty string.
    void entryAndExitLines()
    {
        LogCapture capture;
        StepRun rig(QStringLiteral("root"));
        auto* named = new Action(rig.root, QStringLiteral("Locate"));
        auto* blank = new Action(rig.root, QStringLiteral(""));
        auto* silent = new Action(rig.root, QStringLiteral("Quiet"));
        silent->debug(0);
        auto* last = new Action(rig.root, QString());
        *rig.root << *named ^ *blank ^ *silent ^ *last;
        for (Action* s : {named, blank, silent})
            s->bind([s]() { emit s->end(); });
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(last->active(), 2000);
        QCOMPARE(capture.lines(), (QStringList{"--> \"root\"", "--> \"Locate\"", "    \"Locate\" -->", "--> \"\"",
                                     "    \"\" -->"}));
    }

    void debugTwoTracesSignals()
    {
        StepRun rig(QStringLiteral("root"));
        auto* step = new Action(rig.root, QStringLiteral("s"));
        *rig.root << *step;
        *step << *new End(step);
        // debug(2) adds a `"name" ~~~ signal` line for each of the step's signals. The capture
        // starts before the machine, so no line is missed.
        step->debug(2);
        LogCapture capture;
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(capture.lines().contains("\"s\" ~~~ end"), 2000);
        QCOMPARE(capture.lines().filter("~~~"), (QStringList{"\"s\" ~~~ start", "\"s\" ~~~ callBindng", "\"s\" ~~~ sumUp",
                                                   "\"s\" ~~~ end"}));
    }

    // Entering a 0 ms Delay arms its timer; the wait ends on a later pass of the event loop, never
    // inside the transition that entered it. The step before is ended by hand, so the whole entry,
    // the timer's arming included, has happened when emit returns.
    void delayZeroEndsOnNextPass()
    {
        StepRun rig(QStringLiteral("root"));
        auto* before = new Action(rig.root, QString());
        auto* wait = new Delay(0, rig.root, QString());
        auto* after = new Action(rig.root, QString());
        *rig.root << *before ^ *wait ^ *after;
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(before->active(), 2000);
        // Ending before by hand enters the Delay within this emit. Right after it the wait is
        // active and after is not, even for 0 ms.
        emit before->end();
        QVERIFY(wait->active());
        QVERIFY(!after->active());
        QTRY_VERIFY_WITH_TIMEOUT(after->active(), 2000);
    }

    // Leaving a Delay early and entering it again must wait the full time from the new entry.
    void delayReenteredWaitsFullTime()
    {
        StepRun rig(QStringLiteral("root"));
        auto* hold = new Action(rig.root, QString());
        auto* wait = new Delay(200, hold, QString());
        *hold << *wait ^ *new End(hold);
        auto* elsewhere = new Action(rig.root, QString());
        auto* done = new Action(rig.root, QString());
        *rig.root << *hold ^ *done;
        // Aborting hold leaves it for elsewhere. Ending elsewhere enters hold again, and so its
        // Delay again.
        hold->next(elsewhere, hold, &Action::abort);
        elsewhere->next(hold, elsewhere, &Action::end);
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(wait->active(), 2000);
        QTest::qWait(120);
        emit hold->abort();  // leave with 80 ms left on the first wait
        emit elsewhere->end();  // and enter again at once
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(done->active(), 3000);
        // If the first wait's timer were still running, done would come about 80 ms after
        // re-entry. Requiring at least 190 ms allows timer slack around the full 200.
        QVERIFY2(clock.elapsed() >= 190, qPrintable(QString::number(clock.elapsed())));
    }

    // A time set while the Delay waits leaves that wait as it is and governs the next entry.
    void setTimeAppliesToNextEntry()
    {
        StepRun rig(QStringLiteral("root"));
        auto* before = new Action(rig.root, QString());
        auto* wait = new Delay(20, rig.root, QString());
        auto* after = new Action(rig.root, QString());
        *rig.root << *before ^ *wait ^ *after;
        // After a loop signal, the Delay is entered a second time, which is when the new time
        // applies.
        after->next(wait, after, &Action::loop);
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(before->active(), 2000);
        emit before->end();
        QVERIFY(wait->active());
        wait->setTime(1000);
        // Read off the running timer, not off the clock: a busy machine may stall the loop longer
        // than the new time's difference.
        const QTimer* running = wait->findChild<QTimer*>();
        QVERIFY(running && running->isActive());
        // The running timer keeps its 20 ms interval after setTime(1000).
        QCOMPARE(running->interval(), 20);
        QTRY_VERIFY_WITH_TIMEOUT(after->active(), 3000);
        QElapsedTimer clock;
        clock.start();
        emit after->loop();
        QVERIFY(wait->active());
        QTRY_VERIFY_WITH_TIMEOUT(after->active(), 3000);
        // The second entry waits the new 1000 ms. 990 allows slack.
        QVERIFY2(clock.elapsed() >= 990, qPrintable(QString::number(clock.elapsed())));
    }

    // One request per full period, the first a period after entry; syncOver() ends the step and
    // no request follows.
    void syncPointRequestsEachPeriodUntilOver()
    {
        StepRun rig(QStringLiteral("root"));
        auto* before = new Action(rig.root, QString());
        // The second argument is the period, here 20 ms.
        auto* sync = new SyncPoint(rig.root, 20);
        auto* done = new Action(rig.root, QString());
        *rig.root << *before ^ *sync ^ *done;
        QElapsedTimer clock;
        QList<qint64> requestTimes;
        bool summed = false;
        sync->syncRequestWith([&]() {
            requestTimes << clock.elapsed();
            // The third request calls syncOver(), which ends the step.
            if (requestTimes.size() == 3)
                sync->syncOver();
        });
        sync->summary([&]() { summed = true; });
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(before->active(), 2000);
        clock.start();
        emit before->end();
        QTRY_VERIFY_WITH_TIMEOUT(done->active(), 2000);
        const qint64 ended = clock.elapsed();
        // 60 ms more spans three periods, long enough for any further request to show.
        QTest::qWait(60);
        QCOMPARE(requestTimes.size(), 3);
        QVERIFY(summed);
        for (int i = 0; i < requestTimes.size(); ++i)
            QVERIFY2(requestTimes[i] >= 20 * (i + 1) - 1, qPrintable(QString::number(requestTimes[i])));
        QVERIFY2(ended >= 59, qPrintable(QString::number(ended)));
    }

    void syncPointNeverRequestsAtEntry()
    {
        StepRun rig(QStringLiteral("root"));
        // A 50 ms period leaves a clear gap in which no request may come.
        auto* sync = new SyncPoint(rig.root, 50);
        *rig.root << *sync;
        int requests = 0;
        sync->syncRequestWith([&]() { ++requests; });
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(sync->active(), 2000);
        QCOMPARE(requests, 0);
        QTRY_COMPARE_WITH_TIMEOUT(requests, 1, 2000);
    }

    void checkPointTable_data()
    {
        // Read from these rows: an open cover holds the gate. With the cover closed, Pause holds
        // it only in an active run while the file page shows work and no special task is busy. In
        // step mode, a gate that passes sets Pause.
        QTest::addColumn<bool>("cover");
        QTest::addColumn<bool>("specialBusy");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("filePage");
        QTest::addColumn<QString>("workState");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<bool>("stepMode");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<bool>("pauseAfter");
        QTest::newRow("idle") << true << false << "manual" << "manual" << "" << true << false << true << true;
        QTest::newRow("cover open") << false << false << "manual" << "manual" << "" << false << false << false << false;
        QTest::newRow("cover open, special busy") << false << true << "file" << "work" << "active" << false << false << false << false;
        QTest::newRow("special busy, paused run") << true << true << "file" << "work" << "active" << true << false << true << true;
        QTest::newRow("paused run") << true << false << "file" << "work" << "active" << true << false << false << true;
        QTest::newRow("running") << true << false << "file" << "work" << "active" << false << false << true << false;
        QTest::newRow("step mode lets one through") << true << false << "file" << "work" << "active" << false << true << true << true;
        QTest::newRow("step mode paused") << true << false << "file" << "work" << "active" << true << true << false << true;
        QTest::newRow("active, edit page") << true << false << "file" << "edit" << "active" << true << true << true << true;
        QTest::newRow("active, other main page") << true << false << "tools" << "work" << "active" << true << false << true << true;
        QTest::newRow("standby") << true << false << "file" << "work" << "standby" << true << false << true << true;
    }

    void checkPointTable()
    {
        QFETCH(bool, cover);
        QFETCH(bool, specialBusy);
        QFETCH(QString, page);
        QFETCH(QString, filePage);
        QFETCH(QString, workState);
        QFETCH(bool, pause);
        QFETCH(bool, stepMode);
        QFETCH(bool, passes);
        QFETCH(bool, pauseAfter);
        // The singletons are set before the gate is built, so its first check sees these values.
        setGateWorld(cover, specialBusy, page, filePage, workState, pause, stepMode);

        StepRun rig(QStringLiteral("root"));
        auto* gate = new CheckPoint(rig.root);
        // debug(0) keeps the gate's log lines out of the test output.
        gate->debug(0);
        auto* done = new Action(rig.root, QString());
        *rig.root << *gate ^ *done;
        rig.machine.start();
        if (passes) {
            QTRY_VERIFY_WITH_TIMEOUT(done->active(), 2000);
        } else {
            // A gate that holds is given 250 ms and must still be active afterwards.
            QTest::qWait(250);
            QVERIFY(gate->active());
        }
        QCOMPARE(WorkEvent::workEventSolo->pauseGet(), pauseAfter);
        // The shared singletons are reset to the idle state (cover closed, manual pages, no run,
        // paused), so later tests start from the same world.
        setGateWorld(true, false, "manual", "manual", "", true, false);
    }

    // The stands of a running job the gate counts, each once as it begins: the operator's Pause (also one
    // pressed and lifted within a motion no gate polls), the cover opened; not the pause a gate sets after
    // its step in step mode, nor a pause or an open cover while no run is active, nor Run, a closed
    // cover, or the same state set again.
    void standsCounted_data()
    {
        QTest::addColumn<QString>("workState");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("counted");
        QTest::newRow("the operator's Pause") << "active" << QStringList{"pause"} << 1;
        QTest::newRow("Pause and Run within one motion") << "active" << QStringList{"pause", "run"} << 1;
        QTest::newRow("Pause set again while paused") << "active" << QStringList{"pause", "pause"} << 1;
        QTest::newRow("Pause, Run, Pause") << "active" << QStringList{"pause", "run", "pause"} << 2;
        QTest::newRow("the gate's own pause in step mode") << "active" << QStringList{"step", "gate", "step", "gate"} << 0;
        QTest::newRow("a Step after the operator's Pause") << "active" << QStringList{"pause", "step", "gate"} << 1;
        QTest::newRow("the cover opened") << "active" << QStringList{"open"} << 1;
        QTest::newRow("the cover read open at every poll") << "active" << QStringList{"open", "open", "open"} << 1;
        QTest::newRow("the cover opened twice") << "active" << QStringList{"open", "close", "open", "close"} << 2;
        QTest::newRow("the cover opened while paused") << "active" << QStringList{"pause", "open"} << 2;
        QTest::newRow("Pause in standby") << "standby" << QStringList{"pause", "run"} << 0;
        QTest::newRow("the cover opened in standby") << "standby" << QStringList{"open", "close"} << 0;
        QTest::newRow("no job") << "" << QStringList{"pause", "open"} << 0;
    }

    void standsCounted()
    {
        QFETCH(QString, workState);
        QFETCH(QStringList, events);
        QFETCH(int, counted);
        // Each case starts with the cover closed, no pause and no step mode, in the given work
        // state.
        setGateWorld(true, false, "file", "work", workState, false, false);
        // The stand count is static and shared across tests, so only the change made by this case
        // is compared.
        const int before = CheckPoint::stands();
        WorkEvent* work = WorkEvent::workEventSolo;
        for (const QString& e : events) {
            if (e == "pause" || e == "run")
                work->pauseSet(e == "pause");
            else if (e == "step") { // the step button: step mode, the pause lifted
                work->stepModeSet(true);
                work->pauseSet(false);
            } else if (e == "gate")
                QVERIFY(CheckPoint::passes());
            else
                SecurityEvent::SecurityEventSolo->safeCoverSet(e == "close");
        }
        QCOMPARE(CheckPoint::stands() - before, counted);
        setGateWorld(true, false, "manual", "manual", "", true, false);
    }

    void stepModeSecondGateWaitsForResume()
    {
        // Step mode in an active run: the first gate passes and sets Pause, so the second gate
        // holds.
        setGateWorld(true, false, "file", "work", "active", false, true);
        StepRun rig(QStringLiteral("root"));
        auto* first = new CheckPoint(rig.root);
        auto* second = new CheckPoint(rig.root);
        first->debug(0);
        second->debug(0);
        auto* done = new Action(rig.root, QString());
        *rig.root << *first ^ *second ^ *done;
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(second->active(), 2000);
        QTest::qWait(250);
        QVERIFY(second->active());
        QVERIFY(WorkEvent::workEventSolo->pauseGet());
        // Lifting Pause lets the second gate through, and it sets Pause again.
        WorkEvent::workEventSolo->pauseSet(false);
        QTRY_VERIFY_WITH_TIMEOUT(done->active(), 2000);
        QVERIFY(WorkEvent::workEventSolo->pauseGet());
        setGateWorld(true, false, "manual", "manual", "", true, false);
    }

    void coverClosingReleasesGate()
    {
        // With the cover open and no run, only closing the cover can release the gate.
        setGateWorld(false, false, "manual", "manual", "", true, false);
        StepRun rig(QStringLiteral("root"));
        auto* gate = new CheckPoint(rig.root);
        gate->debug(0);
        auto* done = new Action(rig.root, QString());
        *rig.root << *gate ^ *done;
        rig.machine.start();
        QTest::qWait(150);
        QVERIFY(gate->active());
        SecurityEvent::SecurityEventSolo->safeCoverSet(true);
        QTRY_VERIFY_WITH_TIMEOUT(done->active(), 1000);
    }

    void machineReopensFromInitialStates()
    {
        int rootEntries = 0;
        Action* first = nullptr;
        Action* second = nullptr;
        // The machine listens to ToolsEvent messages. Its builder makes a root that runs first
        // into second.
        Machine m(QStringLiteral("tools_machine"), ToolsEvent::ToolsEventSolo.get(), [&](QState* parent) {
            auto* root = new Action(parent, QString());
            first = new Action(root, QString());
            second = new Action(root, QString());
            *root << *first ^ *second;
            first->bind([&]() { emit first->end(); });
            root->startWith([&]() { ++rootEntries; });
            return root;
        });
        ToolsEvent::ToolsEventSolo->cppMsg({{"machine", "open"}});
        QTRY_VERIFY_WITH_TIMEOUT(second->active(), 2000);
        // A message under another key leaves the machine running.
        ToolsEvent::ToolsEventSolo->cppMsg({{"other", "open"}});
        QVERIFY(m.machine->isRunning());
        ToolsEvent::ToolsEventSolo->cppMsg({{"machine", "close"}});
        QTRY_VERIFY_WITH_TIMEOUT(!m.machine->isRunning(), 2000);
        ToolsEvent::ToolsEventSolo->cppMsg({{"machine", "open"}});
        // Opening again enters root a second time and runs on to second. The machine starts from
        // its initial states, not from where it stopped.
        QTRY_COMPARE_WITH_TIMEOUT(rootEntries, 2, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(second->active(), 2000);
        ToolsEvent::ToolsEventSolo->cppMsg({{"machine", "close"}});
        QTRY_VERIFY_WITH_TIMEOUT(!m.machine->isRunning(), 2000);
    }

    // An end emitted for a step that is not active yet is dropped, even when the step before it ends
    // first in the same step and so enters it before the machine would take the early end.
    void endBeforeActiveIsDropped()
    {
        StepRun rig(QStringLiteral("root"));
        auto* first = new Action(rig.root, QString());
        auto* second = new Action(rig.root, QString());
        auto* third = new Action(rig.root, QString());
        *rig.root << *first ^ *second ^ *third;
        // first's end enters second at once, so second's end is emitted before second is active.
        // The machine drops it, and second is still active 20 ms later.
        first->bind([&]() {
            emit first->end();
            emit second->end();
        });
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(second->active(), 2000);
        QTest::qWait(20);
        QVERIFY(second->active());
        // An end emitted while second is active takes effect before emit returns.
        emit second->end();
        QVERIFY(third->active());
    }

    // A start a service holds for the end of a step does not run when that step asked the service's
    // host to stop: the service stops with its host.
    void heldServiceStartDroppedWhenHostStops()
    {
        QStringList out;
        StepMachine machine;
        // The host runs the two services a and b in parallel.
        auto* host = new Action(QState::ParallelStates, &machine, QString());
        machine.setInitialState(host);
        auto* a = new MachineStep(host, QString());
        auto* b = new MachineStep(host, QString());
        auto* waitA = new Action(a, QString());
        auto* goA = new Action(a, QString());
        auto* waitB = new Action(b, QString());
        auto* runB = new Action(b, QString());
        *a << *waitA ^ *goA;
        *b << *waitB ^ *runB;
        // Ending waitB would start B's runB at the end of this step, but the stop comes first, so
        // runB's callable never runs.
        goA->bind([&]() {
            emit waitB->end();
            machine.stop();
            out << "A asked its host to stop";
        });
        runB->bind([&]() { out << "B runs"; });
        machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(waitA->active() && waitB->active(), 2000);
        emit waitA->end();
        QTRY_VERIFY_WITH_TIMEOUT(!machine.isRunning(), 2000);
        QTest::qWait(20);
        QCOMPARE(out, QStringList{"A asked its host to stop"});
        // Both services stopped along with their host.
        QVERIFY(!b->isRunning() && !a->isRunning());
    }

    // A service hosted beside another runs in a machine of its own. What one service starts in another
    // during a step runs at the end of that step, as it did when both were regions of one machine:
    // the starting step's own handlers all run first. The started service then runs on until it
    // waits before the starting one takes its next step (as regions of one machine they took turns,
    // one step each): the two run side by side and nothing orders their later steps.
    void serviceStartedDuringAStepRunsAfterIt()
    {
        QStringList out;
        StepMachine machine;
        auto* host = new Action(QState::ParallelStates, &machine, QString());
        machine.setInitialState(host);
        auto* a = new MachineStep(host, QStringLiteral("A"));
        auto* b = new MachineStep(host, QStringLiteral("B"));
        auto* waitA = new Action(a, QString());
        auto* goA = new Action(a, QString());
        auto* waitB = new Action(b, QString());
        auto* runB = new Action(b, QString());
        auto* nextA = new Action(a, QString());
        auto* nextB = new Action(b, QString());
        *a << *waitA ^ *goA ^ *nextA;
        *b << *waitB ^ *runB ^ *nextB;
        goA->bind([&]() {
            out << "A starts B";
            emit waitB->end();
            out << "A's step goes on";
        });
        // Two callables bound to goA run in the order they were attached. The second one ends goA.
        goA->bind([&]() {
            out << "A's step ends";
            emit goA->end();
        });
        runB->bind([&]() {
            out << "B runs";
            emit runB->end();
        });
        nextA->bind([&]() { out << "A's next step"; });
        nextB->bind([&]() { out << "B's next step"; });
        machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(waitA->active() && waitB->active(), 2000);
        // Each step reports the service that runs it.
        QCOMPARE(waitA->machine(), a);
        QCOMPARE(waitB->machine(), b);
        // The top machine holds only host, a and b. The steps inside a and b belong to their own
        // machines.
        QCOMPARE(machine.configuration().size(), 3);
        emit waitA->end();
        // Checked straight after emit returns: the whole exchange, B's next step included, has
        // already run.
        QCOMPARE(out, (QStringList{"A starts B", "A's step goes on", "A's step ends", "B runs", "B's next step",
                                   "A's next step"}));
        QVERIFY(nextA->active() && nextB->active());
    }

    // A hosted service's steps are entered within its host's entry, after the service's own start
    // and callBindng, and stop within the host's stop: never a pass of the event loop later.
    void serviceRunsWithinItsHostsEntryAndStop()
    {
        QStringList out;
        StepMachine machine;
        auto* host = new Action(QState::ParallelStates, &machine, QStringLiteral("host"));
        machine.setInitialState(host);
        auto* service = new MachineStep(host, QStringLiteral("service"));
        auto* wait = new Action(service, QStringLiteral("wait"));
        *service << *wait;
        service->bind([&]() { out << "service:callBindng"; });
        wait->bind([&]() { out << "wait:callBindng"; });
        int starts = 0;
        // started comes after the host's entry, by which time the service's wait is already
        // active.
        connect(&machine, &QStateMachine::started, this, [&]() {
            ++starts;
            out << QStringLiteral("host started, wait %1").arg(wait->active() && service->isRunning());
        });
        // Told after the host's own stopped handlers, the service's among them.
        connect(&machine, &QStateMachine::runningChanged, this, [&](bool running) {
            if (!running)
                out << QStringLiteral("host stopped, service running %1").arg(service->isRunning());
        });
        // A second round checks that the host starts and stops its service the same way again.
        for (int round = 1; round <= 2; ++round) {
            out.clear();
            machine.start();
            QTRY_COMPARE_WITH_TIMEOUT(starts, round, 2000);
            machine.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!machine.isRunning(), 2000);
            QCOMPARE(out, (QStringList{"service:callBindng", "wait:callBindng", "host started, wait 1",
                                       "host stopped, service running 0"}));
        }
    }

    // A Delay's end comes after what was queued to its machine before the wait ran out, whether the
    // step before queued it or a timer that ran out just before it.
    void delayEndsAfterWhatItsStepQueued_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("0 ms") << 0;
        QTest::newRow("5 ms") << 5;
    }

    void delayEndsAfterWhatItsStepQueued()
    {
        QFETCH(int, ms);
        QStringList out;
        StepRun rig(QStringLiteral("root"));
        auto* before = new Action(rig.root, QString());
        auto* wait = new Delay(ms, rig.root, QString());
        auto* after = new Action(rig.root, QString());
        *rig.root << *before ^ *wait ^ *after;
        // Posts the entry to the machine's event queue, so it runs on a later pass of the event
        // loop.
        auto queue = [&](const QString& what) {
            QMetaObject::invokeMethod(&rig.machine, [&out, what]() { out << what; }, Qt::QueuedConnection);
        };
        QTimer first;
        first.setSingleShot(true);
        // A precise timer with the same ms as the Delay, started just before the Delay is entered,
        // so it runs out just before the wait does.
        first.setTimerType(Qt::PreciseTimer);
        connect(&first, &QTimer::timeout, this, [&]() { queue("queued as the time ran out"); });
        // The step queues first, then starts the timer, then ends itself, so the Delay is entered
        // after both.
        before->bind([&]() {
            queue("queued by the step");
            first.start(ms);
            emit before->end();
        });
        after->bind([&]() { out << "wait ended"; });
        rig.machine.start();
        QTRY_VERIFY_WITH_TIMEOUT(after->active(), 2000);
        QCOMPARE(out, (QStringList{"queued by the step", "queued as the time ran out", "wait ended"}));
    }

private:
    // Sets every input the gates read through the shared singletons. Tests that change them call
    // this again at the end to restore the idle state.
    static void setGateWorld(bool cover, bool special, const QString& page, const QString& filePage,
                             const QString& workState, bool pause, bool stepMode)
    {
        SecurityEvent::SecurityEventSolo->safeCoverSet(cover);
        SpecialEvent::SpecialEventSolo->originFixBusySet(special);
        PageEvent::pageEventSolo->currentPageSet(page);
        PageEvent::pageEventSolo->filePageSet(filePage);
        WorkEvent::workEventSolo->workStateSet(workState);
        WorkEvent::workEventSolo->pauseSet(pause);
        WorkEvent::workEventSolo->stepModeSet(stepMode);
    }
};

QTEST_GUILESS_MAIN(TestSteps)
#include "test_steps.moc"
