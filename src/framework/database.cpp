/*
 * Gives each named SQLite connection of the program a Database object and a QObject wrapper that
 * QML pages and the program's own code reach it through. load closes the connection, opens the
 * file and probes it, then initDatabase runs the connection's pre-scripts and pointModels makes or
 * reselects one SqlModel per table and view. Statements run through query (rows as maps of column
 * name to value), execBound (bound statements inside one savepoint), execScript (split pieces,
 * inside a savepoint when SqlScript::transactionSafe allows) or an external sqlite3 process. The
 * seven Database objects live on the heap for the whole run. The workfile and editfile wrappers
 * register the job pre-scripts and open a template file once so that their models exist before any
 * job file is loaded.
 */
#include "database.h"

#include "dbvalue.h"
#include "logcategories.h"
#include "paths.h"
#include "sqlmodel.h"
#include "sqlscript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSValue>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

namespace {

// Reads the whole file as UTF-8; on false the file could not be opened and `text` is left as it
// was.
bool readText(const QString& file, QString* text)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    in.setCodec("UTF-8");
    *text = in.readAll();
    return true;
}

// A path as one argument of a sqlite3 dot-command, whatever blanks or quotes it holds.
QString dotArgument(QString path)
{
    // Backslashes are doubled before quotes are escaped, so the escapes added next are not doubled
    // again: a\b"c becomes "a\\b\"c".
    path.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    path.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// A list binds by position, a map by name, any other valid value as the one positional value.
void bindAll(QSqlQuery& q, const QVariant& values)
{
    // A key gets a leading colon when it lacks one, so {"id": 5} and {":id": 5} both bind :id.
    if (values.type() == QVariant::Map) {
        const QVariantMap named = values.toMap();
        for (auto it = named.cbegin(); it != named.cend(); ++it)
            q.bindValue(it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key(),
                        it.value());
        return;
    }
    // A string list counts as a list. An invalid QVariant binds nothing, so a statement without
    // placeholders can pass no values; 7 binds one positional 7, ["a","b"] binds two.
    const bool list = values.type() == QVariant::List || values.type() == QVariant::StringList;
    for (const QVariant& v : list               ? values.toList()
                             : values.isValid() ? QVariantList{values}
                                                : QVariantList())
        q.addBindValue(v);
}

// Values from QML may arrive wrapped as script values.
QVariant plain(const QVariant& v)
{
    // Unwrapping lets bindAll see a map or list type instead of an opaque script value.
    return v.userType() == qMetaTypeId<QJSValue>() ? v.value<QJSValue>().toVariant() : v;
}

// Pairs read by cfg2WorkFile: each script file under appPath is followed by the separator to split
// it with. The trigger files split at "END;", which closes a CREATE TRIGGER body whose inner
// statements end in ';'. The pre-scripts run in this order.
const QStringList jobScripts = {
    QStringLiteral("UnionMateriel.sql"),      QStringLiteral(";"),
    QStringLiteral("UnionMaterielTrigger.sql"), QStringLiteral("END;"),
    QStringLiteral("UnionComponent.sql"),     QStringLiteral(";"),
    QStringLiteral("UnionComponentTrigger.sql"), QStringLiteral("END;"),
    QStringLiteral("UnionOriginalList.sql"),  QStringLiteral(";"),
    QStringLiteral("UnionOriginalListTrigger.sql"), QStringLiteral("END;"),
    QStringLiteral("TempComplist.sql"),       QStringLiteral(";"),
    QStringLiteral("ComplistData.sql"),       QStringLiteral(";"),
    QStringLiteral("UnionComplist.sql"),      QStringLiteral(";"),
    QStringLiteral("UnionComplistTrigger.sql"), QStringLiteral("END;"),
};

}

Database::Database(const QString& connectionName) : name(connectionName) {}

// Until the first call db is invalid. An existing registration of the same name is reused without
// being opened; otherwise a QSQLITE connection is added.
QSqlDatabase& Database::connection()
{
    // Registered on first use rather than during static initialisation, before any plugin can load.
    if (!db.isValid())
        db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    return db;
}

QString Database::appPath()
{
    return Paths::appDir();
}

QString Database::workPath()
{
    return Paths::workDir();
}

// The connection is closed first, so a failed load never leaves the previous file open. An empty
// or missing path returns false before setDatabaseName, so path() still reports the last file set.
bool Database::load(const QString& path)
{
    connection().close();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    db.setDatabaseName(path);
    // SQLite opens lazily: a file that is no database shows only at its first statement.
    bool opened = db.open();
    if (opened) {
        QSqlQuery probe(db);
        opened = probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
        if (!opened)
            qCWarning(lcData).noquote()
                << QStringLiteral("open database(%1): %2").arg(name, probe.lastError().text());
    }
    if (opened)
        qCDebug(lcData).noquote()
            << QStringLiteral("\r\nopen database(%1) success! [PATH=%2]").arg(name, path);
    else
        qCWarning(lcData).noquote()
            << QStringLiteral("\r\nopen database(%1) fail! [PATH=%2]").arg(name, path);
    // Closing after a failed probe keeps isOpen() false, which query, execBound and the wrappers
    // test before running anything.
    if (!opened) {
        db.close();
        return false;
    }
    return initDatabase();
}

bool Database::initDatabase()
{
    QSqlQuery q(db);
    // SQLite keeps foreign_keys per connection and off by default, so it has to be set on every
    // open.
    q.exec(QStringLiteral("PRAGMA foreign_keys=ON;"));
    for (const PreScript& s : qAsConst(scripts)) {
        // A pre-script whose needed file is missing is skipped with a warning, and the rest still
        // run. For example, the ATTACH is skipped when library.db is absent.
        if (!s.needsFile.isEmpty() && !QFileInfo(s.needsFile).isFile()) {
            qCWarning(lcData).noquote() << QStringLiteral("%1: %2 ---> %3")
                                               .arg(QStringLiteral("initDatabase"),
                                                    QStringLiteral("missing file ") + s.needsFile, s.sql);
            continue;
        }
        q.prepare(s.sql);
        for (const QVariant& v : s.values)
            q.addBindValue(v);
        // A failing pre-script is only logged; initDatabase returns true regardless, so load
        // reports success once the file opened.
        if (!q.exec())
            qCWarning(lcData).noquote()
                << QStringLiteral("%1: %2 ---> %3")
                       .arg(QStringLiteral("initDatabase"), q.lastError().text(), s.sql);
    }
    q.finish();
    qCDebug(lcData).noquote() << db.tables(QSql::Tables) << QStringLiteral("<---- [%1]table list").arg(name);
    qCDebug(lcData).noquote() << db.tables(QSql::Views) << QStringLiteral("<---- [%1]view list").arg(name);
    pointModels();
    return true;
}

// The first open creates the models. Later opens keep the same objects, which pages may already
// hold, and only set each one's table again and reselect it. A table or view absent from the first
// file opened never gets a model.
void Database::pointModels()
{
    if (tableList.isEmpty()) {
        const QStringList names = db.tables(QSql::Tables) + db.tables(QSql::Views);
        for (const QString& table : names) {
            auto* m = new SqlModel(nullptr, db);
            // The pages receive the models from invokables; the models outlive every engine.
            QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
            // Keyed by the name's UTF-8 bytes, converted the same way in model().
            tableList.insert(table.toUtf8(), m);
            m->setTable(table);
            m->select();
        }
        return;
    }
    for (SqlModel* m : qAsConst(tableList)) {
        m->setTable(m->tableName());
        m->select();
    }
}

QString Database::path() const
{
    return db.databaseName();
}

// The models are emptied, not deleted, so pointers held by pages stay valid and the next load
// reselects them.
void Database::close()
{
    qCDebug(lcData).noquote() << QStringLiteral("close database(%1)").arg(name);
    connection().close();
    for (SqlModel* m : qAsConst(tableList)) {
        qCDebug(lcData).noquote() << QStringLiteral("clear database(%1) model: %2").arg(name, m->tableName());
        m->clearRows();
    }
}

SqlModel* Database::model(const QString& table) const
{
    // Yields nullptr for a name with no model.
    return tableList.value(table.toUtf8(), nullptr);
}

QVariantList Database::query(const QString& sql, bool* ok)
{
    return query(sql, QVariantList(), ok);
}

// `ok` stays false unless rows were read, which separates a failure from an empty result. Each row
// maps column name to value, so duplicate names keep the last: "SELECT 1 AS a, 2 AS a" gives {a:
// 2}.
QVariantList Database::query(const QString& sql, const QVariantList& values, bool* ok)
{
    QVariantList rows;
    if (ok)
        *ok = false;
    if (!connection().isOpen()) {
        qCWarning(lcData).noquote()
            << QStringLiteral("%1: database(%2) is not open ---> %3").arg(QStringLiteral("query"), name, sql);
        return rows;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool done = q.prepare(sql);
    if (done) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        done = q.exec();
    }
    if (!done) {
        // The driver reports a failed statement on the query, never on the connection.
        qCWarning(lcData).noquote()
            << QStringLiteral("%1: %2 ---> %3").arg(QStringLiteral("query"), q.lastError().text(), sql);
        return rows;
    }
    while (q.next()) {
        const QSqlRecord r = q.record();
        QVariantMap row;
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i), r.value(i));
        rows << row;
    }
    if (ok)
        *ok = true;
    return rows;
}

// Stores the reason for lastError(), logs it and returns false so callers can return it directly.
bool Database::refuse(const QString& why, const QString& sql)
{
    error = why;
    qCWarning(lcData).noquote()
        << QStringLiteral("%1: %2 ---> %3").arg(QStringLiteral("execBound"), why, sql);
    return false;
}

// Every statement is checked before the savepoint opens, so a refused batch starts nothing. An
// empty list opens and releases the savepoint and returns true. With the connection closed, the
// message carries an empty statement.
bool Database::execBound(const QList<Bound>& statements)
{
    error.clear();
    if (!connection().isOpen())
        return refuse(QStringLiteral("database(%1) is not open").arg(name), statements.value(0).sql);
    for (const Bound& b : statements) {
        if (!SqlScript::transactionSafe({b.sql}))
            return refuse(QStringLiteral("statement cannot run inside a savepoint"), b.sql);
    }
    QSqlQuery q(db);
    // A named savepoint works inside or outside a transaction that is already open.
    if (!q.exec(QStringLiteral("SAVEPOINT execbound;")))
        return refuse(q.lastError().text(), QStringLiteral("SAVEPOINT"));
    for (const Bound& b : statements) {
        bool done = q.prepare(b.sql);
        if (done) {
            bindAll(q, b.values);
            done = q.exec();
        }
        if (done)
            continue;
        const QString why = q.lastError().text();
        // The failed statement is finished before the rollback, so no statement of the batch stays
        // active while the savepoint is undone.
        q.finish();
        q.exec(QStringLiteral("ROLLBACK TO execbound;"));
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
        q.exec(QStringLiteral("RELEASE execbound;"));
        return refuse(why, b.sql);
    }
    q.finish();
    if (q.exec(QStringLiteral("RELEASE execbound;")))
        return true;
    return refuse(q.lastError().text(), QStringLiteral("RELEASE"));
}

// The whole file, trimmed, is handed to query as one statement. An unreadable file sets `ok` false
// and returns no rows.
QVariantList Database::queryScript(const QString& file, bool* ok)
{
    QString text;
    if (!readText(file, &text)) {
        if (ok)
            *ok = false;
        return QVariantList();
    }
    return query(text.trimmed(), ok);
}

// An empty script succeeds. When the pieces are not transaction-safe, pieces that ran before a
// failing one stay applied.
bool Database::execScript(const QString& text, const QString& separator)
{
    const QStringList pieces = SqlScript::split(text, separator);
    if (pieces.isEmpty())
        return true;
    // Data scripts apply whole or not at all; scripts that attach or steer transactions cannot.
    const bool whole = SqlScript::transactionSafe(pieces);
    QSqlQuery q(connection());
    if (whole && !q.exec(QStringLiteral("SAVEPOINT execscript;"))) {
        qCWarning(lcData).noquote() << QStringLiteral("%1: %2 ---> %3")
                                           .arg(QStringLiteral("execScript"), q.lastError().text(),
                                                pieces.first());
        return false;
    }
    for (const QString& piece : pieces) {
        if (q.exec(piece))
            continue;
        qCWarning(lcData).noquote() << QStringLiteral("%1: %2 ---> %3")
                                           .arg(QStringLiteral("execScript"), q.lastError().text(), piece);
        if (whole) {
            q.exec(QStringLiteral("ROLLBACK TO execscript;"));
            q.exec(QStringLiteral("RELEASE execscript;"));
        }
        return false;
    }
    // Without a savepoint, reaching here means every piece ran; with one, the result is that of
    // RELEASE.
    return !whole || q.exec(QStringLiteral("RELEASE execscript;"));
}

bool Database::execScriptFile(const QString& file, const QString& separator)
{
    QString text;
    if (!readText(file, &text))
        return false;
    return execScript(text, separator);
}

// Runs the sqlite3 program on the connection's file, even while the connection is closed. It needs
// a file name set by an earlier load. -bail stops at the first error, so a failing script gives a
// nonzero exit code and false.
bool Database::sqlite3(const QString& file)
{
    const QString target = connection().databaseName();
    if (target.isEmpty())
        return false;
    QProcess p;
    p.setProgram(QStringLiteral("sqlite3"));
    p.setArguments({QStringLiteral("-batch"), QStringLiteral("-bail"), target,
                    QStringLiteral(".read ") + dotArgument(file)});
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QIODevice::ReadOnly);
    // False when the program cannot start within five seconds, for example when it cannot be
    // found.
    if (!p.waitForStarted(5000))
        return false;
    if (!p.waitForFinished(sqlite3TimeLimitMs)) {
        qCWarning(lcData).noquote()
            << QStringLiteral("sqlite3: stopped after %1 ms ---> %2").arg(sqlite3TimeLimitMs).arg(file);
        // After the kill, it waits up to a second for the process to exit before reporting
        // failure.
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Appends without clearing; each piece becomes a pre-script with no values and no needed file.
void Database::setPreScript(const QString& text, const QString& separator)
{
    for (const QString& piece : SqlScript::split(text, separator))
        scripts << PreScript{piece, {}, {}};
}

void Database::setPreScriptFile(const QString& file, const QString& separator)
{
    QString text;
    // An unreadable file adds nothing and is only logged.
    if (!readText(file, &text)) {
        qCWarning(lcData).noquote()
            << QStringLiteral("%1: open file[%2] fail!").arg(QStringLiteral("setPreScript"), file);
        return;
    }
    setPreScript(text, separator);
}

// Replaces all pre-scripts. The ATTACH of appPath's library.db, with its path bound, runs first
// and only when that file exists; the job scripts follow in jobScripts order.
void Database::cfg2WorkFile()
{
    scripts.clear();
    const QString library = appPath() + QStringLiteral("library.db");
    scripts << PreScript{QStringLiteral("ATTACH DATABASE ? AS library;"), {library}, library};
    for (int i = 0; i + 1 < jobScripts.size(); i += 2)
        setPreScriptFile(appPath() + jobScripts.at(i), jobScripts.at(i + 1));
}

// ---- wrappers ----

DbWrapper::DbWrapper(Database& database, QObject* parent) : QObject(parent), base(database)
{
    // QML can take the models from model() whether or not the type is registered for creation.
    qRegisterMetaType<SqlModel*>("SqlModel*");
}

QString DbWrapper::path() const { return base.path(); }
SqlModel* DbWrapper::model(const QString& name) const { return base.model(name); }
QVariantList DbWrapper::query(const QString& sql) const { return base.query(sql); }
QVariantList DbWrapper::query(const QString& sql, const QVariantList& values) const
{
    return base.query(sql, values);
}
QVariantList DbWrapper::queryScript(const QString& file) const
{
    // Script names from the pages are relative to the install directory.
    return base.queryScript(Database::appPath() + file);
}
QVariant DbWrapper::number(const QVariant& value) const
{
    const std::optional<double> v = DbValue::toNumber(value);
    return v ? QVariant(*v) : QVariant();
}
bool DbWrapper::execScript(const QString& text, const QString& separator) const
{
    return base.execScript(text, separator);
}
bool DbWrapper::execBound(const QString& sql, const QVariant& values) const
{
    // The values are unwrapped so that a QML object binds by name and an array by position.
    return base.execBound({{sql, plain(values)}});
}
QString DbWrapper::lastError() const { return base.lastError(); }

// Each entry is either {"sql", "values"} or [sql, values], e.g. ["UPDATE t SET a=?", [1]]. A
// missing values part binds nothing. All entries run in one savepoint.
bool DbWrapper::execBoundList(const QVariantList& statements) const
{
    QList<Database::Bound> list;
    for (const QVariant& entry : statements) {
        const QVariant s = plain(entry);
        if (s.type() == QVariant::Map)
            list << Database::Bound{s.toMap().value(QStringLiteral("sql")).toString(),
                                    plain(s.toMap().value(QStringLiteral("values")))};
        else
            list << Database::Bound{s.toList().value(0).toString(), plain(s.toList().value(1))};
    }
    return base.execBound(list);
}
bool DbWrapper::execScriptFile(const QString& file, const QString& separator) const
{
    return base.execScriptFile(Database::appPath() + file, separator);
}
bool DbWrapper::sqlite3(const QString& file) const { return base.sqlite3(Database::appPath() + file); }

// Created in this order, never destroyed: the connections and their models outlive every user.
Database& SettingDB::db = *new Database(QStringLiteral("setting"));
Database& LibraryDB::db = *new Database(QStringLiteral("library"));
Database& LogDB::db = *new Database(QStringLiteral("log"));
Database& SystemDB::db = *new Database(QStringLiteral("system"));
Database& VersionDB::db = *new Database(QStringLiteral("version"));
Database& WorkFileDB::db = *new Database(QStringLiteral("workfile"));
Database& EditFileDB::db = *new Database(QStringLiteral("editfile"));

SettingDB::SettingDB(QObject* parent) : DbWrapper(db, parent) { db.load(Database::appPath() + QStringLiteral("setting.db")); }
LibraryDB::LibraryDB(QObject* parent) : DbWrapper(db, parent) { db.load(Database::appPath() + QStringLiteral("library.db")); }
LogDB::LogDB(QObject* parent) : DbWrapper(db, parent) { db.load(Database::appPath() + QStringLiteral("log.db")); }
SystemDB::SystemDB(QObject* parent) : DbWrapper(db, parent) { db.load(Database::appPath() + QStringLiteral("system.db")); }
VersionDB::VersionDB(QObject* parent) : DbWrapper(db, parent) { db.load(Database::appPath() + QStringLiteral("version.db")); }

// The template workfile.temp is opened once so pointModels builds the models from its tables and
// views, then closed. Each later job load reselects those models under the job pre-scripts.
WorkFileDB::WorkFileDB(QObject* parent) : DbWrapper(db, parent)
{
    db.cfg2WorkFile();
    db.load(Database::appPath() + QStringLiteral("workfile.temp"));
    db.close();
}

bool WorkFileDB::load(const QString& name)
{
    // The name is checked before db.load closes anything, so a refused name leaves the current job
    // file open.
    if (!DbValue::isPlainFileName(name)) {
        qCWarning(lcData).noquote()
            << QStringLiteral("WorkFileDB::load: refused job file name [%1]").arg(name);
        return false;
    }
    return db.load(QDir(Database::workPath()).filePath(name));
}

// Same setup as WorkFileDB but on its own connection name, so the two hold separate connections
// and separate models.
EditFileDB::EditFileDB(QObject* parent) : DbWrapper(db, parent)
{
    db.cfg2WorkFile();
    db.load(Database::appPath() + QStringLiteral("workfile.temp"));
    db.close();
}

bool EditFileDB::load(const QString& path)
{
    // Takes any path as given, with no name check, unlike WorkFileDB::load.
    return db.load(path);
}

void DatabaseWrappers::publish(QQmlContext* context)
{
    // These are the context property names the pages use. The wrappers are members, so the
    // published pointers stay valid while this struct lives.
    const QList<QPair<const char*, QObject*>> wrappers = {
        {"settingDB", &setting},   {"libraryDB", &library}, {"workfileDB", &workFile},
        {"editfileDB", &editFile}, {"logDB", &log},         {"systemDB", &system},
        {"versionDB", &version}};
    for (const auto& w : wrappers)
        context->setContextProperty(QString::fromLatin1(w.first), w.second);
}
