/*
 * Measures where each head's rotation axis lies in the sensor's readings and how far a nozzle sits
 * from it. HeadReset homes a channel, lowers it, snaps at -90 and 90 degrees and stores the
 * midpoint of the two readings in headAxis. HeadGetCoaxiality snaps at 90 and 0 degrees and
 * compares those readings with the stored axis, so its deviation is valid only after a HeadReset
 * has stored an axis. HeadFullInit runs HeadReset for each enabled head side by side, then runs
 * NeedleIn and NeedleReset.
 */
#include "headinit.h"

#include "eventobjects.h"
#include "logcategories.h"
#include "motionsupport.h"

// Indexed by channel 1 or 2, with element 0 unused; a value of 0 means the axis has not been
// measured.
int headAxis[3] = {0, 0, 0};

bool HeadAxis::known(int chl)
{
    // A measured axis of exactly 0 also counts as unknown, since 0 is the not-measured mark.
    return (chl == 1 || chl == 2) && headAxis[chl] != 0;
}

HeadReset::HeadReset(QState* parent)
    : Action(parent, QStringLiteral("HeadReset")),
      chk(Motion::channelGate(this, [this]() { return in.chl; }, [this]() { out.refused = true; }, "HeadReset")),
      close(new ValveOpt(this)),
      agl0(new NzlSetAgl(this)),
      hgh0(new NzlSetHgh(this)),
      home(new NzlResetHgh(this)),
      lower(new NzlSetHgh(this)),
      aglA(new NzlSetAgl(this)),
      snapA(new NzlSnap(this)),
      aglB(new NzlSetAgl(this)),
      snapB(new NzlSnap(this)),
      aglBack(new NzlSetAgl(this)),
      homeAgain(new NzlResetHgh(this))
{
    auto* done = new End(this);
    *this << *chk ^ *close ^ *agl0 ^ *hgh0 ^ *home ^ *lower ^ *aglA ^ *snapA ^ *aglB ^ *snapB ^ *aglBack
        ^ *homeAgain ^ *done;
    // A refused channel skips every motion and ends at once, with out.refused set by the gate's
    // refusal handler.
    chk->next(done, chk, &Action::abort);
    startWith([this]() { out = Out(); });

    close->startWith([this]() { close->in = {in.chl, QStringLiteral("Close")}; });
    agl0->startWith([this]() { agl0->in = {in.chl, 150, 0.0}; });
    hgh0->startWith([this]() { hgh0->in = {in.chl, 100, 0.0}; });
    home->startWith([this]() { home->in.chl = in.chl; });
    // Lowered to -0.2 after homing. HeadGetCoaxiality lowers to the same height, so both
    // measurements read the nozzle at one level.
    lower->startWith([this]() { lower->in = {in.chl, 150, -0.2}; });
    aglA->startWith([this]() { aglA->in = {in.chl, 150, -90.0}; });
    snapA->startWith([this]() { snapA->in.chl = in.chl; });
    aglB->startWith([this]() { aglB->in = {in.chl, 150, 90.0}; });
    snapB->startWith([this]() { snapB->in.chl = in.chl; });
    aglBack->startWith([this]() { aglBack->in = {in.chl, 150, 0.0}; });
    // The axis is stored when the turn back to 0 is summarised, after both snaps have produced
    // their readings.
    aglBack->summary([this]() { storeAxis(); });
    homeAgain->startWith([this]() { homeAgain->in.chl = in.chl; });
}

void HeadReset::storeAxis()
{
    // Nothing crossed the sensor at either angle: the midpoint of two empty readings is no axis.
    if (snapA->out.spn == 0 && snapB->out.spn == 0) {
        qCWarning(lcCombo).noquote() << QStringLiteral(
                                            "HeadReset: no nozzle seen on channel %1; head axis kept at %2")
                                            .arg(in.chl)
                                            .arg(headAxis[in.chl]);
        return;
    }
    // Integer midpoint with truncation: readings 1203 and 1208 give 2411/2 = 1205.
    headAxis[in.chl] = (snapA->out.mdl + snapB->out.mdl) / 2;
    out.axisFound = true;
}

HeadGetCoaxiality::HeadGetCoaxiality(QState* parent)
    : Action(parent, QStringLiteral("HeadGetCoaxiality")),
      chk(Motion::channelGate(this, [this]() { return in.chl; }, [this]() { out = Out(); }, "HeadGetCoaxiality")),
      lower(new NzlSetHgh(this)),
      aglToV(new NzlSetAgl(this)),
      snapV(new NzlSnap(this)),
      aglToH(new NzlSetAgl(this)),
      snapH(new NzlSnap(this)),
      calc(new Action(this, QString()))
{
    auto* done = new End(this);
    *this << *chk ^ *lower ^ *aglToV ^ *snapV ^ *aglToH ^ *snapH ^ *calc ^ *done;
    // A refused channel goes to the end with out reset to its defaults, so no result from an
    // earlier run is left behind.
    chk->next(done, chk, &Action::abort);

    lower->startWith([this]() { lower->in = {in.chl, 150, -0.2}; });
    aglToV->startWith([this]() { aglToV->in = {in.chl, 150, 90.0}; });
    snapV->startWith([this]() { snapV->in.chl = in.chl; });
    snapV->summary([this]() {
        aglV = snapV->out.agl;
        mdlV = snapV->out.mdl;
        spnV = snapV->out.spn;
    });
    aglToH->startWith([this]() { aglToH->in = {in.chl, 150, 0.0}; });
    snapH->startWith([this]() { snapH->in.chl = in.chl; });
    snapH->summary([this]() {
        aglH = snapH->out.agl;
        mdlH = snapH->out.mdl;
        spnH = snapH->out.spn;
    });
    calc->bind([this]() {
        output();
        emit calc->end();
    });
}

void HeadGetCoaxiality::output()
{
    const int a = headAxis[in.chl];
    // x compares the 0-degree reading with the axis and y the 90-degree reading, with opposite
    // signs. Example: axis 1205, mdlH 1190 and mdlV 1220 give x 15 and y 15, so the deviation is
    // (0.15, 0.15).
    const int x = a - mdlH;
    const int y = mdlV - a;
    out.nozzleRadiusH = spnH / 100.0;
    out.nozzleRadiusV = spnV / 100.0;
    out.deviation = QPointF(x / 100.0, y / 100.0);
    // The deviation is still computed, against a zero axis, when it is not valid, so callers must
    // check valid.
    out.valid = HeadAxis::known(in.chl);
    if (!out.valid)
        qCWarning(lcCombo).noquote() << QStringLiteral(
                                            "HeadGetCoaxiality: head axis of channel %1 not measured yet; "
                                            "deviation not valid")
                                            .arg(in.chl);
    view.nozzleRadiusH = out.nozzleRadiusH;
    view.nozzleRadiusV = out.nozzleRadiusV;
    // Only the view is turned by viewDirection about the origin; out keeps the unturned deviation.
    view.deviation = axialRotate(out.deviation, behavior.viewDirection, QPointF(0, 0));
}

QPointF HeadGetCoaxiality::axialRotate(QPointF p, double rotation, QPointF axis)
{
    return Motion::axialRotate(p, rotation, axis);
}

HeadFullInit::HeadFullInit(QState* parent)
    : Action(parent, QStringLiteral("HeadFullInit")),
      heads(new Action(QState::ParallelStates, this, QString())),
      needleIn(new NeedleIn(this)),
      needleReset(new NeedleReset(this))
{
    auto* done = new End(this);
    *this << *heads ^ *needleIn ^ *needleReset ^ *done;

    for (int chl = 1; chl <= 2; ++chl) {
        auto* branch = new Action(heads, QString());
        auto* chk = new Action(branch, QString());
        // reset holds channel 1 at index 0 and channel 2 at index 1.
        HeadReset* r = reset[chl - 1] = new HeadReset(branch);
        r->in.chl = chl;
        auto* finished = new End(branch);
        *branch << *chk ^ *r ^ *finished;
        // A disabled head's branch finishes at once, so the needle still follows.
        chk->next(finished, chk, &Action::abort);
        // The enable flags are read from the database each time the branch starts.
        chk->bind([chk, chl]() {
            const DatabaseEvent* db = DatabaseEvent::dbEventSolo;
            if (chl == 1 ? db->head1EnableGet() : db->head2EnableGet())
                emit chk->end();
            else
                emit chk->abort();
        });
    }
}
