/*
 * Builds each nozzle motion as a fixed chain of child actions run in order, opened by a channel
 * gate whose abort jumps straight to the end, so a refused channel moves nothing. Every child
 * copies its inputs from the parent's `in` only when that child starts, so callers may fill `in`
 * at any time before the run, and `out` is cleared at each start. HeadChkSafe has a second jump to
 * the end, taken from the zero check's summary when the zero is missing or outside the window.
 */
#include "headmotions.h"

#include "motionsupport.h"

HeadPick::HeadPick(QState* parent, CtrlFlow::Scene scene)
    : Action(parent, QStringLiteral("HeadPick")),
      scene(scene),
      chk(Motion::channelGate(this, [this]() { return in.chl; }, [this]() { out.refused = true; }, "HeadPick")),
      down(new NzlSetHgh(this)),
      suck(new ValveOpt(this)),
      wait(new Delay(this, QString())),
      guard(new CheckPoint(this)),
      up(new NzlSetHgh(this))
{
    auto* done = new End(this);
    *this << *chk ^ *down ^ *suck ^ *wait ^ *guard ^ *up ^ *done;
    // An abort from the gate goes straight to the end and skips every motion; the gate's refusal
    // callback has set out.refused.
    chk->next(done, chk, &Action::abort);
    // Cleared on each start, so a refusal from an earlier run does not carry over.
    startWith([this]() { out = Out(); });

    down->startWith([this]() { down->in = {in.chl, in.speed, in.pickHeight}; });
    suck->startWith([this]() { suck->in = {in.chl, QStringLiteral("Suck")}; });
    // The header gives vacuumTime in seconds; Motion::milliseconds converts it for the delay.
    wait->startWith([this]() { wait->setTime(Motion::milliseconds(in.vacuumTime)); });
    // The scene is fixed at construction and copied into the checkpoint on each run.
    guard->startWith([this]() { guard->behavior.scene = this->scene; });
    up->startWith([this]() { up->in = {in.chl, in.speed, in.holdingHeight}; });
}

HeadPlace::HeadPlace(QState* parent, CtrlFlow::Scene scene)
    : Action(parent, QStringLiteral("HeadPlace")),
      scene(scene),
      chk(Motion::channelGate(this, [this]() { return in.chl; }, [this]() { out.refused = true; }, "HeadPlace")),
      down(new NzlSetHgh(this)),
      blow(new ValveOpt(this)),
      wait(new Delay(this, QString())),
      close(new ValveOpt(this)),
      guard(new CheckPoint(this)),
      up(new NzlSetHgh(this))
{
    auto* done = new End(this);
    *this << *chk ^ *down ^ *blow ^ *wait ^ *close ^ *guard ^ *up ^ *done;
    chk->next(done, chk, &Action::abort);
    startWith([this]() { out = Out(); });

    down->startWith([this]() { down->in = {in.chl, in.speed, in.placeHeight}; });
    blow->startWith([this]() { blow->in = {in.chl, QStringLiteral("Blow")}; });
    wait->startWith([this]() { wait->setTime(Motion::milliseconds(in.vacuumTime)); });
    // The valve is shut after the blow time, before the gate and the lift.
    close->startWith([this]() { close->in = {in.chl, QStringLiteral("Close")}; });
    guard->startWith([this]() { guard->behavior.scene = this->scene; });
    up->startWith([this]() { up->in = {in.chl, in.speed, in.holdingHeight}; });
}

HeadRotate::HeadRotate(QState* parent)
    : Action(parent, QStringLiteral("HeadRotate")),
      chk(Motion::channelGate(this, [this]() { return in.chl; }, [this]() { out.refused = true; }, "HeadRotate")),
      turn(new NzlSetAgl(this)),
      lift(new NzlSetHgh(this))
{
    auto* done = new End(this);
    *this << *chk ^ *turn ^ *lift ^ *done;
    chk->next(done, chk, &Action::abort);
    startWith([this]() { out = Out(); });

    turn->startWith([this]() { turn->in = {in.chl, in.speed, in.rotation}; });
    lift->startWith([this]() { lift->in = {in.chl, in.speed, in.holdingHeight}; });
}

HeadChkSafe::HeadChkSafe(QState* parent)
    : Action(parent, QStringLiteral("HeadChkSafe")),
      chk(Motion::channelGate(this, [this]() { return in.chl; }, [this]() { out.refused = true; }, "HeadChkSafe")),
      close(new ValveOpt(this)),
      zero{new NzlSetAgl(this), new NzlSetAgl(this), new NzlSetAgl(this)},
      scan(new NzlScanHgh(this)),
      chkZero(new NzlChkZero(this)),
      lift(new NzlSetHgh(this))
{
    auto* done = new End(this);
    *this << *chk ^ *close ^ *zero[0] ^ *zero[1] ^ *zero[2] ^ *scan ^ *chkZero ^ *lift ^ *done;
    chk->next(done, chk, &Action::abort);
    // A not-safe result aborts the zero check, which jumps to the end, so the lift is skipped.
    chkZero->next(done, chkZero, &Action::abort);
    startWith([this]() { out = Out(); });

    close->startWith([this]() { close->in = {in.chl, QStringLiteral("Close")}; });
    // All three angle commands go to 0 degrees at speed 150.
    for (NzlSetAgl* agl : zero)
        agl->startWith([this, agl]() { agl->in = {in.chl, 150, 0.0}; });
    // Scans the height at speed 60 from -0.5 to 0.5 around zero.
    scan->startWith([this]() { scan->in = {in.chl, 60, -0.5, 0.5}; });
    chkZero->startWith([this]() { chkZero->in.chl = in.chl; });
    chkZero->summary([this]() {
        const double z = chkZero->out.hgh_zero;
        // The bounds are strict: z = 0.1 is safe, while z = 0.15 or -0.15 is not. Without a zero,
        // z does not matter and the result is not safe.
        out.safe = chkZero->out.zeroExist && -ZeroWindow < z && z < ZeroWindow;
        // The pending abort wins over the end that follows this sumUp.
        if (!out.safe)
            emit chkZero->abort();
    });
    // Rises at the fixed speed 150, because In has no speed.
    lift->startWith([this]() { lift->in = {in.chl, 150, in.holdingHeight}; });
}
