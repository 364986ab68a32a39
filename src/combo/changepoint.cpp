/*
 * Computes the nozzle-change point from three LinerEncoder rows and the two encoder scales, and
 * drives the move there. compute reads the rows Origin, Min and Max in that order and stops at the
 * first one it cannot read, so `fault` names only that row. It checks both scales before it
 * divides. LocateChangePoint runs a check step, then Locate, then its end. The check fills `out`
 * afresh at each entry and hands the point to Locate through `move`, or aborts straight to the end
 * with `out.refused` set.
 */
#include "changepoint.h"

#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "logcategories.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

namespace {

// The point lies this many encoder counts inside the limits: subtracted from Max.X, added to
// Min.Y.
constexpr double InsideCounts = 100;

// X and Y of the LinerEncoder row [Name] = name, counts; false with a fault when missing.
bool encoderRow(const QString& name, QPointF* into, QString* fault)
{
    bool ok = false;
    const QVariantList rows =
        SettingDB::query(QStringLiteral("SELECT [X], [Y] FROM [LinerEncoder] WHERE [Name] = ?"), {name}, &ok);
    // A failed query and an absent row give the same fault; only the first matching row is read.
    if (!ok || rows.isEmpty()) {
        *fault = QStringLiteral("no LinerEncoder row '%1'").arg(name);
        return false;
    }
    const QVariantMap row = rows.first().toMap();
    const std::optional<double> x = DbValue::toNumber(row.value(QStringLiteral("X")));
    const std::optional<double> y = DbValue::toNumber(row.value(QStringLiteral("Y")));
    if (!x || !y) {
        *fault = QStringLiteral("LinerEncoder row '%1' holds no numbers").arg(name);
        return false;
    }
    *into = QPointF(*x, *y);
    return true;
}

// Rejects 0, negatives, NaN and infinity, so the divisions in compute only see a positive finite
// scale.
bool usableScale(double scale) { return std::isfinite(scale) && scale > 0; }

}

namespace ChangePoint {

Point compute()
{
    Point p;
    QPointF origin, min, max;
    if (!encoderRow(QStringLiteral("Origin"), &origin, &p.fault) || !encoderRow(QStringLiteral("Min"), &min, &p.fault)
        || !encoderRow(QStringLiteral("Max"), &max, &p.fault))
        return p;
    const DatabaseEvent* db = DatabaseEvent::dbEventSolo;
    const double scaleX = db->linScaleXGet();
    const double scaleY = db->linScaleYGet();
    if (!usableScale(scaleX) || !usableScale(scaleY)) {
        p.fault = QStringLiteral("encoder scale (%1, %2) not above 0").arg(scaleX).arg(scaleY);
        return p;
    }
    // Example: Max.X 50000, Origin.X 0 and an X scale of 1000 give (50000 - 0 - 100) / 1000 = 49.9
    // mm; Min.Y -20000, Origin.Y 0 and a Y scale of 10000 give -1.99 mm.
    p.offset = QPointF((max.x() - origin.x() - InsideCounts) / scaleX, (min.y() - origin.y() + InsideCounts) / scaleY);
    return p;
}

LocateIn move(const Point& p)
{
    LocateIn in;
    in.offset = p.offset;
    return in;
}

}

LocateChangePoint::LocateChangePoint(QState* parent)
    : Action(parent, QString()), locate(new Locate(this)), chk(new Action(this, QString()))
{
    auto* done = new End(this);
    *this << *chk ^ *locate ^ *done;
    chk->next(done, chk, &Action::abort);
    chk->bind([this]() {
        // Cleared at each entry, so neither a refusal nor a point from an earlier run carries
        // over.
        out = Out();
        out.point = ChangePoint::compute();
        if (out.point.ok()) {
            locate->in = ChangePoint::move(out.point);
            emit chk->end();
            return;
        }
        out.refused = true;
        qCWarning(lcCombo).noquote() << QStringLiteral("LocateChangePoint: refused: %1").arg(out.point.fault);
        DialogEvent::DialogEventSolo->qmlMsg(
            {{QStringLiteral("dialog"), QStringLiteral("tips")},
             {QStringLiteral("content"), QCoreApplication::translate("LocateChangePoint", "换嘴位置无效: %1").arg(out.point.fault)}});
        emit chk->abort();
    });
    // A refusal by Locate itself also counts as a refusal of the whole motion.
    summary([this]() { out.refused = out.refused || locate->out.refused; });
}
