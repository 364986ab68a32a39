#pragma once
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>
#include <QStringList>
#include <QVariantMap>

// The table model of one table or view: roles named after the columns, every row loaded, fields
// written at once, and rows placed by their rowid (a row's place in the list is its rowid).
class SqlModel : public QSqlRelationalTableModel
{
    Q_OBJECT

public:
    explicit SqlModel(QObject* parent = nullptr, QSqlDatabase db = QSqlDatabase());

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Takes the columns and the key; for a view the key is the key of the table behind its first
    // column, or else the view's "rowid" column from that table. Does not select.
    void setTable(const QString& tableName) override;
    Q_INVOKABLE void setSort(int column, Qt::SortOrder order) override;
    Q_INVOKABLE void setSort(const QString& column);
    Q_INVOKABLE void setFilter(const QString& filter) override;

    // Filters built from what an operator typed, for setFilter: the text is matched literally, its
    // quotes, ";", "%" and "_" included. Columns must be columns of this model; an unknown one
    // gives "0" (no row) and a log line. Empty text gives "" (every row).
    // likeFilter: any of the columns contains the text. equalFilter: the column equals the value.
    Q_INVOKABLE QString likeFilter(const QStringList& columns, const QString& text) const;
    Q_INVOKABLE QString equalFilter(const QString& column, const QVariant& value) const;
    // setFilter(likeFilter(columns, text)); false, the filter unchanged, for an unknown column.
    Q_INVOKABLE bool search(const QStringList& columns, const QString& text);
    // A text as an SQL literal, and as a LIKE pattern for "contains" (with ESCAPE '\').
    static QString quoted(QString text);
    static QString containsPattern(QString text);
    bool select() override;
    // Leaves the model without rows while its connection is closed; the table stays set.
    void clearRows();
    // Reads one row again, found by its key (all its columns for a table without one), and shows
    // what it holds now (what a writer elsewhere changed, or what SQLite made of a value written
    // through the model), the other rows as they were read: one row's cost whatever the size of the
    // table, through one statement prepared once (a view's statement costs more to prepare than to
    // run). The values stand for the row until the model is read again or the row is edited. A row
    // that is gone is read as the table model reads it. refreshRow is selectRow.
    bool refreshRow(int row);
    bool selectRow(int row) override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    Q_INVOKABLE QStringList roleList() const;
    Q_INVOKABLE QVariant roleData(int row, const QString& column) const;
    // The cell as a stored number (DbValue::toNumber), undefined in QML when it holds none: what
    // the pages move the machine by, read as the program reads every stored number.
    Q_INVOKABLE QVariant roleNumber(int row, const QString& column) const;
    Q_INVOKABLE bool setRoleData(int row, const QString& column, const QVariant& value);
    Q_INVOKABLE bool removeRow(int row);
    Q_INVOKABLE bool insertRow(int row, const QVariantMap& values);
    Q_INVOKABLE bool moveRow(int from, int to);

    // Moves the row with the source key to the place of the row with the target key (or to the
    // top); every row between moves one place toward the source's old place.
    bool moveDatabaseRow(const QSqlRecord& srcPrimary, const QSqlRecord& dstPrimary);
    bool moveDatabaseTop(const QSqlRecord& srcPrimary, const QSqlRecord& dstPrimary);

    QHash<QByteArray, int> roleDataList;
    QHash<int, QByteArray> innerRoleList;

    // Rowids at and above this are used while rows move, so a moved list must stay below it.
    static constexpr qint64 parkRowid = 999999;

protected:
    void queryChange() override;

private:
    void fetchAll();
    QVariant shown(const QModelIndex& index) const;
    bool prepareRowQuery();
    QSqlRecord keyFields() const;
    bool readStored(int row);

    QHash<int, QSqlRecord> refreshed;   // rows read again by selectRow, by row
    QSqlQuery rowQuery;                 // the statement of selectRow, prepared from rowQueryText
    QString rowQueryText;
    bool knows(const QString& column) const;
    QString quotedTable() const;
    qint64 rowidOf(const QSqlRecord& key) const;
    qint64 maxRowid() const;
    bool renumber(qint64 src, qint64 dst);
};
