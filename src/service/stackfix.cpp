/*
 * Corrects stored tape-stack positions one stack at a time. chk picks the next stack that can be
 * measured, loc sends the safety service a Locate request for its position, and get takes one
 * frame. evaluate runs on that frame and rewrites the row, then control returns to chk. The
 * members list, stack, table, pos and failList carry the state between these steps. fixStackBusy
 * both starts and stops a run, and the exit handler publishes failList before it clears the flag.
 */
#include "stackfix.h"

#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "locatetarget.h"
#include "runhal.h"
#include "securitysrv.h"
#include "sqlmodel.h"
#include "stackname.h"
#include "videosrv.h"
#include "logcategories.h"

#include <QDebug>

#include <cmath>

namespace {
SpecialEvent* special()
{
    return SpecialEvent::SpecialEventSolo;
}
}

SpStackFix::SpStackFix(QState* parent)
    : SpecialService(parent, QStringLiteral("SpStackFix")),
      fixStack(new Action(steps, QString())),
      chk(new Action(fixStack, QString())),
      loc(new SecuritySync(fixStack)),
      get(new VideoFrame(fixStack))
{
    auto* done = new End(fixStack);
    *fixStack << *chk ^ *loc ^ *get ^ *chk;
    // An abort of chk is raised only when nextStack finds nothing left, and it leads to done,
    // which ends the run.
    chk->next(done, chk, &Action::abort);
    serve(fixStack);

    // A true flag starts a run and a false one stops it at once; the rows already rewritten stay
    // as they are.
    connect(special(), &SpecialEvent::fixStackBusyChanged, this, [this](bool busy) {
        if (!busy) {
            stopRun();
            return;
        }
        // Loaded only for a run about to start: a list swapped mid-run would skip or redo stacks.
        startRun([this]() { list = special()->stackListGet(); });
    });
    // A flag set while nothing could run (before the machine started) is cleared; a kept start is not.
    wait->enterWith([this]() {
        if (!startPending())
            special()->fixStackBusySet(false);
    });
    // failList is emptied for each run, so it names only this run's failures.
    fixStack->enterWith([this]() {
        failList.clear();
        openBlock(tr("料栈校正..."));
        video.open(OpenDelay, Preview);
    });
    // chk moves nothing itself: it either hands loc a stack with pos set, or ends the loop.
    chk->bind([this]() {
        if (nextStack())
            emit chk->end();
        else
            emit chk->abort();
    });
    // pos is the stored row position in mm that aim set, and the Locate request sends the camera
    // there.
    loc->startWith([this]() { loc->in.msg = {{QStringLiteral("srv"), QStringLiteral("Locate")}, {QStringLiteral("offset"), pos}}; });
    previewFrame(get);
    // evaluate runs only after get has a frame, so each stack is measured from exactly one image.
    get->summary([this]() { evaluate(); });
    fixStack->exitWith([this]() {
        video.close();
        closeBlock();
        // The list may mix stacks of both banks, so both table models are read again.
        for (const char* bank : {"LeftStackBank", "RightStackBank"})
            if (SqlModel* model = SettingDB::model(QLatin1String(bank)))
                model->select();
        special()->failListSet(failList);
        special()->fixStackBusySet(false);
    });
}

// takeFirst removes each name before it is tried, so a stack is tried at most once. A stack that
// fails aim is skipped and the next one is tried. An empty list gives false.
bool SpStackFix::nextStack()
{
    while (!list.isEmpty()) {
        if (aim(list.takeFirst()))
            return true;
    }
    return false;
}

bool SpStackFix::aim(const QString& name)
{
    // stack is set before any check, so fail and evaluate name the stack under work.
    stack = name;
    const Stack::Name parsed = Stack::parse(name);
    if (!parsed.ok() || !parsed.tape()) {
        fail(name, QStringLiteral("no stack of either bank"));
        return false;
    }
    table = Stack::table(parsed.kind);
    bool ok = false;
    // ok turns false if the query itself fails, which is separate from the case of no matching
    // row.
    const QVariantList rows = SettingDB::query(QStringLiteral("SELECT [X], [Y] FROM %1 WHERE [Name] = ?").arg(DbValue::bracket(table)),
                                               {name}, &ok);
    const QVariantMap row = rows.value(0).toMap();
    const auto x = DbValue::toNumber(row.value(QStringLiteral("X")));
    const auto y = DbValue::toNumber(row.value(QStringLiteral("Y")));
    // A missing row, or an X or Y that is no number, fails the stack before any move.
    if (!ok || rows.isEmpty() || !x || !y) {
        fail(name, QStringLiteral("no position in %1").arg(table));
        return false;
    }
    pos = QPointF(*x, *y);
    LocateIn in;
    in.offset = pos;
    const LocateTarget target = LocateCaches::target(in);
    // heldX or heldY means the target was held at a travel limit; a fault means no target could be
    // computed at all.
    if (!target.ok() || target.heldX || target.heldY) {
        fail(name, target.ok() ? QStringLiteral("its position lies beyond the travel limits") : target.fault);
        return false;
    }
    return true;
}

void SpStackFix::evaluate()
{
    // The output parameters go in as empty strings, and fix_stack fills them.
    QVariantMap params{{QStringLiteral("ImageIn"), QVariant::fromValue<HObject>(RunHal::toHimage(get->out.img))},
                       {QStringLiteral("ImageOut"), QString()},
                       {QStringLiteral("CenterX"), QString()},
                       {QStringLiteral("CenterY"), QString()},
                       {QStringLiteral("Matched"), QString()}};
    const bool called = RunHal::callProc(QStringLiteral("fix_stack"), params);
    if (called)
        showPreview(params.value(QStringLiteral("ImageOut")));
    // If the procedure fails or reports Matched 0, the stack fails and its row is kept.
    if (!called || RunHal::tupleInt(params.value(QStringLiteral("Matched"))) == 0) {
        fail(stack, QStringLiteral("reference mark not found"));
        return;
    }
    const QPointF d(RunHal::tupleReal(params.value(QStringLiteral("CenterX"))),
                    RunHal::tupleReal(params.value(QStringLiteral("CenterY"))));
    qCDebug(lcService) << "---- temp center offset: " << d;
    // The pixel offset is scaled by ucamScale/100. For example, d=(12,-5) with ucamScale 2 gives a
    // shift of (0.24,-0.1) mm and a length of 0.26 mm.
    const QPointF shift = d * (DatabaseEvent::dbEventSolo->ucamScaleGet() / 100);
    // MaxCorrection is 10/3, about 3.33 mm, and a longer shift leaves the row untouched.
    if (std::hypot(shift.x(), shift.y()) > MaxCorrection) {
        fail(stack, QStringLiteral("the mark found lies %1 mm off, a neighbour's")
                        .arg(std::hypot(shift.x(), shift.y())));
        return;
    }
    pos += shift;
    qCDebug(lcService) << "---- new position: " << pos;
    const QString sql = QStringLiteral("UPDATE %1 SET [X] = ?, [Y] = ? WHERE [Name] = ?").arg(DbValue::bracket(table));
    // If the write fails, the stack is listed as failed, so failList also covers corrections that
    // were measured but not stored.
    if (!SettingDB::db.execBound({{sql, QVariantList{DbValue::number(pos.x()), DbValue::number(pos.y()), stack}}}))
        fail(stack, QStringLiteral("cannot store its position: %1").arg(SettingDB::db.lastError()));
}

// Each failure is logged and appended as "name;\n", so the published list reads one stack per
// line.
void SpStackFix::fail(const QString& name, const QString& why)
{
    qCWarning(lcService).noquote() << QStringLiteral("SpStackFix: %1: %2").arg(name, why);
    failList += name + QStringLiteral(";\n");
}
