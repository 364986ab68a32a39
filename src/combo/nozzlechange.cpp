/*
 * A nozzle change runs as one chain of steps: a cancel check, check() choosing the free slot
 * (temp) and the slot holding the wanted type (target), a head init, a camera look at the free
 * slot, the put phase, the pick phase, and a coaxiality measurement that classifies the new
 * nozzle. Both phases are built by slotPhase from a SlotStep table and read their slot row only
 * when each step starts. An aborted phase leads to raise before the end. The settings are written
 * by handOver and measured as the nozzle changes place.
 */
#include "nozzlechange.h"

#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "logcategories.h"
#include "motionsupport.h"
#include "runpy.h"

#include <utility>
#include <vector>

namespace {

DatabaseEvent* db() { return DatabaseEvent::dbEventSolo.get(); }

// The settings value of a free slot and of a head without a nozzle.
const QString Empty = QStringLiteral("Empty");

} // namespace

GetNzlExist::GetNzlExist(QState* parent, CtrlFlow::Scene scene)
    : Action(parent, QStringLiteral("GetNzlExist")),
      move(new Locate(this)),
      wait(new Delay(500, this, QString())),
      get(new VideoFrame(this))
{
    *this << *move ^ *wait ^ *get ^ *new End(this);
    move->behavior.scene = scene;
    // The video is opened as the move starts so the frame step has a stream; the exit hook closes
    // it however the action is left.
    move->startWith([this]() {
        video.open();
        move->in.head = QStringLiteral("Ucam");
        move->in.table = QStringLiteral("Platform");
        move->in.name = in.name;
        move->in.speed = 100;
        move->in.accuracy = QStringLiteral("High");
    });
    get->summary([this]() { out.exist = false; });
    exitWith([this]() { video.close(); });
}

ChangeNozzle::ChangeNozzle(QState* parent, CtrlFlow::Scene scene)
    : Action(parent, QStringLiteral("ChangeNozzle")),
      scene(scene),
      chkCancel(new Action(this, QString())),
      chkType(new Action(this, QString())),
      headReset(new HeadFullInit(this)),
      putExist(new GetNzlExist(this, scene))
{
    using S = SlotStep;
    // The put-down: in front of the slot, into it, and up out of the nozzle, which stays in the slot.
    putSteps = {{S::Move, 18, nullptr, 100}, {S::Height, 0, "Unused1", 150}, {S::Wait},
                {S::Move, 12, nullptr, 30},  {S::Height, 0, "Unused2", 50},  {S::Wait},
                {S::Move, 0, nullptr, 30},   {S::Wait},                      {S::Height, 0, nullptr, 20, true}};
    // The pick-up: down onto the nozzle at the slot point, and out of the slot with it.
    pickSteps = {{S::Move, 0, nullptr, 100}, {S::Height, 0, "Unused3", 50, true}, {S::Wait},
                 {S::Move, 12, nullptr, 30}, {S::Height, 0, "Unused4", 50},       {S::Wait},
                 {S::Move, 18, nullptr, 30}, {S::Height, 0, nullptr, 150}};
    // The phases hold pointers to temp and target, which stay empty until check() fills them; each
    // step dereferences them only when it starts.
    put = slotPhase(&temp, true, putSteps);
    pick = slotPhase(&target, false, pickSteps);
    getType = new HeadGetCoaxiality(this);
    raise = new NzlSetHgh(this);

    auto* done = new End(this);
    *this << *chkCancel ^ *chkType ^ *headReset ^ *putExist ^ *put ^ *pick ^ *getType ^ *done;
    // A phase that aborts skips its remaining steps and goes to raise, then to the end.
    put->next(raise, put, &Action::abort);
    pick->next(raise, pick, &Action::abort);
    *raise ^ *done;
    // The raise lifts the nozzle of in.chl to height 0 at speed 20.
    raise->startWith([this]() { raise->in = {in.chl, 20, 0.0}; });

    chkCancel->bind([this]() {
        if (behavior.cancel)
            emit end();
        else
            emit chkCancel->end();
    });
    chkType->bind([this]() {
        // A false check ends the whole motion; out.failed separates a refusal from an unchanged
        // type, which ends without failure.
        if (check())
            emit chkType->end();
        else
            emit end();
    });
    putExist->startWith([this]() { putExist->in.name = temp.value(QStringLiteral("Name")).toString(); });
    getType->startWith([this]() { getType->in.chl = in.chl; });
    getType->summary([this]() { measured(getType->out.nozzleRadiusV, getType->out.nozzleRadiusH); });
    // Cancel is cleared on every exit, so it applies to one run only.
    exitWith([this]() { behavior.cancel = false; });
}

Action* ChangeNozzle::slotPhase(const QVariantMap* slot, bool putDown, const std::vector<SlotStep>& steps)
{
    auto* phase = new Action(this, QString());
    Action* previous = nullptr;
    // The first step goes into the phase with <<, each later one is chained to the one before with
    // ^; previous is used only while the loop below runs.
    auto chain = [phase, &previous](Action* step) {
        if (previous)
            *previous ^ *step;
        else
            *phase << *step;
        previous = step;
    };
    // Each phase starts with its handover flag cleared, so an abort before its handover step
    // writes no settings.
    phase->startWith([this]() { handedOver = false; });
    for (const SlotStep& s : steps) {
        if (s.kind == SlotStep::Move) {
            auto* move = new Locate(phase);
            move->behavior.scene = scene;
            move->startWith([this, move, slot, s]() { move->in = slotMove(*slot, s); });
            // Every point was found reachable before the change began; a move held short now (the
            // limits changed meanwhile) must not take a lowered nozzle anywhere else.
            move->summary([this, move, phase]() {
                if (move->out.onTarget())
                    return;
                qCWarning(lcCombo).noquote()
                    << "ChangeNozzle: the head did not reach the slot; change stopped";
                out.failed = true;
                emit phase->abort();
            });
            chain(move);
        } else if (s.kind == SlotStep::Height) {
            auto* height = new NzlSetHgh(phase);
            height->startWith([this, height, slot, s]() {
                // A step without a column goes to 0; check() has already refused rows whose four
                // height columns are not numbers.
                const double h = s.column ? DbValue::toNumber(slot->value(QLatin1String(s.column))).value_or(0) : 0.0;
                height->in = {in.chl, s.speed, h};
            });
            if (s.handover)
                height->summary([this]() { handedOver = true; });
            chain(height);
        } else {
            chain(new Delay(SlotWaitMs, phase, QString()));
        }
    }
    auto* init = new HeadFullInit(phase);
    // Reaching the closing head init means every step ran, so the settings are written whatever
    // the handover flag says.
    init->summary([this, slot, putDown]() { handOver(*slot, putDown); });
    // Stopped half way: the settings say where the nozzle physically is.
    phase->abortWith([this, slot, putDown]() {
        if (handedOver)
            handOver(*slot, putDown);
    });
    chain(init);
    *init ^ *new End(phase);
    return phase;
}

LocateIn ChangeNozzle::slotMove(const QVariantMap& slot, const SlotStep& s) const
{
    // Example: the first put step (dy 18, speed 100) aims the channel's head tool at the free
    // slot's Platform point + (0, 18) mm with high accuracy.
    LocateIn move;
    move.head = CameraMotion::headTool(in.chl);
    move.table = QStringLiteral("Platform");
    move.name = slot.value(QStringLiteral("Name")).toString();
    move.offset = QPointF(0, s.dy);
    move.accuracy = QStringLiteral("High");
    move.speed = s.speed;
    return move;
}

void ChangeNozzle::handOver(const QVariantMap& slot, bool putDown)
{
    // Put-down: the slot takes the head's former type and the head becomes Empty; pick-up: the
    // head takes the wanted type and the slot becomes Empty.
    if (putDown) {
        setSlot(slot, originType);
        setHead(Empty);
    } else {
        setHead(in.nzlType);
        setSlot(slot, Empty);
    }
}

// Every point of both phases, before anything moves: a point held at a travel limit half way
// would leave a lowered nozzle in or beside the bank.
bool ChangeNozzle::reachable()
{
    // Each slot row is paired with its own step table; only Move steps are checked, and the first
    // unreachable point is logged and refuses the change.
    const std::pair<const QVariantMap*, const std::vector<SlotStep>*> phases[] = {{&temp, &putSteps},
                                                                                   {&target, &pickSteps}};
    for (const auto& [slot, steps] : phases) {
        for (const SlotStep& s : *steps) {
            QString fault;
            if (s.kind != SlotStep::Move || Motion::reachable(slotMove(*slot, s), &fault))
                continue;
            qCWarning(lcCombo).noquote() << QStringLiteral("ChangeNozzle: refused: %1").arg(fault);
            return false;
        }
    }
    return true;
}

int ChangeNozzle::slotNumber(const QString& name)
{
    if (!name.startsWith(QLatin1String("NozzleBank")))
        return 0;
    bool ok = false;
    // The number follows the ten letters of NozzleBank: NozzleBank3 gives 3, while NozzleBank7 or
    // NozzleBankX give 0, which setSlot ignores.
    const int n = name.mid(10).toInt(&ok);
    return ok && n >= 1 && n <= 5 ? n : 0;
}

bool ChangeNozzle::check()
{
    // Failure and both rows are reset first, so a refused run keeps no rows from an earlier run.
    out.failed = false;
    temp.clear();
    target.clear();
    if (!Motion::headChannel(in.chl, "ChangeNozzle")) {
        out.failed = true;
        return false;
    }
    originType = in.chl == 1 ? db()->nozzleHead1Get() : db()->nozzleHead2Get();
    // The same type needs no change: a tip is shown and the motion ends without out.failed.
    if (originType == in.nzlType) {
        CameraMotion::tips(tr("吸嘴型号相同!"));
        return false;
    }
    const QVariantList free =
        SettingDB::query(QStringLiteral("SELECT * FROM [SystemOptions] WHERE [Value] = 'Empty' AND [Name] LIKE 'NozzleBank%';"));
    // "Empty" marks a free slot; no slot holds a nozzle of that type.
    const QVariantList wanted = in.nzlType == Empty
        ? QVariantList()
        : SettingDB::query(QStringLiteral("SELECT * FROM [SystemOptions] WHERE [Value] = ? AND [Name] LIKE 'NozzleBank%';"),
                           {in.nzlType});
    // Both tips may be shown before the single refusal below.
    if (wanted.isEmpty())
        CameraMotion::tips(tr("吸嘴库中没有找到指定吸嘴!"));
    if (free.isEmpty())
        CameraMotion::tips(tr("吸嘴库中没有空余位置!"));
    if (wanted.isEmpty() || free.isEmpty()) {
        out.failed = true;
        return false;
    }
    // The first matching row of each query is used.
    temp = free.first().toMap();
    target = wanted.first().toMap();
    // Heights that are no numbers would send the nozzle to 0 inside the slot.
    using Need = std::pair<const QVariantMap*, const char*>;
    const Need needs[] = {{&temp, "Unused1"}, {&temp, "Unused2"}, {&target, "Unused3"}, {&target, "Unused4"}};
    for (const auto& [row, column] : needs) {
        if (DbValue::toNumber(row->value(QLatin1String(column))))
            continue;
        qCWarning(lcCombo).noquote() << QStringLiteral("ChangeNozzle: %1 has no height in %2; change refused")
                                            .arg(row->value(QStringLiteral("Name")).toString(),
                                                 QLatin1String(column));
        out.failed = true;
        return false;
    }
    if (!reachable()) {
        out.failed = true;
        return false;
    }
    return true;
}

void ChangeNozzle::measured(double radiusV, double radiusH)
{
    if (in.chl == 1) {
        db()->nozzleRadiusH1Set(radiusH);
        db()->nozzleRadiusV1Set(radiusV);
    } else {
        db()->nozzleRadiusH2Set(radiusH);
        db()->nozzleRadiusV2Set(radiusV);
    }
    // The Python function database.nozzle_type is asked for a type from the vertical and
    // horizontal radii.
    const QVariant answer = RunPy::callFunc(QStringLiteral("database.nozzle_type"), {radiusV, radiusH});
    if (RunPy::isFailure(answer) || answer.userType() != QMetaType::QString || answer.toString().isEmpty()) {
        // No type came back: the head keeps the type the bookkeeping gives it, never an error text.
        qCWarning(lcCombo).noquote() << "ChangeNozzle: the nozzle type could not be classified:"
                                     << answer.toString();
        out.failed = true;
        CameraMotion::tips(tr("吸嘴型号错误!"));
        return;
    }
    const QString type = answer.toString();
    // A classified type is written to the head even when it is not the one asked for, so the
    // settings follow the nozzle actually fitted; the mismatch still marks the change failed.
    setHead(type);
    if (type != in.nzlType) {
        out.failed = true;
        CameraMotion::tips(tr("吸嘴型号错误!"));
    }
}

void ChangeNozzle::setHead(const QString& type)
{
    if (in.chl == 1)
        db()->nozzleHead1Set(type);
    else if (in.chl == 2)
        db()->nozzleHead2Set(type);
}

void ChangeNozzle::setSlot(const QVariantMap& slot, const QString& type)
{
    switch (slotNumber(slot.value(QStringLiteral("Name")).toString())) {
    case 1: db()->nozzleBank1Set(type); break;
    case 2: db()->nozzleBank2Set(type); break;
    case 3: db()->nozzleBank3Set(type); break;
    case 4: db()->nozzleBank4Set(type); break;
    case 5: db()->nozzleBank5Set(type); break;
    default: break;
    }
}
