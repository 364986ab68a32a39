#pragma once
// A private copy of the assembled install directory and an empty work directory, so that tests
// may change databases freely. Both are named through the environment before any wrapper opens.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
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

// Every cell of a file as text, keyed "table/rowid/column", to see exactly what a step changed.
inline QMap<QString, QString> cells(const QString& file)
{
    QMap<QString, QString> out;
    const QVariantList tables = rawQuery(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    for (const QVariant& t : tables) {
        const QString table = t.toList().value(0).toString();
        QStringList columns;
        for (const QVariant& c : rawQuery(file, QStringLiteral("PRAGMA table_info([%1])").arg(table)))
            columns << c.toList().value(1).toString();
        for (const QVariant& r : rawQuery(file, QStringLiteral("SELECT rowid, * FROM [%1]").arg(table))) {
            const QVariantList row = r.toList();
            for (int i = 0; i < columns.size(); ++i)
                out.insert(QStringLiteral("%1/%2/%3").arg(table, row.at(0).toString(), columns.at(i)), row.value(i + 1).toString());
        }
    }
    return out;
}

// The keys whose text differs between two dumps.
inline QStringList changedCells(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList keys;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value() || !before.contains(it.key()))
            keys << it.key();
    }
    return keys;
}

