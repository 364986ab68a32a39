#pragma once
// How the motions read a component record (a row of the job file's component view, or a record a
// page builds): a column as a number, a whole number or a text. A number is read by the one rule for
// stored numbers (DbValue::toNumber): a missing column, or a value that is no finite number ("abc",
// "", "nan", "inf"), reads as 0 for a parameter (empty for a text); the checks a motion makes before
// it moves refuse what cannot be driven. Where the part goes is no parameter: a place target that is
// no number is refused (`targetFault`), never taken as 0. A blank Rotation is one: 0 degrees, as
// generation, the correction and a component added without a row to copy leave it.

#include <QSqlRecord>
#include <QString>

#include <optional>

namespace Component {

// The column's value as a finite number; nothing when the record lacks it or it is none.
std::optional<double> value(const QSqlRecord& comp, const char* column);
double number(const QSqlRecord& comp, const char* column);
// Rounded to the nearest whole number; 0 for a number beyond an int, as for one that is none.
int integer(const QSqlRecord& comp, const char* column);
// The turn of the part where it goes (Rotation): a blank is 0 degrees; nothing for text that is no
// number.
std::optional<double> rotation(const QSqlRecord& comp);
QString text(const QSqlRecord& comp, const char* column);
// The part's panel ("Panel") as the run reads it (DbValue::panelNumber: "02" is panel 2, none 1).
int panel(const QSqlRecord& comp);
// How the operator is told which part a message is about (WorkEvent::componentLabel): its
// designator, and its panel ("Panel") when the record's job has several ("Panels").
QString label(const QSqlRecord& comp);

// Which of the columns of where the part goes ("X", "Y", "Rotation") hold no finite number (a blank
// Rotation is 0), as "X, Rotation"; empty when all do, and for an empty record.
QString targetFault(const QSqlRecord& comp);

}
