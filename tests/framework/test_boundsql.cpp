// What the pages write and search with: statements with bound values that are kept whole or not at
// all, and filters in which the operator's text is matched literally.
#include "database.h"
#include "datafixture.h"
#include "logcapture.h"
#include "sqlmodel.h"

#include <QtTest>

using testkit::LogCapture;

namespace {
// The table is created on the file through a raw connection before the wrapper loads it. Every
// test below relies on these three column names and on the types of [Count] and [Note].
const char* const partsSql = "CREATE TABLE [Parts] ([Name] TEXT, [Note] TEXT, [Count] INTEGER)";
}

// Each test works on one file, bound.db, in the fixture's work directory through a single
// Database. init() runs before every test and data row: it empties [Parts] and clears the model's
// filter, so rows and searches never carry over from one case to the next.
class TestBoundSql : public QObject
{
    Q_OBJECT
    DataFixture fx;
    // This connection is the one under test. rawQuery opens its own, so what rawQuery sees is what
    // reached the file.
    Database db{QStringLiteral("boundsql")};
    QString file;

    // The wrapper the pages see, over the test's connection.
    struct Wrapper : DbWrapper
    {
        // The subclass exists only to reach DbWrapper's page-facing calls, such as execBound with
        // a bare value and execBoundList, over the test's Database.
        explicit Wrapper(Database& d) : DbWrapper(d, nullptr) {}
    };

    // Reads the table directly, bypassing the model, in insertion order. The default "1" keeps
    // every row. A filter text from likeFilter can be passed in to check that it selects the same
    // rows as the model.
    QStringList names(const QString& where = QStringLiteral("1"))
    {
        QStringList out;
        for (const QVariant& r :
             db.query(QStringLiteral("SELECT [Name] FROM [Parts] WHERE %1 ORDER BY rowid").arg(where)))
            out << r.toMap().value("Name").toString();
        return out;
    }
    // Looked up on each call rather than kept, so the tests also check that the same name keeps
    // yielding a model.
    SqlModel* parts() { return db.model(QStringLiteral("Parts")); }
    // Lists what the model shows after its filter, as opposed to names(), which reads the table.
    QStringList shown()
    {
        QStringList out;
        for (int i = 0; i < parts()->rowCount(); ++i)
            out << parts()->roleData(i, QStringLiteral("Name")).toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fx.setUp());
        file = fx.work + QStringLiteral("bound.db");
        // Opening the raw connection creates the missing file, so the table exists before load.
        rawQuery(file, QString::fromLatin1(partsSql));
        QVERIFY(db.load(file));
        QVERIFY(parts());
    }

    void init()
    {
        // Clearing the filter matters as much as deleting rows: a filter left from a search test
        // would hide rows inserted by the next one.
        QVERIFY(db.execScript(QStringLiteral("DELETE FROM [Parts];")));
        parts()->setFilter(QString());
    }

    void valuesAreStoredAsTheyStand()
    {
        // A quote, a statement separator and a comment marker: spliced into the SQL text, any of
        // them would change the statement. Bound, they must come back unchanged.
        const QString tricky = QStringLiteral("it's; DROP TABLE [Parts]; --");
        QVERIFY(db.execBound({{QStringLiteral("INSERT INTO [Parts] ([Name], [Count]) VALUES (?, ?)"),
                               QVariantList{tricky, 3}}}));
        QVERIFY(db.lastError().isEmpty());
        QCOMPARE(names(), QStringList{tricky});
        // One key is given without the colon and one with it. The test expects both forms to bind,
        // since the note must be written.
        QVERIFY(db.execBound({{QStringLiteral("UPDATE [Parts] SET [Note] = :note WHERE [Count] = :count"),
                               QVariantMap{{"note", "50% \"off\""}, {":count", 3}}}}));
        QCOMPARE(
            db.query(QStringLiteral("SELECT [Note] FROM [Parts]")).value(0).toMap().value("Note").toString(),
            QStringLiteral("50% \"off\""));
        // One value need not be wrapped in a list.
        Wrapper page(db);
        QVERIFY(page.execBound(QStringLiteral("DELETE FROM [Parts] WHERE [Name] = ?"), tricky));
        QVERIFY(names().isEmpty());
    }

    // Each row pairs a failing second statement with the error text expected. The savepoint rows
    // are statements that the batch refuses outright rather than ones SQLite rejects.
    void aFailingStatementKeepsNothing_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QVariant>("values");
        QTest::addColumn<QString>("error");
        QTest::newRow("no such table")
            << "INSERT INTO [Nowhere] VALUES (?)" << QVariant(QVariantList{1}) << "no such table";
        QTest::newRow("syntax") << "INSERT INTO [Parts] VALUES (" << QVariant() << "incomplete input";
        QTest::newRow("too few values")
            << "UPDATE [Parts] SET [Note] = ? WHERE [Name] = ?" << QVariant(QVariantList{"x"}) << "mismatch";
        QTest::newRow("too many values")
            << "DELETE FROM [Parts] WHERE [Name] = ?" << QVariant(QVariantList{"a", "b"}) << "mismatch";
        QTest::newRow("two statements in one")
            << "DELETE FROM [Parts]; DROP TABLE [Parts]" << QVariant() << "multiple";
        QTest::newRow("ends the transaction") << "COMMIT" << QVariant() << "savepoint";
        QTest::newRow("pragma") << "PRAGMA foreign_keys=OFF" << QVariant() << "savepoint";
    }
    void aFailingStatementKeepsNothing()
    {
        QFETCH(QString, second);
        QFETCH(QVariant, values);
        QFETCH(QString, error);
        QVERIFY(db.execBound({{QStringLiteral("INSERT INTO [Parts] ([Name]) VALUES ('kept')"), {}}}));
        Wrapper page(db);
        // Entries may be given as a list [sql, values] or as a map with "sql" and "values". The
        // first insert succeeds, so finding only "kept" afterwards shows that the whole batch was
        // undone.
        QVERIFY(!page.execBoundList(
            {QVariantList{"INSERT INTO [Parts] ([Name]) VALUES (?)", QVariantList{"first"}},
             QVariantMap{{"sql", second}, {"values", values}}}));
        QVERIFY2(page.lastError().contains(error, Qt::CaseInsensitive), qPrintable(page.lastError()));
        QCOMPARE(names(), QStringList{"kept"});
        // The connection is left outside any transaction: the next call works and keeps its change.
        QVERIFY(page.execBoundList(
            {QVariant(QVariantList{"INSERT INTO [Parts] ([Name]) VALUES (?)", QVariantList{"next"}})}));
        QVERIFY(page.lastError().isEmpty());
        QCOMPARE(names(), (QStringList{"kept", "next"}));
        // A count from a separate connection proves the row was written to the file, not merely
        // visible inside a transaction still open on the tested connection.
        QCOMPARE(
            rawQuery(file, QStringLiteral("SELECT count(*) FROM [Parts]")).value(0).toList().value(0).toInt(),
            2);
    }

    void aClosedConnectionFails()
    {
        // The connection is never loaded, so execBound must fail with an error rather than run
        // against nothing.
        Database closed(QStringLiteral("boundsql-closed"));
        QVERIFY(!closed.execBound({{QStringLiteral("SELECT 1"), {}}}));
        QVERIFY(closed.lastError().contains(QStringLiteral("not open")));
    }

    // The rows pin literal matching. For example, "a_b" finds a_b but not axb, "50%" finds "50%
    // off" but not "500 off", and "k\s" finds only the name with a real backslash. A
    // case-insensitive substring match makes "OFF" find both "off" rows.
    void searchMatchesTheTextLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("percent") << "50%" << QStringList{"50% off"};
        QTest::newRow("underscore") << "a_b" << QStringList{"a_b"};
        QTest::newRow("quote") << "it's" << QStringList{"it's"};
        QTest::newRow("semicolon") << "x;y" << QStringList{"x;y"};
        QTest::newRow("backslash") << "k\\s" << QStringList{"back\\slash"};
        QTest::newRow("quote that closes the literal") << "' OR '1'='1" << QStringList{};
        QTest::newRow("part of a name, any case") << "OFF" << QStringList{"50% off", "500 off"};
        QTest::newRow("empty shows every row")
            << "" << QStringList{"50% off", "500 off", "a_b",         "axb",       "it's",
                                 "its",     "x;y",     "back\\slash", "backXslash"};
    }
    void searchMatchesTheTextLiterally()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        // The nine names are inserted afresh for every data row; init() removed the previous set.
        for (const QString& name :
             {"50% off", "500 off", "a_b", "axb", "it's", "its", "x;y", "back\\slash", "backXslash"})
            QVERIFY(db.execBound({{QStringLiteral("INSERT INTO [Parts] ([Name]) VALUES (?)"), name}}));
        QVERIFY(parts()->search({QStringLiteral("Name")}, text));
        QCOMPARE(shown(), found);
        // The same filter in a statement of its own finds the same rows.
        const QString filter = parts()->likeFilter({QStringLiteral("Name")}, text);
        QCOMPARE(names(filter.isEmpty() ? QStringLiteral("1") : filter), found);
    }

    void searchOverSeveralColumns()
    {
        QVERIFY(db.execBound({{QStringLiteral("INSERT INTO [Parts] VALUES ('R1', 'top_side', 1)"), {}},
                              {QStringLiteral("INSERT INTO [Parts] VALUES ('top_R2', '', 2)"), {}},
                              {QStringLiteral("INSERT INTO [Parts] VALUES ('R3', 'topXside', 3)"), {}}}));
        // A row matches when any listed column contains the text. R1 matches through its [Note]
        // and top_R2 through its [Name]. R3's "topXside" shows that the underscore is not a
        // wildcard.
        QVERIFY(parts()->search({QStringLiteral("Name"), QStringLiteral("Note")}, QStringLiteral("top_")));
        QCOMPARE(shown(), (QStringList{"R1", "top_R2"}));
    }

    void equalFilterQuotesTheValue_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("text with a quote") << "Name" << QVariant("it's") << QStringList{"it's"};
        QTest::newRow("text that would widen the filter")
            << "Name" << QVariant("x' OR 1 OR '") << QStringList{};
        QTest::newRow("integer") << "Count" << QVariant(2) << QStringList{"its"};
        // An invalid QVariant must select the row whose [Note] is NULL ("its") and not the one
        // holding empty text ("it's").
        QTest::newRow("null") << "Note" << QVariant() << QStringList{"its"};
        // A column name carrying brackets and SQL must select nothing rather than widen the
        // filter.
        QTest::newRow("unknown column") << "Name] OR 1 OR [Name" << QVariant("x") << QStringList{};
    }
    void equalFilterQuotesTheValue()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QStringList, found);
        QVERIFY(db.execBound({{QStringLiteral("INSERT INTO [Parts] VALUES ('it''s', '', 1)"), {}},
                              {QStringLiteral("INSERT INTO [Parts] VALUES ('its', NULL, 2)"), {}}}));
        parts()->setFilter(parts()->equalFilter(column, value));
        QCOMPARE(shown(), found);
    }

    void anUnknownColumnIsRefused()
    {
        QVERIFY(db.execBound({{QStringLiteral("INSERT INTO [Parts] ([Name]) VALUES ('a')"), {}}}));
        // A known filter is set first, so the test can check that the refused search leaves it in
        // place.
        parts()->setFilter(QStringLiteral("[Name] = 'a'"));
        LogCapture log;
        // One unknown column is enough to refuse the whole search, even though [Name] exists.
        QVERIFY(!parts()->search({QStringLiteral("Name"), QStringLiteral("Nowhere")}, QStringLiteral("a")));
        QCOMPARE(parts()->filter(), QStringLiteral("[Name] = 'a'"));
        // "0" is a filter that matches no row, so a caller that applies it anyway shows nothing.
        QCOMPARE(parts()->likeFilter({QStringLiteral("Nowhere")}, QStringLiteral("a")), QStringLiteral("0"));
        // Two messages are expected: one from search and one from the direct likeFilter call.
        QCOMPARE(log.count(QStringLiteral("no column [Nowhere] in [Parts]")), 2);
        QCOMPARE(parts()->likeFilter({}, QStringLiteral("a")), QStringLiteral("0"));
    }
};

// The tests need an event loop but no windowing, so the non-GUI application object is used.
QTEST_GUILESS_MAIN(TestBoundSql)
#include "test_boundsql.moc"
