#pragma once
// Statements run on a database file through a connection of the suite's own, closed again after:
// setting up or altering a file the program under test holds through its own connections.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

namespace testkit {

inline bool execOn(const QString& file, const QStringList& statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("testkit-raw"));
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString& s : statements)
            ok = ok && q.exec(s);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("testkit-raw"));
    return ok;
}

} // namespace testkit
