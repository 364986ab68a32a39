/*
 * Runs three small editor services. EditPeel test-feeds a stack once, EditSetHeight follows slider
 * heights per head, and EditFixStack hands a list of stacks to the special correction and reports
 * on it. EditPeel and EditFixStack are EditServices with a wait-run-wait chain. EditSetHeight is a
 * plain Action whose handler posts each height to a two-lane Follow without waiting. EditFixStack
 * sets the special service's busy flag on entry and polls until the flag clears, then reads the
 * failures.
 */
#include "editstack.h"

#include "database.h"
#include "eventobjects.h"
#include "feed.h"
#include "nozzleactions.h"

#include "logcategories.h"

#include <QDebug>

namespace {
SpecialEvent* special() { return SpecialEvent::SpecialEventSolo; }
}

EditPeel::EditPeel(QState* parent) : EditService(parent, "EditPeel"), feed(new Feed_Test(this, CtrlFlow::Scene::Edit))
{
    *this << *wait ^ *feed ^ *wait;
    onRequest([this](const QVariantMap& msg) { return take(msg); });
    feed->startWith([this]() {
        feed->in.offset = offset;
        feed->in.stack = stack;
        feed->in.pitch = pitch;
        // One feed per request.
        feed->in.cnt = 1;
        feed->in.peelspeed = peelspeed;
        feed->in.torque = torque;
        feed->in.needleFix = needleFix;
        feed->in.needleBack = needleBack;
    });
}

bool EditPeel::take(const QVariantMap& msg)
{
    // Only feed start requests are taken; stack, offset and pitch come straight from the message.
    if (msg.value(QStringLiteral("feed")).toString() != QLatin1String("start"))
        return false;
    stack = msg.value(QStringLiteral("stack")).toString();
    offset = msg.value(QStringLiteral("offset")).toPointF();
    pitch = msg.value(QStringLiteral("pitch")).toInt();
    const QVariantMap row = EditMsg::firstRow(EditFileDB::query(
        QStringLiteral("SELECT * FROM [UnionMateriel] WHERE [Name] = ? AND [Footprint] = ? AND [Stack] = ?;"),
        {msg.value(QStringLiteral("name")).toString(), msg.value(QStringLiteral("footprint")).toString(), stack}));
    const bool found = !row.isEmpty();
    peelspeed = found ? row.value(QStringLiteral("PeelSpeed")).toInt() : 100;
    torque = found ? row.value(QStringLiteral("PeelForce")).toInt() : 10;
    needleFix = found ? row.value(QStringLiteral("NeedleFix")).toDouble() : 0;
    needleBack = found ? row.value(QStringLiteral("NeedleBack")).toDouble() : 0;
    return true;
}

EditSetHeight::EditSetHeight(QState* parent)
    : Action(parent, QString()),
      setHeight(Follow::over<NzlSetHgh>(this, 2, [this](NzlSetHgh::In& in, int lane) {
          in.chl = lane + 1;
          in.hgh = targets[lane];
          in.spd = Speed;
      }))
{
    setObjectName(QStringLiteral("EditSetHeight"));
    *this << *setHeight;
    EditEvent::editEventSolo->onCppMsgChanged([this](const QVariantMap& msg) { take(msg); });
}

void EditSetHeight::take(const QVariantMap& msg)
{
    if (msg.value(QStringLiteral("head")).toString() != QLatin1String("setHeight"))
        return;
    const int head = msg.value(QStringLiteral("chl")).toInt();
    // Heads other than 1 and 2 are logged and dropped, leaving chl, height and targets as they
    // were.
    if (head != 1 && head != 2) {
        qCWarning(lcEdit).noquote() << QStringLiteral("EditSetHeight: no head %1").arg(msg.value(QStringLiteral("chl")).toString());
        return;
    }
    chl = head;
    height = msg.value(QStringLiteral("height")).toDouble();
    // The target is stored before the post, so the lane reads the newest value when it runs.
    targets[head - 1] = height;
    setHeight->post(head - 1);
}

EditFixStack::EditFixStack(QState* parent)
    : EditService(parent, "EditFixStack"), fix(pollUntil(this, []() { return !special()->fixStackBusyGet(); }))
{
    *this << *wait ^ *fix ^ *wait;
    // Any message with a fixstack key asks for a run.
    onRequest([](const QVariantMap& msg) { return msg.value(QStringLiteral("fixstack")).isValid(); });
    fix->startWith([]() {
        // The list goes to the special service before the busy flag that starts it.
        special()->stackListSet(EditEvent::editEventSolo->fixListGet());
        special()->fixStackBusySet(true);
    });
    // summary runs after the poll completes, so failures are read only once busy has cleared.
    fix->summary([this]() { finish(); });
}

void EditFixStack::finish()
{
    const QString failed = special()->failListGet();
    // With no failures, only the preview and the over reply are sent.
    if (!failed.isEmpty()) {
        EditMsg::info(tr("以下料栈校正失败:"));
        EditMsg::info(failed);
    }
    EditMsg::preview();
    EditMsg::reply({{QStringLiteral("fixstack"), QStringLiteral("over")}});
}
