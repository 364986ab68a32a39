#pragma once
// How the motions read a component record (a row of the job file's component view, or a record a
// page builds): a column as a number, a whole number or a text. A missing column, or a value that is
// no number, reads as 0 (empty for a text); the checks a motion makes before it moves refuse what
// cannot be driven.

#include <QSqlRecord>
#include <QString>

namespace Component {

double number(const QSqlRecord& comp, const char* column);
// Rounded to the nearest whole number.
int integer(const QSqlRecord& comp, const char* column);
QString text(const QSqlRecord& comp, const char* column);
// How the operator is told which part a message is about (WorkEvent::componentLabel): its
// designator, and its panel ("Panel") when the record's job has several ("Panels").
QString label(const QSqlRecord& comp);

}
