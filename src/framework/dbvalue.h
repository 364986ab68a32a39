#pragma once
#include <QString>
#include <QVariant>
#include <optional>

// How values become the texts stored in the databases and job files, and how stored texts are read.
namespace DbValue {

// Six significant digits in the general format, unless that would drop whole units or write an
// exponent: then every digit is kept in plain decimal form (encoder counts of a million and more).
QString number(double value);
inline QString number(int value) { return QString::number(value); }
inline QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
// The stored text of a property value of any of the types above (QString unchanged).
QString text(const QVariant& value);

// Readers that say when a stored value is no value of that kind. A number is a whole or finite real
// number, or the text of one in plain decimal with blanks around it allowed; empty and NULL are no
// numbers, nor are "nan", "inf" and "1_0". The Python modules read alike (base.stored_number).
std::optional<double> toNumber(const QVariant& value);
// The same, with a blank value (NULL, or a text of blanks only) read as `blank` where one is given:
// where a blank means a number (a rotation left blank is 0 degrees).
std::optional<double> toNumber(const QVariant& value, std::optional<double> blank);
// Which of `columns` of `row` hold no number (toNumber, a blank read as `blank` where one is given),
// as "X, Y"; empty when all do. What a refusal to move by them names.
QString noNumbers(const QVariantMap& row, const QStringList& columns, std::optional<double> blank = std::nullopt);
std::optional<int> toInteger(const QVariant& value);
// A row's panel number (a component's "Panel"), read as the run strategy reads it everywhere
// (board.panel_number): as SQLite's CAST to INTEGER reads the value (the whole number a text begins
// with, blanks before it skipped: "02" is 2, "2.7" 2), a number below 1 (none, "abc") as panel 1;
// one beyond an int as the largest int.
int panelNumber(const QVariant& value);
// A flag: "1", "true", "True" (any case), or any non-zero number, is true; "0", "false", "" and NULL
// are false; anything else is no flag.
std::optional<bool> toFlag(const QVariant& value);

// A file name that stays in its directory: not empty, no path separator, no "..", no control character.
bool isPlainFileName(const QString& name);
// An identifier that can stand between square brackets.
bool isBracketable(const QString& name);
inline QString bracket(const QString& name) { return QLatin1Char('[') + name + QLatin1Char(']'); }

}
