/*
 * Makes the head safe for gantry moves. HeadProtection runs a fixed chain: a cancel check, both
 * nozzles turned to angle 0, an optional closing of both valves, then a check that skips the rest
 * when the safety flags need nothing homed, and finally the heights of both heads at once, then
 * the needle. The safety flags of SecurityEvent and the head enable flags of DatabaseEvent decide
 * which steps move anything. SecurityProtection serves the step on its own.
 */
#include "protection.h"

#include "eventobjects.h"
#include "needleactions.h"
#include "nozzleactions.h"
#include "valveactions.h"

#include <functional>

namespace {
constexpr int HomeSpeed = 100;

// A check that lets the chain on (`end`) or skips to the closing End (`abort`).
Action* check(QState* parent, End* skipTo, std::function<bool()> goOn)
{
    auto* chk = new Action(parent, QString());
    chk->next(skipTo, chk, &Action::abort);
    chk->bind([chk, goOn]() {
        if (goOn())
            emit chk->end();
        else
            emit chk->abort();
    });
    return chk;
}

bool headSafe(int chl)
{
    const SecurityEvent* s = SecurityEvent::SecurityEventSolo;
    return chl == 1 ? s->nozzle1SafeGet() : s->nozzle2SafeGet();
}

bool headEnabled(int chl)
{
    const DatabaseEvent* db = DatabaseEvent::dbEventSolo;
    return chl == 1 ? db->head1EnableGet() : db->head2EnableGet();
}

// A head is homed only while it is enabled and its safe flag is clear.
bool homes(int chl) { return !headSafe(chl) && headEnabled(chl); }
}

bool HeadProtection::nothingToHome()
{
    return !homes(1) && !homes(2) && SecurityEvent::SecurityEventSolo->needleSafeGet();
}

HeadProtection::HeadProtection(QState* parent)
    : Action(parent, QStringLiteral("HeadProtection")),
      chkCancel(new Action(this, QString())),
      valve(new Action(this, QString())),
      hghZero(new Action(this, QString()))
{
    auto* done = new End(this);
    for (int chl = 1; chl <= 2; ++chl) {
        aglZero[chl - 1] = new NzlSetAgl(this);
        // Both nozzles are turned to 0 on every run that is not cancelled, whatever the safety
        // flags say.
        aglZero[chl - 1]->in = {chl, HomeSpeed, 0.0};
    }
    // Placed after the angles and the valves, so those are always handled and only the height and
    // needle steps are skipped.
    chkSafe = check(this, done, []() { return !nothingToHome(); });
    *this << *chkCancel ^ *aglZero[0] ^ *aglZero[1] ^ *valve ^ *chkSafe ^ *hghZero ^ *done;

    // The whole step ends at once: only `end`, so a caller's summary does not run.
    chkCancel->bind([this]() {
        // With cancel set the whole step ends here, so none of the steps after it move anything.
        if (behavior.cancel)
            emit end();
        else
            emit chkCancel->end();
    });
    // Cleared on every exit, so a cancel applies to one run only.
    exitWith([this]() { behavior.cancel = false; });

    auto* valveDone = new End(valve);
    // With `in.valve` false the check skips to `valveDone` and neither valve is closed.
    Action* chkValve = check(valve, valveDone, [this]() { return in.valve; });
    auto* close1 = new ValveOpt(valve);
    auto* close2 = new ValveOpt(valve);
    close1->in = {1, QStringLiteral("Close")};
    close2->in = {2, QStringLiteral("Close")};
    *valve << *chkValve ^ *close1 ^ *close2 ^ *valveDone;

    // The two heads at once, then the needle.
    auto* heads = new Action(QState::ParallelStates, hghZero, QString());
    // Each branch checks its own head, so a head already safe or disabled finishes at once while
    // the other is lowered and reset.
    headBranch(heads, 1);
    headBranch(heads, 2);
    // The needle branch starts only after both head branches have ended.
    Action* needle = needleBranch(hghZero);
    *hghZero << *heads ^ *needle ^ *new End(hghZero);
    debug(0);
}

Action* HeadProtection::headBranch(QState* heads, int chl)
{
    auto* branch = new Action(heads, QString());
    auto* finished = new End(branch);
    Action* chk = check(branch, finished, [chl]() { return homes(chl); });
    auto* down = new NzlSetHgh(branch);
    down->in = {chl, HomeSpeed, 0.0};
    auto* home = new NzlResetHgh(branch);
    home->in.chl = chl;
    *branch << *chk ^ *down ^ *home ^ *finished;
    return branch;
}

Action* HeadProtection::needleBranch(QState* parent)
{
    auto* needle = new Action(parent, QString());
    auto* finished = new End(needle);
    // The needle is pulled in and reset only while its safe flag is clear.
    Action* chk = check(needle, finished, []() { return !SecurityEvent::SecurityEventSolo->needleSafeGet(); });
    auto* pull = new NeedleIn(needle);
    auto* reset = new NeedleReset(needle);
    *needle << *chk ^ *pull ^ *reset ^ *finished;
    return needle;
}

SecurityProtection::SecurityProtection(QState* parent)
    : SecurityRequest(parent, QStringLiteral("SecurityProtection"), QStringLiteral("Protection"), SrvMatch::Equals),
      safe(new HeadProtection(this))
{
    safe->setObjectName(QStringLiteral("srv:Protection"));
    serve(safe);
}
