/*
 * Builds the extension node's actions. Each output action is a NodeAction on ExtCmd whose payload
 * lambda writes one byte at p[2] when its exchange starts, after byte 0 has taken the command id.
 * The two key watchers are plain Actions chained into loops of smaller actions, and their summary
 * callbacks filter the readings before they emit click() or update().
 */
#include "extactions.h"

namespace {
constexpr int TriggerCycle = 200;
constexpr int TopKeyCycle = 300;
}

quint8 ExtLamp::code(const QString& rgb)
{
    // The match is exact and case-sensitive, so "yellow" or "Red " falls through to RGB_NONE.
    if (rgb == QLatin1String("Yellow"))
        return RGB_YELLOW;
    if (rgb == QLatin1String("Red"))
        return RGB_RED;
    if (rgb == QLatin1String("Green"))
        return RGB_GREEN;
    return RGB_NONE;
}

ExtLamp::ExtLamp(QState* parent) : NodeAction(parent, staticMetaObject.className(), ExtCmd, ExtCmd_RGB_LIGHT)
{
    payload = [this](quint8* p) { p[2] = code(in.rgb); };
}

ExtBuzz::ExtBuzz(QState* parent) : NodeAction(parent, staticMetaObject.className(), ExtCmd, ExtCmd_BEEP)
{
    payload = [this](quint8* p) { p[2] = in.beep ? 1 : 0; };
}

ExtDcamLight::ExtDcamLight(QState* parent) : NodeAction(parent, staticMetaObject.className(), ExtCmd, ExtCmd_DCAM_LIGHT)
{
    // The light level is clamped without a log when the action is bound, so the byte written below
    // stays within 0 .. 100; for example, 150 is sent as 100 and -5 as 0.
    bind([this]() { in.light = NodeUnits::hold(in.light, 0, 100); });
    payload = [this](quint8* p) { p[2] = quint8(in.light); };
}

ExtAirPumEn::ExtAirPumEn(QState* parent) : NodeAction(parent, staticMetaObject.className(), ExtCmd, ExtCmd_AIR_PUMP)
{
    payload = [this](quint8* p) { p[2] = in.enable ? 1 : 0; };
}

ExStartStopKey::ExStartStopKey(QState* parent)
    : Action(parent, QString::fromLatin1(staticMetaObject.className())),
      wait(new WaitUpdFlag(this, QString())),
      confirm(new MsgFlag(this, QString())),
      read(new ReadMsg(this, QString()))
{
    *this << *wait ^ *confirm ^ *read ^ *wait;
    // A flag read without UPDATA aborts confirm and goes back to wait, so two flag reads in a row
    // must both show a fresh frame before read runs.
    confirm->next(wait, confirm, &Action::abort);
    wait->behavior.cycle = TriggerCycle;
    wait->in.fid = ExtTrigger;
    confirm->in.fid = ExtTrigger;
    read->in.fid = ExtTrigger;
    confirm->summary([this]() {
        if (!(confirm->out.flag & UPDATA))
            emit confirm->abort();
    });
    read->summary([this]() { emit click(); });
    debug(0);
}

ExTopKey::ExTopKey(QState* parent)
    : Action(parent, QString::fromLatin1(staticMetaObject.className())),
      read(new ReadMsg(this, QString())),
      delay(new Delay(TopKeyCycle, this, QString()))
{
    *this << *read ^ *delay ^ *read;
    read->in.fid = ExtState;
    startWith([this]() { candidate = -1; });
    read->summary([this]() {
        const int key = read->out.data[0];
        // Suppose history is 0 and candidate is -1. A reading of 1 becomes the candidate, and the
        // read after the zero delay gives 1 again, so update(true) is emitted. A reading equal to
        // history drops any pending candidate.
        if (key == history || key != candidate) {
            candidate = key == history ? -1 : key;
            return;
        }
        candidate = -1;
        history = key;
        emit update(key != 0);
    });
    // While a candidate is pending the delay is 0, so the confirming read follows at once.
    delay->startWith([this]() { delay->setTime(candidate < 0 ? TopKeyCycle : 0); });
    debug(0);
}
