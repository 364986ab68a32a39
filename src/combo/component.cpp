#include "component.h"

#include <QCoreApplication>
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
    const QString designator = text(comp, "Designator");
    const QString panel = text(comp, "Panel");
    if (panel.isEmpty())
        return designator;
    return QCoreApplication::translate("Component", "%1 (拼板 %2)").arg(designator, panel);
}

}
