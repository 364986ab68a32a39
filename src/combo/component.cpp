#include "component.h"

#include "eventobjects.h"

#include <QVariant>
#include <QtMath>

namespace Component {

double number(const QSqlRecord& comp, const char* column)
{
    return comp.value(QLatin1String(column)).toDouble();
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

}
