/*
 * Extends the relational table model so that each column is also a role, UserRole plus its index,
 * readable and writable by name. Display reads go through shown(), where a row read back by
 * selectRow() with bound key values shadows the base model's cache until an edit or a new query.
 * setTable builds the role maps and, for a view, a primary key taken from the table behind it.
 * Filters are built as quoted SQL text, and row order is kept in SQLite rowids, which insertRow
 * and moveRow renumber inside a savepoint; each changing call selects again and fetches all rows.
 */
#include "sqlmodel.h"

#include "dbvalue.h"
#include "logcategories.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Added in renumber's second step to lift the shifted rowids above 1000000 while the range moves;
// the third step subtracts it again. For example, rowid 3 shifted up by one becomes 1100004 and
// then 4.
constexpr qint64 shiftRowid = 1100000;

// Logs the caller's label, the driver error and the statement text on failure; returns whether
// exec succeeded.
bool run(QSqlQuery& q, const QString& where)
{
    if (q.exec())
        return true;
    qCWarning(lcData).noquote()
        << QStringLiteral("%1: %2 ---> %3").arg(where, q.lastError().text(), q.lastQuery());
    return false;
}

}

SqlModel::SqlModel(QObject* parent, QSqlDatabase db) : QSqlRelationalTableModel(parent, db)
{
    // Each setData writes to the database immediately rather than waiting for submitAll.
    setEditStrategy(QSqlTableModel::OnFieldChange);
}

QVariant SqlModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        qCWarning(lcData).noquote() << QStringLiteral("%1: index Invalid!").arg(QStringLiteral("data"))
                                    << index;
        return QVariant();
    }
    // Role UserRole+2 on any index of row r reads column 2 of r, matching roleNames().
    if (role >= Qt::UserRole)
        return shown(this->index(index.row(), role - Qt::UserRole));
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return shown(index);
    return QSqlRelationalTableModel::data(index, role);
}

QVariant SqlModel::shown(const QModelIndex& index) const
{
    // refreshed holds records read by readStored. They are indexed by column number, which matches
    // because the row query selects the columns in record() order.
    if (!refreshed.isEmpty() && index.isValid()) {
        const auto found = refreshed.constFind(index.row());
        if (found != refreshed.constEnd())
            return found->value(index.column());
    }
    return QSqlRelationalTableModel::data(index, Qt::DisplayRole);
}

// A table without a primary key is keyed by all its columns, as the table model keys it.
QSqlRecord SqlModel::keyFields() const
{
    const QSqlIndex key = primaryKey();
    return key.isEmpty() ? record() : QSqlRecord(key);
}

bool SqlModel::prepareRowQuery()
{
    // The statement is built once per table; a non-empty text means rowQuery holds it prepared.
    if (!rowQueryText.isEmpty())
        return true;
    const QSqlRecord key = keyFields();
    const QSqlRecord columns = record();
    // Any column name that cannot be bracketed returns false, and selectRow then falls back to the
    // base model's reading.
    if (quotedTable().isEmpty() || key.isEmpty() || columns.isEmpty())
        return false;
    QStringList shownColumns, terms;
    for (int i = 0; i < columns.count(); ++i) {
        if (!DbValue::isBracketable(columns.fieldName(i)))
            return false;
        shownColumns << DbValue::bracket(columns.fieldName(i));
    }
    for (int i = 0; i < key.count(); ++i) {
        if (!DbValue::isBracketable(key.fieldName(i)))
            return false;
        // "IS ?" also matches a NULL key value, where "= ?" would not. A key (a, b) gives "SELECT
        // ... FROM [t] WHERE [a] IS ? AND [b] IS ? LIMIT 1".
        terms << QStringLiteral("%1 IS ?").arg(DbValue::bracket(key.fieldName(i)));
    }
    const QString text = QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIMIT 1")
                             .arg(shownColumns.join(QLatin1Char(',')), quotedTable(), terms.join(QLatin1String(" AND ")));
    rowQuery = QSqlQuery(database());
    rowQuery.setForwardOnly(true);
    // A failed prepare leaves the text empty, so the next read tries again.
    rowQueryText = rowQuery.prepare(text) ? text : QString();
    return !rowQueryText.isEmpty();
}

bool SqlModel::readStored(int row)
{
    const QSqlRecord key = primaryValues(row);
    const auto readRow = [this, &key]() {
        if (key.isEmpty() || !prepareRowQuery())
            return false;
        for (int i = 0; i < key.count(); ++i)
            rowQuery.bindValue(i, key.value(i));
        return rowQuery.exec();
    };
    // The statement of a connection closed since fails: it is prepared again, once.
    bool ran = readRow();
    // The retry runs only if a prepared statement existed; clearing its text forces
    // prepareRowQuery to build it anew.
    if (!ran && !rowQueryText.isEmpty()) {
        rowQueryText.clear();
        ran = readRow();
    }
    // No matching stored row gives false, and selectRow falls back to the base model.
    const bool found = ran && rowQuery.next();
    if (found)
        refreshed.insert(row, rowQuery.record());
    rowQuery.finish(); // no read lock kept: the run's writers commit between placements
    if (found)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return found;
}

bool SqlModel::refreshRow(int row) { return selectRow(row); }

// The table model's own reading writes the key's values into its statement as text, a text unquoted
// in a numeric column: after a write of a text SQLite keeps as text there ("x" in a NUMERIC column)
// that statement failed, and a write that took effect answered false. The key is bound here.
bool SqlModel::selectRow(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    // The old record is dropped first, so if the bound read fails the base model's fresh row is
    // what shown() returns.
    refreshed.remove(row);
    return readStored(row) || QSqlRelationalTableModel::selectRow(row);
}

bool SqlModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The cached record predates the edit; dropping it lets shown() return the base model's edited
    // value.
    refreshed.remove(index.row());
    return QSqlRelationalTableModel::setData(index, value, role);
}

void SqlModel::queryChange()
{
    // Cached records are indexed by row number, which a new query invalidates.
    refreshed.clear();
    QSqlRelationalTableModel::queryChange();
}

QHash<int, QByteArray> SqlModel::roleNames() const
{
    return innerRoleList;
}

void SqlModel::setTable(const QString& tableName)
{
    rowQueryText.clear(); // selectRow's statement is made for the new table at its first use
    roleDataList.clear();
    innerRoleList.clear();
    QSqlRelationalTableModel::setTable(tableName);
    const QSqlRecord columns = record();
    for (int i = 0; i < columns.count(); ++i) {
        const QByteArray name = columns.fieldName(i).toUtf8();
        // Role and column index both come from position i: column "name" at index 1 becomes role
        // UserRole+1, and roleDataList["name"] is 1.
        innerRoleList.insert(Qt::UserRole + i, name);
        roleDataList.insert(name, i);
    }
    if (!database().tables(QSql::Views).contains(tableName))
        return;

    // The driver names the table behind each column of the view's result.
    QSqlQuery probe(database());
    probe.setForwardOnly(true);
    const QString view = database().driver()->escapeIdentifier(tableName, QSqlDriver::TableName);
    // LIMIT 0 returns no rows but still carries the field metadata, including each column's source
    // table.
    if (!probe.exec(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(view)) || probe.record().isEmpty())
        return;
    const QSqlRecord shown = probe.record();
    // The table behind the first column is taken as the view's source for its key.
    const QString source = shown.field(0).tableName();
    QSqlIndex key = database().primaryIndex(source);
    // If any key column of the source is missing from the view, the whole key is discarded.
    for (int i = 0; i < key.count(); ++i) {
        if (!columns.contains(key.fieldName(i)))
            key.clear();
    }
    // The fallback key is a "rowid" column of the view that comes from the source table.
    if (key.isEmpty()) {
        key = QSqlIndex(QString(), QStringLiteral("rowid"));
        for (int i = 0; i < shown.count(); ++i) {
            if (shown.fieldName(i).compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0
                && shown.field(i).tableName() == source)
                key.append(columns.field(shown.fieldName(i)));
        }
    }
    // An empty key is still set, and keyFields() then matches rows by all their columns.
    if (key.isEmpty())
        qCWarning(lcData).noquote()
            << QStringLiteral("setTable: view [%1] has no [rowid] column of [%2]; its rows cannot be written")
                   .arg(tableName, source);
    setPrimaryKey(key);
}

void SqlModel::setSort(int column, Qt::SortOrder order)
{
    QSqlRelationalTableModel::setSort(column, order);
    // Reselecting at once makes the new order visible without a separate select() call.
    select();
}

void SqlModel::setSort(const QString& column)
{
    // A name that is not a column passes column -1.
    setSort(roleDataList.value(column.toUtf8(), -1), Qt::AscendingOrder);
}

void SqlModel::setFilter(const QString& filter)
{
    QSqlRelationalTableModel::setFilter(filter);
    fetchAll();
}

QString SqlModel::quoted(QString text)
{
    text.remove(QChar(0)); // SQLite would end the literal there
    // Quotes are doubled, so it's becomes 'it''s'.
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString SqlModel::containsPattern(QString text)
{
    // Backslashes are escaped first so the ones added for % and _ are not doubled again: "50%_x"
    // becomes "%50\%\_x%".
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('%'), QLatin1String("\\%"));
    text.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + text + QLatin1Char('%');
}

bool SqlModel::knows(const QString& column) const
{
    // Both tests are needed before a name is put into SQL text; otherwise the filter matches
    // nothing.
    if (roleDataList.contains(column.toUtf8()) && DbValue::isBracketable(column))
        return true;
    qCWarning(lcData).noquote() << QStringLiteral("filter: no column [%1] in [%2]").arg(column, tableName());
    return false;
}

QString SqlModel::likeFilter(const QStringList& columns, const QString& text) const
{
    // Empty text gives an empty filter, which search() passes on and so clears any filter.
    if (text.isEmpty())
        return QString();
    QStringList terms;
    for (const QString& column : columns) {
        // The filter "0" matches no row; search() reads it as a refusal and keeps the current
        // filter.
        if (!knows(column))
            return QStringLiteral("0");
        terms << QStringLiteral("%1 LIKE %2 ESCAPE '\\'")
                     .arg(DbValue::bracket(column), quoted(containsPattern(text)));
    }
    return terms.isEmpty() ? QStringLiteral("0")
                           : QStringLiteral("(%1)").arg(terms.join(QStringLiteral(" OR ")));
}

QString SqlModel::equalFilter(const QString& column, const QVariant& value) const
{
    if (!knows(column))
        return QStringLiteral("0");
    const QString name = DbValue::bracket(column);
    // A null QVariant gives "IS NULL", true gives "= 1", and a double uses 17 significant digits
    // so it round-trips: 0.1 becomes 0.10000000000000001.
    switch (int(value.type())) {
    case QMetaType::UnknownType: return name + QStringLiteral(" IS NULL");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool: return QStringLiteral("%1 = %2").arg(name, QString::number(value.toLongLong()));
    case QMetaType::Double:
        return QStringLiteral("%1 = %2").arg(name, QString::number(value.toDouble(), 'g', 17));
    default: return QStringLiteral("%1 = %2").arg(name, quoted(value.toString()));
    }
}

bool SqlModel::search(const QStringList& columns, const QString& text)
{
    const QString filter = likeFilter(columns, text);
    if (filter == QLatin1String("0"))
        return false;
    setFilter(filter);
    return true;
}

bool SqlModel::select()
{
    const bool ok = QSqlRelationalTableModel::select();
    // Fetching every row makes rowCount() cover the whole result, which the row range checks rely
    // on.
    fetchAll();
    return ok;
}

void SqlModel::clearRows()
{
    // Pending edits are discarded first, then an empty query leaves the model with no rows.
    revertAll();
    QSqlRelationalTableModel::setQuery(QSqlQuery(database()));
}

void SqlModel::fetchAll()
{
    while (canFetchMore())
        fetchMore();
}

QStringList SqlModel::roleList() const
{
    QStringList names;
    // Roles are contiguous from UserRole, so walking them gives the column order.
    for (int i = 0; i < innerRoleList.size(); ++i)
        names << QString::fromUtf8(innerRoleList.value(Qt::UserRole + i));
    return names;
}

QVariant SqlModel::roleData(int row, const QString& column) const
{
    const int col = roleDataList.value(column.toUtf8(), -1);
    if (col < 0) {
        qCWarning(lcData).noquote()
            << QStringLiteral("roleData: [%1] is no column of [%2]").arg(column, tableName());
        return QVariant();
    }
    return shown(index(row, col));
}

QVariant SqlModel::roleNumber(int row, const QString& column) const
{
    // A value DbValue cannot read as a number gives an invalid QVariant.
    const std::optional<double> v = DbValue::toNumber(roleData(row, column));
    return v ? QVariant(*v) : QVariant();
}

bool SqlModel::setRoleData(int row, const QString& column, const QVariant& value)
{
    const int col = roleDataList.value(column.toUtf8(), -1);
    if (col < 0) {
        qCWarning(lcData).noquote()
            << QStringLiteral("setRoleData: [%1] is no column of [%2]").arg(column, tableName());
        return false;
    }
    const bool ok = setData(index(row, col), value, Qt::EditRole);
    // After a failed write, the pending change is discarded and the stored row is read again, so
    // the view shows the stored value.
    if (!ok) {
        qCWarning(lcData).noquote() << QStringLiteral("%1: ").arg(QStringLiteral("setRoleData"))
                                    << lastError().text();
        revertRow(row);
        selectRow(row);
    }
    fetchAll();
    return ok;
}

bool SqlModel::removeRow(int row)
{
    if (row < 0 || row >= rowCount()) {
        qCWarning(lcData).noquote()
            << QStringLiteral("removeRow: no row %1 in [%2]").arg(row).arg(tableName());
        return false;
    }
    // By rowid, so that a row without a key never takes its identical twins with it.
    bool ok = false;
    // rowidOf answers -1 when no row matches or the query cannot be built, and the base model's
    // own removal is used instead.
    const qint64 rowid = rowidOf(primaryValues(row));
    if (rowid > 0) {
        QSqlQuery q(database());
        q.prepare(QStringLiteral("DELETE FROM %1 WHERE [rowid] = ?").arg(quotedTable()));
        q.addBindValue(rowid);
        ok = run(q, QStringLiteral("removeRow"));
    } else {
        ok = QSqlRelationalTableModel::removeRows(row, 1);
    }
    // Selecting again shows the result whichever path ran.
    select();
    return ok;
}

bool SqlModel::insertRow(int row, const QVariantMap& values)
{
    QSqlRecord fresh;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!roleDataList.contains(it.key().toUtf8()))
            continue;
        // Keys that are not columns of the table are skipped.
        QSqlField field = record().field(it.key());
        field.setValue(it.value());
        fresh.append(field);
    }
    if (fresh.isEmpty() && record().count() > 0)
        fresh.append(record().field(0));  // an all-empty row still needs one column to insert

    // The highest rowid before the insert lets the new row be found afterwards by its higher
    // rowid.
    const qint64 before = maxRowid();
    const bool ok = insertRecord(-1, fresh);
    if (ok && row >= 0) {
        select();
        // The new row is the one with the highest rowid, wherever a sort or filter shows it.
        const qint64 created = maxRowid();
        // Rowids 1, 2, 3 with an insert at row 1 create rowid 4, and the target is 2; renumber(4,
        // 2) then gives 4→2, 2→3 and 3→4. A row at or past the end leaves the new row last.
        const qint64 target = row < rowCount() ? rowidOf(primaryValues(row)) : -1;
        if (created > before && target > 0)
            renumber(created, target);
    }
    select();
    return ok;
}

bool SqlModel::moveRow(int from, int to)
{
    const int rows = rowCount();
    if (from < 0 || from >= rows || to < 0 || to >= rows) {
        qCWarning(lcData).noquote()
            << QStringLiteral("moveRow: no row %1 or %2 in [%3]").arg(from).arg(to).arg(tableName());
        return false;
    }
    const QSqlRecord src = primaryValues(from);
    const QSqlRecord dst = primaryValues(to);
    // Moving to row 0 gives the row rowid 1 instead of the first row's rowid, but that row's rowid
    // must still resolve.
    const bool ok = to == 0 ? moveDatabaseTop(src, dst) : moveDatabaseRow(src, dst);
    select();
    return ok;
}

bool SqlModel::moveDatabaseRow(const QSqlRecord& srcPrimary, const QSqlRecord& dstPrimary)
{
    const qint64 src = rowidOf(srcPrimary);
    if (src <= 0)
        return false;
    const qint64 dst = rowidOf(dstPrimary);
    if (dst <= 0)
        return false;
    return renumber(src, dst);
}

bool SqlModel::moveDatabaseTop(const QSqlRecord& srcPrimary, const QSqlRecord& dstPrimary)
{
    const qint64 src = rowidOf(srcPrimary);
    if (src <= 0 || rowidOf(dstPrimary) <= 0)
        return false;
    qCDebug(lcData) << "srcRowid" << src;
    qCDebug(lcData) << "dstRowid" << 1;
    return renumber(src, 1);
}

QString SqlModel::quotedTable() const
{
    // An empty string means the name cannot be bracketed, and every caller treats that as failure.
    return DbValue::isBracketable(tableName()) ? DbValue::bracket(tableName()) : QString();
}

qint64 SqlModel::rowidOf(const QSqlRecord& key) const
{
    const QString table = quotedTable();
    if (table.isEmpty() || key.isEmpty())
        return -1;
    QStringList terms;
    QVariantList values;
    for (int i = 0; i < key.count(); ++i) {
        const QString name = key.fieldName(i);
        // A key column named "Swap" takes no part in the match.
        if (name == QLatin1String("Swap"))
            continue;
        if (!roleDataList.contains(name.toUtf8()) || !DbValue::isBracketable(name))
            return -1;
        terms << QStringLiteral("%1 IS ?").arg(DbValue::bracket(name));
        values << key.value(i);
    }
    if (terms.isEmpty())
        return -1;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // Identical rows with no key match the first one found; only its rowid is read.
    q.prepare(QStringLiteral("SELECT [rowid] FROM %1 WHERE %2 LIMIT 1;").arg(table, terms.join(QLatin1String(" AND "))));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!run(q, QStringLiteral("rowid")) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

qint64 SqlModel::maxRowid() const
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // An empty table, where MAX is NULL, and a failed query both give 0.
    if (quotedTable().isEmpty() || !q.exec(QStringLiteral("SELECT MAX([rowid]) FROM %1;").arg(quotedTable())) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

bool SqlModel::renumber(qint64 src, qint64 dst)
{
    if (src == dst)
        return true;
    // Rowids already at the parking value could collide with the parked row, so such a table is
    // left unmoved.
    if (maxRowid() >= parkRowid) {
        qCWarning(lcData).noquote() << QStringLiteral(
                                           "moveRow: [%1] holds rowids of %2 or more; rows are not moved")
                                           .arg(tableName())
                                           .arg(parkRowid);
        return false;
    }
    const QString t = quotedTable();
    QSqlQuery q(database());
    // The savepoint makes the four updates apply together, whether or not an outer transaction is
    // open.
    if (!q.exec(QStringLiteral("SAVEPOINT sqlmodel_move;")))
        return false;
    // Park the moving row, shift the rows between one place toward its old place through rowids
    // above 1000000, bring them back, then give the parked row its new place.
    const QList<std::pair<QString, QVariantList>> steps = {
        {QStringLiteral("UPDATE %1 SET [rowid] = %2 WHERE [rowid] = ?;").arg(t).arg(parkRowid), {src}},
        {QStringLiteral("UPDATE %1 SET [rowid] = [rowid] + ? WHERE [rowid] >= ? AND [rowid] <= ?;").arg(t),
         {(src > dst ? 1 : -1) + shiftRowid, qMin(src, dst), qMax(src, dst)}},
        {QStringLiteral("UPDATE %1 SET [rowid] = [rowid] - %2 WHERE [rowid] > 1000000;").arg(t).arg(shiftRowid), {}},
        {QStringLiteral("UPDATE %1 SET [rowid] = ? WHERE [rowid] = %2;").arg(t).arg(parkRowid), {dst}},
    };
    // For src 5 and dst 2: row 5 is parked; rows 2 to 4 become 1100003 to 1100005 and then 3 to 5;
    // the parked row becomes 2.
    for (const auto& [sql, args] : steps) {
        q.prepare(sql);
        for (const QVariant& a : args)
            q.addBindValue(a);
        if (!run(q, QStringLiteral("moveRow"))) {
            QSqlQuery undo(database());
            // Rolling back to the savepoint and releasing it leaves every rowid as it was before
            // the move.
            undo.exec(QStringLiteral("ROLLBACK TO sqlmodel_move;"));
            undo.exec(QStringLiteral("RELEASE sqlmodel_move;"));
            return false;
        }
    }
    return q.exec(QStringLiteral("RELEASE sqlmodel_move;"));
}
