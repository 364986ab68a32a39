/*
 * Runs the special nozzle change and origin correction, each started by its busy flag on
 * "specialEvent". A run first has the safety service protect the heads through SecuritySync, then
 * runs its machine step. On exit it publishes its OK flag, clears the busy flag and closes the
 * block dialog, in that order. protectionRequest() builds the bare protection request these runs
 * post.
 */
#include "sprepair.h"

#include "eventobjects.h"
#include "nozzlechange.h"
#include "origin.h"
#include "securitysrv.h"
#include "logcategories.h"

#include <QDebug>

namespace {
SpecialEvent* special()
{
    return SpecialEvent::SpecialEventSolo;
}
}

QVariantMap protectionRequest()
{
    return {{QStringLiteral("srv"), QStringLiteral("Protection")}};
}

SpRplNzl::SpRplNzl(QState* parent)
    : SpecialService(parent, QStringLiteral("SpRplNzl")),
      run(new Action(steps, QStringLiteral("srv:ReplaceNozzle"))),
      safe(new SecuritySync(run)),
      change(new ChangeNozzle(run, CtrlFlow::Scene::None))
{
    auto* pause = new Delay(WaitMs, run, QString());
    auto* done = new End(run);
    *run << *pause ^ *safe ^ *change ^ *done;
    // An abort from `pause` skips the protection and the change, ending the run with isOk false.
    pause->next(done, pause, &Action::abort);
    serve(run);
    safe->in.msg = protectionRequest();

    connect(special(), &SpecialEvent::rplNzlBusyChanged, this, [this](bool busy) {
        // Only a true flag acts: clearing rplNzlBusy does not stop a run, and a start during a run
        // does nothing.
        if (busy)
            startRun();
    });
    run->enterWith([this]() {
        // Reset on every entry, so a run that never reaches the change's exit reports false.
        isOk = false;
        openBlock(tr("更换吸嘴..."));
    });
    // The bank refuses such a channel too, but only after the protection has moved the heads.
    pause->summary([pause]() {
        const int chl = special()->rplNzlChlGet();
        // Channels 1 and 2 pass; 0 or 3, for example, aborts the run before any motion.
        if (chl != 1 && chl != 2) {
            qCWarning(lcService).noquote() << QStringLiteral("SpRplNzl: no head %1: nothing changed").arg(chl);
            emit pause->abort();
        }
    });
    change->startWith([this]() {
        change->in.chl = special()->rplNzlChlGet();
        change->in.nzlType = special()->rplNzlTypeGet();
    });
    change->exitWith([this]() { isOk = !change->out.failed; });
    run->exitWith([this]() {
        // Result first, then the flag, so a caller woken by rplNzlBusy turning false already reads
        // this run's rplNzlOK.
        special()->rplNzlOKSet(isOk);
        special()->rplNzlBusySet(false);
        closeBlock();
    });
}

SpOriginFix::SpOriginFix(QState* parent)
    : SpecialService(parent, QStringLiteral("SpOriginFix")),
      run(new Action(steps, QStringLiteral("srv:OriginFix"))),
      safe(new SecuritySync(run)),
      origin(new GetCoorOrigin(run))
{
    auto* done = new End(run);
    *run << *safe ^ *origin ^ *done;
    serve(run);
    safe->in.msg = protectionRequest();

    connect(special(), &SpecialEvent::originFixBusyChanged, this, [this](bool busy) {
        if (busy)
            startRun();
    });
    run->enterWith([this]() {
        isOk = false;
        openBlock(tr("原点校正..."));
    });
    origin->exitWith([this]() { isOk = !origin->out.failed; });
    run->exitWith([this]() {
        special()->originFixOKSet(isOk);
        special()->originFixBusySet(false);
        closeBlock();
    });
}
