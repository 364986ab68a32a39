/*
 * Turns a component's tape stack into needle strokes and runs them as gantry steps. strokeOf
 * parses the stack name and has TapeFeed::stroke work out the entry, pull and back-off distances
 * from the stack's half-step phase in left2mm/right2mm. Each step's gate runs check(), which
 * computes the stroke into the member s and tests that every move is reachable before any motion
 * starts, so the later start handlers depend on s being filled. Feed_2 advances the phase as its
 * back-off starts, Feed chains Feed_1 and Feed_2 from one record, and Feed_Test runs the whole
 * feed at a point the caller gives.
 */
#include "feed.h"

#include "component.h"
#include "eventobjects.h"
#include "motionsupport.h"

// Indexed by stack number 1 to 29. Element 0 is never touched, because phase() turns away any
// number below 1.
int left2mm[30] = {};
int right2mm[30] = {};

namespace {
// The stroke of a tape stack within its bank, or why the name is refused. Names without "Stack"
// (other feeders) are no tape and are passed over silently by the callers.
Motion::Verdict strokeOf(const QString& stack, int pitch, int cnt, double needleFix, double needleBack,
                         TapeFeed::Stroke* s)
{
    // Invalid names and valid names that are not tape are both refused here. The name's own fault
    // text is used when it has one.
    const Stack::Name name = Stack::parse(stack);
    if (!name.ok() || !name.tape())
        return Motion::Verdict::refuse(name.fault.isEmpty() ? QStringLiteral("\"%1\" is no tape stack").arg(stack)
                                                            : name.fault);
    *s = TapeFeed::stroke(name, pitch, cnt, needleFix, needleBack);
    return Motion::Verdict::go();
}

// Feed_1 and Feed_2 skip such names instead of refusing them. Feed_Test does not call this, so
// there the same name is refused by strokeOf.
bool notTape(const QString& stack) { return !stack.contains(QLatin1String("Stack")); }

void setNeedle(NeedleOut* out)
{
    // The height is read from the database each time the step starts, so a changed setting applies
    // to the next feed.
    out->in.height = DatabaseEvent::dbEventSolo->needleHighGet();
    out->in.spd = 100;
}
}

namespace TapeFeed {

int& phase(const Stack::Name& name)
{
    // Invalid or non-tape names share a dummy that is zeroed on every such call. A phase written
    // through it is lost, and stroke() always sees phase 0 for these names.
    static int nowhere = 0;
    if (name.number < 1 || name.number > 29 || !name.tape()) {
        nowhere = 0;
        return nowhere;
    }
    return name.kind == Stack::Kind::LeftStack ? left2mm[name.number] : right2mm[name.number];
}

Stroke stroke(const Stack::Name& name, int pitch, int cnt, double needleFix, double needleBack)
{
    Stroke s;
    s.name = name;
    s.pitch = pitch;
    s.cnt = cnt;
    // Example: pitch 2, phase 1, cnt 1, needleFix 0.5, needleBack 0.3 on a left stack gives entry
    // 2 and length 2*(1+1)=4, so pull 4.5 and back 3.7; on a right stack all three are negated.
    // With pitch 4 and cnt 1 the entry is 0 and the length is 4, whatever the phase.
    const int p = phase(name);
    const double entry = pitch == 2 ? 2.0 * p : 0.0;
    const double length = pitch == 2 ? 2.0 * (cnt + p) : double(pitch) * cnt;
    const double sign = name.kind == Stack::Kind::RightStack ? -1.0 : 1.0;
    s.entry = sign * entry;
    s.pull = sign * (length + needleFix);
    s.back = sign * (length - needleBack);
    return s;
}

void advance(const Stroke& s)
{
    int& p = phase(s.name);
    // On pitch 2 the phase flips when cnt is odd and stays when cnt is even, and the double modulo
    // keeps the result at 0 or 1 even for a negative cnt. Example: phase 1 with cnt 1 gives 0, so
    // the next pitch-2 feed enters at the needle point again.
    p = s.pitch == 2 ? ((p + s.cnt) % 2 + 2) % 2 : 0;
}

void resetPhases()
{
    std::fill(std::begin(left2mm), std::end(left2mm), 0);
    std::fill(std::begin(right2mm), std::end(right2mm), 0);
}

void aimAtStack(LocateIn& in, const Stroke& s, const QString& stack, double dx, int speed)
{
    in.head = QStringLiteral("Needle");
    in.table = s.table();
    in.name = stack;
    in.tagX = QStringLiteral("NeedleX");
    in.tagY = QStringLiteral("NeedleY");
    in.offset = QPointF(dx, 0);
    in.accuracy = QStringLiteral("Low");
    in.speed = speed;
}

void aimAtPoint(LocateIn& in, QPointF point, double dx, int speed)
{
    in.head = QStringLiteral("Needle");
    in.table = QStringLiteral("Platform");
    in.name = QStringLiteral("Origin");
    in.tagX = QStringLiteral("X");
    in.tagY = QStringLiteral("Y");
    in.offset = point + QPointF(dx, 0);
    in.accuracy = QStringLiteral("Low");
    in.speed = speed;
}

}

// ---------------------------------------------------------------------------------------------

Feed_1::Feed_1(QState* parent, CtrlFlow::Scene scene)
    : Action(parent, QStringLiteral("Feed_1")),
      scene(scene),
      chkCancel(Motion::checkGate(this, "Feed_1", [this]() { return check(); }, [this]() { out.refused = true; })),
      move2Stack(new Locate(this))
{
    *this << *chkCancel ^ *move2Stack ^ *new End(this);

    // Clearing out at each start keeps a refusal from the previous run out of this one.
    startWith([this]() { out = Out(); });
    move2Stack->startWith([this]() {
        // Reads s, which check() has just filled through the gate. The entry offset is 0 except on
        // pitch-2 tape in phase 1, where it is 2 mm (mirrored on the right bank).
        TapeFeed::aimAtStack(move2Stack->in, s, in.stack, s.entry, in.speed);
        move2Stack->behavior.scene = this->scene;
    });
    // cancel is cleared on exit, so a cancel set by fillIn covers exactly one run.
    exitWith([this]() { behavior.cancel = false; });
}

Motion::Verdict Feed_1::check()
{
    if (behavior.cancel || notTape(in.stack))
        return Motion::Verdict::skip();
    // cnt is fixed at 1 because only the entry point is checked here, and the entry depends on the
    // phase alone.
    const Motion::Verdict stack = strokeOf(in.stack, in.pitch, 1, in.needleFix, in.needleBack, &s);
    if (stack.kind != Motion::Verdict::Go)
        return stack;
    LocateIn entry;
    TapeFeed::aimAtStack(entry, s, in.stack, s.entry, in.speed);
    return Motion::reachableAll({entry});
}

void Feed_1::fillIn(const QSqlRecord& comp)
{
    if (comp.isEmpty()) {
        behavior.cancel = true;
        return;
    }
    in.stack = Component::text(comp, "Stack");
    in.pitch = Component::integer(comp, "Pitch");
    in.speed = Component::integer(comp, "MovingSpeed");
    in.needleFix = Component::number(comp, "NeedleFix");
    in.needleBack = Component::number(comp, "NeedleBack");
}

// ---------------------------------------------------------------------------------------------

Feed_2::Feed_2(QState* parent, CtrlFlow::Scene scene)
    : Action(parent, QStringLiteral("Feed_2")),
      scene(scene),
      chkCancel(Motion::checkGate(this, "Feed_2", [this]() { return check(); }, [this]() { out.refused = true; })),
      block(new CheckPoint(this)),
      needleOut(new NeedleOut(this)),
      feeder(new Peel(this)),
      move(new Locate(this)),
      moveback(new Locate(this)),
      needleIn(new NeedleIn(this))
{
    *this << *chkCancel ^ *block ^ *needleOut ^ *feeder ^ *move ^ *moveback ^ *needleIn ^ *new End(this);
    // A peel whose fate is unknown leaves the tape where it is: the needle comes out of it unmoved
    // and the feed fails, which fails the pick that waits for it.
    feeder->next(needleIn, feeder, &Peel::failed);
    // The failure branch skips the pull and the back-off, so advance() never runs and the stack's
    // phase stays as it was.
    connect(feeder, &Peel::failed, this, [this]() { out.refused = true; });

    startWith([this]() { out = Out(); });
    block->startWith([this]() { block->behavior.scene = this->scene; });
    needleOut->startWith([this]() { setNeedle(needleOut); });
    feeder->startWith([this]() { feeder->in = {in.stack, in.pitch * in.cnt, in.torque}; });
    // The pull leaves the run's pause alone: a run the operator paused stays paused, and the gantry
    // gate holds the needle in the tape until the run goes on.
    move->startWith([this]() {
        TapeFeed::aimAtStack(move->in, s, in.stack, s.pull, in.peelspeed);
        move->behavior.scene = this->scene;
    });
    moveback->startWith([this]() {
        TapeFeed::aimAtStack(moveback->in, s, in.stack, s.back, in.peelspeed);
        moveback->behavior.scene = this->scene;
        // The phase moves on only once the pull has been made. Because it uses the same s, it
        // advances from the phase that the stroke was computed with.
        TapeFeed::advance(s);
    });
    needleIn->startWith([this]() { needleIn->in.spd = 100; });
    exitWith([this]() { behavior.cancel = false; });
}

Motion::Verdict Feed_2::check()
{
    if (behavior.cancel || notTape(in.stack))
        return Motion::Verdict::skip();
    const Motion::Verdict stack = strokeOf(in.stack, in.pitch, in.cnt, in.needleFix, in.needleBack, &s);
    if (stack.kind != Motion::Verdict::Go)
        return stack;
    // The needle goes into the tape only when both of its moves there can be made as asked.
    LocateIn pull, back;
    TapeFeed::aimAtStack(pull, s, in.stack, s.pull, in.peelspeed);
    TapeFeed::aimAtStack(back, s, in.stack, s.back, in.peelspeed);
    return Motion::reachableAll({pull, back});
}

void Feed_2::fillIn(const QSqlRecord& comp)
{
    if (comp.isEmpty()) {
        behavior.cancel = true;
        return;
    }
    // cnt is reset to one pitch on every fill. It is a public field, so a larger count has to be
    // set after fillIn.
    in.cnt = 1;
    in.stack = Component::text(comp, "Stack");
    in.pitch = Component::integer(comp, "Pitch");
    in.peelspeed = Component::integer(comp, "PeelSpeed");
    in.torque = Component::integer(comp, "PeelForce");
    in.needleFix = Component::number(comp, "NeedleFix");
    in.needleBack = Component::number(comp, "NeedleBack");
}

// ---------------------------------------------------------------------------------------------

Feed::Feed(QState* parent, CtrlFlow::Scene scene)
    : Action(parent, QStringLiteral("Feed")),
      chkCancel(new Action(this, QString())),
      feed1(new Feed_1(this, scene)),
      feed2(new Feed_2(this, scene))
{
    *this << *chkCancel ^ *feed1 ^ *feed2 ^ *new End(this);
    // A cancelled Feed ends as a whole without starting either step. Otherwise only this check
    // step ends and Feed_1 follows.
    chkCancel->bind([this]() {
        if (behavior.cancel)
            emit end();
        else
            emit chkCancel->end();
    });
    feed1->startWith([this]() { feed1->in = {in.stack, in.pitch, in.speed, in.needleFix, in.needleBack}; });
    // A stack the first step refused is not pulled either.
    feed1->endWith([this]() { feed2->behavior.cancel = feed1->out.refused; });
    feed2->startWith([this]() {
        feed2->in = {in.stack, in.pitch, in.cnt, in.peelspeed, in.torque, in.needleFix, in.needleBack};
    });
    exitWith([this]() { behavior.cancel = false; });
}

void Feed::fillIn(const QSqlRecord& comp)
{
    if (comp.isEmpty()) {
        behavior.cancel = true;
        return;
    }
    // The two steps read the record their way; this step's inputs are their union.
    feed1->fillIn(comp);
    // Feed_2's fillIn sets cnt to 1, so Feed's cnt is also 1 after this call.
    feed2->fillIn(comp);
    in = {feed1->in.stack, feed1->in.pitch, feed1->in.speed, feed2->in.cnt, feed2->in.peelspeed,
          feed2->in.torque, feed1->in.needleFix, feed1->in.needleBack};
}

// ---------------------------------------------------------------------------------------------

Feed_Test::Feed_Test(QState* parent, CtrlFlow::Scene scene)
    : Action(parent, QStringLiteral("Feed_Test")),
      scene(scene),
      chkStack(Motion::checkGate(this, "Feed_Test", [this]() { return check(); }, [this]() { out.refused = true; })),
      move2Stack(new Locate(this)),
      needleOut(new NeedleOut(this)),
      feeder(new Peel(this)),
      move(new Locate(this)),
      moveback(new Locate(this)),
      needleIn(new NeedleIn(this)),
      moveBackToStack(new Locate(this))
{
    *this << *chkStack ^ *move2Stack ^ *needleOut ^ *feeder ^ *move ^ *moveback ^ *needleIn ^ *moveBackToStack
        ^ *new End(this);
    feeder->next(needleIn, feeder, &Peel::failed);
    connect(feeder, &Peel::failed, this, [this]() { out.refused = true; });

    startWith([this]() { out = Out(); });
    move2Stack->startWith([this]() {
        TapeFeed::aimAtPoint(move2Stack->in, in.offset, s.entry, in.peelspeed);
        move2Stack->behavior.scene = this->scene;
    });
    needleOut->startWith([this]() { setNeedle(needleOut); });
    feeder->startWith([this]() { feeder->in = {in.stack, in.pitch * in.cnt, in.torque}; });
    // Only move2Stack carries the scene. The pull and the back-off start without one being set.
    move->startWith([this]() { TapeFeed::aimAtPoint(move->in, in.offset, s.pull, in.peelspeed); });
    moveback->startWith([this]() {
        TapeFeed::aimAtPoint(moveback->in, in.offset, s.back, in.peelspeed);
        // The test advances the named stack's real phase just as Feed_2 does, even though its
        // moves are made at the caller's point.
        TapeFeed::advance(s);
    });
    needleIn->startWith([this]() { needleIn->in.spd = 100; });
    moveBackToStack->startWith([this]() {
        // Starts from a default LocateIn so nothing from an earlier run is left. Only head,
        // offset, accuracy and speed are then set.
        moveBackToStack->in = LocateIn();
        moveBackToStack->in.head = QStringLiteral("Ucam");
        moveBackToStack->in.offset = in.offset;
        moveBackToStack->in.accuracy = QStringLiteral("Low");
        moveBackToStack->in.speed = 100;
    });
}

// There is no cancel flag and no notTape skip here, so a name without "Stack" is refused by
// strokeOf rather than passed over.
Motion::Verdict Feed_Test::check()
{
    const Motion::Verdict stack = strokeOf(in.stack, in.pitch, in.cnt, in.needleFix, in.needleBack, &s);
    if (stack.kind != Motion::Verdict::Go)
        return stack;
    // Every move of the test is made in the frame of the caller's needle point.
    LocateIn entry, pull, back;
    TapeFeed::aimAtPoint(entry, in.offset, s.entry, in.peelspeed);
    TapeFeed::aimAtPoint(pull, in.offset, s.pull, in.peelspeed);
    TapeFeed::aimAtPoint(back, in.offset, s.back, in.peelspeed);
    return Motion::reachableAll({entry, pull, back});
}
