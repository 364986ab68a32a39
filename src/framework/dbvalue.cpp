/*
 * Converts between property values and the texts kept in database cells. The writers turn doubles
 * and flags into stable text. The readers return std::nullopt when a stored value is not of the
 * wanted kind, so a caller such as the settings load can log it and skip it. panelNumber never
 * fails and always yields a number from 1 upward. The two name checks screen a text before it is
 * used as a file name or as a bracketed identifier.
 */
#include "dbvalue.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

QString DbValue::number(double value)
{
    if (value == 0.0)
        return QStringLiteral("0");  // also for -0
    const QString general = QString::number(value, 'g', 6);
    // For example, 12.3456789 gives "12.3457", and inf and nan keep their general text.
    if (!std::isfinite(value) || !general.contains(QLatin1Char('e')))
        return general;
    // Reached only when the general form has an exponent: 1234567.0 gives "1.23457e+06" there and
    // "1234567" here.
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
    // Text is trimmed first, so " 2.5 " reads as 2.5; other types go through QVariant's own
    // conversion.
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
        // Refuses 2.5 and magnitudes beyond 2147483647. Any other type is read through its text,
        // so the string "3.0" fails.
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

int DbValue::panelNumber(const QVariant& value)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    qint64 number = 0;
    switch (int(value.type())) {
    case QMetaType::Double: {
        const double v = value.toDouble();
        // NaN becomes 0 and so panel 1; the clamp keeps the cast to qint64 in range.
        number = std::isnan(v) ? 0 : qint64(std::clamp(v, -1e18, 1e18));
        break;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        number = value.toLongLong();
        break;
    default: {
        const QString text = value.isNull() ? QString() : value.toString();
        int i = 0;
        while (i < text.size() && QStringLiteral(" \t\n\v\f\r").contains(text.at(i)))
            ++i;
        const bool negative = i < text.size() && text.at(i) == QLatin1Char('-');
        if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
            ++i;
        for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
            const int digit = text.at(i).unicode() - '0';
            // Saturates at the largest qint64 instead of overflowing, by testing against the
            // maximum before multiplying.
            number = number > (most - digit) / 10 ? most : number * 10 + digit;
        }
        if (negative)
            number = -number;
    }
    }
    // For example, "abc" and "-3" end as 1, and "99999999999" ends as 2147483647.
    return int(std::clamp<qint64>(number, 1, std::numeric_limits<int>::max()));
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
    // " 2 " is true and "0.0" false, while "yes" falls through to no flag.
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
