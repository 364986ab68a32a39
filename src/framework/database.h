#pragma once
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>

class QQmlContext;
class SqlModel;

// One named SQLite connection: opens a file, runs the connection's pre-scripts on every open, keeps
// one table model per table and view, and runs statements, scripts and the sqlite3 program on it.
class Database : public QObject
{
    Q_OBJECT
public:
    explicit Database(const QString& connectionName);

    // A statement run on every open, with its bound values; a file it needs must exist first.
    struct PreScript
    {
        QString sql;
        QVariantList values;
        QString needsFile;
    };

    QSqlDatabase db;
    QHash<QByteArray, SqlModel*> tableList;
    QList<PreScript> scripts;

    bool load(const QString& path);
    QString path() const;
    void close();
    SqlModel* model(const QString& name) const;
    QVariantList query(const QString& sql, bool* ok = nullptr);
    QVariantList query(const QString& sql, const QVariantList& values, bool* ok = nullptr);
    QVariantList queryScript(const QString& file, bool* ok = nullptr);

    // One statement and its bound values: a list binds by position, a map by name (":name").
    struct Bound
    {
        QString sql;
        QVariant values;
    };
    // Runs the statements in order inside one savepoint: every change is kept, or none is. On
    // false lastError() tells why (also for a closed connection or a statement that steers
    // transactions itself); a success clears it.
    bool execBound(const QList<Bound>& statements);
    QString lastError() const { return error; }

    bool execScript(const QString& text, const QString& separator = QStringLiteral(";"));
    bool execScriptFile(const QString& file, const QString& separator = QStringLiteral(";"));
    bool sqlite3(const QString& file);
    void setPreScript(const QString& text, const QString& separator);
    void setPreScriptFile(const QString& file, const QString& separator);
    void cfg2WorkFile();

    Q_INVOKABLE static QString appPath();
    Q_INVOKABLE static QString workPath();
    // The sqlite3 program may run this long before it is stopped and reported as failed.
    static constexpr int sqlite3TimeLimitMs = 60000;

private:
    QSqlDatabase& connection();
    bool initDatabase();
    void pointModels();
    bool refuse(const QString& why, const QString& sql);
    const QString name;
    QString error;
};

// What the QML pages see of a connection; the wrappers below add the same operations as statics
// for the program's own code.
class DbWrapper : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString path() const;
    Q_INVOKABLE SqlModel* model(const QString& name) const;
    Q_INVOKABLE QVariantList query(const QString& sql) const;
    Q_INVOKABLE QVariantList query(const QString& sql, const QVariantList& values) const;
    Q_INVOKABLE QVariantList queryScript(const QString& file) const;
    // A value of a query's row read as a model's roleNumber reads a cell: undefined in QML when it
    // holds no number.
    Q_INVOKABLE QVariant number(const QVariant& value) const;
    // What a page saves with: true only when the statement ran, with its values bound, so a failed
    // write is never shown as saved. execBoundList takes [sql, values] pairs (or {"sql", "values"}
    // maps) and keeps all of them or none. lastError() holds the failure text of the last call.
    Q_INVOKABLE bool execBound(const QString& sql, const QVariant& values = QVariant()) const;
    Q_INVOKABLE bool execBoundList(const QVariantList& statements) const;
    Q_INVOKABLE QString lastError() const;
    Q_INVOKABLE bool execScript(const QString& text, const QString& separator = QStringLiteral(";")) const;
    Q_INVOKABLE bool execScriptFile(const QString& file, const QString& separator = QStringLiteral(";")) const;
    Q_INVOKABLE bool sqlite3(const QString& file) const;

protected:
    DbWrapper(Database& database, QObject* parent);
    Database& base;
};

// The static operations of a wrapper; script names are relative to the install directory.
#define DAVADI_DB_STATICS                                                                          \
    static Database& db;                                                                           \
    static QString path() { return db.path(); }                                                    \
    static SqlModel* model(const QString& name) { return db.model(name); }                         \
    static QVariantList query(const QString& sql, bool* ok = nullptr) { return db.query(sql, ok); } \
    static QVariantList query(const QString& sql, const QVariantList& values, bool* ok = nullptr)  \
    {                                                                                              \
        return db.query(sql, values, ok);                                                          \
    }                                                                                              \
    static QVariantList queryScript(const QString& file, bool* ok = nullptr)                       \
    {                                                                                              \
        return db.queryScript(Database::appPath() + file, ok);                                     \
    }                                                                                              \
    static bool execScript(const QString& text, const QString& separator = QStringLiteral(";"))   \
    {                                                                                              \
        return db.execScript(text, separator);                                                     \
    }                                                                                              \
    static bool execScriptFile(const QString& file, const QString& separator = QStringLiteral(";")) \
    {                                                                                              \
        return db.execScriptFile(Database::appPath() + file, separator);                            \
    }                                                                                              \
    static bool sqlite3(const QString& file) { return db.sqlite3(Database::appPath() + file); }

// Opens "setting.db" of the install directory.
class SettingDB : public DbWrapper
{
public:
    explicit SettingDB(QObject* parent = nullptr);
    DAVADI_DB_STATICS
};

// Opens "library.db".
class LibraryDB : public DbWrapper
{
public:
    explicit LibraryDB(QObject* parent = nullptr);
    DAVADI_DB_STATICS
};

// Opens "log.db".
class LogDB : public DbWrapper
{
public:
    explicit LogDB(QObject* parent = nullptr);
    DAVADI_DB_STATICS
};

// Opens "system.db".
class SystemDB : public DbWrapper
{
public:
    explicit SystemDB(QObject* parent = nullptr);
    DAVADI_DB_STATICS
};

// Opens "version.db".
class VersionDB : public DbWrapper
{
public:
    explicit VersionDB(QObject* parent = nullptr);
    DAVADI_DB_STATICS
};

// The production run's job file: a file of the work directory, named without any path.
class WorkFileDB : public DbWrapper
{
    Q_OBJECT
public:
    explicit WorkFileDB(QObject* parent = nullptr);
    DAVADI_DB_STATICS
    Q_INVOKABLE static bool load(const QString& name);
};

// The working copy that job editing prepares, opened at the path given.
class EditFileDB : public DbWrapper
{
    Q_OBJECT
public:
    explicit EditFileDB(QObject* parent = nullptr);
    DAVADI_DB_STATICS
    Q_INVOKABLE static bool load(const QString& path);
};

// The seven connection wrappers of the program, made in this order (each opens its database) and
// destroyed in the reverse one; publish() names them for the pages.
struct DatabaseWrappers
{
    SettingDB setting;
    LibraryDB library;
    WorkFileDB workFile;
    EditFileDB editFile;
    LogDB log;
    SystemDB system;
    VersionDB version;

    void publish(QQmlContext* context);
};
