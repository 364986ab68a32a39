// The machine settings (dbEvent) and the job-file mirrors (editEvent, workEvent) against their rows.
#include "database.h"
#include "datafixture.h"
#include "logcapture.h"
#include "eventobjects.h"

#include <QMetaProperty>
#include <QtTest>
#include <memory>

using testkit::LogCapture;

namespace {

// One spy per property change signal of an object.
struct ChangeSpies
{
    // Registers one spy for each property declared by the object's own class (propertyOffset skips
    // inherited ones) that has a notify signal. The "2" prefix is the signal marker that the
    // SIGNAL() macro adds, which QSignalSpy's string form expects.
    explicit ChangeSpies(QObject* o)
    {
        const QMetaObject* mo = o->metaObject();
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            if (p.hasNotifySignal())
                spies.emplace_back(p.name(), std::make_unique<QSignalSpy>(o, QByteArray("2") + p.notifySignal().methodSignature()));
        }
    }
    // Repeats the property name once per recorded emission, in property declaration order, so
    // callers can count emissions per property or compare the whole list.
    QStringList emitted() const
    {
        QStringList names;
        for (const auto& [name, spy] : spies) {
            for (int i = 0; i < spy->count(); ++i)
                names << QString::fromLatin1(name);
        }
        return names;
    }
    // QSignalSpy is a QObject and cannot be copied or moved, hence the unique_ptr in each pair.
    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> spies;
};

// Returns, as text, the rowid of the first row in the table whose Name matches (and Value too,
// when given), or an empty string when nothing matches. The names are placed into the SQL text as
// they are.
QString rowidOf(const QString& file, const QString& table, const QString& name, const QString& value = QString())
{
    QString sql = QStringLiteral("SELECT rowid FROM [%1] WHERE Name = '%2'").arg(table, name);
    if (!value.isEmpty())
        sql += QStringLiteral(" AND Value = '%1'").arg(value);
    return rawQuery(file, sql).value(0).toList().value(0).toString();
}

}

// Slots run in declaration order against one set of database files, so later slots see the values
// that earlier ones wrote.
class TestSettings : public QObject
{
    Q_OBJECT
    DataFixture fx;
    // The database objects are created once in initTestCase and live for the whole run.
    std::unique_ptr<SettingDB> setting;
    std::unique_ptr<SystemDB> system;
    std::unique_ptr<VersionDB> version;
    std::unique_ptr<EditFileDB> edit;
    std::unique_ptr<WorkFileDB> work;
    // Path of the mirror.pcb job file from the fixture, used for direct SQL edits and for
    // reloading it after other jobs.
    QString job;

private slots:
    void initTestCase()
    {
        // The fixture files must exist before any database object is created.
        QVERIFY(fx.setUp());
        setting = std::make_unique<SettingDB>();
        system = std::make_unique<SystemDB>();
        version = std::make_unique<VersionDB>();
        edit = std::make_unique<EditFileDB>();
        work = std::make_unique<WorkFileDB>();
        job = fx.newJob("mirror.pcb");
        // The edit mirror is loaded by full path, the work mirror by job file name.
        QVERIFY(EditFileDB::load(job));
        QVERIFY(WorkFileDB::load("mirror.pcb"));
    }

    void loadReadsEverySettingAndWritesNothing_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        // The values the fixture's setting.db and system.db hold; each pair becomes one data row.
        const QList<std::pair<const char*, QVariant>> seeded = {
            {"language", "english"}, {"sncode", "27491658"}, {"version", "1.0"}, {"doorHave", 1},
            {"linScaleX", 100.0}, {"linScaleY", 1000.0}, {"ucamName", "sim:ucam"}, {"ucamFocus", 50.0},
            {"ucamExp", 20.0}, {"ucamScale", 1.5}, {"ucamRotation", 0.0}, {"ucamLight", 60},
            {"dcamName", "sim:dcam"}, {"dcamFocus", 50.0}, {"dcamExp", 10.0}, {"dcamScale", 0.8},
            {"dcamRotation", 0.0}, {"dcamLight", 40}, {"dcamLightSize", 30}, {"dcamROIx", 768},
            {"dcamROIy", 768}, {"dcamROIradius", 500}, {"pickHeightBase", -15.0}, {"placeHeightBase", -16.0},
            {"needleHigh", -18.5}, {"shootingHeightBase", -4.0}, {"nozzleHead1", "CN040"}, {"nozzleHead2", "CN065"},
            {"nozzleBank1", "CN100"}, {"nozzleBank2", "CN140"}, {"nozzleBank3", "Empty"}, {"nozzleBank4", "CN220"},
            {"nozzleBank5", "Empty"}, {"nozzleBankExist", true}, {"feedTwice", false}, {"logWrite", true},
            {"originFix", 0}, {"movingSpeed", 80}, {"leftBankName", "LeftBank"}, {"rightBankName", "RightBank"},
            {"head1Enable", true}, {"head2Enable", true}};
        for (const auto& [name, value] : seeded)
            QTest::newRow(name) << QString(name) << value;
    }
    void loadReadsEverySettingAndWritesNothing()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        DatabaseEvent* e = DatabaseEvent::dbEventSolo;
        // Cell snapshots of both files are taken before loading, so any write made by the load
        // shows up.
        const auto before = cells(fx.app + "setting.db");
        const auto systemBefore = cells(fx.app + "system.db");
        ChangeSpies spies(e);
        QVERIFY(e->syncFromDatabase());
        QCOMPARE(e->property(property.toLatin1()), value);
        // Every data row loads the same values again, yet the signal still fires exactly once, so
        // each load emits every notify signal whether or not the value changed.
        QCOMPARE(spies.emitted().count(property), 1);
        // Loading must write to neither settings file.
        QCOMPARE(changedCells(before, cells(fx.app + "setting.db")), QStringList());
        QCOMPARE(changedCells(systemBefore, cells(fx.app + "system.db")), QStringList());
    }

    // Each written-back property changes its own cell, and only that one.
    void writeBackChangesItsCell_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        auto add = [](const char* p, const QVariant& v, const char* file, const char* table, const char* row,
                      const char* column, const char* text) {
            QTest::newRow(p) << QString(p) << v << QString(file) << QString(table) << QString(row) << QString(column)
                             << QString::fromUtf8(text);
        };
        // 0.0123456789 is stored rounded as 0.0123457, while 1234567.5 keeps all its digits, so
        // the text is not a fixed count of significant digits.
        add("linScaleX", 0.0123456789, "setting.db", "LinerEncoder", "Scale", "X", "0.0123457");
        add("linScaleY", 1234567.5, "setting.db", "LinerEncoder", "Scale", "Y", "1234567.5");
        // Single quotes and a semicolon must be stored literally.
        add("ucamName", "sim:ucam 'top'; cam", "setting.db", "PlacementHead", "Ucam", "DeviceName", "sim:ucam 'top'; cam");
        add("ucamFocus", 51.5, "setting.db", "PlacementHead", "Ucam", "Focus", "51.5");
        add("ucamExp", 21.25, "setting.db", "PlacementHead", "Ucam", "Exposure", "21.25");
        add("ucamScale", 1.55, "setting.db", "PlacementHead", "Ucam", "Scale", "1.55");
        add("ucamLight", 61, "setting.db", "PlacementHead", "Ucam", "Light", "61");
        add("ucamRotation", 0.5, "setting.db", "SystemOptions", "UcamRotation", "Value", "0.5");
        add("dcamName", "/dev/video9", "setting.db", "Platform", "Dcam", "DeviceName", "/dev/video9");
        // 52.0 is stored as "52", with no trailing ".0".
        add("dcamFocus", 52.0, "setting.db", "Platform", "Dcam", "Focus", "52");
        add("dcamExp", 11.5, "setting.db", "Platform", "Dcam", "Exposure", "11.5");
        add("dcamScale", 0.85, "setting.db", "Platform", "Dcam", "Scale", "0.85");
        add("dcamLight", 41, "setting.db", "Platform", "Dcam", "Light", "41");
        // Several properties live in cells whose row and column names don't match them, such as
        // dcamLightSize in row Dump, column Scale; this table is the map.
        add("dcamLightSize", 31, "setting.db", "Platform", "Dump", "Scale", "31");
        add("dcamRotation", -0.25, "setting.db", "SystemOptions", "DcamRotation", "Value", "-0.25");
        // The three ROI values share the DcamRotation row, in its Unused columns.
        add("dcamROIx", 1000, "setting.db", "SystemOptions", "DcamRotation", "Unused1", "1000");
        add("dcamROIy", 700, "setting.db", "SystemOptions", "DcamRotation", "Unused2", "700");
        add("dcamROIradius", 450, "setting.db", "SystemOptions", "DcamRotation", "Unused3", "450");
        add("pickHeightBase", -15.25, "setting.db", "SystemOptions", "PickHeightBase", "Value", "-15.25");
        add("placeHeightBase", -16.125, "setting.db", "SystemOptions", "PlaceHeightBase", "Value", "-16.125");
        add("needleHigh", -18.75, "setting.db", "SystemOptions", "NeedleHigh", "Value", "-18.75");
        // shootingHeightBase is the only number here kept in system.db.
        add("shootingHeightBase", -4.5, "system.db", "Options", "ShootingHeightBase", "Value", "-4.5");
        add("nozzleHead1", "CN030", "setting.db", "SystemOptions", "Head1Nozzle", "Value", "CN030");
        add("nozzleHead2", "Error", "setting.db", "SystemOptions", "Head2Nozzle", "Value", "Error");
        add("nozzleBank1", "Empty", "setting.db", "SystemOptions", "NozzleBank1", "Value", "Empty");
        add("nozzleBank2", "CN030", "setting.db", "SystemOptions", "NozzleBank2", "Value", "CN030");
        add("nozzleBank3", "CN040", "setting.db", "SystemOptions", "NozzleBank3", "Value", "CN040");
        add("nozzleBank4", "Empty", "setting.db", "SystemOptions", "NozzleBank4", "Value", "Empty");
        add("nozzleBank5", "CN065", "setting.db", "SystemOptions", "NozzleBank5", "Value", "CN065");
        add("movingSpeed", 55, "setting.db", "Platform", "Origin", "Light", "55");
        // Flags are written as "1" and "0".
        add("feedTwice", true, "system.db", "Options", "FeedTwice", "Value", "1");
        add("logWrite", false, "system.db", "Options", "pitch4", "Value", "0");
        add("originFix", 2, "system.db", "Options", "pitch2back", "Value", "2");
        // Non-ASCII text is stored unchanged in the cell.
        add("leftBankName", "左库", "setting.db", "SystemOptions", "SNCode", "Unused1", "左库");
        add("rightBankName", "B'ank", "setting.db", "SystemOptions", "SNCode", "Unused2", "B'ank");
        add("head1Enable", false, "setting.db", "SystemOptions", "Head1Nozzle", "Unused1", "0");
        add("head2Enable", false, "setting.db", "SystemOptions", "Head2Nozzle", "Unused1", "0");
    }
    void writeBackChangesItsCell()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, row);
        QFETCH(QString, column);
        QFETCH(QString, text);
        // The other settings file must stay untouched.
        const QString other = file == "setting.db" ? "system.db" : "setting.db";
        const auto before = cells(fx.app + file);
        const auto otherBefore = cells(fx.app + other);
        // setProperty goes through the property's setter, which does the write-back.
        QVERIFY(DatabaseEvent::dbEventSolo->setProperty(property.toLatin1(), value));
        const auto after = cells(fx.app + file);
        // Keys have the form table/rowid/column; the rowid is looked up by the row's Name.
        const QString key = QStringLiteral("%1/%2/%3").arg(table, rowidOf(fx.app + file, table, row), column);
        // Exactly one cell changed, and it is this one.
        QCOMPARE(changedCells(before, after), QStringList{key});
        QCOMPARE(after.value(key), text);
        QCOMPARE(changedCells(otherBefore, cells(fx.app + other)), QStringList());
    }

    void settingTheSameValueWritesAgain()
    {
        // A temporary table and trigger record each UPDATE on PlacementHead, whether or not it
        // changes a value.
        QVERIFY(SettingDB::execScript("CREATE TEMP TABLE hits (n);"));
        QVERIFY(SettingDB::execScript("CREATE TEMP TRIGGER count_hits AFTER UPDATE ON PlacementHead BEGIN INSERT INTO hits VALUES (1); END;", "END;"));
        DatabaseEvent* e = DatabaseEvent::dbEventSolo;
        // Setting the current value twice must issue two updates, giving a count of 2.
        e->ucamLightSet(e->ucamLightGet());
        e->ucamLightSet(e->ucamLightGet());
        QCOMPARE(SettingDB::query("SELECT count(*) AS n FROM hits").value(0).toMap().value("n").toInt(), 2);
        // Drops both, so later slots see PlacementHead without the trigger.
        QVERIFY(SettingDB::execScript("DROP TRIGGER temp.count_hits; DROP TABLE temp.hits;"));
    }

    void notWrittenBack()
    {
        const auto before = cells(fx.app + "setting.db");
        const auto systemBefore = cells(fx.app + "system.db");
        DatabaseEvent* e = DatabaseEvent::dbEventSolo;
        // These setters change only the object; neither file may change.
        e->languageSet("chinese");
        e->sncodeSet("000001");
        e->versionSet("V9");
        e->doorHaveSet(0);
        e->nozzleBankExistSet(false);
        e->nozzleRadiusH1Set(0.3);
        QCOMPARE(changedCells(before, cells(fx.app + "setting.db")), QStringList());
        QCOMPARE(changedCells(systemBefore, cells(fx.app + "system.db")), QStringList());
    }

    void flagsReadOneWay_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("flag");
        // "1", "true" and "True" read as set; "0", "False" and the empty text read as not set.
        QTest::newRow("1") << "1" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("empty") << "" << false;
    }
    void flagsReadOneWay()
    {
        QFETCH(QString, stored);
        QFETCH(bool, flag);
        // Writes the same text into four flag cells across both files, then reloads them.
        SettingDB::query("UPDATE SystemOptions SET Unused1 = ? WHERE Name = 'Head1Nozzle'", {stored});
        SystemDB::query("UPDATE Options SET Value = ? WHERE Name IN ('FeedTwice', 'pitch4', 'NozzleBankExist')", {stored});
        DatabaseEvent* e = DatabaseEvent::dbEventSolo;
        QVERIFY(e->syncFromDatabase());
        QCOMPARE(e->head1EnableGet(), flag);
        QCOMPARE(e->feedTwiceGet(), flag);
        QCOMPARE(e->logWriteGet(), flag);
        QCOMPARE(e->nozzleBankExistGet(), flag);
        // The stored text stays as it was: loading never rewrites it.
        QCOMPARE(SettingDB::query("SELECT Unused1 FROM SystemOptions WHERE Name = 'Head1Nozzle'").value(0).toMap().value("Unused1").toString(),
                 stored);
    }

    void brokenInstallationKeepsValues()
    {
        // A copy of setting.db is damaged, so the fixture's own file stays intact.
        const QString broken = fx.work + "broken-setting.db";
        QVERIFY(QFile::copy(fx.app + "setting.db", broken));
        QVERIFY(SettingDB::db.load(broken));
        DatabaseEvent* e = DatabaseEvent::dbEventSolo;
        // Known values are set first; the setters write them into the copy, which is now the
        // loaded file.
        e->needleHighSet(-1.0);
        e->ucamLightSet(3);
        e->dcamScaleSet(0.5);
        e->head2EnableSet(true);
        // Four kinds of damage: a missing row, a non-integer light, a non-number scale and an
        // unknown flag text.
        rawQuery(broken, "DELETE FROM SystemOptions WHERE Name = 'NeedleHigh'");
        rawQuery(broken, "UPDATE PlacementHead SET Light = '12.5' WHERE Name = 'Ucam'");
        rawQuery(broken, "UPDATE Platform SET Scale = 'wide' WHERE Name = 'Dcam'");
        rawQuery(broken, "UPDATE SystemOptions SET Unused1 = 'maybe' WHERE Name = 'Head2Nozzle'");
        // Snapshot after the damage: loading must not repair any cell.
        const auto written = cells(broken);
        LogCapture log;
        // The load reports failure and logs one "broken installation" line per bad setting.
        QVERIFY(!e->syncFromDatabase());
        QCOMPARE(log.count("broken installation"), 4);
        // Each broken setting keeps the value it had before the load.
        QCOMPARE(e->needleHighGet(), -1.0);
        QCOMPARE(e->ucamLightGet(), 3);
        QCOMPARE(e->dcamScaleGet(), 0.5);
        QCOMPARE(e->head2EnableGet(), true);
        // The rest still loads.
        QCOMPARE(e->ucamNameGet(), rawQuery(broken, "SELECT DeviceName FROM PlacementHead WHERE Name = 'Ucam'").value(0).toList().value(0).toString());
        // 41 is the value writeBackChangesItsCell wrote, which shows the good settings still load.
        QCOMPARE(e->dcamLightGet(), 41);
        QCOMPARE(changedCells(written, cells(broken)), QStringList());
        // The bad text stays in its cell.
        QCOMPARE(cells(broken).value(QStringLiteral("PlacementHead/%1/Light").arg(rowidOf(broken, "PlacementHead", "Ucam"))),
                 QString("12.5"));
        // Switches back to the fixture's setting.db for later slots.
        QVERIFY(SettingDB::db.load(fx.app + "setting.db"));
    }

    void writeBackWithoutConnectionIsHarmless()
    {
        // With system.db closed, a setter that writes there must log "not open" and return; the
        // file is reopened afterwards.
        SystemDB::db.close();
        LogCapture log;
        DatabaseEvent::dbEventSolo->feedTwiceSet(true);
        QVERIFY(log.count("not open") >= 1);
        QVERIFY(SystemDB::db.load(fx.app + "system.db"));
    }

    void jobLoadEmitsOnlyDbSync()
    {
        // The job file is edited directly to values that differ from what the object holds.
        rawQuery(job, "UPDATE PCB SET Value = 'Multiple' WHERE Name = 'PanelDomain'");
        rawQuery(job, "UPDATE PCB SET Value = 2.5, X = 120.25, Y = 80 WHERE Name = 'Orthogonality'");
        rawQuery(job, "UPDATE PCB SET X = 3 WHERE Name = 'PanelOffset' AND Value = 'RightBottom'");
        rawQuery(job, "UPDATE PCB SET X = 2, [Index] = 'True' WHERE Name = 'Version'");
        EditEvent* e = EditEvent::editEventSolo;
        const auto before = cells(job);
        // Loaded twice: each load emits only dbSync, even the first, which changes values, unlike
        // DatabaseEvent, which emits every notify signal.
        for (int load = 0; load < 2; ++load) {
            ChangeSpies spies(e);
            QVERIFY(e->syncFromDatabase());
            QCOMPARE(spies.emitted(), QStringList{"dbSync"});
        }
        QVERIFY(e->dbSyncGet());
        QCOMPARE(e->panelDomainGet(), QString("Multiple"));
        QCOMPARE(e->fiducialTypeGet(), QString("Pcb"));
        QCOMPARE(e->pcbAngleGet(), 2.5);
        // The Orthogonality row holds the angle in Value and the right-bottom corner in X and Y.
        QCOMPARE(e->pcbRightBottomXGet(), 120.25);
        QCOMPARE(e->pcbRightBottomYGet(), 80.0);
        // PanelOffset rows are told apart by Value, so X = 3 lands only on RightBottom while
        // LeftTop stays 0.
        QCOMPARE(e->panelRightBottomXGet(), 3.0);
        QCOMPARE(e->panelLeftTopXGet(), 0.0);
        QCOMPARE(e->pcbThicknessGet(), 1.6);
        // The Version row holds cdntMode in X and the modifyPcbColRow flag in Index.
        QCOMPARE(e->cdntModeGet(), 2);
        QCOMPARE(e->modifyPcbColRowGet(), true);
        // Loading the job writes nothing back.
        QCOMPARE(changedCells(before, cells(job)), QStringList());
    }

    void jobFlagTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("flag");
        // In the job file "0", the empty text and "false" read false, while "1" and other text
        // such as "yes" read true; the settings above reject unknown flag text instead.
        QTest::newRow("0") << "0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("other text") << "yes" << true;
    }
    void jobFlagTexts()
    {
        QFETCH(QString, stored);
        QFETCH(bool, flag);
        EditFileDB::query("UPDATE PCB SET [Index] = ? WHERE Name = 'Version'", {stored});
        QVERIFY(EditEvent::editEventSolo->syncFromDatabase());
        QCOMPARE(EditEvent::editEventSolo->modifyPcbColRowGet(), flag);
    }

    void jobWriteBackChangesItsCell_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("rowValue");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        auto add = [](const char* p, const QVariant& v, const char* row, const char* rowValue, const char* column, const char* text) {
            QTest::newRow(p) << QString(p) << v << QString(row) << QString(rowValue) << QString(column) << QString(text);
        };
        // An empty rowValue matches the row by Name alone; PanelOffset needs Value to pick the
        // corner.
        add("panelDomain", "Single", "PanelDomain", "", "Value", "Single");
        add("fiducialType", "NoMark", "FiducialType", "", "Value", "NoMark");
        // 0.1234567 is stored as 0.123457 and 312.3456 as 312.346.
        add("pcbAngle", 0.1234567, "Orthogonality", "", "Value", "0.123457");
        add("compListExist", 1, "MakeupPanelHistory", "", "Value", "1");
        add("cdntMode", 1, "Version", "", "X", "1");
        add("modifyPcbColRow", false, "Version", "", "Index", "0");
        add("pcbThickness", 0.8, "Thickness", "", "Value", "0.8");
        add("pcbLeftBottomX", 12.5, "Origin", "", "X", "12.5");
        add("pcbLeftBottomY", 13.5, "Origin", "", "Y", "13.5");
        add("pcbRightBottomX", 312.3456, "Orthogonality", "", "X", "312.346");
        add("pcbRightBottomY", 14.25, "Orthogonality", "", "Y", "14.25");
        add("panelLeftTopX", 21.5, "PanelOffset", "LeftTop", "X", "21.5");
        add("panelLeftTopY", 22.5, "PanelOffset", "LeftTop", "Y", "22.5");
        add("panelLeftBottomX", 23.5, "PanelOffset", "LeftBottom", "X", "23.5");
        add("panelLeftBottomY", 24.5, "PanelOffset", "LeftBottom", "Y", "24.5");
        add("panelRightBottomX", 25.5, "PanelOffset", "RightBottom", "X", "25.5");
        add("panelRightBottomY", 26.5, "PanelOffset", "RightBottom", "Y", "26.5");
    }
    void jobWriteBackChangesItsCell()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QString, row);
        QFETCH(QString, rowValue);
        QFETCH(QString, column);
        QFETCH(QString, text);
        const auto before = cells(job);
        QVERIFY(EditEvent::editEventSolo->setProperty(property.toLatin1(), value));
        const auto after = cells(job);
        // Keys have the form PCB/rowid/column, the rowid found by Name and, when given, Value.
        const QString key = QStringLiteral("PCB/%1/%2").arg(rowidOf(job, "PCB", row, rowValue), column);
        QCOMPARE(changedCells(before, after), QStringList{key});
        QCOMPARE(after.value(key), text);
    }

    void brokenJobChangesNothing()
    {
        // A fresh job from the fixture, damaged by deleting one PanelOffset corner and changing
        // Thickness.
        const QString broken = fx.newJob("broken.pcb");
        rawQuery(broken, "DELETE FROM PCB WHERE Name = 'PanelOffset' AND Value = 'LeftBottom'");
        rawQuery(broken, "UPDATE PCB SET Value = 9.5 WHERE Name = 'Thickness'");
        EditEvent* e = EditEvent::editEventSolo;
        // Written while mirror.pcb is still loaded, to give a known value to compare after the
        // failed load.
        e->pcbThicknessSet(1.2);
        QVERIFY(EditFileDB::load(broken));
        ChangeSpies spies(e);
        LogCapture log;
        // The load fails with a single "broken job file" line, keeps 1.2 rather than reading 9.5,
        // and fires no signal, not even dbSync.
        QVERIFY(!e->syncFromDatabase());
        QCOMPARE(log.count("broken job file"), 1);
        QCOMPARE(e->pcbThicknessGet(), 1.2);
        QCOMPARE(spies.emitted(), QStringList());

        // Removing Thickness breaks the job for WorkEvent, which must then leave dbSync false.
        rawQuery(broken, "DELETE FROM PCB WHERE Name = 'Thickness'");
        QVERIFY(WorkFileDB::load("broken.pcb"));
        // dbSync is cleared first, so the check shows that the failed load did not set it.
        WorkEvent::workEventSolo->dbSyncSet(false);
        QVERIFY(!WorkEvent::workEventSolo->syncFromDatabase());
        QCOMPARE(WorkEvent::workEventSolo->dbSyncGet(), false);
        // Both mirrors go back to mirror.pcb for later slots.
        QVERIFY(EditFileDB::load(job));
        QVERIFY(WorkFileDB::load("mirror.pcb"));
    }

    void workReadsThickness()
    {
        // WorkEvent reads Thickness from the same job file; its load emits only dbSync.
        rawQuery(job, "UPDATE PCB SET Value = 1.25 WHERE Name = 'Thickness'");
        WorkEvent* w = WorkEvent::workEventSolo;
        ChangeSpies spies(w);
        QVERIFY(w->syncFromDatabase());
        QCOMPARE(w->pcbThinknessGet(), 1.25);
        QCOMPARE(spies.emitted(), QStringList{"dbSync"});
        QVERIFY(w->dbSyncGet());
    }

    void jobWriteWithoutJobIsHarmless()
    {
        // With the job file closed, a job setter must log "not open" and return; the job is
        // reloaded afterwards.
        EditFileDB::db.close();
        LogCapture log;
        EditEvent::editEventSolo->pcbAngleSet(1.0);
        QVERIFY(log.count("not open") >= 1);
        QVERIFY(EditFileDB::load(job));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
