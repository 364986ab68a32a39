// The table model over job-file tables and the views of the installed job scripts.
#include "database.h"
#include "datafixture.h"
#include "logcapture.h"
#include "sqlmodel.h"

#include <QSignalSpy>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QtTest>

using testkit::LogCapture;

using RowIds = QList<qint64>;

// Each test reuses the same job and library connections. The counter `files` gives every fresh job
// file and every library copy a new name, so a test never loads a file an earlier test wrote.
class TestSqlModel : public QObject
{
    Q_OBJECT
    DataFixture fx;
    // The two connections carry distinct names so that a job and a library copy can be open at the
    // same time.
    Database job{QStringLiteral("modeljob")};
    Database library{QStringLiteral("modellibrary")};
    // The counter is incremented before it is used, so the first job is model1.pcb and the third
    // library copy is library3.db.
    int files = 0;

    // The model is looked up through `job` on each call, so it belongs to whichever job file was
    // loaded last.
    SqlModel* view() { return job.model("UnionComponent"); }

    // A fresh job whose components R1, R2, ... have the given rowids.
    void freshJob(const RowIds& rowids)
    {
        // Each call makes a new job file with the next number, so no test sees rows that an
        // earlier test left behind.
        const QString file = fx.newJob(QStringLiteral("model%1.pcb").arg(++files));
        QVERIFY(job.load(file));
        // Every component refers to this one material '10K', and the view shows its stack
        // LeftStack01 on each component row.
        QVERIFY(job.execScript("INSERT INTO Materiel (Name, Footprint, Stack) VALUES ('10K', 'R0603', 'LeftStack01');"));
        // Rowids are set explicitly so that a test can start from gaps such as 1, 2, 3, 5, 8.
        // Designators follow the position in the list, not the rowid: {3, 5, 8} gives R1:3, R2:5,
        // R3:8. An INSERT yields no rows, and the check treats that empty result as success.
        for (int i = 0; i < rowids.size(); ++i)
            QVERIFY(job.query("INSERT INTO Component (rowid, Designator, Materiel, Footprint, Skip) VALUES (?, ?, '10K', 'R0603', 'False')",
                              {rowids.at(i), QStringLiteral("R%1").arg(i + 1)}).isEmpty());
        // The view is read again so that it shows the rows just inserted.
        view()->select();
    }

    // Designator:rowid of every component in rowid order, whatever the model shows.
    QStringList stored()
    {
        // Component is read directly rather than through the model, so filters and sorts set on
        // the view do not change what is compared. Each entry looks like "R2:3".
        QStringList out;
        for (const QVariant& r : job.query("SELECT Designator, rowid AS id FROM Component ORDER BY rowid"))
            out << r.toMap().value("Designator").toString() + ":" + r.toMap().value("id").toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        // The fixture must be set up before any job file is made. The first, empty job then only
        // checks that the view can be obtained at all.
        QVERIFY(fx.setUp());
        job.cfg2WorkFile();
        freshJob({});
        QVERIFY(view());
    }

    // Role Qt::UserRole + n maps to the n-th entry of roleList(). So Qt::UserRole itself is
    // Designator, and the Stack role is Qt::UserRole + indexOf("Stack"). Row 1 is R2, whose stack
    // comes from its material.
    void rolesAreColumns()
    {
        freshJob({1, 2});
        SqlModel* m = view();
        const QStringList roles = m->roleList();
        QCOMPARE(roles.first(), QString("Designator"));
        QVERIFY(roles.contains("3DSensor"));
        QVERIFY(roles.contains("rowid"));
        const int stack = roles.indexOf("Stack");
        QCOMPARE(m->roleNames().value(Qt::UserRole + stack), QByteArray("Stack"));
        QCOMPARE(m->data(m->index(1, 0), Qt::UserRole + stack).toString(), QString("LeftStack01"));
        QCOMPARE(m->data(m->index(1, 0), Qt::UserRole).toString(), QString("R2"));
        // freshJob never writes StackRotation, so the 90 read here comes from the job's schema.
        QCOMPARE(m->roleData(0, "StackRotation").toInt(), 90);
        QCOMPARE(m->data(m->index(0, 0), Qt::DisplayRole).toString(), QString("R1"));  // below 256: the base model
        QCOMPARE(m->primaryKey().fieldName(0), QString("rowid"));

        // LogCapture collects log lines for as long as it lives. An invalid index yields an
        // invalid value and exactly one warning; an unknown role name also yields an invalid
        // value.
        LogCapture log;
        QVERIFY(!m->data(QModelIndex(), Qt::UserRole).isValid());
        QCOMPARE(log.count("data: index Invalid!"), 1);
        QVERIFY(!m->roleData(0, "NoColumn").isValid());
    }

    void everyRowIsLoaded()
    {
        freshJob({});
        // A recursive CTE inserts C1 through C700 in one statement. 700 rows is more than the Qt
        // SQL models fetch in one batch, so the count shows that every row was read.
        QVERIFY(job.execScript("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) "
                               "INSERT INTO Component (Designator) SELECT 'C' || i FROM n;"));
        SqlModel* m = view();
        m->select();
        QCOMPARE(m->rowCount(), 700);
        m->setFilter("Designator LIKE 'C1%'");
        // The filter matches C1 (1 row), C10..C19 (10 rows) and C100..C199 (100 rows). No C1000
        // exists because the numbers stop at 700.
        QCOMPARE(m->rowCount(), 1 + 10 + 100);  // C1, C10..C19, C100..C199
        m->setFilter("");
        // The filter is cleared first, so the sort applies to all 700 rows. Text order puts C1
        // first.
        m->setSort("Designator");
        QCOMPARE(m->rowCount(), 700);
        QCOMPARE(m->roleData(0, "Designator").toString(), QString("C1"));
    }

    void moves_data()
    {
        // `from` and `to` are rows as the filtered view shows them. `after` is the stored
        // Designator:rowid list.
        QTest::addColumn<RowIds>("rowids");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("after");
        // Traced from these rows: the moved row takes the rowid of the row at its target, or rowid
        // 1 when it moves to the top. Each row it passes, hidden rows included, shifts its rowid
        // by one toward the freed one. In "down one", R2 takes 3 and R3 takes 2. In "to top",
        // R1..R4 go from 1, 2, 3, 5 to 2, 3, 4, 6.
        const RowIds gaps = {1, 2, 3, 5, 8};
        QTest::newRow("down one") << gaps << "" << 1 << 2 << true << QStringList{"R1:1", "R3:2", "R2:3", "R4:5", "R5:8"};
        QTest::newRow("up one") << gaps << "" << 3 << 2 << true << QStringList{"R1:1", "R2:2", "R4:3", "R3:4", "R5:8"};
        QTest::newRow("to top") << gaps << "" << 4 << 0 << true << QStringList{"R5:1", "R1:2", "R2:3", "R3:4", "R4:6"};
        QTest::newRow("to top above 1") << RowIds{3, 5, 8} << "" << 2 << 0 << true << QStringList{"R3:1", "R1:4", "R2:6"};
        QTest::newRow("onto itself") << gaps << "" << 2 << 2 << true << QStringList{"R1:1", "R2:2", "R3:3", "R4:5", "R5:8"};
        // With five rows, row 5 is past the last row. The move fails and no rowid changes.
        QTest::newRow("past the end") << gaps << "" << 1 << 5 << false << QStringList{"R1:1", "R2:2", "R3:3", "R4:5", "R5:8"};
        QTest::newRow("across a hidden row") << gaps << "Designator <> 'R3'" << 1 << 2 << true
                                             << QStringList{"R1:1", "R3:2", "R4:4", "R2:5", "R5:8"};
    }
    void moves()
    {
        QFETCH(RowIds, rowids);
        QFETCH(QString, filter);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, ok);
        QFETCH(QStringList, after);
        freshJob(rowids);
        // The filter is applied before the move, so `from` and `to` count only the shown rows. In
        // "across a hidden row", R3 is hidden yet its rowid still shifts from 3 to 2.
        view()->setFilter(filter);
        QCOMPARE(view()->moveRow(from, to), ok);
        QCOMPARE(stored(), after);
        view()->setFilter("");
        // Once the filter is cleared, the same number of rows as inserted proves that the move
        // neither lost nor duplicated a row.
        QCOMPARE(view()->rowCount(), rowids.size());
    }

    void failedMoveChangesNothing()
    {
        // A move parks the moving row at rowid 999999 before giving it its final rowid.
        freshJob({1, 2, 3, 5, 8});
        // Refuses the last step of the move (the parked row taking rowid 3).
        QVERIFY(job.execScript("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON Component WHEN NEW.rowid = 3 AND OLD.rowid = 999999 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;", "END;"));
        QVERIFY(!view()->moveRow(1, 2));
        QCOMPARE(stored(), QStringList({"R1:1", "R2:2", "R3:3", "R4:5", "R5:8"}));
        QVERIFY(job.execScript("DROP TRIGGER temp.refuse;"));

        // A list with rowids in the parking range is not moved at all.
        freshJob({1, 2, 999999});
        // A row that already holds 999999 leaves no place to park, so the move is refused and
        // nothing changes.
        QVERIFY(!view()->moveRow(0, 1));
        QCOMPARE(stored(), QStringList({"R1:1", "R2:2", "R3:999999"}));
    }

    void inserts_data()
    {
        // `row` -1 appends. Any other value inserts at that shown row, and the new row takes that
        // row's rowid.
        QTest::addColumn<int>("sortColumn");  // -1: none; else descending by that column
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("append") << -1 << -1 << QStringList{"R1:1", "R2:2", "R3:3", "Z:4"};
        // Inserting at shown row 2 gives Z rowid 3 and pushes R3 from 3 to 4. Row 3, equal to the
        // row count, behaves like an append.
        QTest::newRow("after the current") << -1 << 2 << QStringList{"R1:1", "R2:2", "Z:3", "R3:4"};
        QTest::newRow("top") << -1 << 0 << QStringList{"Z:1", "R1:2", "R2:3", "R3:4"};
        QTest::newRow("row count") << -1 << 3 << QStringList{"R1:1", "R2:2", "R3:3", "Z:4"};
        // Sorted by designator descending the rows show Z, R3, R2, R1 after the append: row 1 is R3,
        // and the new row takes its place, not R1, the last one shown.
        QTest::newRow("sorted") << 0 << 1 << QStringList{"R1:1", "R2:2", "Z:3", "R3:4"};
    }
    void inserts()
    {
        QFETCH(int, sortColumn);
        QFETCH(int, row);
        QFETCH(QStringList, after);
        freshJob({1, 2, 3});
        // Column 0 is Designator, so the "sorted" case shows Z, R3, R2, R1.
        if (sortColumn >= 0)
            view()->setSort(sortColumn, Qt::DescendingOrder);
        // NotAColumn matches no column. The insert still succeeds, so keys that are not columns
        // are ignored.
        QVERIFY(view()->insertRow(row, {{"Designator", "Z"}, {"Materiel", "10K"}, {"Footprint", "R0603"}, {"NotAColumn", 1}}));
        QCOMPARE(stored(), after);
        QCOMPARE(view()->rowCount(), 4);
        // The sort is reset so that later cases see rows in rowid order.
        view()->setSort(-1, Qt::AscendingOrder);
    }

    void fieldWrites()
    {
        freshJob({1, 2});
        SqlModel* m = view();
        // The text holds a quote, a semicolon and a comment marker. It must be stored exactly as
        // given, and stored() still reading Component shows the table survived.
        const QString awkward = "R'1; DROP TABLE Component; --";
        QVERIFY(m->setRoleData(0, "Designator", awkward));
        QCOMPARE(stored().first(), awkward + ":1");
        QCOMPARE(m->roleData(0, "Designator").toString(), awkward);
        QVERIFY(m->setRoleData(1, "X", 12.5));
        // X of rowid 2 is read straight from the table to check that shown row 1 was written to
        // the right stored row.
        QCOMPARE(job.query("SELECT X FROM Component WHERE rowid = 2").value(0).toMap().value("X").toDouble(), 12.5);

        LogCapture log;
        const QStringList before = stored();
        // A column that does not exist refuses the write and leaves every stored row as it was.
        QVERIFY(!m->setRoleData(0, "NoColumn", "x"));
        QCOMPARE(stored(), before);
        // The stack belongs to the material: the view refuses it and the model shows the stored value.
        QVERIFY(!m->setRoleData(1, "Stack", "RightStack09"));
        QVERIFY(log.count("setRoleData") >= 1);
        // After the refusal, the model still shows the stored LeftStack01 rather than the value it
        // was offered.
        QCOMPARE(m->roleData(1, "Stack").toString(), QString("LeftStack01"));
        QCOMPARE(job.query("SELECT Stack FROM Materiel").value(0).toMap().value("Stack").toString(), QString("LeftStack01"));
    }

    // The library tables have no key: the model finds a row by all its columns. A text that is no
    // number stays a text in a NUMERIC column; the answer tells whether the value is stored, and the
    // model shows what is stored.
    void libraryWrites_data()
    {
        // For refused writes, `stored` is the value that rowid 1 already holds in the copied
        // library.db: R0402 in FootprintLib and 10K in MaterielLib.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("library Pitch 'x'") << "MaterielLib" << "Pitch" << QVariant("x") << true << QVariant("x");
        QTest::newRow("footprint Length 'abc'") << "FootprintLib" << "Length" << QVariant("abc") << true << QVariant("abc");
        QTest::newRow("material PickHeight 'a'") << "MaterielLib" << "PickHeight" << QVariant("a") << true << QVariant("a");
        QTest::newRow("a quote in a number column") << "MaterielLib" << "Pitch" << QVariant("4' OR '1") << true
                                                     << QVariant("4' OR '1");
        // The text "1.50" looks like a number, so the NUMERIC column stores the number 1.5 rather
        // than the text.
        QTest::newRow("a number typed as text") << "MaterielLib" << "PickHeight" << QVariant("1.50") << true << QVariant(1.5);
        QTest::newRow("a name another footprint has") << "FootprintLib" << "Name" << QVariant("R0603") << false
                                                      << QVariant("R0402");
        QTest::newRow("a name longer than 255 characters") << "MaterielLib" << "Name" << QVariant(QString(256, 'N'))
                                                           << false << QVariant("10K");
    }
    void libraryWrites()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(bool, ok);
        QFETCH(QVariant, stored);
        // Each case works on its own fresh copy of library.db, so writes from earlier cases do not
        // carry over.
        const QString file = fx.app + QStringLiteral("library%1.db").arg(++files);
        QVERIFY(QFile::copy(QDir(fx.sourceApp).filePath("library.db"), file));
        // The copy is made readable and writable by its owner so that the writes can land.
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(library.load(file));
        SqlModel* m = library.model(table);
        QVERIFY(m->select());
        // At least two rows must exist, so the write has to pick row 0 out of others that are
        // matched by column values.
        QVERIFY(m->rowCount() > 1);
        // The check reads rowid 1 directly, taking it to be the model's row 0.
        const auto read = [&]() {
            return library.query(QStringLiteral("SELECT [%1] AS v FROM [%2] WHERE rowid = 1").arg(column, table))
                .value(0).toMap().value("v");
        };

        LogCapture log;
        QCOMPARE(m->setRoleData(0, column, value), ok);
        QCOMPARE(read(), stored);
        QCOMPARE(m->roleData(0, column).toString(), stored.toString());
        // A refused write logs exactly one setRoleData line. The following check requires that
        // line to go on after its colon, giving a reason.
        QCOMPARE(log.count("setRoleData"), ok ? 0 : 1);
        if (!ok)
            QVERIFY(!log.lines().filter("setRoleData").value(0).trimmed().endsWith(":"));  // says why
        // The row is still found by its new values: a second write lands too.
        const QString other = table == "FootprintLib" ? "Width" : "Comment";
        // The model finds the row by all its columns, so this second write lands only if the model
        // holds the value the first write stored.
        QVERIFY(m->setRoleData(0, other, "7"));
        QCOMPARE(m->roleData(0, other).toString(), QString("7"));
        // The second write must not disturb the first column's value.
        QCOMPARE(read(), stored);
        // The copy is closed so that the next case can load its own copy.
        library.close();
    }

    void removeTakesOneRow()
    {
        freshJob({});
        // The two 'Twin' rows are equal in Designator, so the removal must pick one row, not every
        // row with that name.
        QVERIFY(job.execScript("INSERT INTO Component (Designator) VALUES ('Twin'), ('Twin'), ('Other');"));
        // This model is over the Component table itself, unlike the UnionComponent view.
        SqlModel* table = job.model("Component");
        table->select();
        QCOMPARE(table->rowCount(), 3);
        // Removing row 0 takes only rowid 1; the second Twin, rowid 2, stays.
        QVERIFY(table->removeRow(0));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(stored(), QStringList({"Twin:2", "Other:3"}));
        // Row 5 does not exist among two rows, so the removal is refused.
        QVERIFY(!table->removeRow(5));
        view()->select();
        // Through the view, shown row 1 is Other (rowid 3), and removing it reaches the Component
        // table.
        QVERIFY(view()->removeRow(1));
        QCOMPARE(stored(), QStringList({"Twin:2"}));
    }

    // A table without a primary key is keyed by all its columns, NULLs included: the row shown is
    // found by "IS", so a move or removal reaches it even when most of its columns are empty.
    void rowsWithNullKeys_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("move an empty row down") << "move" << 0 << 1 << QStringList{"B:1", "A:2", "C:3"};
        QTest::newRow("move onto an empty row") << "move" << 2 << 1 << QStringList{"A:1", "C:2", "B:3"};
        QTest::newRow("move an empty row to the top") << "move" << 1 << 0 << QStringList{"B:1", "A:2", "C:3"};
        QTest::newRow("remove an empty row") << "remove" << 1 << -1 << QStringList{"A:1", "C:3"};
    }

    void rowsWithNullKeys()
    {
        QFETCH(QString, operation);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, after);
        freshJob({});
        // A and B leave X, Y and Skip unset, while C fills them. A match using "=" would never
        // find A or B, because NULL = NULL is not true in SQL.
        QVERIFY(job.execScript("INSERT INTO Component (Designator) VALUES ('A'), ('B');"
                               "INSERT INTO Component (Designator, X, Y, Skip) VALUES ('C', 1.5, 2, 'False');"));
        SqlModel* table = job.model("Component");
        table->select();
        QCOMPARE(table->rowCount(), 3);
        // Removal uses only `from`; `to` is -1 in that case.
        QVERIFY(operation == "move" ? table->moveRow(from, to) : table->removeRow(from));
        QCOMPARE(stored(), after);
    }

    // A row written from another connection is read again alone; the others stay as they were read
    // until the model is read again.
    void oneRowReadAgain()
    {
        freshJob({1, 2, 3});
        const QString file = job.db.databaseName();
        // Writes through a second connection to the same file, so the model learns of the change
        // only when it reads again. The inner scope destroys the QSqlDatabase handle before
        // removeDatabase, as Qt requires.
        const auto elsewhere = [&file](const QString& sql) {
            bool ok = false;
            {
                QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("elsewhere"));
                other.setDatabaseName(file);
                ok = other.open() && QSqlQuery(other).exec(sql);
            }
            QSqlDatabase::removeDatabase(QStringLiteral("elsewhere"));
            return ok;
        };
        SqlModel* m = view();
        // Sets X to rowid times 10, so shown row 1 (rowid 2) becomes 20.
        QVERIFY(elsewhere("UPDATE Component SET X = rowid * 10"));
        QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(m, &QAbstractItemModel::modelReset);
        // Reading one row again must emit dataChanged once, with both corners on row 1, and no
        // model reset.
        QVERIFY(m->refreshRow(1));
        QCOMPARE(m->roleData(1, "X").toInt(), 20);
        QCOMPARE(m->data(m->index(1, m->roleList().indexOf("X"))).toInt(), 20);
        // Row 0 would now read 10 if it had been read again. It must not.
        QVERIFY(m->roleData(0, "X").toInt() != 10);  // not read again
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
        QCOMPARE(reset.count(), 0);

        // Read again whole, or written through the model: the values read alone stand no more.
        QVERIFY(elsewhere("UPDATE Component SET X = 33 WHERE rowid = 2"));
        // A full select() shows the new 33. The following refreshRow and write check that the
        // model then shows the written 44.
        QVERIFY(m->select());
        QCOMPARE(m->roleData(1, "X").toInt(), 33);
        QVERIFY(m->refreshRow(1));
        QVERIFY(m->setRoleData(1, "X", 44));
        QCOMPARE(m->roleData(1, "X").toInt(), 44);

        // Its connection opened again: the statement is made again.
        QVERIFY(job.load(file));
        m->select();
        QVERIFY(elsewhere("UPDATE Component SET X = 55 WHERE rowid = 3"));
        QVERIFY(m->refreshRow(2));
        QCOMPARE(m->roleData(2, "X").toInt(), 55);

        // A row gone is read as the table model reads it, not shown as before.
        QVERIFY(elsewhere("DELETE FROM Component WHERE rowid = 1"));
        // Row 0's rowid is gone. The result of refreshRow is not checked, only that the old 10 is
        // no longer shown.
        m->refreshRow(0);
        QVERIFY(m->roleData(0, "X").toInt() != 10);
        QVERIFY(m->select());
        // After a full read, only rowids 2 and 3 remain.
        QCOMPARE(m->rowCount(), 2);
    }

    // What the job pages and the run do through the other views.
    void viewsWriteTheirTables()
    {
        freshJob({1});
        SqlModel* materials = job.model("UnionMateriel");
        materials->select();
        // PeelSpeed shown in UnionMateriel belongs to the footprint, so the write lands in
        // FootprintLib of the attached library database, on the row named R0603.
        QVERIFY(materials->setRoleData(0, "PeelSpeed", 77));
        QCOMPARE(job.query("SELECT PeelSpeed FROM library.FootprintLib WHERE Name = 'R0603'").value(0).toMap().value("PeelSpeed").toInt(), 77);
        // Adds a second material row, 10K on C0805, which becomes shown row 1.
        QVERIFY(materials->insertRow(-1, {{"Name", "10K"}, {"Footprint", "C0805"}}));
        QVERIFY(!materials->setRoleData(1, "Footprint", "R0603"));  // would duplicate name and footprint

        QVERIFY(job.execScript("INSERT INTO OriginalList (Designator, Footprint, FeederType) VALUES ('R1', 'QFP44', '8mm'), ('R2', 'Unknown', '12mm');"));
        // R1's footprint QFP44 gets Tray from the library. R2's footprint Unknown gets nothing
        // from the library, and its 12mm stays.
        QVERIFY(job.query("UPDATE  [UnionOriginalList]  SET [FeederType] = [LibraryFeederType];").isEmpty());
        const QVariantList types = job.query("SELECT FeederType FROM OriginalList ORDER BY rowid");
        QCOMPARE(types.value(0).toMap().value("FeederType").toString(), QString("Tray"));
        QCOMPARE(types.value(1).toMap().value("FeederType").toString(), QString("12mm"));

        SqlModel* complist = job.model("UnionComplist");
        // The script installed with the app fills the complist from the job. The one component R1
        // gives one row.
        QVERIFY(job.execScriptFile(fx.app + "UpdateComplistData.sql"));
        complist->select();
        QCOMPARE(complist->rowCount(), 1);
        QVERIFY(complist->setRoleData(0, "Status", "Done"));
        // Setting Status to Done changes the derived RoleColor. Designator cannot be written
        // through this view.
        QCOMPARE(complist->roleData(0, "RoleColor").toString(), QString("Row=green"));
        QVERIFY(!complist->setRoleData(0, "Designator", "X"));

        SqlModel* marks = job.model("FiducialList");
        marks->select();
        // FiducialList rows are stored in the PCB table, where the insert and the following write
        // are checked.
        QVERIFY(marks->insertRow(-1, {{"Name", "PcbFiducial"}, {"Value", "1"}, {"Index", 1}, {"X", 5}, {"Y", 6}}));
        QCOMPARE(job.query("SELECT X FROM PCB WHERE Name = 'PcbFiducial'").value(0).toMap().value("X").toInt(), 5);
        QVERIFY(marks->setRoleData(0, "Y", 7.5));
        QCOMPARE(job.query("SELECT Y FROM PCB WHERE Name = 'PcbFiducial'").value(0).toMap().value("Y").toDouble(), 7.5);
    }
};

QTEST_GUILESS_MAIN(TestSqlModel)
#include "test_sqlmodel.moc"
