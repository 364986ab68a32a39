#include "securitylocate.h"

#include "eventobjects.h"
#include "locate.h"
#include "protection.h"
#include "stackname.h"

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
      safe(new HeadProtection(loop)),
      set(new Action(loop, QString())),
      lct(new Locate(loop)),
      chk(new Action(loop, QString()))
{
    auto* done = new End(loop);
    *loop << *safe ^ *set ^ *lct ^ *chk ^ *done;
    set->next(chk, set, &Action::abort);
    chk->next(set, chk, &Action::loop);
    serve(loop);

    // "cancel" and "valve" are truth values as QVariant reads them ("0", "false", "" are false).
    safe->startWith([this]() {
        safe->behavior.cancel = msgBak.value(QStringLiteral("cancel")).toBool();
        const QString valve = QStringLiteral("valve");
        safe->in.valve = msgBak.contains(valve) ? msgBak.value(valve).toBool() : true;
    });
    set->bind([this]() {
        update = false;
        LocateIn in;
        QString fault;
        if (!aim(msgBak, DatabaseEvent::dbEventSolo->movingSpeedGet(), &in, &fault)) {
            Stack::refuse("SecurityLocate", fault);
            emit set->abort();
            return;
        }
        lct->in = in;
        emit set->end();
    });
    chk->bind([this]() {
        if (update)
            emit chk->loop();
        else
            emit chk->end();
    });
}

void SecurityLocate::keep(const QVariantMap& msg)
{
    msgBak = msg;
    update = true;
}

QPointF SecurityLocate::offsetOf(const QVariant& value)
{
    QPointF offset(0, 0);
    pointOf(value, &offset);
    return offset;
}

int SecurityLocate::trayCellNumber(const QString& head)
{
    static const QRegularExpression number(QStringLiteral("Head([0-9]+)"));
    const QRegularExpressionMatch m = number.match(head);
    bool ok = false;
    const int n = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
    return ok && n > 0 ? n : 1;
}

bool SecurityLocate::aim(const QVariantMap& msg, int movingSpeed, LocateIn* in, QString* fault)
{
    *in = LocateIn();
    in->head = text(msg, "head", in->head);
    in->table = text(msg, "table", in->table);
    in->name = text(msg, "name", in->name);
    in->tagX = text(msg, "tagX", in->tagX);
    in->tagY = text(msg, "tagY", in->tagY);
    in->offset = offsetOf(msg.value(QStringLiteral("offset")));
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
        if (!Stack::trayCell(stack, QStringLiteral("Current"), trayCellNumber(in->head), &cell, fault))
            return false;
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
