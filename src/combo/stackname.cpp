/*
 * Keeps one table of stack kinds, from which each kind's word, number limit and settings table are
 * looked up. Names are tested against that table either by substring or by a full parse. trayCell
 * asks the embedded Python function for a cell position, and refuse logs a fault and shows it to
 * the operator.
 */
#include "stackname.h"

#include "eventobjects.h"
#include "logcategories.h"
#include "runpy.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVariantList>

namespace Stack {

namespace {
// One kind's word, its highest stack number and the settings table its rows live in.
struct KindRow
{
    Kind kind;
    const char* word;
    int max;
    const char* table;
};

// The order is the order of the substring test.
constexpr KindRow Kinds[] = {
    {Kind::LeftStack, "LeftStack", 29, "LeftStackBank"},
    {Kind::RightStack, "RightStack", 29, "RightStackBank"},
    {Kind::VibrationFeeder, "VibrationFeeder", 30, "VibrationFeeder"},
    {Kind::Tray, "Tray", 90, "Tray"},
    {Kind::Bulk, "Bulk", 99, "BulkBank"},
};

// A kind not in the table, such as None, gives null, so word and table return empty strings and
// maxNumber returns 0.
const KindRow* rowOf(Kind kind)
{
    for (const KindRow& row : Kinds)
        if (row.kind == kind)
            return &row;
    return nullptr;
}
}

QString word(Kind kind)
{
    const KindRow* row = rowOf(kind);
    return row ? QLatin1String(row->word) : QString();
}

int maxNumber(Kind kind)
{
    const KindRow* row = rowOf(kind);
    return row ? row->max : 0;
}

QString table(Kind kind)
{
    const KindRow* row = rowOf(kind);
    return row ? QLatin1String(row->table) : QString();
}

Kind kindOf(const QString& stack)
{
    // The first row whose word occurs anywhere in the name wins, so a name holding both "Tray" and
    // "Bulk" counts as Tray.
    for (const KindRow& row : Kinds)
        if (stack.contains(QLatin1String(row.word)))
            return row.kind;
    return Kind::None;
}

Name parse(const QString& stack)
{
    Name name;
    if (stack.isEmpty()) {
        name.fault = QStringLiteral("no stack name");
        return name;
    }
    // The whole name must match: "Tray07" gives 7, while "Tray", "Tray123" or "tray07" fail here.
    static const QRegularExpression form(QStringLiteral("^(LeftStack|RightStack|VibrationFeeder|Tray|Bulk)([0-9]{1,2})$"));
    const QRegularExpressionMatch m = form.match(stack);
    if (!m.hasMatch()) {
        name.fault = QStringLiteral("\"%1\" is no stack name (a kind word and its number)").arg(stack);
        return name;
    }
    name.kind = kindOf(m.captured(1));
    name.number = m.captured(2).toInt();
    const int max = maxNumber(name.kind);
    // Kind and number are kept even when the range check fails, so only ok() tells a usable name;
    // "LeftStack30" and "Tray0" fail here.
    if (name.number < 1 || name.number > max)
        name.fault = QStringLiteral("\"%1\": number %2 outside 1..%3").arg(stack).arg(name.number).arg(max);
    return name;
}

bool trayCell(const QString& stack, const QString& mode, int chl, QPointF* cell, QString* fault)
{
    const QVariant answer = RunPy::callFunc(QStringLiteral("database.tray_chip"), {stack, mode, chl});
    if (RunPy::toPointF(answer, cell))
        return true;
    // The answer is cut to 200 characters in the reason.
    if (fault)
        *fault = QStringLiteral("database.tray_chip(%1, %2, %3) answered %4, no cell position")
                     .arg(stack, mode)
                     .arg(chl)
                     .arg(answer.toString().left(200));
    return false;
}

QString refusal(const QString& fault)
{
    return QCoreApplication::translate("Stack", "料站无效: %1").arg(fault);
}

void refuse(const char* who, const QString& fault)
{
    qCWarning(lcCombo).noquote() << QStringLiteral("%1: refused: %2").arg(QLatin1String(who), fault);
    // The dialog text is the translated refusal of the same fault.
    DialogEvent::DialogEventSolo->qmlMsg(
        {{QStringLiteral("dialog"), QStringLiteral("tips")}, {QStringLiteral("content"), refusal(fault)}});
}

}
