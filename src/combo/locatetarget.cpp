#include "locatetarget.h"

#include "database.h"
#include "dbvalue.h"
#include "eventobjects.h"
#include "logcategories.h"
#include "paths.h"

#include <QFile>
#include <QHash>
#include <QSqlDriver>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>

namespace {

const QString EncoderTable = QStringLiteral("LinerEncoder");
const QString HeadTable = QStringLiteral("PlacementHead");

// Created before main runs and kept for the life of the process, shared by every gantry move.
EncodeCache encodeCache;
HeadCache headCache;

// The settings connection's own handle; null while it is closed (the wrapper then reports why).
sqlite3* settingsHandle()
{
    const QSqlDatabase& db = SettingDB::db.db;
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}

// A count that moves with every commit to the settings file by any connection (this one, another
// of this process, another program) and with schema changes, which the change count leaves out.
// The pragma starts a read, which is when the connection notices another's commit. -1: unknown.
qint64 dataVersion(sqlite3* h)
{
    if (!h)
        return -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(h, "PRAGMA data_version", -1, &statement, nullptr) != SQLITE_OK)
        return -1;
    const bool read = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    unsigned int version = 0;
    if (!read || sqlite3_file_control(h, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return -1;
    return version;
}

// The file change counter of the settings file's header (bytes 24-27), which every commit raises in
// rollback-journal mode, whichever connection or program makes it. Read through the connection's own
// file: no statement, no lock, and no descriptor of ours (closing one would drop the connection's
// locks on the file). -1 in WAL mode, where the counter stays as it is, or when it cannot be read.
qint64 changeCounter(sqlite3* h)
{
    sqlite3_file* file = nullptr;
    if (!h || sqlite3_file_control(h, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return -1;
    unsigned char header[28];
    if (file->pMethods->xRead(file, header, int(sizeof header), 0) != SQLITE_OK)
        return -1;
    if (header[18] == 2 || header[19] == 2)
        return -1;
    return qint64(header[24]) << 24 | header[25] << 16 | header[26] << 8 | header[27];
}

// What moves with every write to the settings: the change counter, or where the file keeps none, the
// connection's data version (a statement, which takes a read lock). The two are told apart.
qint64 writeVersion(sqlite3* h)
{
    const qint64 counter = changeCounter(h);
    if (counter >= 0)
        return counter;
    const qint64 version = dataVersion(h);
    return version < 0 ? -1 : version + (qint64(1) << 40);
}

// The named points of other tables, as read (fault included), while neither stamp has moved.
struct PointCache
{
    SettingsStamp stamp;
    qint64 version = -1;
    QHash<QString, std::pair<QPointF, QString>> points;
};
PointCache pointCache;

// The table or view exists in the settings schema under exactly this name.
bool knownTable(const QString& table)
{
    if (!DbValue::isBracketable(table))
        return false;
    const QVariantList rows = SettingDB::query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?"), {table});
    return !rows.isEmpty();
}

// The row [Name] = name of a settings table; a fault text when there is none.
// `failed` is set when a statement failed (the wrapper logged it).
QVariantMap settingsRow(const QString& table, const QString& name, QString* fault, bool* failed = nullptr)
{
    if (!knownTable(table)) {
        *fault = QStringLiteral("no settings table [%1]").arg(table);
        return {};
    }
    bool ok = false;
    const QVariantList rows = SettingDB::query(
        QStringLiteral("SELECT * FROM %1 WHERE [Name] = ?").arg(DbValue::bracket(table)), {name}, &ok);
    if (!ok) {
        *fault = QStringLiteral("cannot read [%1]").arg(table);
        if (failed)
            *failed = true;
    } else if (rows.isEmpty())
        *fault = QStringLiteral("no row [Name] = '%1' in [%2]").arg(name, table);
    return rows.value(0).toMap();
}

// One coordinate of a row: the column must exist and hold a number.
double coordinate(const QVariantMap& row, const QString& column, const QString& where, QString* fault)
{
    if (!fault->isEmpty())
        return 0;
    if (!DbValue::isBracketable(column) || !row.contains(column)) {
        *fault = QStringLiteral("no column [%1] in %2").arg(column, where);
        return 0;
    }
    const std::optional<double> v = DbValue::toNumber(row.value(column));
    if (!v) {
        *fault = QStringLiteral("[%1] of %2 is no number: '%3'").arg(column, where, row.value(column).toString());
        return 0;
    }
    return *v;
}

QPointF rowPoint(const QString& table, const QString& name, const QString& tagX, const QString& tagY,
                 QString* fault, bool* failed = nullptr)
{
    const QVariantMap row = settingsRow(table, name, fault, failed);
    const QString where = QStringLiteral("[%1] '%2'").arg(table, name);
    const double x = coordinate(row, tagX, where, fault);
    const double y = coordinate(row, tagY, where, fault);
    return {x, y};
}

// Reads the X and Y of a cache row; the first fault met is kept.
void readRow(const QString& table, const char* name, QPointF* into, QString* fault)
{
    QString f;
    const QPointF p = rowPoint(table, QLatin1String(name), QStringLiteral("X"), QStringLiteral("Y"), &f);
    if (f.isEmpty())
        *into = p;
    else if (fault->isEmpty())
        *fault = f;
}

QPointF toolPoint(const QString& tool, bool* known = nullptr)
{
    const HeadCache& h = headCache;
    if (known)
        *known = true;
    if (tool == QLatin1String("Ucam"))
        return h.ucam;
    if (tool == QLatin1String("Head1"))
        return h.head1;
    if (tool == QLatin1String("Head2"))
        return h.head2;
    if (tool == QLatin1String("Needle"))
        return h.needle;
    if (known)
        *known = false;
    return {0, 0};
}

// Holds one axis within [lo, hi]; true when it had to.
bool hold(double& v, double lo, double hi)
{
    if (lo > v) {
        v = lo;
        return true;
    }
    if (v > hi) {
        v = hi;
        return true;
    }
    return false;
}

} // namespace

SettingsStamp SettingsStamp::now()
{
    SettingsStamp s;
    s.path = Paths::appDir() + QStringLiteral("setting.db");
    struct stat st;
    if (::stat(QFile::encodeName(s.path).constData(), &st) == 0)
        s.lastModified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    else
        s.lastModified = Missing;
    if (sqlite3* h = settingsHandle()) {
        s.changes = sqlite3_total_changes64(h);
        return s;
    }
    // Closed: the statement fails and the wrapper logs it.
    bool ok = false;
    const QVariantList rows = SettingDB::query(QStringLiteral("SELECT total_changes() AS n"), {}, &ok);
    s.changes = ok ? rows.value(0).toMap().value(QStringLiteral("n")).toLongLong() : -1;
    return s;
}

namespace LocateCaches {

EncodeCache& encode() { return encodeCache; }
HeadCache& head() { return headCache; }

// Both caches are tested against the same look at the file; a stamp taken before the rows are read
// makes a change made meanwhile reload them once more next time.
static void refreshEncode(const SettingsStamp& stamp)
{
    if (stamp == encodeCache.stamp)
        return;
    EncodeCache& e = encodeCache;
    e.fault.clear();
    readRow(EncoderTable, "Origin", &e.origin, &e.fault);
    const DatabaseEvent* db = DatabaseEvent::dbEventSolo;
    e.scale = QPointF(db->linScaleXGet(), db->linScaleYGet());
    readRow(EncoderTable, "Min", &e.min, &e.fault);
    readRow(EncoderTable, "Max", &e.max, &e.fault);
    if (!e.fault.isEmpty())
        qCWarning(lcCombo).noquote() << QStringLiteral("Locate: encoder settings unusable: %1").arg(e.fault);
    e.stamp = stamp;
}

static void refreshHead(const SettingsStamp& stamp)
{
    if (stamp == headCache.stamp)
        return;
    HeadCache& h = headCache;
    h.fault.clear();
    readRow(HeadTable, "TracePosition", &h.tracePosition, &h.fault);
    readRow(HeadTable, "Ucam", &h.ucam, &h.fault);
    readRow(HeadTable, "Head1", &h.head1, &h.fault);
    readRow(HeadTable, "Head2", &h.head2, &h.fault);
    readRow(HeadTable, "Needle", &h.needle, &h.fault);
    if (!h.fault.isEmpty())
        qCWarning(lcCombo).noquote() << QStringLiteral("Locate: tool settings unusable: %1").arg(h.fault);
    h.stamp = stamp;
}

void updataEncode() { refreshEncode(SettingsStamp::now()); }
void updataHead() { refreshHead(SettingsStamp::now()); }

void invalidate()
{
    encodeCache = EncodeCache();
    headCache = HeadCache();
    pointCache = PointCache();
}

// A named point of a table other than the two cached ones. Read again once anything was written.
static QPointF namedPoint(const LocateIn& in, const SettingsStamp& stamp, QString* fault)
{
    const qint64 version = writeVersion(settingsHandle());
    if (version < 0)
        return rowPoint(in.table, in.name, in.tagX, in.tagY, fault);
    PointCache& c = pointCache;
    if (c.version != version || c.stamp != stamp || c.points.size() > 4096) {
        c.points.clear();
        c.version = version;
        c.stamp = stamp;
    }
    const QString key = in.table + QChar(0) + in.name + QChar(0) + in.tagX + QChar(0) + in.tagY;
    auto found = c.points.constFind(key);
    if (found == c.points.constEnd()) {
        QString f;
        bool failed = false;
        const QPointF p = rowPoint(in.table, in.name, in.tagX, in.tagY, &f, &failed);
        // A failed statement is logged on every move that meets it, as it always was.
        if (failed) {
            *fault = f;
            return p;
        }
        found = c.points.insert(key, {p, f});
    }
    *fault = found->second;
    return found->first;
}

LocateTarget target(const LocateIn& in)
{
    const SettingsStamp stamp = SettingsStamp::now();
    refreshEncode(stamp);
    refreshHead(stamp);
    LocateTarget t;
    const EncodeCache& e = encodeCache;
    if (!e.fault.isEmpty()) {
        t.fault = e.fault;
        return t;
    }
    if (in.table == EncoderTable) {
        t.position = in.name == QLatin1String("Min") ? e.min : in.name == QLatin1String("Max") ? e.max : e.origin;
        return t;
    }
    if (!headCache.fault.isEmpty()) {
        t.fault = headCache.fault;
        return t;
    }
    const QPointF tool = toolPoint(in.head);
    QPointF point;
    if (in.table == HeadTable) {
        bool named = false;
        const QPointF ofNamed = toolPoint(in.name, &named);
        point = headCache.tracePosition - (named ? ofNamed : QPointF());
    } else {
        point = namedPoint(in, stamp, &t.fault);
        if (!t.ok())
            return t;
    }
    const QPointF mm = tool + point + in.offset;
    if (!std::isfinite(mm.x()) || !std::isfinite(mm.y())) {
        t.fault = QStringLiteral("the offset is no number");
        return t;
    }
    double x = e.origin.x() + e.scale.x() * mm.x();
    double y = e.origin.y() + e.scale.y() * mm.y();
    t.scaled = true;
    t.heldX = hold(x, e.min.x(), e.max.x());
    t.heldY = hold(y, e.min.y(), e.max.y());
    t.position = QPointF(x, y);
    return t;
}

} // namespace LocateCaches
