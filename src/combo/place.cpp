/*
 * Builds two step chains on Action, Place and Dump, each started as a whole and run in the order
 * the ^ chain gives. Each start clears `out`, and each exit clears `behavior.cancel`. A step that
 * finds a reason to stop emits the owning action's end() directly, which skips the later steps and
 * sumUp. fillIn copies a component record into `in` before a start, and an empty record marks the
 * next start as cancelled instead. Place gates its lowering on the stand count and the optional
 * `mayLower` callback. Dump picks between the dump row and a tray cell in aim(), and re-references
 * the height axis only when the nozzle is not found free.
 */
#include "place.h"

#include "component.h"
#include "eventobjects.h"
#include "logcategories.h"
#include "motionsupport.h"
#include "stackname.h"

namespace {
// Any channel other than 1 maps to Head2; both callers reach this only after Motion::headChannel
// accepted the channel.
QString toolOf(int chl)
{
    return chl == 1 ? QStringLiteral("Head1") : QStringLiteral("Head2");
}
}

Place::Place(QState* parent, CtrlFlow::Scene scene)
    : Action(parent, QStringLiteral("Place")),
      scene(scene),
      chkCancel(new Action(this, QString())),
      locate(new Locate(this)),
      block(new CheckPoint(this)),
      lowering(new Action(this, QString())),
      headPlace(new HeadPlace(this, scene))
{
    auto* done = new End(this);
    *this << *chkCancel ^ *locate ^ *block ^ *lowering ^ *headPlace ^ *done;

    // Cleared at every start so that `refused` and `stood` describe only the latest run, even when
    // it ends early.
    startWith([this]() { out = Out(); });
    chkCancel->bind([this]() {
        // A cancelled start ends before the channel check, so it leaves `out.refused` false and
        // moves nothing.
        if (behavior.cancel) {
            emit end();
            return;
        }
        if (!Motion::headChannel(in.chl, "Place")) {
            out.refused = true;
            emit end();
            return;
        }
        emit chkCancel->end();
    });
    // The Locate inputs are copied from `in` at each start, so a fillIn between two starts takes
    // effect on the next one.
    locate->startWith([this]() {
        locate->in.head = toolOf(in.chl);
        locate->in.table = QStringLiteral("Platform");
        locate->in.name = QStringLiteral("Origin");
        locate->in.tagX = QStringLiteral("X");
        locate->in.tagY = QStringLiteral("Y");
        locate->in.offset = in.placeOffset;
        locate->in.accuracy = in.accuracy;
        locate->in.speed = in.movingSpeed;
        locate->behavior.scene = this->scene;
        // With refuseHeld set, a target that would be held at a travel limit does not count as on
        // target, and the summary below then refuses.
        locate->behavior.refuseHeld = true;
        locate->behavior.subject = in.part;
    });
    // Runs after Locate finishes; when the gantry is not on target, Place ends here, before the
    // motion gate, with `refused` set.
    locate->summary([this]() {
        if (locate->out.onTarget())
            return;
        qCWarning(lcCombo).noquote() << QStringLiteral(
                                            "Place: part not put down: the gantry is not over (%1, %2)")
                                            .arg(in.placeOffset.x())
                                            .arg(in.placeOffset.y());
        out.refused = true;
        emit end();
    });
    block->startWith([this]() { block->behavior.scene = this->scene; });
    // The caller may stop the motion or this step while it answers: only a step still running goes on.
    lowering->bind(
        [this]() {
            // The stand check comes first; stoodSinceAnchored emits end() itself, so this step
            // only returns.
            if (stoodSinceAnchored())
                return;
            // An unset mayLower counts as consent; the callback is asked before the active test
            // because it may stop this step or the motion.
            const bool go = !mayLower || mayLower();
            if (!lowering->active())
                return;
            if (go) {
                emit lowering->end();
                return;
            }
            qCWarning(lcCombo).noquote()
                << QStringLiteral("Place: part not put down: head %1 was held back").arg(in.chl);
            out.refused = true;
            emit end();
        });
    headPlace->startWith([this]() {
        headPlace->in.chl = in.chl;
        headPlace->in.placeHeight = in.placeHeight;
        headPlace->in.vacuumTime = in.placeVacuumTime;
        headPlace->in.speed = in.placeSpeed;
        // The nozzle always rises to 0 here; `in.holdingHeight` is not passed on.
        headPlace->in.holdingHeight = 0;
    });
    // Cancel holds for one start only and is cleared on every exit, whether the run completed or
    // ended early.
    exitWith([this]() { behavior.cancel = false; });
}

// The one check where parts go down, whatever led there: a part is not put down by marks found before
// the machine last stood.
bool Place::stoodSinceAnchored()
{
    // Example: marks found at stand 3 with stands() still 3 let the part go down; after one more
    // stand (4) the place is refused with `stood` set. NoMarks (-1) skips the test.
    const int stands = CheckPoint::stands();
    if (in.anchoredAt == NoMarks || in.anchoredAt == stands)
        return false;
    qCWarning(lcCombo).noquote() << QStringLiteral("Place: part not put down: head %1's place was carried by marks found "
                                                   "before the machine stood (stand %2, found at %3)")
                                        .arg(in.chl)
                                        .arg(stands)
                                        .arg(in.anchoredAt);
    out.refused = out.stood = true;
    emit end();
    return true;
}

void Place::fillIn(int chl, const QSqlRecord& comp)
{
    // An empty record leaves `in` as it was and cancels the next start instead.
    if (comp.isEmpty()) {
        behavior.cancel = true;
        return;
    }
    in.chl = chl;
    in.part = Component::label(comp);
    in.placeOffset = QPointF(Component::number(comp, "X"), Component::number(comp, "Y"));
    in.placeVacuumTime = Component::number(comp, "PlaceVacuumTime");
    // The height is the sum of the record's offset, the machine's place height base and the part's
    // thickness; for example 0.2 + 10 + 0.5 gives 10.7 mm.
    in.placeHeight = Component::number(comp, "PlaceHeightOffset") + DatabaseEvent::dbEventSolo->placeHeightBaseGet()
        + Component::number(comp, "Thickness");
    in.holdingHeight = Component::number(comp, "HoldingHeight");
    in.placeSpeed = Component::integer(comp, "PlaceSpeed");
    in.movingSpeed = Component::integer(comp, "MovingSpeed");
    in.accuracy = Component::text(comp, "Accuracy");
}

// ---------------------------------------------------------------------------------------------

Dump::Dump(QState* parent, CtrlFlow::Scene scene)
    : Action(parent, QStringLiteral("Dump")),
      scene(scene),
      chkCancel(new Action(this, QString())),
      angle0(new NzlSetAgl(this)),
      locate(new Locate(this)),
      place(new HeadPlace(this, scene)),
      chkSafe(new HeadChkSafe(this)),
      resetHgh(new NzlResetHgh(this))
{
    // Here the last steps can be skipped: when chkSafe aborts, control goes straight to done
    // without resetting the height axis.
    auto* done = new End(this);
    *this << *chkCancel ^ *angle0 ^ *locate ^ *place ^ *chkSafe ^ *resetHgh ^ *done;
    chkSafe->next(done, chkSafe, &Action::abort);

    startWith([this]() { out = Out(); });
    chkCancel->bind([this]() {
        if (behavior.cancel) {
            emit end();
            return;
        }
        // aim() runs before any motion, so a tray without a readable cell refuses the whole dump
        // with the nozzle untouched.
        if (!Motion::headChannel(in.chl, "Dump") || !aim()) {
            out.refused = true;
            emit end();
            return;
        }
        emit chkCancel->end();
    });
    // Turns the nozzle to angle 0 before the gantry moves.
    angle0->startWith([this]() { angle0->in = {in.chl, 70, 0.0}; });
    locate->startWith([this]() {
        // A default LocateIn supplies the table, axis tags and accuracy; a tray part goes to
        // Origin plus its cell, and any other part to the `in.dump` row with the zero offset aim()
        // left.
        const LocateIn defaults;
        locate->in.head = toolOf(in.chl);
        locate->in.table = defaults.table;
        locate->in.name = tray() ? QStringLiteral("Origin") : in.dump;
        locate->in.tagX = defaults.tagX;
        locate->in.tagY = defaults.tagY;
        locate->in.offset = cell;
        locate->in.accuracy = defaults.accuracy;
        locate->in.speed = in.movingSpeed;
        locate->behavior.scene = this->scene;
    });
    locate->summary([this]() {
        if (locate->out.onTarget())
            return;
        qCWarning(lcCombo).noquote()
            << QStringLiteral("Dump: channel %1 keeps its part: the gantry is not over the drop point")
                   .arg(in.chl);
        out.refused = true;
        emit end();
    });
    place->startWith([this]() {
        place->in.chl = in.chl;
        // A tray part is released 1 mm above its pick height; any other part at the fixed -5.
        place->in.placeHeight = tray() ? in.dumpHeight + 1 : -5;
        place->in.holdingHeight = -5;
        place->in.vacuumTime = 0.5;
        place->in.speed = 150;
    });
    chkSafe->startWith([this]() {
        chkSafe->in.chl = in.chl;
        chkSafe->in.holdingHeight = 0;
    });
    chkSafe->summary([this]() {
        // A free nozzle aborts chkSafe, which ends at done and skips the height reset; otherwise
        // the warning is logged and resetHgh runs next.
        out.free = chkSafe->out.safe;
        if (out.free) {
            emit chkSafe->abort();
            return;
        }
        qCWarning(lcCombo).noquote()
            << QStringLiteral("Dump: nozzle %1 not free after the dump; its height axis is reset")
                   .arg(in.chl);
    });
    resetHgh->startWith([this]() { resetHgh->in.chl = in.chl; });
    exitWith([this]() { behavior.cancel = false; });
}

// A tray part goes back over its cell; every other part over the dump point.
bool Dump::aim()
{
    // Cleared first so that a non-tray dump, or a failed aim, never reuses the cell of an earlier
    // start.
    cell = QPointF(0, 0);
    if (!tray())
        return true;
    const Stack::Name name = Stack::parse(in.stack);
    // The fault comes from parse or from trayCell; the generic text below is used only when
    // neither supplied one.
    QString fault = name.fault;
    if (name.ok() && name.kind == Stack::Kind::Tray
        && Stack::trayCell(in.stack, QStringLiteral("Dump"), in.chl, &cell, &fault))
        return true;
    if (fault.isEmpty())
        fault = QStringLiteral("\"%1\" is no tray").arg(in.stack);
    // Zeroed again so that a refused dump keeps no cell.
    cell = QPointF(0, 0);
    Stack::refuse("Dump", fault);
    return false;
}

void Dump::fillIn(int chl, const QSqlRecord& comp)
{
    if (comp.isEmpty()) {
        behavior.cancel = true;
        return;
    }
    in.chl = chl;
    in.stack = Component::text(comp, "Stack");
    in.movingSpeed = Component::integer(comp, "MovingSpeed");
    // The drop height reuses the material's pick height plus the machine's pick height base.
    in.dumpHeight = Component::number(comp, "PickHeight") + DatabaseEvent::dbEventSolo->pickHeightBaseGet();
}
