#include "worksupport.h"

#include "database.h"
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

QVector<QPointF> positions(const QVariantList& rows)
{
    QVector<QPointF> out;
    out.reserve(rows.size());
    SqlModel* m = components();
    const int x = m ? m->roleDataList.value("X", -1) : -1;
    const int y = m ? m->roleDataList.value("Y", -1) : -1;
    for (const QVariant& v : rows) {
        const int row = v.toInt();
        if (x < 0 || y < 0 || row < 0 || row >= m->rowCount())
            out << QPointF(qQNaN(), qQNaN());
        else
            out << QPointF(m->data(m->index(row, x)).toDouble(), m->data(m->index(row, y)).toDouble());
    }
    return out;
}

bool setStatus(int row, const QString& status)
{
    SqlModel* m = WorkFileDB::model(QStringLiteral("UnionComplist"));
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
