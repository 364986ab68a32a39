/*
 * Setting is a parallel state whose four operations each wait in their own wait step. request
 * picks one operation by the keys in the message, records it as running, and calls its take, which
 * ends that wait. running is cleared when the operation's wait is entered again, when Setting
 * exits, or when the owning machine stops, so underWay reflects only a live run.
 */
#include "setting.h"

#include "bankcalibration.h"
#include "eventobjects.h"
#include "settingmotions.h"
#include "settingmsg.h"
#include "logcategories.h"

#include <QDebug>
#include <QStateMachine>

Setting::Setting(QState* parent)
    : Action(QState::ParallelStates, parent, QStringLiteral("Setting")),
      trace(new Trace(this)),
      peel(new StPeel(this)),
      affine(new AffineBank(this)),
      fixStack(new StFixStack(this))
{
    // The order of this list decides which key wins when one map holds several.
    operations = {
        {QStringLiteral("trace"), trace, trace->wait, [this](const QVariantMap& m) { trace->take(m); }},
        {QStringLiteral("peel"), peel, peel->wait, [this](const QVariantMap& m) { peel->take(m); }},
        {QStringLiteral("affine"), affine, affine->wait, [this](const QVariantMap& m) { affine->take(m); }},
        {QStringLiteral("fixstack"), fixStack, fixStack->wait, [this](const QVariantMap& m) { fixStack->take(m); }},
    };
    for (const Operation& o : operations)
        o.wait->enterWith([this, op = &o]() {
            if (running == op)
                running = nullptr;
        });
    // A stopped machine abandons the run under way (a stop leaves its states without exiting them).
    exitWith([this]() { running = nullptr; });
    // Without a machine at construction, no stop connection is made; the exit handler above still
    // clears running.
    if (QStateMachine* owner = machine())
        connect(owner, &QStateMachine::stopped, this, [this]() { running = nullptr; });
    SettingEvent::SettingEventSolo->onCppMsgChanged([this](const QVariantMap& msg) { request(msg); });
}

bool Setting::underWay() const
{
    return running != nullptr;
}

void Setting::request(const QVariantMap& msg)
{
    const Operation* chosen = nullptr;
    // Every later key in the map is logged as dropped, and chosen stays on the first match.
    for (const Operation& o : operations) {
        if (!msg.contains(o.key))
            continue;
        if (chosen)
            qCWarning(lcSetting).noquote() << QStringLiteral("setting: request \"%1\" dropped, \"%2\" came with it")
                                        .arg(o.key, chosen->key);
        else
            chosen = &o;
    }
    // A stopped machine may leave its states marked active.
    const QStateMachine* owner = machine();
    // A map without known keys, an inactive state, or a machine that is not running leaves running
    // unset and calls no take.
    if (!chosen || !active() || !owner || !owner->isRunning())
        return;
    if (underWay()) {
        qCWarning(lcSetting).noquote() << QStringLiteral("setting: request \"%1\" dropped, an operation is under way").arg(chosen->key);
        // A marking run or a feed test shows no dialog of its own: the operator is told.
        SettingMsg::tips(tr("设备忙"));
        return;
    }
    // running is set before take, because take ends wait, and the wait step's own handler clears
    // running only on re-entry.
    running = chosen;
    chosen->take(msg);
}
