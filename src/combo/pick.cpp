/*
 * A pick runs as one chain: a gate that skips a cancelled pick and refuses a bad channel or stack
 * name, a bulk search only for stacks named Bulk, the tray cell lookup, the gantry move beside the
 * nozzle turn, a settle, a checkpoint and the head's pick. The bulk search is handed to
 * SpecialEvent through its name and busy flag and polled until the flag clears; its answer
 * replaces the pick offset and sets the nozzle angle. Any refusal sets out.refused and ends the
 * motion.
 */
#include "pick.h"

#include "component.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "logcategories.h"
#include "motionsupport.h"

Pick::Pick(QState* parent, CtrlFlow::Scene scene)
    : Action(parent, QStringLiteral("Pick")),
      scene(scene),
      chkCancel(Motion::checkGate(this, "Pick", [this]() { return check(); }, [this]() { out.refused = true; })),
      bulk(new Action(this, QString())),
      chk(new Action(bulk, QString())),
      waitBulk(new SyncPoint(bulk, 20)),
      aimStep(new Action(this, QString())),
      targeting(new Action(QState::ParallelStates, this, QString())),
      locate(new Locate(targeting)),
      guard(new Action(targeting, QString())),
      guardDelay(new Delay(4, guard, QString())),
      turn(new NzlSetAgl(guard)),
      pickDelay(new Delay(this, QString())),
      block(new CheckPoint(this)),
      headPick(new HeadPick(this, scene))
{
    link();
    wireInputs();
}

// The chain: the checks, the bulk search, the gantry move beside the nozzle turn, the settle, the
// gate and the pick.
void Pick::link()
{
    auto* done = new End(this);
    *this << *chkCancel ^ *bulk ^ *aimStep ^ *targeting ^ *pickDelay ^ *block ^ *headPick ^ *done;
    auto* bulkDone = new End(bulk);
    *bulk << *chk ^ *waitBulk ^ *bulkDone;
    // A stack without Bulk in its name aborts chk, which leads straight to bulkDone and skips the
    // wait.
    chk->next(bulkDone, chk, &Action::abort);
    *guard << *guardDelay ^ *turn ^ *new End(guard);
}

// What each step takes from `in` when it starts, and what the motion makes of what they found.
void Pick::wireInputs()
{
    startWith([this]() { out = Out(); });
    chk->bind([this]() {
        // initAgl is reset so a pick without a bulk answer turns the nozzle to 0.
        initAgl = 0;
        if (in.stack.contains(QLatin1String("Bulk")))
            emit chk->end();
        else
            emit chk->abort();
    });
    waitBulk->startWith([this]() {
        SpecialEvent* special = SpecialEvent::SpecialEventSolo;
        special->bulkNameSet(in.stack);
        special->findBulkBusySet(true);
    });
    // Each sync request polls the busy flag; the answer is read once SpecialEvent has cleared it.
    waitBulk->syncRequestWith([this]() {
        if (!SpecialEvent::SpecialEventSolo->findBulkBusyGet())
            takeBulkAnswer();
    });

    aimStep->bind([this]() {
        // A failed aim has already ended the motion through refuse, so aimStep never ends on its
        // own.
        if (aim())
            emit aimStep->end();
    });
    locate->startWith([this]() {
        locate->in.head = in.chl == 1 ? QStringLiteral("Head1") : QStringLiteral("Head2");
        // A tray pick aims at the Platform point Origin with the tray cell added to the offset;
        // other stacks aim at their own point in their kind's table.
        const bool tray = name.kind == Stack::Kind::Tray;
        locate->in.table = tray ? QStringLiteral("Platform") : Stack::table(name.kind);
        locate->in.name = tray ? QStringLiteral("Origin") : in.stack;
        locate->in.tagX = QStringLiteral("X");
        locate->in.tagY = QStringLiteral("Y");
        locate->in.offset = in.pickOffset + cell;
        locate->in.accuracy = in.accuracy;
        locate->in.speed = in.movingSpeed;
        locate->behavior.scene = this->scene;
        locate->behavior.refuseHeld = true;
        locate->behavior.subject = in.part;
    });
    turn->startWith([this]() { turn->in = {in.chl, 150, initAgl}; });
    // A nozzle that went down where the gantry was held or never moved would pick beside the part.
    targeting->summary([this]() {
        if (locate->out.onTarget())
            return;
        qCWarning(lcCombo).noquote()
            << QStringLiteral("Pick: %1 not picked: the gantry is not over it").arg(in.stack);
        out.refused = true;
        emit end();
    });

    // Vibration feeder stacks settle 500 ms before the pick; others go on at once.
    pickDelay->startWith([this]() { pickDelay->setTime(in.stack.contains(QLatin1String("VibrationFeeder")) ? 500 : 0); });
    block->startWith([this]() { block->behavior.scene = this->scene; });
    headPick->startWith([this]() {
        headPick->in.chl = in.chl;
        headPick->in.pickHeight = in.pickHeight;
        headPick->in.holdingHeight = in.holdingHeight;
        headPick->in.vacuumTime = in.pickVacuumTime;
        headPick->in.speed = in.pickSpeed;
    });
    exitWith([this]() { behavior.cancel = false; });
}

Motion::Verdict Pick::check()
{
    // A cancel skips before the channel and the stack name are checked; the parsed name is kept
    // for aim and the move.
    if (behavior.cancel)
        return Motion::Verdict::skip();
    const Motion::Verdict channel = Motion::channelVerdict(in.chl);
    if (channel.kind != Motion::Verdict::Go)
        return channel;
    name = Stack::parse(in.stack);
    return name.ok() ? Motion::Verdict::go() : Motion::Verdict::refuse(name.fault);
}

void Pick::refuse(const QString& fault)
{
    out.refused = true;
    Stack::refuse("Pick", fault);
    emit end();
}

// Trays are positions on the platform: the cell comes from the tray's own bookkeeping.
bool Pick::aim()
{
    cell = QPointF(0, 0);
    if (name.kind != Stack::Kind::Tray)
        return true;
    QString fault;
    if (Stack::trayCell(in.stack, QStringLiteral("Pick"), in.chl, &cell, &fault))
        return true;
    cell = QPointF(0, 0);
    refuse(fault);
    return false;
}

void Pick::takeBulkAnswer()
{
    const QVariantMap found = SpecialEvent::SpecialEventSolo->bulkOutGet();
    // An empty answer ends the motion with a warning only; out.refused stays false.
    if (found.isEmpty()) {
        qCWarning(lcCombo).noquote() << QStringLiteral("Pick: no part found in %1").arg(in.stack);
        emit end();
        return;
    }
    const auto x = DbValue::toNumber(found.value(QStringLiteral("MidX")));
    const auto y = DbValue::toNumber(found.value(QStringLiteral("MidY")));
    const auto r = DbValue::toNumber(found.value(QStringLiteral("Rotation")));
    if (!x || !y || !r) {
        refuse(QStringLiteral("the bulk search answered no part position for %1").arg(in.stack));
        return;
    }
    // The bulk position replaces the component's pick offset, and syncOver releases the wait.
    in.pickOffset = QPointF(*x, *y);
    initAgl = *r;
    waitBulk->syncOver();
}

void Pick::fillIn(int chl, const QSqlRecord& comp)
{
    if (comp.isEmpty()) {
        // An empty record sets cancel, so the next start ends quietly and the exit hook clears the
        // flag.
        behavior.cancel = true;
        return;
    }
    in.chl = chl;
    in.part = Component::label(comp);
    in.stack = Component::text(comp, "Stack");
    in.pickOffset = QPointF(Component::number(comp, "PickOffsetX"), Component::number(comp, "PickOffsetY"));
    in.pickVacuumTime = Component::number(comp, "PickVacuumTime");
    // The pick height adds the machine's pick height base; the holding height adds the part's
    // thickness.
    in.pickHeight = Component::number(comp, "PickHeight") + DatabaseEvent::dbEventSolo->pickHeightBaseGet();
    in.holdingHeight = Component::number(comp, "HoldingHeight") + Component::number(comp, "Thickness");
    in.pickSpeed = Component::integer(comp, "PickSpeed");
    in.movingSpeed = Component::integer(comp, "MovingSpeed");
    in.accuracy = Component::text(comp, "Accuracy");
}
