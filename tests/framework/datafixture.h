#pragma once
// A private copy of the assembled install directory and an empty work directory, so that tests
// may change databases freely. Both are named through the environment before any wrapper opens.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

struct DataFixture
{
    QTemporaryDir root;
    QString app;
    QString work;
    QString sourceApp;

    bool setUp()
    {
        sourceApp = qEnvironmentVariable("DAVADI_APP_DIR");
        if (!root.isValid() || sourceApp.isEmpty())
            return false;
        app = root.filePath(QStringLiteral("app")) + QLatin1Char('/');
        work = root.filePath(QStringLiteral("work")) + QLatin1Char('/');
        QDir().mkpath(app);
        QDir().mkpath(work);
        // Only what the data layer reads: the databases, the template and the top-level scripts.
        const QStringList files = QDir(sourceApp).entryList({"*.db", "*.temp", "*.sql"}, QDir::Files);
        for (const QString& f : files) {
            if (!QFile::copy(QDir(sourceApp).filePath(f), app + f))
                return false;
        }
        qputenv("DAVADI_APP_DIR", app.toUtf8());
        qputenv("DAVADI_WORK_DIR", work.toUtf8());
        return files.contains(QStringLiteral("setting.db")) && files.contains(QStringLiteral("workfile.temp"));
    }

    // A new job file in the work directory, made from the template as the job editor does.
    QString newJob(const QString& name) const
    {
        QFile::copy(app + QStringLiteral("workfile.temp"), work + name);
        QFile(work + name).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return work + name;
    }
};

// Runs statements on a file through a connection of its own (not the ones under test).
inline QVariantList rawQuery(const QString& file, const QString& sql)
{
    QVariantList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next()) {
                    QVariantList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i);
                    rows << QVariant(row);
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return rows;
}

// Every cell of a file as text, table by table, to see what a step changed.
inline QStringList dumpCells(const QString& file)
{
    QStringList cells;
    const QVariantList tables = rawQuery(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    for (const QVariant& t : tables) {
        const QString table = t.toList().value(0).toString();
        const QVariantList rows = rawQuery(file, QStringLiteral("SELECT rowid, * FROM [%1] ORDER BY rowid").arg(table));
        for (const QVariant& r : rows) {
            const QVariantList row = r.toList();
            for (int i = 1; i < row.size(); ++i)
                cells << QStringLiteral("%1|%2|%3|%4").arg(table, row.at(0).toString()).arg(i).arg(row.at(i).toString());
        }
    }
    return cells;
}

// Collects the program's log lines while it lives.
struct LogCapture
{
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg) { lines() << msg; }
    LogCapture() : previous(qInstallMessageHandler(&LogCapture::handler)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& l : lines())
            n += l.contains(part) ? 1 : 0;
        return n;
    }
    QtMessageHandler previous;
};
