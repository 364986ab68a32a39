// The job-file mirrors: EditEvent keeps the board geometry of the job being edited in step with its
// PCB rows; WorkEvent reads the board thickness of the job being run.
#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "logcategories.h"

namespace {

// property, PCB row [Name], its [Value] for the rows told apart by it (or nullptr), column.
#define DAVADI_PCB_CELLS(X)                                          \
    X(panelDomain, "PanelDomain", nullptr, "Value")                  \
    X(fiducialType, "FiducialType", nullptr, "Value")                \
    X(pcbAngle, "Orthogonality", nullptr, "Value")                   \
    X(compListExist, "MakeupPanelHistory", nullptr, "Value")         \
    X(cdntMode, "Version", nullptr, "X")                             \
    X(modifyPcbColRow, "Version", nullptr, "Index")                  \
    X(pcbThickness, "Thickness", nullptr, "Value")                   \
    X(pcbLeftBottomX, "Origin", nullptr, "X")                        \
    X(pcbLeftBottomY, "Origin", nullptr, "Y")                        \
    X(pcbRightBottomX, "Orthogonality", nullptr, "X")                \
    X(pcbRightBottomY, "Orthogonality", nullptr, "Y")                \
    X(panelLeftTopX, "PanelOffset", "LeftTop", "X")                  \
    X(panelLeftTopY, "PanelOffset", "LeftTop", "Y")                  \
    X(panelLeftBottomX, "PanelOffset", "LeftBottom", "X")            \
    X(panelLeftBottomY, "PanelOffset", "LeftBottom", "Y")            \
    X(panelRightBottomX, "PanelOffset", "RightBottom", "X")          \
    X(panelRightBottomY, "PanelOffset", "RightBottom", "Y")

void writeCell(const char* name, const char* value, const char* column, const QVariant& v)
{
    QString sql = QStringLiteral("UPDATE [PCB] SET [%1] = ? WHERE [Name] = ?").arg(QLatin1String(column));
    QVariantList values = {DbValue::text(v), QLatin1String(name)};
    if (value) {
        sql += QStringLiteral(" AND [Value] = ?");
        values << QLatin1String(value);
    }
    EditFileDB::db.query(sql, values);
}

// The PCB rows of the job file open on a connection, fetched once per row.
class PcbRows
{
public:
    explicit PcbRows(Database& db) : db(db) {}

    // The row, or nullptr when the job file lacks it (logged as a broken job file).
    const QVariantMap* row(const char* name, const char* value)
    {
        const QString key = QLatin1String(name) + QLatin1Char('/') + QLatin1String(value ? value : "");
        auto it = rows.find(key);
        if (it == rows.end()) {
            QString sql = QStringLiteral("SELECT * FROM [PCB] WHERE [Name] = ?");
            QVariantList values = {QLatin1String(name)};
            if (value) {
                sql += QStringLiteral(" AND [Value] = ?");
                values << QLatin1String(value);
            }
            const QVariantList found = db.query(sql, values);
            it = rows.insert(key, found.isEmpty() ? QVariantMap() : found.first().toMap());
            if (found.isEmpty())
                qCCritical(lcData).noquote()
                    << QStringLiteral("broken job file %1: no PCB row [%2]%3")
                           .arg(db.path(), QLatin1String(name),
                                value ? QStringLiteral(" with [Value] '%1'").arg(QLatin1String(value))
                                      : QString());
        }
        return it->isEmpty() ? nullptr : &*it;
    }

private:
    Database& db;
    QHash<QString, QVariantMap> rows;
};

// Numbers that are no numbers read as 0, as the pages have always seen them; a text that is
// not empty is reported.
double numberOf(const QVariant& v, const char* column)
{
    if (const auto n = DbValue::toNumber(v))
        return *n;
    if (!v.toString().trimmed().isEmpty())
        qCWarning(lcData).noquote() << QStringLiteral("job file: [%1] holds '%2', read as 0")
                                           .arg(QLatin1String(column), v.toString());
    return 0.0;
}

void convert(const QVariant& v, const char*, QString& out) { out = v.toString(); }
void convert(const QVariant& v, const char* column, double& out) { out = numberOf(v, column); }
void convert(const QVariant& v, const char* column, int& out) { out = int(numberOf(v, column)); }
void convert(const QVariant& v, const char*, bool& out) { out = DbValue::toFlag(v).value_or(v.toBool()); }

template<class T>
bool readCell(PcbRows& rows, const char* name, const char* value, const char* column, T& out)
{
    const QVariantMap* row = rows.row(name, value);
    if (!row)
        return false;
    convert(row->value(QLatin1String(column)), column, out);
    return true;
}

}

void EditEvent::init()
{
    // Connected before any other listener, so the job file changes first.
#define DAVADI_CONNECT_PCB(p, name, value, column) \
    p##ChangedWith([this] { writeCell(name, value, column, QVariant::fromValue(p)); });
    DAVADI_PCB_CELLS(DAVADI_CONNECT_PCB)
#undef DAVADI_CONNECT_PCB
}

bool EditEvent::syncFromDatabase()
{
    PcbRows rows(EditFileDB::db);
    bool complete = true;
    // Everything is read first, so a broken job file changes nothing.
#define DAVADI_READ_PCB(p, name, value, column) \
    decltype(p) p##Read{};                      \
    complete = readCell(rows, name, value, column, p##Read) && complete;
    DAVADI_PCB_CELLS(DAVADI_READ_PCB)
#undef DAVADI_READ_PCB
    if (!complete)
        return false;
#define DAVADI_ASSIGN_PCB(p, ...) p = p##Read;
    DAVADI_PCB_CELLS(DAVADI_ASSIGN_PCB)
#undef DAVADI_ASSIGN_PCB
    dbSyncSet(true);
    return true;
}

bool WorkEvent::syncFromDatabase()
{
    PcbRows rows(WorkFileDB::db);
    double thickness = 0;
    if (!readCell(rows, "Thickness", nullptr, "Value", thickness))
        return false;
    pcbThinkness = thickness;
    dbSyncSet(true);
    return true;
}
