/*
 * Reads the columns of a component record through DbValue::toNumber and builds on those readers.
 * number and integer turn a missing value into 0, while value, rotation and targetFault keep
 * "none" apart, so a place target is never silently 0.
 */
#include "component.h"

#include "dbvalue.h"
#include "eventobjects.h"

#include <QStringList>
#include <QVariant>
#include <QtMath>

#include <cmath>
#include <limits>

namespace Component {

std::optional<double> value(const QSqlRecord& comp, const char* column)
{
    return DbValue::toNumber(comp.value(QLatin1String(column)));
}

double number(const QSqlRecord& comp, const char* column)
{
    return value(comp, column).value_or(0.0);
}

int integer(const QSqlRecord& comp, const char* column)
{
    const double v = number(comp, column);
    // qRound of a value beyond an int is undefined: a speed of "1e300" is no speed the program drives.
    return std::fabs(v) <= std::numeric_limits<int>::max() ? qRound(v) : 0;
}

std::optional<double> rotation(const QSqlRecord& comp)
{
    // The second argument is what a blank value reads as, so only text that is no number yields
    // nothing.
    return DbValue::toNumber(comp.value(QStringLiteral("Rotation")), 0.0);
}

QString text(const QSqlRecord& comp, const char* column)
{
    return comp.value(QLatin1String(column)).toString();
}

int panel(const QSqlRecord& comp)
{
    return DbValue::panelNumber(comp.value(QStringLiteral("Panel")));
}

QString label(const QSqlRecord& comp)
{
    return WorkEvent::componentLabel(text(comp, "Designator"), panel(comp), integer(comp, "Panels"));
}

QString targetFault(const QSqlRecord& comp)
{
    // An empty record reports no fault, just as a complete one does.
    if (comp.isEmpty())
        return QString();
    QStringList bad;
    for (const char* column : {"X", "Y"})
        if (!value(comp, column))
            bad << QLatin1String(column);
    if (!rotation(comp))
        bad << QStringLiteral("Rotation");
    return bad.join(QStringLiteral(", "));
}

}
