/*
 * Runs the per-head part checks of the assembly cycle. SpCcdAlign and SpChkSafe are parallel
 * states with one looping branch per head: each branch idles in `wait` until that head's record
 * changes on SpecialEvent, sets the busy flag, runs its CcdAlign or CheckSafe, writes the head's
 * result map and clears the flag before returning to `wait`. WaitCCD and WaitSafe share WaitHeads,
 * which polls those same busy flags through the helpers below, so a caller sets a record and then
 * waits for the flag to drop.
 */
#include "partcheck.h"

#include "ccdalign.h"
#include "component.h"
#include "eventobjects.h"

#include <QPointF>

namespace {
SpecialEvent* special()
{
    return SpecialEvent::SpecialEventSolo;
}

// Every helper picks head 1 only for chl 1; any other value, 0 included, reaches head 2.
QSqlRecord ccdComp(int chl)
{
    return chl == 1 ? special()->ccd1CompGet() : special()->ccd2CompGet();
}
void setCcdBusy(int chl, bool busy)
{
    chl == 1 ? special()->ccd1BusySet(busy) : special()->ccd2BusySet(busy);
}
void setCompOut(int chl, const QVariantMap& out)
{
    chl == 1 ? special()->comp1OutSet(out) : special()->comp2OutSet(out);
}
bool ccdBusy(int chl)
{
    return chl == 1 ? special()->ccd1BusyGet() : special()->ccd2BusyGet();
}

QSqlRecord safeComp(int chl)
{
    return chl == 1 ? special()->safe1CompGet() : special()->safe2CompGet();
}
void setSafeBusy(int chl, bool busy)
{
    chl == 1 ? special()->safe1BusySet(busy) : special()->safe2BusySet(busy);
}
void setSafeOut(int chl, const QVariantMap& out)
{
    chl == 1 ? special()->safe1OutSet(out) : special()->safe2OutSet(out);
}
bool safeBusy(int chl)
{
    return chl == 1 ? special()->safe1BusyGet() : special()->safe2BusyGet();
}

// The centre deviation is split into two number keys, while the place deviation stays one QPointF
// value.
QVariantMap resultMap(const QString& state, QPointF placeDeviation, double sizeH, double sizeV, double rotation,
                      QPointF centerDeviation)
{
    return {{QStringLiteral("state"), state},
            {QStringLiteral("placeDeviation"), placeDeviation},
            {QStringLiteral("sizeH"), sizeH},
            {QStringLiteral("sizeV"), sizeV},
            {QStringLiteral("rotation"), rotation},
            {QStringLiteral("centerDeviationX"), centerDeviation.x()},
            {QStringLiteral("centerDeviationY"), centerDeviation.y()}};
}

const char* headName(int chl)
{
    return chl == 1 ? "1" : "2";
}
}

SpCcdAlign::SpCcdAlign(QState* parent) : Action(QState::ParallelStates, parent, QStringLiteral("SpCcdAlign"))
{
    branch(1);
    branch(2);
}

bool SpCcdAlign::wanted(const QSqlRecord& comp)
{
    // Any other record, and an empty one, leaves the branch in `wait`, so only sensor-aligned
    // parts reach the line sensor.
    return !comp.isEmpty() && Component::text(comp, "AligmentMethod") == QLatin1String("3DSensor");
}

QVariantMap SpCcdAlign::result(const CcdAlign& align, const QSqlRecord& comp)
{
    // The record's Length, Width and Deviation are the limits CcdAlign::state judges the scan
    // against.
    const QString state = align.state(Component::number(comp, "Length"), Component::number(comp, "Width"),
                                      Component::number(comp, "Deviation"));
    return resultMap(state, align.out.placeDeviation, align.view.sizeH, align.view.sizeV,
                     align.view.rotationDeviation, align.view.centerDeviation);
}

QVariantMap SpCcdAlign::unfinished()
{
    return resultMap(QStringLiteral("CompErr"), QPointF(0, 0), 0, 0, 0, QPointF(0, 0));
}

void SpCcdAlign::branch(int chl)
{
    // The chain runs wait, align, then wait again, so each branch returns to waiting after every
    // run.
    auto* head = new MachineStep(this, QString());
    auto* wait = new Action(head, QString());
    auto* align = new CcdAlign(head);
    align->setObjectName(QStringLiteral("srv[ccd%1]:Align").arg(headName(chl)));
    align->debug(1);
    *head << *wait ^ *align ^ *wait;
    aligns[chl - 1] = align;

    auto started = [this, chl, wait](const QSqlRecord& comp) {
        // A record set while the alignment is still running is ignored: no second run starts and
        // the busy flag is left as it is.
        if (!wanted(comp) || !wait->active())
            return;
        // The flag is set before `wait` ends, so the head already reads as busy to a WaitCCD
        // entered right after the record was set.
        setCcdBusy(chl, true);
        emit wait->end();
    };
    if (chl == 1)
        connect(special(), &SpecialEvent::ccd1CompChanged, this, started);
    else
        connect(special(), &SpecialEvent::ccd2CompChanged, this, started);

    align->startWith([this, chl, align]() {
        // Cleared on every start so that the exit handler can tell a run that reached its summary
        // from one left early.
        completed[chl - 1] = false;
        align->fillIn(chl, ccdComp(chl));
        // The board's turn applies to every placed part, whichever way it was aligned.
        align->in.targetRotation += AssembleEvent::AssembleEventSolo->affineAngleGet();
    });
    align->summary([this, chl, align]() {
        completed[chl - 1] = true;
        // The result is built from the record as it reads now, not as it read when the run
        // started.
        setCompOut(chl, result(*align, ccdComp(chl)));
    });
    align->exitWith([this, chl]() {
        // Without a summary the map is "CompErr", so a caller never reads the previous run's
        // result; the flag is cleared only after the map is written.
        if (!completed[chl - 1])
            setCompOut(chl, unfinished());
        setCcdBusy(chl, false);
    });
}

// ---------------------------------------------------------------------------------------------

SpChkSafe::SpChkSafe(QState* parent) : Action(QState::ParallelStates, parent, QStringLiteral("SpChkSafe"))
{
    branch(1);
    branch(2);
}

void SpChkSafe::branch(int chl)
{
    auto* head = new MachineStep(this, QString());
    auto* wait = new Action(head, QString());
    auto* chk = new CheckSafe(head);
    chk->setObjectName(QStringLiteral("srv[safe%1]:chk").arg(headName(chl)));
    chk->debug(1);
    *head << *wait ^ *chk ^ *wait;
    checks[chl - 1] = chk;

    auto started = [chl, wait](const QSqlRecord& comp) {
        // Unlike the alignment, any non-empty record starts the check.
        if (comp.isEmpty() || !wait->active())
            return;
        setSafeBusy(chl, true);
        emit wait->end();
    };
    if (chl == 1)
        connect(special(), &SpecialEvent::safe1CompChanged, this, started);
    else
        connect(special(), &SpecialEvent::safe2CompChanged, this, started);

    chk->startWith([chl, chk]() { chk->fillIn(chl, safeComp(chl)); });
    // The check clears `out.safe` at every entry: only this run's finding counts.
    chk->exitWith([chl, chk]() {
        // Only a set `out.safe` answers "Safe"; every other outcome, a run left early included,
        // answers "Retention".
        setSafeOut(chl, {{QStringLiteral("state"), chk->out.safe ? QStringLiteral("Safe") : QStringLiteral("Retention")}});
        setSafeBusy(chl, false);
    });
}

// ---------------------------------------------------------------------------------------------

bool WaitHeads::over(int chl, bool busy1, bool busy2)
{
    // Example: chl 1 with head 1 idle and head 2 busy is over; chl 2 in that state is not; chl 0
    // needs both idle.
    return (chl == 1 && !busy1) || (chl == 2 && !busy2) || (!busy1 && !busy2);
}

WaitHeads::WaitHeads(QState* parent, const QString& name, bool (*busy)(int chl)) : Action(parent, name)
{
    auto* poll = new Delay(PollMs, this, QString());
    auto* done = new End(this);
    *this << *poll ^ *poll;
    // `poll` loops to itself after each delay; `abort` alone leaves it, for `done`.
    poll->next(done, poll, &Action::abort);
    poll->startWith([this, poll, busy]() {
        // Runs on each entry of `poll`, so the flags are tested again on every pass.
        if (over(in.chl, busy(1), busy(2)))
            emit poll->abort();
    });
}

// The busy helper is passed as a plain function pointer, so WaitHeads reads the flags fresh on
// each pass.
WaitCCD::WaitCCD(QState* parent) : WaitHeads(parent, QStringLiteral("WaitCCD"), &ccdBusy) {}

WaitSafe::WaitSafe(QState* parent) : WaitHeads(parent, QStringLiteral("WaitSafe"), &safeBusy) {}
