#include "worksupport.h"

#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "runpy.h"
#include "sqlmodel.h"

#include <QtMath>

namespace WorkSupport {

QVariant strategy(const QString& verb, const QVariantList& args)
{
    return RunPy::callFunc(QStringLiteral("database.work_strategy"), QVariantList{verb} + args);
}

void runLog(const QString& type, const QString& value, const QString& extend, const QString& extra)
{
    RunPy::callFunc(QStringLiteral("database.loginput_opt"),
                    {DatabaseEvent::dbEventSolo->logWriteGet(), WorkEvent::workEventSolo->currentFileGet(),
                     type, value, extend, extra});
}

void dialog(const QVariantMap& msg) { DialogEvent::DialogEventSolo->qmlMsg(msg); }

void tips(const QString& text)
{
    dialog({{QStringLiteral("dialog"), QStringLiteral("tips")}, {QStringLiteral("content"), text}});
}

void info(const QString& text)
{
    dialog({{QStringLiteral("dialog"), QStringLiteral("info")},
            {QStringLiteral("opt"), QStringLiteral("open")},
            {QStringLiteral("content"), text}});
}

void warning(const QString& text)
{
    dialog({{QStringLiteral("dialog"), QStringLiteral("warning")},
            {QStringLiteral("opt"), QStringLiteral("open")},
            {QStringLiteral("content"), text}});
}

void stopWarning(const QString& text)
{
    WorkEvent::workEventSolo->refusalSet(text);
    warning(text);
}

namespace {
SqlModel* components() { return WorkFileDB::model(QStringLiteral("UnionComponent")); }
}

void rereadComponents()
{
    if (SqlModel* m = components())
        m->select();
}

int componentCount()
{
    SqlModel* m = components();
    return m ? m->rowCount() : 0;
}

QSqlRecord component(int row)
{
    SqlModel* m = components();
    return m && row >= 0 && row < m->rowCount() ? m->record(row) : QSqlRecord();
}

bool isInt(const QVariant& v, int* out)
{
    bool ok = false;
    const int n = v.toInt(&ok);
    if (ok && out)
        *out = n;
    // A whole number or its text only: a double would be truncated, a text such as "abc" read as 0.
    return ok && (v.type() == QVariant::Int || v.type() == QVariant::LongLong || v.type() == QVariant::UInt
                  || v.type() == QVariant::ULongLong || v.type() == QVariant::String);
}

bool isRow(const QVariant& v, int* row)
{
    int n = -1;
    if (!isInt(v, &n) || n < 0 || n >= componentCount())
        return false;
    if (row)
        *row = n;
    return true;
}

namespace {
// A cell of the component list by the rule of Component::value (of Component::rotation for
// Rotation: `blank` 0); NaN when it holds no number.
double cell(SqlModel* m, int row, int column, std::optional<double> blank = std::nullopt)
{
    if (column < 0)
        return qQNaN();
    const QVariant v = m->data(m->index(row, column));
    return DbValue::toNumber(v, blank).value_or(qQNaN());
}
}

QVector<QPointF> positions(const QVariantList& rows)
{
    QVector<QPointF> out;
    out.reserve(rows.size());
    SqlModel* m = components();
    auto column = [m](const char* name) { return m ? m->roleDataList.value(name, -1) : -1; };
    const int x = column("X"), y = column("Y"), rotation = column("Rotation");
    const QPointF none(qQNaN(), qQNaN());
    for (const QVariant& v : rows) {
        int row = -1;
        if (!isRow(v, &row) || qIsNaN(cell(m, row, rotation, 0.0)))
            out << none;
        else
            out << QPointF(cell(m, row, x), cell(m, row, y));
    }
    return out;
}

namespace {
SqlModel* completion() { return WorkFileDB::model(QStringLiteral("UnionComplist")); }
}

void rereadCompletion()
{
    if (SqlModel* m = completion())
        m->select();
}

bool setStatus(int row, const QString& status)
{
    SqlModel* m = completion();
    if (!m)
        return false;
    // The strategy writes the same rows from its own connection: only this row is read again, so a
    // placement costs the same whatever the job's size, and the page's table (this model) changes one
    // row instead of being reset. A model that does not hold the row yet is read whole.
    if (row >= m->rowCount())
        m->select();
    else
        m->refreshRow(row);
    // A row shown "Done" (or set aside, "Left") has its run state recorded as such already: written
    // again it would cost one more commit per placement for the same values. An empty status is
    // written even when shown, since a row without a run state shows empty too.
    if (!status.isEmpty() && m->roleData(row, QStringLiteral("Status")).toString() == status)
        return true;
    return m->setRoleData(row, QStringLiteral("Status"), status);
}

QString num(double v) { return QString::number(v, 'g', 6); }

}
