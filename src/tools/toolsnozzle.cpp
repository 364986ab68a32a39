/*
 * Builds the nozzle and needle run-in tests as parallel branches of one state; the per-head
 * branches come from the same code, built once for head 1 and once for head 2. Run-in flags and
 * counters live in dynamic properties of "toolsEvent", whose names end in the head number. A
 * head's reset and run-in branches coordinate only by polling each other's active states: the
 * reset idles until cycleRunning is false, and chkStop refuses a cycle while resetRunning is true.
 * Reference sizes taken by the reset are kept per head in length and width. judge classifies every
 * run-in measurement against them.
 */
#include "toolsnozzle.h"

#include "toolsupport.h"

#include <algorithm>

namespace {
ToolsEvent* tools() { return ToolsMsg::tools(); }

// The run-in state of one head in "toolsEvent": the properties named `base` followed by the channel.
QByteArray named(const char* base, int chl) { return QByteArray(base) + QByteArray::number(chl); }
void setAge(int chl, bool on) { tools()->setProperty(named("nzlAge", chl), on); }
bool age(int chl) { return tools()->property(named("nzlAge", chl)).toBool(); }
void count(const char* base, int chl)
{
    const QByteArray name = named(base, chl);
    tools()->setProperty(name, tools()->property(name).toInt() + 1);
}
void zeroCounters(int chl)
{
    for (const char* base : {"nzlHghRight", "nzlHghWrong", "nzlCcdRight", "nzlCcdWrong"})
        tools()->setProperty(named(base, chl), 0);
}

QString ccdKey(int chl) { return QStringLiteral("ccd%1").arg(chl); }

// 1.234 mm becomes 123.
int hundredths(double mm) { return int(std::lround(mm * 100)); }

bool within(double size, double reference)
{
    // With a reference of 2.00 mm, 2.08 passes, because the allowance covers a difference that
    // lands just above 0.08 in binary; 2.09 fails.
    return std::abs(size - reference) <= ToolsNozzle::Band + ToolsNozzle::Allowance;
}

// The line-sensor measurement both branches take: the bare nozzle at -0.2 mm over half a turn.
void measureInputs(CcdAlign* ccd, int chl, const QString& accuracy)
{
    ccd->in = CcdAlign::In();
    ccd->in.chl = chl;
    ccd->in.scanHeight = -0.2;
    ccd->in.scanRange = 180.0;
    ccd->in.holdingHeight = -5.0;
    ccd->in.accuracy = accuracy;
}
}

ToolsNozzle::ToolsNozzle(QState* parent)
    : Action(QState::ParallelStates, parent, QString()),
      needle(new Action(this, QString())),
      needleInOut(new Action(needle, QString())),
      needleChkStop(new Action(needleInOut, QString())),
      needleOut(new NeedleOut(needleInOut)),
      inReset(new Action(QState::ParallelStates, needleInOut, QString())),
      needleDelay(new Delay(NeedleLimitMs, inReset, QString())),
      needleIn(new NeedleIn(inReset))
{
    // Slot 0 is never used; clearing it leaves its pointers null instead of indeterminate.
    head[0] = {};
    for (int chl : {1, 2}) {
        buildReset(chl);
        buildRun(chl);
    }
    buildNeedle();
    // Only "reset" for head 1 or 2 has an effect; any other request is ignored here. Ending wait
    // starts the 1500 ms delay.
    ToolsMsg::onRequest(this, [this](const QVariantMap& msg) {
        if (ToolsMsg::text(msg, "nozzle") != QLatin1String("reset"))
            return;
        const int chl = ToolsMsg::number(msg, "chl");
        if (chl == 1 || chl == 2)
            emit head[chl].wait->end();
    });
}

void ToolsNozzle::buildReset(int chl)
{
    Head& h = head[chl];
    h.reset = new Action(this, QString());
    h.wait = new Action(h.reset, QString());
    h.delayReset = new Delay(1500, h.reset, QString());
    h.idle = new Delay(10, h.reset, QString());
    h.headReset = new HeadReset(h.reset);
    h.ccd = new CcdAlign(h.reset);
    *h.reset << *h.wait ^ *h.delayReset ^ *h.idle ^ *h.idle;
    // An abort of idle (no cycle running) goes on to headReset, while an end loops idle again, so
    // the check repeats every 10 ms.
    h.idle->next(h.headReset, h.idle, &Action::abort);
    *h.headReset ^ *h.ccd ^ *h.wait;

    h.delayReset->startWith([chl]() {
        ToolsMsg::blockOpen(chl == 1 ? tr("吸嘴1复位") : tr("吸嘴2复位"));
        // The flag is cleared at the start of the delay, so the running cycle sees it off at its
        // next chkStop and stops looping.
        setAge(chl, false);
        zeroCounters(chl);
    });
    // Polled: the run-in cycle ends in its own time (its flag is already off); the pending abort
    // wins over the end that loops.
    h.idle->summary([this, chl]() {
        if (!cycleRunning(chl))
            emit head[chl].idle->abort();
    });
    h.headReset->startWith([this, chl]() { head[chl].headReset->in.chl = chl; });
    h.ccd->startWith([this, chl]() { measureInputs(head[chl].ccd, chl, QString()); });
    // A measurement that saw nothing clears the head's reference instead of keeping an older one.
    h.ccd->summary([this, chl]() { takeReference(chl, head[chl].ccd->view.sizeH, head[chl].ccd->view.sizeV); });
    // Closed however the measurement ended (a refused one ends without a summary).
    h.ccd->endWith([]() { ToolsMsg::blockClose(); });
}

void ToolsNozzle::buildRun(int chl)
{
    Head& h = head[chl];
    h.run = new Action(this, QString());
    auto* init = new Action(h.run, QString());
    h.move = new Action(h.run, QString());
    auto* pause = new Delay(100, h.run, QString());
    *h.run << *init ^ *h.move ^ *pause ^ *h.move;

    h.chkStop = new Action(h.move, QString());
    h.chkSafe = new Action(h.move, QString());
    h.scan = new CcdAlign(h.move);
    *h.move << *h.chkStop ^ *h.chkSafe ^ *h.scan ^ *h.chkStop;

    h.safe = new HeadChkSafe(h.chkSafe);
    h.resetHgh = new NzlResetHgh(h.chkSafe);
    auto* checked = new End(h.chkSafe);
    *h.chkSafe << *h.safe ^ *h.resetHgh ^ *checked;
    // An abort of safe (head found safe) skips NzlResetHgh and goes straight to checked. An end
    // (not safe) re-homes the height first.
    h.safe->next(checked, h.safe, &Action::abort);

    init->startWith([chl, init]() {
        setAge(chl, false);
        emit init->end();
    });
    h.chkStop->startWith([this, chl]() {
        // When the flag is off, ending move leads through the 100 ms pause back to a fresh
        // chkStop.
        if (age(chl) && !resetRunning(chl))
            emit head[chl].chkStop->end();
        else
            emit head[chl].move->end();
    });
    h.safe->startWith([this, chl]() {
        head[chl].safe->in.chl = chl;
        // The safety check holds the nozzle at the database's place-height base, not at a value
        // from the request.
        head[chl].safe->in.holdingHeight = DatabaseEvent::dbEventSolo->placeHeightBaseGet();
    });
    h.safe->summary([this, chl]() {
        if (head[chl].safe->out.safe) {
            count("nzlHghRight", chl);
            emit head[chl].safe->abort();
        } else {
            count("nzlHghWrong", chl);
        }
    });
    h.resetHgh->startWith([this, chl]() { head[chl].resetHgh->in.chl = chl; });
    h.scan->startWith([this, chl]() {
        // The clear reply goes out before every scan; the update follows only from judge, when the
        // scan's summary runs.
        ToolsMsg::reply({{ccdKey(chl), QStringLiteral("start")}, {QStringLiteral("opt"), QStringLiteral("clear")}});
        measureInputs(head[chl].scan, chl, QStringLiteral("Low"));
    });
    h.scan->summary([this, chl]() {
        const CcdAlign::View& v = head[chl].scan->view;
        judge(chl, v.sizeH, v.sizeV, v.centerDeviation, v.rotationDeviation);
    });
}

void ToolsNozzle::buildNeedle()
{
    auto* init = new Action(needle, QString());
    auto* pause = new Delay(10, needle, QString());
    *needle << *init ^ *needleInOut ^ *pause ^ *needleInOut;

    auto* done = new End(needleInOut);
    *needleInOut << *needleChkStop ^ *needleOut ^ *inReset;
    // The in-move decides: once it is done the race is over, a delay still running counts nothing.
    inReset->next(done, needleIn, &Action::end);

    init->startWith([init]() {
        tools()->needleAgeSet(false);
        emit init->end();
    });
    needleChkStop->startWith([this]() {
        if (tools()->needleAgeGet())
            emit needleChkStop->end();
        else
            emit needleInOut->end();
    });
    needleOut->startWith([this]() { needleOut->in = {-22.0, 150}; });
    needleIn->startWith([this]() { needleIn->in.spd = 150; });
    // Runs only when the 150 ms delay completes while the in-move is still going. A slow in-move
    // therefore counts here and, once it finishes, in needleRight too.
    needleDelay->summary([]() { tools()->needleWrongSet(tools()->needleWrongGet() + 1); });
    needleIn->summary([]() { tools()->needleRightSet(tools()->needleRightGet() + 1); });
}

bool ToolsNozzle::cycleRunning(int chl) const
{
    // A cycle counts as running from the safety check through the scan; time spent in chkStop or
    // the pause between cycles does not.
    return head[chl].chkSafe->active() || head[chl].scan->active();
}

bool ToolsNozzle::resetRunning(int chl) const
{
    // reset, as a parallel child, is active whenever the tool is. A reset is in progress only from
    // leaving wait until the measurement returns to wait.
    return head[chl].reset->active() && !head[chl].wait->active();
}

ToolsNozzle::Verdict ToolsNozzle::classify(std::optional<double> refLength, std::optional<double> refWidth,
                                           double sizeH, double sizeV)
{
    // Orientation is ignored: the larger size is compared with the reference length, the smaller
    // with the width. Sizes 0.05 and 0.08 give NothingSeen; 1.2 and 0.6 with no reference give
    // CompErr.
    const double l = std::max(sizeH, sizeV);
    const double w = std::min(sizeH, sizeV);
    if (l < NothingSeen && w < NothingSeen)
        return Verdict::NothingSeen;
    if (!refLength || !refWidth)
        return Verdict::CompErr;
    return within(l, *refLength) && within(w, *refWidth) ? Verdict::CompOK : Verdict::CompErr;
}

void ToolsNozzle::judge(int chl, double sizeH, double sizeV, QPointF centre, double rotation)
{
    const Verdict verdict = classify(length[size_t(chl)], width[size_t(chl)], sizeH, sizeV);
    // Nothing seen counts as wrong but sends no update, so the client keeps only the clear for
    // that scan.
    if (verdict == Verdict::NothingSeen) {
        count("nzlCcdWrong", chl);
        return;
    }
    const bool ok = verdict == Verdict::CompOK;
    count(ok ? "nzlCcdRight" : "nzlCcdWrong", chl);
    // Published as the larger then the smaller size, in hundredths of a millimetre; the rotation
    // is passed unscaled.
    const QVariantMap data{{QStringLiteral("state"), ok ? QStringLiteral("CompOK") : QStringLiteral("CompErr")},
                           {QStringLiteral("sizeH"), hundredths(std::max(sizeH, sizeV))},
                           {QStringLiteral("sizeV"), hundredths(std::min(sizeH, sizeV))},
                           {QStringLiteral("rotation"), rotation},
                           {QStringLiteral("centerDeviationX"), hundredths(centre.x())},
                           {QStringLiteral("centerDeviationY"), hundredths(centre.y())}};
    ToolsMsg::reply({{ccdKey(chl), QStringLiteral("start")}, {QStringLiteral("opt"), QStringLiteral("update")},
                     {QStringLiteral("data"), data}});
}

void ToolsNozzle::takeReference(int chl, double sizeH, double sizeV)
{
    const double l = std::max(sizeH, sizeV);
    const double w = std::min(sizeH, sizeV);
    // Uses the same threshold as classify, so a reference is kept only when a later run-in could
    // tell it from nothing seen.
    if (l < NothingSeen && w < NothingSeen) {
        length[size_t(chl)].reset();
        width[size_t(chl)].reset();
        return;
    }
    length[size_t(chl)] = l;
    width[size_t(chl)] = w;
}
