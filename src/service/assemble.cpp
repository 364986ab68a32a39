/*
 * Runs one assembly cycle for both heads as a single linear chain inside core. The chain holds
 * each head's feed, wait, second feed, wait, pick and line-sensor start, then both camera
 * alignments, then each head's wait, place and check start, and finally the dump step. The
 * builders create each head's steps and attach callbacks that read the current component records
 * and write results to the special and assembly event objects. The flags of a cycle live in the
 * Head entries and are reset when core starts. The assembly busy flag starts or stops the run, and
 * leaving core always clears placing and busy.
 */
#include "assemble.h"

#include "boardoutline.h"
#include "component.h"
#include "dcamalign.h"
#include "eventobjects.h"
#include "feed.h"
#include "locatetarget.h"
#include "logcategories.h"
#include "partcheck.h"
#include "pick.h"
#include "place.h"
#include "runpy.h"

#include <QDebug>
#include <QVariantList>

#include <cmath>
#include <vector>

namespace {
AssembleEvent* assembly()
{
    return AssembleEvent::AssembleEventSolo;
}
SpecialEvent* special()
{
    return SpecialEvent::SpecialEventSolo;
}

const QString CompOK = QStringLiteral("CompOK");
const QString CompErr = QStringLiteral("CompErr");
const CtrlFlow::Scene Scene = CtrlFlow::Scene::None;

// Channel 1 selects head 1's record and any other channel selects head 2's; the helpers below
// split on the channel the same way.
QSqlRecord comp(int chl)
{
    return chl == 1 ? assembly()->comp1Get() : assembly()->comp2Get();
}
QVariantMap compOut(int chl)
{
    return chl == 1 ? special()->comp1OutGet() : special()->comp2OutGet();
}
void setCompOut(int chl, const QVariantMap& out)
{
    chl == 1 ? special()->comp1OutSet(out) : special()->comp2OutSet(out);
}
QString state(int chl)
{
    return compOut(chl).value(QStringLiteral("state")).toString();
}
void setResult(int chl, const QVariantMap& result)
{
    chl == 1 ? assembly()->result1Set(result) : assembly()->result2Set(result);
}
bool ccdBusy(int chl)
{
    return chl == 1 ? special()->ccd1BusyGet() : special()->ccd2BusyGet();
}
QString method(const QSqlRecord& comp)
{
    return Component::text(comp, "AligmentMethod");
}
bool erred(int chl)
{
    // True only for a head that holds a component whose output state is CompErr; an empty record
    // never counts as erred.
    return !comp(chl).isEmpty() && state(chl) == CompErr;
}
void notPlaced(int chl, const QString& why)
{
    qCWarning(lcService).noquote() << QStringLiteral("Assemble: head %1 is not placed: %2").arg(chl).arg(why);
}
}

// core is created as a child of steps before the builders run, because every step is created
// inside it.
Assemble::Assemble(QState* parent)
    : SpecialService(parent, QStringLiteral("Assemble")), core(new Action(steps, QStringLiteral("srv[assemble]")))
{
    feedAndPick(1);
    feedAndPick(2);
    cameraAlign(1);
    cameraAlign(2);
    placeAndCheck(1);
    placeAndCheck(2);
    buildDump();

    // The order is head 1's six pick steps, head 2's six, both camera alignments, head 1's three
    // place steps, head 2's three, then the dump. That makes 12 + 2 + 6 + 1 = 21 steps, matching
    // the step numbers in the builders' comments.
    std::vector<Action*> chain;
    for (const Head& h : heads)
        chain.insert(chain.end(), {h.feed1, h.waitNeedle, h.feed2, h.waitSafe, h.pick, h.startCcd});
    chain.insert(chain.end(), {at(1).dcamAlign, at(2).dcamAlign});
    for (const Head& h : heads)
        chain.insert(chain.end(), {h.waitCcd, h.place, h.startSafe});
    chain.push_back(dumpStep);
    *core << *chain.front();
    // Links each step to the next. The last one leads to an End, so core finishes after the dump.
    for (size_t i = 1; i < chain.size(); ++i)
        *chain[i - 1] ^ *chain[i];
    *chain.back() ^ *new End(core);

    serve(core);
    core->startWith([this]() {
        for (Head& h : heads) {
            // The flags of a cycle start cleared, so nothing from the previous cycle carries over.
            h.refused = h.aligned = h.dumping = false;
            // A head whose target fields cannot be read is refused here, before any feed. For the
            // rest of the cycle part() returns an empty record for it.
            h.targetFault = Component::targetFault(comp(h.chl));
            if (!h.targetFault.isEmpty())
                refuseUnread(h);
        }
        // Decided once per cycle from the option and the two parts as part() returns them, so a
        // head refused above turns feed-twice off.
        assembly()->feedTwice = feedTwiceFor(DatabaseEvent::dbEventSolo->feedTwiceGet(), part(1), part(2));
    });
    // However the cycle ends; the flag's own signal then finds no cycle to stop.
    core->exitWith([]() {
        if (assembly()->placingGet() != 0)
            assembly()->placingSet(0);
        assembly()->busySet(false);
    });
    // busy set to true starts a run (its result is discarded), and busy set to false stops it.
    connect(assembly(), &AssembleEvent::busyChanged, this, [this](bool busy) { busy ? (void)startRun() : stopRun(); });
}

// Feed-twice needs the option on, both heads holding parts, a shared stack whose text contains
// "Stack", and a pitch of 4. E.g. both parts on "LeftStack08" with pitch 4 give true, and pitch 8
// gives false.
bool Assemble::feedTwiceFor(bool option, const QSqlRecord& comp1, const QSqlRecord& comp2)
{
    if (!option || comp1.isEmpty() || comp2.isEmpty())
        return false;
    const QString stack = Component::text(comp1, "Stack");
    return stack.contains(QLatin1String("Stack")) && stack == Component::text(comp2, "Stack")
        && Component::integer(comp1, "Pitch") == 4;
}

double Assemble::secondPickShift(const QString& stack)
{
    // A stack whose text contains "Left" shifts by +PitchMm; any other stack shifts by -PitchMm.
    return stack.contains(QLatin1String("Left")) ? PitchMm : -PitchMm;
}

QVariantMap Assemble::unalignedResult(const QSqlRecord& comp)
{
    // The result for parts that skip alignment: state CompOK, zero deviation and rotation, and the
    // size taken from the record's Width and Length.
    return {{QStringLiteral("state"), CompOK},
            {QStringLiteral("placeDeviation"), QPointF(0, 0)},
            {QStringLiteral("sizeH"), Component::number(comp, "Width")},
            {QStringLiteral("sizeV"), Component::number(comp, "Length")},
            {QStringLiteral("rotation"), 0},
            {QStringLiteral("centerDeviationX"), 0},
            {QStringLiteral("centerDeviationY"), 0}};
}

QVariantMap Assemble::withState(QVariantMap result, const QString& state)
{
    result.insert(QStringLiteral("state"), state);
    return result;
}

bool Assemble::boardPoint(QPointF ideal, const QString& affine, QPointF* point, QString* failure)
{
    // Maps the ideal board point through the affine transform in the Python helper; a failure
    // answer is passed back as text.
    const QVariant answer =
        RunPy::callFunc(QStringLiteral("base.affine_points"), {QVariantList{ideal.x(), ideal.y()}, affine});
    QPointF p;
    if (RunPy::isFailure(answer)) {
        *failure = answer.toString();
        return false;
    }
    // Accepts only a two-element list that converts to a finite point. Anything else becomes a
    // failure text that includes the answer.
    if (answer.toList().size() != 2 || !RunPy::toPointF(answer, &p) || !std::isfinite(p.x()) || !std::isfinite(p.y())) {
        *failure = QStringLiteral("the answer is no pair of numbers: %1").arg(answer.toString());
        return false;
    }
    *point = p;
    return true;
}

// Steps 1 to 6 (7 to 12 for head 2). Head 1's gantry speed to its stack is the record's own; in the
// feed-twice variant head 1 feeds both pockets and head 2 picks one pitch further on.
void Assemble::feedAndPick(int chl)
{
    // h refers into heads and is captured by reference in every callback below, so heads must not
    // move while the steps exist.
    Head& h = at(chl);
    h.chl = chl;
    h.feed1 = new Feed_1(core, Scene);
    h.waitNeedle = new WaitSafe(core);
    h.feed2 = new Feed_2(core, Scene);
    h.waitSafe = new WaitSafe(core);
    h.pick = new Pick(core, Scene);
    h.startCcd = new Action(core, QString());
    // waitNeedle waits on channel 2 for both heads, while waitSafe waits on this head's own
    // channel.
    h.waitNeedle->in.chl = 2;
    h.waitSafe->in.chl = chl;

    const bool second = chl == 2;
    // For head 2, feed-twice also cancels the first feed, on top of any cancel fillIn already set,
    // and the speed becomes pickSpeed(2).
    h.feed1->startWith([this, &h, second]() {
        h.feed1->fillIn(part(h.chl));
        if (!second)
            return;
        h.feed1->behavior.cancel = h.feed1->behavior.cancel || assembly()->feedTwice;
        h.feed1->in.speed = assembly()->pickSpeed(2);
    });
    h.feed2->startWith([this, &h, second]() {
        h.feed2->fillIn(part(h.chl));
        // In feed-twice, head 2 skips its second feed and head 1 feeds a count of 2.
        if (assembly()->feedTwice) {
            if (second)
                h.feed2->behavior.cancel = true;
            else
                h.feed2->in.cnt = 2;
        }
    });
    h.pick->startWith([this, &h, second]() {
        h.pick->fillIn(h.chl, part(h.chl));
        h.pick->in.movingSpeed = assembly()->pickSpeed(h.chl);
        // E.g. on a stack whose text contains "Left", head 2's pick offset x grows by PitchMm.
        if (second && assembly()->feedTwice)
            h.pick->in.pickOffset.rx() += secondPickShift(h.pick->in.stack);
    });

    // A tape head 1 could not feed in the feed-twice variant was head 2's tape too.
    auto refusedFeed = [this, &h](bool refused) {
        if (!refused)
            return;
        h.refused = true;
        if (h.chl == 1 && assembly()->feedTwice)
            at(2).refused = true;
    };
    h.feed1->endWith([&h, refusedFeed]() { refusedFeed(h.feed1->out.refused); });
    h.feed2->endWith([&h, refusedFeed]() { refusedFeed(h.feed2->out.refused); });
    // refused can only be switched on during a cycle; it is cleared only when core starts.
    h.pick->endWith([&h]() { h.refused = h.refused || h.pick->out.refused; });
    h.startCcd->bind([this, &h]() { startCcd(h.chl); });
}

// Starts the line-sensor alignment; only an alignment that really started answers for this cycle.
void Assemble::startCcd(int chl)
{
    Head& h = at(chl);
    const QSqlRecord c = part(chl);
    // before is sampled before the component is handed over. aligned is therefore set only when
    // the sensor went from idle to busy with this part; a sensor that was already busy leaves
    // aligned false.
    const bool before = ccdBusy(chl);
    chl == 1 ? special()->ccd1CompSet(c) : special()->ccd2CompSet(c);
    if (SpCcdAlign::wanted(c))
        h.aligned = !before && ccdBusy(chl);
    // Ends in every case, so the chain moves on whether or not an alignment started.
    emit h.startCcd->end();
}

// Steps 13 and 14: a camera part turned with the board, its result written when the alignment
// completes; a camera point never reached leaves the part held and unmeasured.
void Assemble::cameraAlign(int chl)
{
    Head& h = at(chl);
    h.dcamAlign = new DcamAlign(core, Scene);
    h.dcamAlign->startWith([this, &h]() {
        h.dcamAlign->fillIn(h.chl, part(h.chl));
        // A cancelled alignment keeps fillIn's values unchanged.
        if (h.dcamAlign->behavior.cancel)
            return;
        // The board's affine angle is added to the part's target rotation.
        h.dcamAlign->in.targetRotation += assembly()->affineAngleGet();
        h.dcamAlign->in.movingSpeed = assembly()->placeSpeed(0);
    });
    h.dcamAlign->summary([this, &h]() {
        const QSqlRecord c = part(h.chl);
        // Only parts using the Camera method take their result from this step.
        if (c.isEmpty() || method(c) != QLatin1String("Camera"))
            return;
        const DcamAlign& a = *h.dcamAlign;
        h.aligned = true;
        // A refused alignment marks the part CompErr; otherwise the view's own state is kept.
        setCompOut(h.chl, {{QStringLiteral("state"), a.out.refused ? CompErr : a.view.state},
                           {QStringLiteral("placeDeviation"), a.out.placeDeviation},
                           {QStringLiteral("sizeH"), a.view.sizeH},
                           {QStringLiteral("sizeV"), a.view.sizeV},
                           {QStringLiteral("rotation"), a.view.rotationDeviation},
                           {QStringLiteral("centerDeviationX"), a.view.centerDeviation.x()},
                           {QStringLiteral("centerDeviationY"), a.view.centerDeviation.y()}});
    });
}

// Steps 15 to 17 (18 to 20 for head 2).
void Assemble::placeAndCheck(int chl)
{
    Head& h = at(chl);
    h.waitCcd = new WaitCCD(core);
    h.place = new Place(core, Scene);
    h.startSafe = new Action(core, QString());
    h.waitCcd->in.chl = chl;
    h.place->startWith([this, &h]() { fillPlace(h); });
    // Told once the motion's checks have passed, so the run records the row right before the nozzle
    // goes down; a run that could not record it, or a cycle stopped meanwhile, holds the part back.
    h.place->mayLower = [&h]() {
        // Writes this head as placing, then reads it back. Lowering goes ahead only if the value
        // stuck and the cycle is still busy.
        assembly()->placingSet(h.chl);
        return assembly()->placingGet() == h.chl && assembly()->busyGet();
    };
    h.place->endWith([this, &h]() { placeEnded(h); });
    h.startSafe->bind([this, &h]() {
        // A head already in error gets no check started, but the end is emitted either way.
        if (state(h.chl) != CompErr)
            startCheck(h.chl);
        emit h.startSafe->end();
    });
}

void Assemble::fillPlace(Head& h)
{
    Place& place = *h.place;
    const int chl = h.chl;
    const QSqlRecord c = part(chl);
    if (!c.isEmpty()) {
        // The None method gets the placeholder result in place of alignment. Any other method
        // needs aligned set during this cycle, or the output becomes SpCcdAlign::unfinished().
        if (method(c) == QLatin1String("None")) {
            setCompOut(chl, unalignedResult(c));
        } else if (!h.aligned) {
            notPlaced(chl, QStringLiteral("no alignment answered this cycle (method \"%1\")").arg(method(c)));
            setCompOut(chl, SpCcdAlign::unfinished());
        }
        // A refused feed or pick overrides whatever alignment wrote: the other fields stay and the
        // state becomes CompErr.
        if (h.refused) {
            notPlaced(chl, QStringLiteral("a feed or pick of this head was refused"));
            setCompOut(chl, withState(compOut(chl), CompErr));
        }
    }
    // Any state other than CompOK cancels the place.
    if (state(chl) != CompOK) {
        place.behavior.cancel = true;
        return;
    }
    place.fillIn(chl, c);
    if (place.behavior.cancel)
        return;
    const std::shared_ptr<const BoardOutline>& board = assembly()->boardOutline;
    // The outline check is skipped when no board outline is set.
    if (board && !board->holds(place.in.placeOffset)) {
        notPlaced(chl, QStringLiteral("(%1, %2) lies off the board")
                           .arg(place.in.placeOffset.x())
                           .arg(place.in.placeOffset.y()));
        return refuseTarget(h, OffBoard, tr("%1 贴装位置不在电路板上").arg(place.in.part));
    }
    place.in.movingSpeed = assembly()->placeSpeed(chl);
    // The board thickness setting is added to the place height.
    place.in.placeHeight += assembly()->pcbThinknessGet();
    place.in.anchoredAt = assembly()->anchorStandGet();
    QPointF target;
    QString failure;
    // A point the transform cannot map marks CompErr and cancels the place, without a dialog.
    if (!boardPoint(place.in.placeOffset, assembly()->affineGet(), &target, &failure)) {
        notPlaced(chl, QStringLiteral("board point (%1, %2) not carried by the fiducials: %3")
                           .arg(place.in.placeOffset.x())
                           .arg(place.in.placeOffset.y())
                           .arg(failure));
        setCompOut(chl, withState(compOut(chl), CompErr));
        place.behavior.cancel = true;
        return;
    }
    // The final target is the mapped point plus the alignment's deviation. E.g. mapped (100, 50)
    // with deviation (0.2, -0.1) gives (100.2, 49.9).
    place.in.placeOffset = target + compOut(chl).value(QStringLiteral("placeDeviation")).toPointF();
    // The travel check runs on the final target, after the deviation has been added.
    if (beyondTravel(chl, place.in.placeOffset)) {
        notPlaced(chl, QStringLiteral("(%1, %2) lies beyond the travel")
                           .arg(place.in.placeOffset.x())
                           .arg(place.in.placeOffset.y()));
        refuseTarget(h, BeyondTravel, tr("%1 贴装位置超出行程").arg(place.in.part));
    }
}

// Told here, before the motion: a refused target never reaches the place motion's own checks, so
// the head is not announced as placing.
void Assemble::refuseTarget(Head& h, const QString& why, const QString& told)
{
    DialogEvent::DialogEventSolo->qmlMsg(
        {{QStringLiteral("dialog"), QStringLiteral("tips")}, {QStringLiteral("content"), told}});
    // Keeps the existing output fields, sets CompErr, records the reason under PlaceRefused, then
    // cancels the place.
    QVariantMap out = withState(compOut(h.chl), CompErr);
    out.insert(PlaceRefused, why);
    setCompOut(h.chl, out);
    h.place->behavior.cancel = true;
}

QSqlRecord Assemble::part(int chl) const
{
    // A head with a target fault reads as having no part, so feed, pick, alignment and place all
    // see an empty record.
    return head(chl).targetFault.isEmpty() ? comp(chl) : QSqlRecord();
}

// Where the part would go cannot be told: it is not fed or picked, so nothing is dumped either.
void Assemble::refuseUnread(Head& h)
{
    const QSqlRecord c = comp(h.chl);
    notPlaced(h.chl, QStringLiteral("no number in %1 of %2").arg(h.targetFault, Component::text(c, "Designator")));
    // The placeholder result is written first, so refuseTarget has an output to mark CompErr.
    setCompOut(h.chl, unalignedResult(c));
    refuseTarget(h, NotANumber, tr("%1 贴装坐标或角度不是有效数字").arg(Component::label(c)));
}

bool Assemble::beyondTravel(int chl, QPointF target)
{
    LocateIn in;
    in.head = chl == 1 ? QStringLiteral("Head1") : QStringLiteral("Head2");
    in.table = QStringLiteral("Platform");
    in.name = QStringLiteral("Origin");
    in.offset = target;
    const LocateTarget t = LocateCaches::target(in);
    // Counts as beyond travel only if the locate cache resolves the target and had to hold X or Y;
    // an unresolved target does not count.
    return t.ok() && (t.heldX || t.heldY);
}

void Assemble::placeEnded(Head& h)
{
    // Releases placing only if this head still holds it.
    if (assembly()->placingGet() == h.chl)
        assembly()->placingSet(0);
    if (comp(h.chl).isEmpty())
        return;
    // Only a part still at CompOK is downgraded by a refused motion; a part already in error keeps
    // its reason.
    if (h.place->out.refused && state(h.chl) == CompOK) {
        notPlaced(h.chl, QStringLiteral("the place motion was refused"));
        QVariantMap out = withState(compOut(h.chl), CompErr);
        if (h.place->out.stood)
            out.insert(PlaceRefused, Stood);
        setCompOut(h.chl, out);
    }
    // The result is published for every head that has a component, whether it was placed or not.
    setResult(h.chl, compOut(h.chl));
}

// Step 21: "CompErr" heads are emptied once both checks are idle.
void Assemble::buildDump()
{
    dumpStep = new Action(core, QString());
    chkResult = new Action(dumpStep, QString());
    safe = new WaitSafe(dumpStep);
    safe->in.chl = 0;
    for (int chl : {1, 2})
        at(chl).dump = new Dump(dumpStep, Scene);
    auto* done = new End(dumpStep);
    *dumpStep << *chkResult ^ *safe ^ *at(1).dump ^ *at(2).dump ^ *done;
    // With neither head in error, the whole dump step goes straight to done.
    chkResult->next(done, chkResult, &Action::abort);

    chkResult->bind([this]() {
        if (erred(1) || erred(2))
            emit chkResult->end();
        else
            emit chkResult->abort();
    });
    for (Head& h : heads)
        dumpWith(h);
}

void Assemble::dumpWith(Head& h)
{
    h.dump->startWith([this, &h]() {
        // Dumps only a head in error whose part could be read. A head refused for a target fault
        // has an empty part(), so its dump is cancelled.
        h.dumping = erred(h.chl) && !part(h.chl).isEmpty();
        if (h.dumping)
            h.dump->fillIn(h.chl, comp(h.chl));
        else
            h.dump->behavior.cancel = true;
    });
    // A part the dump could not blow off is the check's to report ("Retention") before the next pick.
    h.dump->endWith([this, &h]() {
        // A check is started only when a dump ran and reported the part as not free.
        if (h.dumping && !h.dump->out.free)
            startCheck(h.chl);
    });
}

void Assemble::startCheck(int chl)
{
    // Hands the head's current record to the safe component of the special object, which startSafe
    // also does after a place.
    chl == 1 ? special()->safe1CompSet(comp(chl)) : special()->safe2CompSet(comp(chl));
}
