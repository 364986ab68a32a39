/*
 * Builds the Trace and StPeel chains as nested actions. Trace runs wait, locate, nozzle 1, nozzle
 * 2, the needle and wait again. Its loops use check steps that end while a counter is below its
 * bound and abort otherwise, and each abort leads out of the loop. StPeel only fills one Feed_Test
 * from the request's stack and offset.
 */
#include "settingmotions.h"

#include "feed.h"
#include "needleactions.h"
#include "nozzleactions.h"
#include "securitysrv.h"

namespace {
const QVariantMap traceRequest{{QStringLiteral("srv"), QStringLiteral("Locate")},
                               {QStringLiteral("name"), QStringLiteral("TracePosition")},
                               {QStringLiteral("table"), QStringLiteral("PlacementHead")}};

// A plain step that ends while `more` holds and aborts otherwise.
Action* check(QState* parent, std::function<bool()> more)
{
    // The condition is evaluated each time the step is entered, so a loop sees the counter's
    // current value.
    auto* step = new Action(parent, QString());
    step->bind([step, more = std::move(more)]() {
        if (more())
            emit step->end();
        else
            emit step->abort();
    });
    return step;
}
}

Trace::Trace(QState* parent)
    : Action(parent, QStringLiteral("Trace")),
      wait(new Action(this, QString())),
      locate(new SecuritySync(this)),
      nzlTrace1(nozzleTrace(1)),
      nzlTrace2(nozzleTrace(2)),
      needleTrace(strokes())
{
    *this << *wait ^ *locate ^ *nzlTrace1 ^ *nzlTrace2 ^ *needleTrace ^ *wait;
    locate->startWith([this]() { locate->in.msg = traceRequest; });
}

Action* Trace::nozzleTrace(int chl)
{
    auto* mark = new Action(this, QString());
    auto* nzlDown = new NzlSetHgh(mark);
    auto* setagl1 = new NzlSetAgl(mark);
    auto* setagl2 = new NzlSetAgl(mark);
    // setagl2's summary counts turns. With Turns 11, the counter reads 11 after the eleventh pair,
    // chkCnt aborts, and the chain moves to back.
    auto* chkCnt = check(mark, [this]() { return angleCnt < Turns; });
    auto* back = new NzlSetHgh(mark);
    *mark << *nzlDown ^ *setagl1 ^ *setagl2 ^ *chkCnt ^ *setagl1;
    chkCnt->next(back, chkCnt, &Action::abort);
    *back ^ *new End(mark);

    // Each nozzle's subchain resets the shared counter, so nozzle 2 also gets all 11 turns.
    mark->startWith([this]() { angleCnt = 0; });
    nzlDown->startWith([nzlDown, chl]() { nzlDown->in = {chl, 100, NozzleDown}; });
    setagl1->startWith([setagl1, chl]() { setagl1->in = {chl, 150, 180.0}; });
    setagl2->startWith([setagl2, chl]() { setagl2->in = {chl, 150, -180.0}; });
    setagl2->summary([this]() { ++angleCnt; });
    back->startWith([back, chl]() { back->in = {chl, 100, 0.0}; });
    return mark;
}

Action* Trace::strokes()
{
    auto* needle = new Action(this, QString());
    auto* needledown = new NeedleOut(needle);
    auto* needleup = new NeedleIn(needle);
    // needleup's summary counts strokes; at 6, the abort leads to End.
    auto* chkCnt = check(needle, [this]() { return needleCnt < Strokes; });
    *needle << *needledown ^ *needleup ^ *chkCnt ^ *needledown;
    chkCnt->next(new End(needle), chkCnt, &Action::abort);

    needle->startWith([this]() { needleCnt = 0; });
    needledown->startWith([needledown]() { needledown->in = {NeedleDown, 100}; });
    // Only the speed is set here; the other inputs keep what NeedleIn holds.
    needleup->startWith([needleup]() { needleup->in.spd = 100; });
    needleup->summary([this]() { ++needleCnt; });
    return needle;
}

void Trace::take(const QVariantMap&)
{
    emit wait->end();
}

StPeel::StPeel(QState* parent)
    : Action(parent, QStringLiteral("StPeel")),
      wait(new Action(this, QString())),
      feed(new Feed_Test(this, CtrlFlow::Scene::None))
{
    *this << *wait ^ *feed ^ *wait;
    feed->startWith([this]() {
        // Inputs are reset to their defaults on each start, so nothing from an earlier test
        // carries over.
        feed->in = Feed_Test::In();
        feed->in.offset = offset;
        feed->in.stack = stack;
        feed->in.pitch = 4;
    });
}

void StPeel::take(const QVariantMap& msg)
{
    stack = msg.value(QStringLiteral("stack")).toString();
    offset = msg.value(QStringLiteral("offset")).toPointF();
    emit wait->end();
}
