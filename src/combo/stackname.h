#pragma once
// The name under which every feeding position is known: a kind word and the position's number
// ("LeftStack07", "VibrationFeeder12", "Tray03", "Bulk41"). The motions tell the kind by a
// case-sensitive substring test in the order of the kind words below; before anything moves they
// also check the whole name (kind word, one or two decimal digits, the kind's number range), since
// names come from job and material files and end up naming settings rows.

#include <QPointF>
#include <QString>

namespace Stack {

enum class Kind { None, LeftStack, RightStack, VibrationFeeder, Tray, Bulk };

struct Name
{
    Kind kind = Kind::None;
    int number = 0;
    QString fault;   // why the name is refused; empty for a valid name

    bool ok() const { return fault.isEmpty() && kind != Kind::None; }
    bool tape() const { return kind == Kind::LeftStack || kind == Kind::RightStack; }
};

// The kind word ("LeftStack" ...) and the highest number of a kind (29, 29, 30, 90, 99).
QString word(Kind kind);
int maxNumber(Kind kind);

// The kind by the substring test, in the order LeftStack, RightStack, VibrationFeeder, Tray, Bulk.
Kind kindOf(const QString& stack);

// The whole name checked: exactly a kind word and its number (1 or 2 digits, within the kind's range).
Name parse(const QString& stack);

// The settings table whose row a name of this kind names ("LeftStackBank", ...; empty for None).
QString table(Kind kind);

// The tray cell (mm from the Platform row "Origin") that the installed "database.tray_chip" gives
// for a tray, a mode ("Pick", "Dump", "Current") and a head channel. False, with a reason, when the
// answer is not a list whose first two elements are numbers.
bool trayCell(const QString& stack, const QString& mode, int chl, QPointF* cell, QString* fault);

// What the operator is shown when a stack refused for `fault` moves nothing.
QString refusal(const QString& fault);

// Logs why `who` refuses to act and shows it to the operator as a tips dialog.
void refuse(const char* who, const QString& fault);

}
