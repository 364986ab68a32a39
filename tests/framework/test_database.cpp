// Connections, scripts, value texts and the seeded install databases.
#include "database.h"
#include "datafixture.h"
#include "logcapture.h"
#include "dbvalue.h"
#include "sqlmodel.h"
#include "sqlscript.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <limits>

using testkit::LogCapture;

// Tests either open their own named Database on a fixture copy or use the shared wrappers (LogDB,
// WorkFileDB, EditFileDB, SystemDB). The seeded-schema checks read the source install directory,
// so writes made by other tests cannot affect them.
class TestDatabase : public QObject
{
    Q_OBJECT
    DataFixture fx;

    // Pads the number to two digits. For example, numbered("Tray", 3) gives Tray01, Tray02,
    // Tray03, and a count of 99 ends at Bulk99.
    static QStringList numbered(const QString& prefix, int count)
    {
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names << prefix + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        return names;
    }

private slots:
    void initTestCase() { QVERIFY(fx.setUp()); }

    // The expected texts mix six-significant-digit rounding (0.0123456789 to 0.0123457, 312.3456
    // to 312.346) with values that keep more digits (1234567.89, 999999.7, 0.00001234). Any change
    // to the formatting has to keep every row. Negative zero must print as "0".
    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << 0.0125 << "0.0125";
        QTest::newRow("whole") << 100.0 << "100";
        QTest::newRow("scale six digits") << 0.0123456789 << "0.0123457";
        QTest::newRow("board angle") << 0.1234567 << "0.123457";
        QTest::newRow("corner") << 312.3456 << "312.346";
        QTest::newRow("fraction rounded away") << 123456.7 << "123457";
        QTest::newRow("negative") << -12.5 << "-12.5";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("million keeps units") << 1234567.0 << "1234567";
        QTest::newRow("million keeps digits") << 1234567.89 << "1234567.89";
        QTest::newRow("rounding to a million") << 999999.7 << "999999.7";
        QTest::newRow("tiny keeps digits") << 0.00001234 << "0.00001234";
    }
    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(DbValue::number(value), text);
        // The generic text of a double must agree with number(), so both paths are checked on each
        // value.
        QCOMPARE(DbValue::text(QVariant(value)), text);
    }

    void flagAndNumberReading_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("flag");  // 1 true, 0 false, -1 no flag
        QTest::addColumn<int>("integer");  // -999 no integer
        QTest::newRow("1") << QVariant("1") << 1 << 1;
        QTest::newRow("true") << QVariant("true") << 1 << -999;
        QTest::newRow("True") << QVariant("True") << 1 << -999;
        QTest::newRow("0") << QVariant("0") << 0 << 0;
        QTest::newRow("false") << QVariant("False") << 0 << -999;
        QTest::newRow("empty") << QVariant("") << 0 << -999;
        QTest::newRow("null") << QVariant() << 0 << -999;
        QTest::newRow("number 2") << QVariant(qlonglong(2)) << 1 << 2;
        // "12.5" counts as a true flag but has no integer, so toFlag accepts more than toInteger
        // does. Empty text and NULL read as false rather than as no flag, while an unknown word
        // like "yes" gives no flag.
        QTest::newRow("fraction") << QVariant("12.5") << 1 << -999;
        QTest::newRow("real fraction") << QVariant(12.5) << 1 << -999;
        QTest::newRow("word") << QVariant("yes") << -1 << -999;
    }
    void flagAndNumberReading()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, flag);
        QFETCH(int, integer);
        const auto f = DbValue::toFlag(stored);
        // Maps an absent optional to -1, matching the encoding of the flag column.
        QCOMPARE(f.has_value() ? int(*f) : -1, flag);
        const auto i = DbValue::toInteger(stored);
        QCOMPARE(i.has_value() ? *i : -999, integer);
    }

    // A row's panel number as the strategy reads it (SQLite's CAST, one below 1 as panel 1): the
    // value read by the program and by SQL alike, and the plain cases by hand.
    void panelNumber_data()
    {
        QTest::addColumn<QVariant>("stored");
        // For rows expecting 0 (the huge text and 1e30), only agreement with SQL is checked,
        // because the SQL result lies beyond int's range.
        QTest::addColumn<int>("panel"); // 0: as SQL reads it
        QTest::newRow("2") << QVariant("2") << 2;
        QTest::newRow("02") << QVariant("02") << 2;
        QTest::newRow("blanks") << QVariant(" \t2 ") << 2;
        QTest::newRow("2.7") << QVariant("2.7") << 2;
        QTest::newRow("2abc") << QVariant("2abc") << 2;
        // The row expects 1 because only the leading digit counts as an integer. The row for "-3"
        // shows that results below 1 become panel 1.
        QTest::newRow("1e3") << QVariant("1e3") << 1;
        QTest::newRow("+3") << QVariant("+3") << 3;
        QTest::newRow("-3") << QVariant("-3") << 1;
        QTest::newRow("0") << QVariant("0") << 1;
        QTest::newRow("empty") << QVariant("") << 1;
        QTest::newRow("word") << QVariant("abc") << 1;
        QTest::newRow("0x10") << QVariant("0x10") << 1;
        QTest::newRow("null") << QVariant() << 1;
        QTest::newRow("arabic digit") << QVariant(QString::fromUtf8("\u0662")) << 1;
        QTest::newRow("no-break space") << QVariant(QString::fromUtf8("\u00a07")) << 1;
        QTest::newRow("huge") << QVariant("99999999999999999999") << 0;
        QTest::newRow("integer") << QVariant(qlonglong(4)) << 4;
        QTest::newRow("real") << QVariant(2.7) << 2;
        QTest::newRow("negative real") << QVariant(-2.7) << 1;
        QTest::newRow("large real") << QVariant(1e30) << 0;
    }
    void panelNumber()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, panel);
        const QString name = QStringLiteral("panelread");
        // The connection name is reused across data rows. Adding it again on every row would
        // replace a connection that is still registered, so the existing one is fetched instead.
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.isOpen() || db.open());
        QSqlQuery q(db);
        // This is the strategy's reading done in SQL. NULL becomes 0 through IFNULL, then MAX
        // lifts anything below 1 to 1. For example, "0x10" casts to 0 and gives 1.
        QVERIFY(q.prepare(QStringLiteral("SELECT MAX(IFNULL(CAST(? AS INTEGER), 0), 1)")));
        q.addBindValue(stored);
        QVERIFY(q.exec() && q.next());
        const qint64 inSql = q.value(0).toLongLong();
        // panelNumber returns an int, so the 64-bit SQL value is capped at int's maximum. For
        // "huge", SQL gives a value above that cap, and the program must return exactly the cap.
        QCOMPARE(qint64(DbValue::panelNumber(stored)), std::min<qint64>(inSql, std::numeric_limits<int>::max()));
        if (panel != 0)
            QCOMPARE(DbValue::panelNumber(stored), panel);
    }

    // A plain name is a non-empty single path component: no slash, backslash, "..", leading
    // directory or newline.
    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("job") << "board 1.pcb" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("up") << "../x.pcb" << false;
        QTest::newRow("dots") << ".." << false;
        QTest::newRow("slash") << "a/b.pcb" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "a\\b.pcb" << false;
        QTest::newRow("newline") << "a\n.pcb" << false;
    }
    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(DbValue::isPlainFileName(name), plain);
    }

    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("pieces");
        // Each piece keeps its separator, and a missing final separator is added ("SELECT 2"
        // becomes "SELECT 2;"). Blanks between pieces are dropped.
        QTest::newRow("two") << "SELECT 1;SELECT 2;" << ";" << QStringList{"SELECT 1;", "SELECT 2;"};
        QTest::newRow("last without separator") << "SELECT 1; SELECT 2" << ";" << QStringList{"SELECT 1;", "SELECT 2;"};
        QTest::newRow("trailing blanks") << "SELECT 1;  \n\t" << ";" << QStringList{"SELECT 1;"};
        QTest::newRow("empty") << "" << ";" << QStringList{};
        // Separators inside quoted literals (including doubled quotes), bracketed names and
        // comments must not split. Text holding only comments after the last statement yields no
        // piece.
        QTest::newRow("literal") << "INSERT INTO t VALUES('a;b');SELECT 1;" << ";"
                                 << QStringList{"INSERT INTO t VALUES('a;b');", "SELECT 1;"};
        QTest::newRow("doubled quote") << "INSERT INTO t VALUES('it''s;x');" << ";"
                                       << QStringList{"INSERT INTO t VALUES('it''s;x');"};
        QTest::newRow("bracket name") << "SELECT 1 AS [a;b];" << ";" << QStringList{"SELECT 1 AS [a;b];"};
        QTest::newRow("line comment") << "-- one; two\nSELECT 1;" << ";" << QStringList{"-- one; two\nSELECT 1;"};
        QTest::newRow("comment alone") << "SELECT 1; -- done;\n/* end; */" << ";" << QStringList{"SELECT 1;"};
        const QString trigger = "CREATE TRIGGER g AFTER INSERT ON t BEGIN UPDATE t SET a = 1; DELETE FROM t; END;";
        // With ";" the trigger body's inner semicolons still do not split it. With "END;" a plain
        // statement before the trigger is still cut at its own semicolon, and "BACKEND;" is not
        // taken as a trigger's end.
        QTest::newRow("trigger at ;") << trigger + "SELECT 1;" << ";" << QStringList{trigger, "SELECT 1;"};
        QTest::newRow("trigger at END;") << trigger + "\n" + trigger << "END;" << QStringList{trigger, trigger};
        QTest::newRow("statement before trigger at END;") << "DROP TRIGGER IF EXISTS g; " + trigger << "END;"
                                                          << QStringList{"DROP TRIGGER IF EXISTS g;", trigger};
        QTest::newRow("END inside a word") << "SELECT 'x' AS BACKEND;" << "END;" << QStringList{"SELECT 'x' AS BACKEND;"};
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QStringList, pieces);
        QCOMPARE(SqlScript::split(text, separator), pieces);
    }

    // Every table, column and named row that the program and its pages rely on.
    void seededSchema_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("rows");  // [Name] in rowid order; empty: not checked
        // Shared by the two tables that store named points, and likewise the bank list below.
        const QStringList point = {"Name", "X", "Y", "DeviceName", "Focus", "Exposure", "Scale", "Light"};
        const QStringList bank = {"Name", "X", "Y", "NeedleX", "NeedleY"};
        QTest::newRow("SystemOptions") << "setting.db" << "SystemOptions"
            << QStringList{"Name", "Value", "Unused1", "Unused2", "Unused3", "Unused4"}
            << QStringList{"UcamRotation", "DcamRotation", "PickHeightBase", "PlaceHeightBase", "NeedleHigh",
                           "Head1Nozzle", "Head2Nozzle", "NozzleBank1", "NozzleBank2", "NozzleBank3",
                           "NozzleBank4", "NozzleBank5", "SNCode", "Language"};
        QTest::newRow("LinerEncoder") << "setting.db" << "LinerEncoder" << QStringList{"Name", "X", "Y"}
                                      << QStringList{"Origin", "Scale", "Min", "Max"};
        QTest::newRow("PlacementHead") << "setting.db" << "PlacementHead" << point
                                       << QStringList{"TracePosition", "Ucam", "Head1", "Head2", "Needle"};
        QTest::newRow("Platform") << "setting.db" << "Platform" << point
            << QStringList{"Origin", "Dcam", "Dump", "NozzleBank1", "NozzleBank2", "NozzleBank3", "NozzleBank4", "NozzleBank5"};
        QTest::newRow("LeftStackBank") << "setting.db" << "LeftStackBank" << bank
                                       << numbered("LeftStack", 29) + QStringList{"Mark1", "Mark2"};
        QTest::newRow("RightStackBank") << "setting.db" << "RightStackBank" << bank
                                        << numbered("RightStack", 29) + QStringList{"Mark1", "Mark2"};
        QTest::newRow("VibrationFeeder") << "setting.db" << "VibrationFeeder"
            << QStringList{"Name", "X", "Y", "Rotation", "PickDelay", "Materiel"} << numbered("VibrationFeeder", 30);
        QTest::newRow("Tray") << "setting.db" << "Tray"
            << QStringList{"Name", "LeftTopX1", "LeftTopY1", "LeftTopX2", "LeftTopY2", "RightBottomX1", "RightBottomY1",
                           "RightBottomX2", "RightBottomY2", "Column", "Row", "Rotation", "Materiel", "CurrentNum"}
            << numbered("Tray", 90);
        QTest::newRow("BulkBank") << "setting.db" << "BulkBank"
            << QStringList{"Name", "X", "Y", "RoiX", "RoiY", "Bulk", "Max", "Material", "Rotation", "V1", "V2", "V3"}
            << numbered("Bulk", 99);
        QTest::newRow("UcamMarkLib") << "setting.db" << "UcamMarkLib" << QStringList{} << QStringList{};
        QTest::newRow("DcamChipLib") << "setting.db" << "DcamChipLib" << QStringList{} << QStringList{};
        QTest::newRow("system Options") << "system.db" << "Options" << QStringList{"Name", "Value"}
            << QStringList{"pitch2", "ShootingHeightBase", "NozzleBankExist", "FeedTwice", "pitch4", "pitch2back"};
        QTest::newRow("version Options") << "version.db" << "Options" << QStringList{"Name", "Value"} << QStringList{"version"};
        QTest::newRow("FootprintLib") << "library.db" << "FootprintLib"
            << QStringList{"Name", "Length", "Width", "Thickness", "Deviation", "NozzleTypes", "FeederType", "AligmentMethod",
                           "3DSensor", "Camera", "ShootingHeight", "PeelSpeed", "PeelForce", "NeedleFix", "NeedleBack"}
            << QStringList{};
        QTest::newRow("MaterielLib") << "library.db" << "MaterielLib"
            << QStringList{"Name", "Footprint", "Stack", "Pitch", "PickHeight", "PlaceHeightOffset", "Comment", "MovingSpeed",
                           "Accuracy", "PickVacuumTime", "PlaceVacuumTime", "PickSpeed", "PlaceSpeed", "HoldingHeight", "PickRetry"}
            << QStringList{};
        QTest::newRow("NozzleLib") << "library.db" << "NozzleLib" << QStringList{"Name", "Diameter", "DiameterDeviation"}
                                   << QStringList{"CN030", "CN040", "CN065", "CN100", "CN140", "CN220"};
        QTest::newRow("FeederBankLib") << "library.db" << "FeederBankLib" << QStringList{"Name"} << QStringList{};
        QTest::newRow("log") << "log.db" << "log" << QStringList{"Time", "Name", "Type", "Value", "Extend", "Image"}
                             << QStringList{};
        QTest::newRow("attch") << "log.db" << "attch" << QStringList{"Name", "Value", "Extend"} << QStringList{"Date", "File"};
        // [PanelOffset] appears three times because rows are compared one by one in rowid order,
        // duplicates included.
        QTest::newRow("PCB") << "workfile.temp" << "PCB" << QStringList{"Name", "Value", "X", "Y", "Index", "Type", "Skip"}
            << QStringList{"PanelDomain", "FiducialType", "Orthogonality", "Origin", "PanelOffset", "PanelOffset",
                           "PanelOffset", "Thickness", "MakeupPanelHistory", "Version", "FiducialTemp"};
        QTest::newRow("OriginalList") << "workfile.temp" << "OriginalList"
            << QStringList{"Designator", "Comment", "Footprint", "FeederType", "Mid X", "Mid Y", "Rotation", "Layer",
                           "Unused1", "Unused2", "Unused3", "Unused4", "Unused5", "Unused6"}
            << QStringList{};
        QTest::newRow("ManualList") << "workfile.temp" << "ManualList"
            << QStringList{"Designator", "Comment", "Footprint", "FeederType", "Mid X", "Mid Y", "Rotation", "Layer"}
            << QStringList{};
        QTest::newRow("Component") << "workfile.temp" << "Component"
            << QStringList{"Designator", "X", "Y", "Rotation", "Materiel", "Footprint", "Skip", "Panel", "Area", "Status"}
            << QStringList{};
        QTest::newRow("Materiel") << "workfile.temp" << "Materiel"
            << QStringList{"Name", "Footprint", "Stack", "Pitch", "PickOffsetX", "PickOffsetY", "PickHeight",
                           "PlaceHeightOffset", "HoldingHeight", "PickVacuumTime", "PlaceVacuumTime", "PickSpeed",
                           "PlaceSpeed", "MovingSpeed", "Accuracy", "PickRetry", "Comment", "Skip"}
            << QStringList{};
        QTest::newRow("PanelList") << "workfile.temp" << "PanelList"
            << QStringList{"Value", "X", "Y", "Rotation", "Skip", "Index", "rowid"} << QStringList{};
        QTest::newRow("FiducialList") << "workfile.temp" << "FiducialList"
            << QStringList{"Name", "Value", "Index", "X", "Y", "Type", "rowid"} << QStringList{};
    }
    void seededSchema()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, rows);
        // The shipped install directory is read, not the fixture's copy, so the schema check does
        // not depend on what earlier tests wrote.
        const QString path = fx.sourceApp + file;
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        QStringList found;
        for (const QVariant& c : rawQuery(path, QStringLiteral("PRAGMA table_info([%1])").arg(table)))
            found << c.toList().value(1).toString();
        QVERIFY2(!found.isEmpty(), qPrintable(table + " missing"));
        for (const QString& c : columns)
            QVERIFY2(found.contains(c), qPrintable(table + "." + c + " missing"));
        if (rows.isEmpty())
            return;
        QStringList names;
        for (const QVariant& r : rawQuery(path, QStringLiteral("SELECT Name FROM [%1] ORDER BY rowid").arg(table)))
            names << r.toList().value(0).toString();
        QCOMPARE(names, rows);
    }

    // The template must hold exactly three [PanelOffset] rows, in the order LeftTop, LeftBottom,
    // RightBottom.
    void templatePanelOffsetRows()
    {
        const QVariantList rows = rawQuery(fx.sourceApp + "workfile.temp",
                                           "SELECT Value FROM PCB WHERE Name = 'PanelOffset' ORDER BY rowid");
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).toList().value(0).toString(), QString("LeftTop"));
        QCOMPARE(rows.at(1).toList().value(0).toString(), QString("LeftBottom"));
        QCOMPARE(rows.at(2).toList().value(0).toString(), QString("RightBottom"));
    }

    void loadRefusesMissingAndForeignFiles_data()
    {
        // The value "-" stands for an empty target name rather than a file's contents.
        QTest::addColumn<QString>("content");  // null: no file at all
        QTest::newRow("missing") << QString();
        QTest::newRow("text file") << QString("this is not a database, only some text that is long enough");
        QTest::newRow("empty name") << QString("-");
    }
    void loadRefusesMissingAndForeignFiles()
    {
        QFETCH(QString, content);
        Database d("refuse");
        // A good file is loaded first, so each row checks what a failed load does to a connection
        // that was already open.
        QVERIFY(d.load(fx.app + "setting.db"));
        const QString before = d.path();
        QString target = fx.work + "broken.db";
        // Removes the file left by the previous data row, so "missing" really has no file.
        QFile::remove(target);
        if (content == "-")
            target.clear();
        else if (!content.isNull()) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.toUtf8());
        }
        QVERIFY(!d.load(target));
        // After a refused load the earlier connection is closed, not left open on setting.db.
        QVERIFY(!d.db.isOpen());
        if (content.isNull()) {
            QVERIFY(!QFileInfo::exists(target));  // a missing file is not created
            // The previous path is kept only in the missing-file case; the other rows check just
            // that the connection is closed.
            QCOMPARE(d.path(), before);
        }
        bool ok = true;
        // Querying the closed connection gives an empty result with ok false, not a stale result
        // from setting.db.
        QVERIFY(d.query("SELECT 1", &ok).isEmpty());
        QVERIFY(!ok);
    }

    void queryResultsAndErrors()
    {
        Database d("queries");
        QVERIFY(d.load(fx.app + "system.db"));
        LogCapture log;
        bool ok = false;
        const QVariantList rows = d.query("SELECT [Name], [Value] FROM [Options] WHERE [Name] = 'pitch2'", &ok);
        QVERIFY(ok);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toMap().value("Name").toString(), QString("pitch2"));
        QCOMPARE(rows.first().toMap().value("Value").toString(), QString("1"));

        // An empty result with ok true is a success, so callers must read ok, not the row count,
        // to detect failure.
        QVERIFY(d.query("UPDATE [Options] SET [Value] = '1' WHERE [Name] = 'pitch2'", &ok).isEmpty());
        QVERIFY(ok);

        QVERIFY(d.query("SELECT * FROM [NoSuchTable]", &ok).isEmpty());
        QVERIFY(!ok);
        QCOMPARE(log.count("no such table: NoSuchTable"), 1);
        // Two statements in one query call are refused rather than the first being run.
        QVERIFY(d.query("SELECT 1; SELECT 2", &ok).isEmpty());
        QVERIFY(!ok);

        // A value holding a quote and a semicolon is stored as it is.
        const QString awkward = "it's; DROP TABLE Options; --";
        // The positional values are bound, so the quote and semicolon in the value never reach the
        // SQL text.
        d.query("UPDATE [Options] SET [Value] = ? WHERE [Name] = 'pitch4'", {awkward}, &ok);
        QVERIFY(ok);
        QCOMPARE(d.query("SELECT [Value] FROM [Options] WHERE [Name] = ?", {"pitch4"}).value(0).toMap().value("Value").toString(),
                 awkward);
    }

    void execScriptRunsWholeOrNothing()
    {
        Database d("scripts");
        QVERIFY(d.load(fx.newJob("scripts.pcb")));
        // An empty script succeeds and changes nothing.
        QVERIFY(d.execScript(""));
        QVERIFY(d.execScript("INSERT INTO [Component] ([Designator]) VALUES ('R1');\n"
                             "INSERT INTO [Component] ([Designator]) VALUES ('a;b');  \n"));
        QCOMPARE(d.query("SELECT count(*) AS n FROM [Component]").value(0).toMap().value("n").toInt(), 2);
        QCOMPARE(d.query("SELECT [Designator] FROM [Component] WHERE rowid = 2").value(0).toMap().value("Designator").toString(),
                 QString("a;b"));

        LogCapture log;
        // The first insert would succeed on its own. The count staying at 2 shows that the whole
        // script was rolled back, and exactly one "execScript" message is logged.
        QVERIFY(!d.execScript("INSERT INTO [Component] ([Designator]) VALUES ('R2');\nINSERT INTO [Nowhere] VALUES (1);"));
        QCOMPARE(log.count("execScript"), 1);
        QCOMPARE(d.query("SELECT count(*) AS n FROM [Component]").value(0).toMap().value("n").toInt(), 2);

        // A script that attaches runs statement by statement, outside a transaction.
        QVERIFY(d.execScript(QStringLiteral("ATTACH DATABASE '%1' AS extra; DETACH DATABASE extra;").arg(fx.app + "version.db")));
        bool ok = false;
        // A missing script file gives an empty result and ok false from queryScript, and false
        // from execScriptFile.
        QVERIFY(d.queryScript(fx.app + "no-such-script.sql", &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(!d.execScriptFile(fx.app + "no-such-script.sql"));
    }

    void sqlite3RunsWithArgumentList()
    {
        Database d("cli");
        QVERIFY(d.load(fx.newJob("cli.pcb")));
        // The directory and file names hold a blank, an apostrophe and double quotes, all of which
        // must reach the sqlite3 run intact for the insert to land.
        const QString dir = fx.work + "odd dir's/";
        QVERIFY(QDir().mkpath(dir));
        QFile good(dir + "good \"one\".sql");
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write("INSERT INTO Component (Designator) VALUES ('C9');\n");
        good.close();
        QVERIFY(d.sqlite3(good.fileName()));
        // The row is read back through d, so the script wrote into the same file d has open.
        QCOMPARE(d.query("SELECT [Designator] FROM [Component]").value(0).toMap().value("Designator").toString(), QString("C9"));

        QFile bad(dir + "bad.sql");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("INSERT INTO Nowhere VALUES (1);\n");
        bad.close();
        // A failing statement and a missing script file must both report false.
        QVERIFY(!d.sqlite3(bad.fileName()));
        QVERIFY(!d.sqlite3(dir + "missing.sql"));
    }

    void journalStaysOn()
    {
        // The wrappers are constructed before their static calls are used. Each must report the
        // "delete" journal mode, for the log database and after a job file loads.
        LogDB logDb;
        QCOMPARE(LogDB::query("PRAGMA journal_mode").value(0).toMap().value("journal_mode").toString(), QString("delete"));
        WorkFileDB work;
        fx.newJob("journal.pcb");
        // A bare name is resolved inside the work directory, as workFileNamesStayInWorkDirectory
        // checks in detail.
        QVERIFY(WorkFileDB::load("journal.pcb"));
        QCOMPARE(WorkFileDB::query("PRAGMA journal_mode").value(0).toMap().value("journal_mode").toString(), QString("delete"));
    }

    // The job connections make their models from the template at start, empty until a job loads;
    // every load re-points the same models and runs the job scripts again.
    void jobConnections()
    {
        EditFileDB edit;
        const QStringList expected = {"PCB", "OriginalList", "ManualList", "Component", "Materiel", "PanelList",
                                      "FiducialList", "UnionMateriel", "UnionComponent", "UnionOriginalList",
                                      "UnionComplist", "Complist"};
        for (const QString& name : expected) {
            QVERIFY2(EditFileDB::model(name), qPrintable(name));
            QCOMPARE(EditFileDB::model(name)->rowCount(), 0);
        }
        // The model count is taken so the test can check that asking for an unknown name returns
        // null without adding an entry, and that reloading adds none either.
        const int models = EditFileDB::db.tableList.size();
        QVERIFY(!EditFileDB::model("Nope"));
        QCOMPARE(EditFileDB::db.tableList.size(), models);

        SqlModel* component = EditFileDB::model("UnionComponent");
        const QString first = fx.newJob("first.pcb");
        // Rows are written through a raw connection before loading, so the counts below come from
        // the loaded file itself.
        rawQuery(first, "INSERT INTO Component (Designator, Materiel, Footprint) VALUES ('R1', '10K', 'R0603')");
        const QString second = fx.newJob("second.pcb");
        rawQuery(second, "INSERT INTO Component (Designator) VALUES ('A'), ('B')");
        QVERIFY(EditFileDB::load(first));
        QCOMPARE(component->rowCount(), 1);
        QCOMPARE(component->roleData(0, "Thickness").toDouble(), 0.45);  // from the attached library
        QVERIFY(EditFileDB::load(second));
        // Reloading returns the same model object, so pages keeping a pointer to it see the new
        // job's rows.
        QCOMPARE(EditFileDB::model("UnionComponent"), component);
        QCOMPARE(component->rowCount(), 2);
        QCOMPARE(EditFileDB::db.tableList.size(), models);
        QCOMPARE(EditFileDB::path(), second);
    }

    // Without the library the job file still opens and its tables show; the views that read the
    // library show nothing, and the library file is not created by the attempt.
    void jobWithoutLibrary()
    {
        const QString library = fx.app + "library.db";
        // The library is renamed back before any check, because a failing QVERIFY returns at once
        // and would leave it missing for later tests.
        QVERIFY(QFile::rename(library, library + ".away"));
        Database d("nolibrary");
        d.cfg2WorkFile();
        LogCapture log;
        const bool loaded = d.load(fx.newJob("nolibrary.pcb"));
        QVERIFY(QFile::rename(library + ".away", library));
        QVERIFY(loaded);
        // The absent library must be logged exactly once, while the load itself still succeeds.
        QVERIFY(log.count("missing file") == 1);
        QVERIFY(d.model("Component"));
        // Either the view is not made at all or it shows no rows; both are accepted.
        QVERIFY(!d.model("UnionComponent") || d.model("UnionComponent")->rowCount() == 0);
    }

    // What a page does: bound queries, models with their roles, and models that outlive the engine's
    // garbage collection.
    void seenFromQml()
    {
        SystemDB system;
        // QPointer turns null if the model is deleted, which shows whether the engine took
        // ownership of it.
        QPointer<SqlModel> options = SystemDB::model("Options");
        QVERIFY(options);
        {
            QQmlEngine engine;
            engine.rootContext()->setContextProperty("systemDB", &system);
            QQmlExpression byName(engine.rootContext(), nullptr,
                                  "systemDB.query(\"SELECT [Value] FROM [Options] WHERE [Name] = ?\", [\"pitch2\"])[0].Value");
            QCOMPARE(byName.evaluate().toString(), QString("1"));
            QQmlExpression model(engine.rootContext(), nullptr,
                                 "systemDB.model(\"Options\").roleData(0, \"Name\") + \"/\" + systemDB.model(\"Options\").roleList().length");
            // roleList has two entries, one for each column of [Options], [Name] and [Value].
            QCOMPARE(model.evaluate().toString(), QString("pitch2/2"));
            engine.collectGarbage();
            // Deferred deletes are processed explicitly. Without this, a model queued for deletion
            // by the garbage collector would still look alive below.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(options);
        // Six rows, one for each name the seeded [Options] table holds.
        QCOMPARE(options->rowCount(), 6);
    }

    void workFileNamesStayInWorkDirectory_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("loads");
        QTest::newRow("job") << "job.pcb" << true;
        QTest::newRow("missing") << "absent.pcb" << false;
        // A path leaving the work directory, an absolute path to an existing template, an empty
        // name and a missing file are all refused.
        QTest::newRow("up") << "../app/workfile.temp" << false;
        QTest::newRow("absolute") << fx.app + "workfile.temp" << false;
        QTest::newRow("empty") << "" << false;
    }
    void workFileNamesStayInWorkDirectory()
    {
        QFETCH(QString, name);
        QFETCH(bool, loads);
        WorkFileDB work;
        // job.pcb is created for every row, so only the name decides whether the load succeeds.
        fx.newJob("job.pcb");
        QCOMPARE(WorkFileDB::load(name), loads);
        // A successful load's path is the work directory joined with the bare name.
        if (loads)
            QCOMPARE(WorkFileDB::path(), fx.work + name);
    }
};

// The tests need an event loop but no windowing, so the non-GUI application object is used.
QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
