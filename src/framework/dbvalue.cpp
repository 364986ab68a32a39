#include "dbvalue.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

QString DbValue::number(double value)
{
    if (value == 0.0)
        return QStringLiteral("0");  // also for -0
    const QString general = QString::number(value, 'g', 6);
    if (!std::isfinite(value) || !general.contains(QLatin1Char('e')))
        return general;
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString DbValue::text(const QVariant& value)
{
    switch (int(value.type())) {
    case QMetaType::Double:
    case QMetaType::Float:
        return number(value.toDouble());
    case QMetaType::Bool:
        return flag(value.toBool());
    default:
        return value.toString();
    }
}

std::optional<double> DbValue::toNumber(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const double v = value.type() == QVariant::String ? value.toString().trimmed().toDouble(&ok)
                                                      : value.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {
// NULL, or a text of blanks only.
bool isBlank(const QVariant& value)
{
    return value.isNull() || (value.type() == QVariant::String && value.toString().trimmed().isEmpty());
}
}

std::optional<double> DbValue::toNumber(const QVariant& value, std::optional<double> blank)
{
    return blank && isBlank(value) ? blank : toNumber(value);
}

QString DbValue::noNumbers(const QVariantMap& row, const QStringList& columns, std::optional<double> blank)
{
    QStringList none;
    for (const QString& column : columns)
        if (!toNumber(row.value(column), blank))
            none << column;
    return none.join(QStringLiteral(", "));
}

std::optional<int> DbValue::toInteger(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.type() == QVariant::Double) {
        const double v = value.toDouble();
        if (v != std::trunc(v) || std::fabs(v) > 2147483647.0)
            return std::nullopt;
        return int(v);
    }
    bool ok = false;
    const int v = value.toString().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<bool> DbValue::toFlag(const QVariant& value)
{
    if (value.isNull())
        return false;
    const QString t = value.toString().trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (const auto n = toNumber(t))
        return *n != 0.0;
    return std::nullopt;
}

bool DbValue::isPlainFileName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool DbValue::isBracketable(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char(']')))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
