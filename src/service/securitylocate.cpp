#include "securitylocate.h"

#include "eventobjects.h"
#include "gates.h"
#include "locate.h"
#include "logcategories.h"
#include "protection.h"
#include "stackname.h"

#include <QDebug>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {
QString text(const QVariantMap& msg, const char* key, const QString& fallback)
{
    const QString k = QLatin1String(key);
    return msg.contains(k) ? msg.value(k).toString() : fallback;
}

int speedOf(const QVariantMap& msg, int fallback)
{
    bool ok = false;
    const double speed = msg.value(QStringLiteral("speed")).toDouble(&ok);
    if (!ok || !std::isfinite(speed))
        return fallback;
    const double cut = std::trunc(speed);
    if (cut > std::numeric_limits<int>::max() || cut < std::numeric_limits<int>::min())
        return fallback;
    return int(cut);
}
}

SecurityLocate::SecurityLocate(QState* parent)
    : SecurityRequest(parent, QStringLiteral("SecurityLocate"), QStringLiteral("Locate"), SrvMatch::Equals),
      loop(new Action(this, QStringLiteral("srv:Locate"))),
      set(new Action(loop, QString())),
      safe(new HeadProtection(loop)),
      gate(new CheckPoint(loop)),
      ready(new Action(loop, QString())),
      lct(new Locate(loop)),
      chk(new Action(loop, QString()))
{
    auto* done = new End(loop);
    *loop << *set ^ *safe ^ *gate ^ *ready ^ *lct ^ *chk ^ *done;
    set->next(done, set, &Action::abort);
    ready->next(done, ready, &Action::abort);
    ready->next(safe, ready, &Action::loop);
    chk->next(set, chk, &Action::loop);
    serve(loop);

    // A refused request moves nothing, not even the heads.
    set->bind([this]() {
        if (take())
            emit set->end();
        else
            emit set->abort();
    });
    safe->startWith([this]() {
        safe->behavior.cancel = guard.cancel;
        safe->in.valve = guard.valve;
    });
    // Waited out before the check below, so that the move's own gate then lets it through at once,
    // in the same event; that one takes a run's step.
    gate->behavior.takesStep = false;
    // Requests that came during the protection do not start it again: the move goes to the newest,
    // unless that one asks for another protection or something was lowered meanwhile.
    ready->bind([this]() {
        if (update) {
            const Guard ran = guard;
            if (!take()) {
                emit ready->abort();
                return;
            }
            if (guard != ran) {
                emit ready->loop();
                return;
            }
        }
        if (!guard.cancel && !HeadProtection::nothingToHome())
            emit ready->loop();
        else
            emit ready->end();
    });
    // The check above is made again as the move's frame is written: the frame may wait for the event
    // loop's turn (after a slow reply), and a nozzle lowered by hand meanwhile would go out ahead of
    // it. A move withheld so goes back to the protection, with the newest request.
    lct->behavior.clearance = [this]() { return guard.cancel || HeadProtection::nothingToHome(); };
    chk->bind([this]() {
        if (lct->out.withheld)
            qCInfo(lcService) << "SecurityLocate: move withheld, a nozzle or the needle was lowered after its protection";
        if (update || lct->out.withheld)
            emit chk->loop();
        else
            emit chk->end();
    });
}

bool SecurityLocate::take()
{
    update = false;
    LocateIn in;
    Refusal refusal;
    if (!aim(msgBak, DatabaseEvent::dbEventSolo->movingSpeedGet(), &in, &refusal)) {
        qCWarning(lcService).noquote() << QStringLiteral("SecurityLocate: refused: %1").arg(refusal.log);
        DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("tips")},
                                              {QStringLiteral("content"), refusal.tips}});
        return false;
    }
    lct->in = in;
    // "cancel" and "valve" are truth values as QVariant reads them ("0", "false", "" are false).
    const QString valve = QStringLiteral("valve");
    guard.cancel = msgBak.value(QStringLiteral("cancel")).toBool();
    guard.valve = msgBak.contains(valve) ? msgBak.value(valve).toBool() : true;
    return true;
}

void SecurityLocate::keep(const QVariantMap& msg)
{
    msgBak = msg;
    update = true;
}

int SecurityLocate::trayCellNumber(const QString& head)
{
    static const QRegularExpression number(QStringLiteral("Head([0-9]+)"));
    const QRegularExpressionMatch m = number.match(head);
    bool ok = false;
    const int n = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
    return ok && n > 0 ? n : 1;
}

bool SecurityLocate::aim(const QVariantMap& msg, int movingSpeed, LocateIn* in, Refusal* refusal)
{
    *in = LocateIn();
    in->head = text(msg, "head", in->head);
    in->table = text(msg, "table", in->table);
    in->name = text(msg, "name", in->name);
    in->tagX = text(msg, "tagX", in->tagX);
    in->tagY = text(msg, "tagY", in->tagY);
    // Absent, the point itself; given, it must be one: a page that read an empty field would
    // otherwise send the gantry to the bare table point, somewhere the operator did not ask.
    const QString offsetKey = QStringLiteral("offset");
    if (msg.contains(offsetKey) && !pointOf(msg.value(offsetKey), &in->offset)) {
        QString given;
        QDebug(&given) << msg.value(offsetKey);
        refusal->log = QStringLiteral("the offset of the move to %1/%2 is no pair of numbers: %3")
                           .arg(in->table, in->name, given.trimmed());
        refusal->tips = tr("%1/%2 的偏移不是有效数字, 无法移动!").arg(in->table, in->name);
        return false;
    }
    in->accuracy = text(msg, "accuracy", in->accuracy);
    in->speed = speedOf(msg, movingSpeed);

    const QString stackKey = QStringLiteral("stack");
    if (!msg.contains(stackKey))
        return true;
    const QString stack = msg.value(stackKey).toString();
    const Stack::Kind kind = Stack::kindOf(stack);
    switch (kind) {
    case Stack::Kind::None:
        in->name = stack;
        return true;
    case Stack::Kind::Tray: {
        QPointF cell;
        if (!Stack::trayCell(stack, QStringLiteral("Current"), trayCellNumber(in->head), &cell,
                             &refusal->log)) {
            refusal->tips = Stack::refusal(refusal->log);
            return false;
        }
        in->table = QStringLiteral("Platform");
        in->name = QStringLiteral("Origin");
        in->offset += cell;
        return true;
    }
    default:
        in->table = Stack::table(kind);
        in->name = stack;
        return true;
    }
}
