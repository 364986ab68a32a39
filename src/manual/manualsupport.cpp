/*
 * Implements the two message checks the manual loops share; both log a warning under lcManual and
 * return failure instead of passing a bad value on.
 */
#include "manualsupport.h"

#include "logcategories.h"

#include <QDebug>
#include <QRegularExpression>

namespace ManualMsg {

bool lane(const QVariantMap& msg, const char* who, int* lane)
{
    bool ok = false;
    // ok stays false for a missing or non-numeric chl, which then fails the range check. E.g. chl
    // 2 gives lane 1, while chl 3 is logged and rejected.
    const int chl = msg.value(QStringLiteral("chl")).toInt(&ok);
    if (ok && (chl == 1 || chl == 2)) {
        *lane = chl - 1;
        return true;
    }
    qCWarning(lcManual).noquote() << QStringLiteral("%1: message ignored, no head channel '%2' (1 or 2)")
                                .arg(QLatin1String(who), msg.value(QStringLiteral("chl")).toString());
    return false;
}

QString stackOfPeelName(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^([LR])-(\\d\\d)$"));
    const QRegularExpressionMatch m = form.match(name);
    // A name that does not match gives port 0 and fails the range check below; "L-00" and "R-30"
    // match the pattern but fail it too.
    const int port = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (port < 1 || port > 29) {
        qCWarning(lcManual).noquote() << QStringLiteral("MtPeel: peel ignored, no stack '%1' (L or R, '-', 01 .. 29)").arg(name);
        return QString();
    }
    return (m.captured(1) == QLatin1String("L") ? QStringLiteral("LeftStack") : QStringLiteral("RightStack"))
        + m.captured(2);
}

}
