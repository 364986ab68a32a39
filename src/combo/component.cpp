#include "component.h"

#include "dbvalue.h"
#include "eventobjects.h"

#include <QStringList>
#include <QVariant>
#include <QtMath>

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
    return qRound(number(comp, column));
}

QString text(const QSqlRecord& comp, const char* column)
{
    return comp.value(QLatin1String(column)).toString();
}

QString label(const QSqlRecord& comp)
{
    return WorkEvent::componentLabel(text(comp, "Designator"), integer(comp, "Panel"),
                                     integer(comp, "Panels"));
}

QString targetFault(const QSqlRecord& comp)
{
    if (comp.isEmpty())
        return QString();
    QStringList bad;
    for (const char* column : {"X", "Y", "Rotation"})
        if (!value(comp, column))
            bad << QLatin1String(column);
    return bad.join(QStringLiteral(", "));
}

}
