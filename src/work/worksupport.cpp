#include "worksupport.h"

#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "runpy.h"
#include "sqlmodel.h"

#include "logcategories.h"

#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>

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
// What the run holds of the component list: each row's rowid and board position (NaN when X, Y or
// Rotation is no number: Component::targetFault), and the statement that reads a row's record.
struct Rows
{
    bool held = false;
    QVector<qint64> rowids;
    QVector<QPointF> at;
    QSqlQuery record;
};

Rows& rows()
{
    static Rows held;
    return held;
}

// A component model read again (the job loaded, or its table read for the page) may have found the
// list changed: what is held of it is read again at its next use.
void dropOnReset()
{
    static QPointer<SqlModel> watched;
    SqlModel* m = WorkFileDB::model(QStringLiteral("UnionComponent"));
    if (!m || watched == m)
        return;
    watched = m;
    QObject::connect(m, &QAbstractItemModel::modelReset, m, []() {
        rows().held = false;
        rows().record = QSqlQuery();
    });
}

const Rows& heldRows()
{
    if (!rows().held)
        readComponents();
    return rows();
}
}

bool readComponents()
{
    dropOnReset();
    Rows& r = rows();
    r.held = true;
    r.rowids.clear();
    r.at.clear();
    QSqlQuery q(WorkFileDB::db.db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT rowid, X, Y, Rotation FROM main.Component ORDER BY rowid"))) {
        qCWarning(lcWork).noquote() << QStringLiteral("work: the component list of %1 not read:")
                                           .arg(WorkFileDB::path())
                                    << q.lastError().text();
        return false;
    }
    const QPointF none(qQNaN(), qQNaN());
    while (q.next()) {
        r.rowids << q.value(0).toLongLong();
        const std::optional<double> x = DbValue::toNumber(q.value(1)), y = DbValue::toNumber(q.value(2));
        r.at << (x && y && DbValue::toNumber(q.value(3), 0.0) ? QPointF(*x, *y) : none);
    }
    q.finish(); // no read lock kept: the strategy writes the file from its own connection
    return true;
}

int componentCount() { return heldRows().rowids.size(); }

QSqlRecord component(int row)
{
    const Rows& held = heldRows();
    if (row < 0 || row >= held.rowids.size())
        return QSqlRecord();
    QSqlQuery& q = rows().record;
    if (q.lastQuery().isEmpty()) {
        q = QSqlQuery(WorkFileDB::db.db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT * FROM UnionComponent WHERE rowid = ?"));
    }
    q.bindValue(0, held.rowids.at(row));
    const bool ran = q.exec();
    const QSqlRecord record = ran && q.next() ? q.record() : QSqlRecord();
    q.finish();
    if (record.isEmpty()) {
        qCWarning(lcWork).noquote() << QStringLiteral("work: row %1 (rowid %2) of the component list not read:")
                                           .arg(row)
                                           .arg(held.rowids.at(row))
                                    << (ran ? QStringLiteral("no longer in the list") : q.lastError().text());
        if (!ran)
            q = QSqlQuery(); // prepared again at the next call, on the connection as it is then
    }
    return record;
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

QVector<QPointF> positions(const QVariantList& list)
{
    const Rows& held = heldRows();
    QVector<QPointF> out;
    out.reserve(list.size());
    for (const QVariant& v : list) {
        int row = -1;
        out << (isRow(v, &row) ? held.at.at(row) : QPointF(qQNaN(), qQNaN()));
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
