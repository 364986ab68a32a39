// The Event objects: the property pattern, message maps, the assembly speeds and the image queue.
#include "eventobjects.h"
#include "imgqueue.h"

#include <QQmlEngine>
#include <QQmlExpression>
#include <QQmlContext>
#include <QSignalSpy>
#include <QSqlField>
#include <QtTest>

namespace {
// Builds a one-field record whose MovingSpeed field holds the given value, standing in for a
// component row handed to comp1Set and comp2Set in assembleSpeeds.
QSqlRecord speedRecord(const QVariant& speed)
{
    QSqlRecord rec;
    // The field is declared Int, but the test data also passes the text "fast" through here to
    // cover a speed that is not a number.
    QSqlField field(QStringLiteral("MovingSpeed"), QVariant::Int);
    field.setValue(speed);
    rec.append(field);
    return rec;
}

// A value as the table below writes it: texts in quotes, numbers and truth values plain, points as
// "(x, y)", and maps, lists and records as "empty" or their size.
QString shown(const QVariant& value)
{
    switch (int(value.userType())) {
    case QMetaType::QString:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::Double:
        return QString::number(value.toDouble());
    case QMetaType::QPointF:
        // A default point renders as "(0, 0)", matching the pickPos and center rows of ToolsEvent.
        return QStringLiteral("(%1, %2)").arg(value.toPointF().x()).arg(value.toPointF().y());
    default:
        break;
    }
    // Stays -1 unless one of the container checks below recognises the type. QSqlRecord and
    // QList<QVariantMap> are tested before the generic list and map conversion.
    int size = -1;
    if (value.userType() == qMetaTypeId<QSqlRecord>())
        size = value.value<QSqlRecord>().count();
    else if (value.userType() == qMetaTypeId<QList<QVariantMap>>())
        size = value.value<QList<QVariantMap>>().size();
    else if (value.canConvert<QVariantList>() || value.canConvert<QVariantMap>())
        size = value.userType() == QMetaType::QVariantMap ? value.toMap().size() : value.toList().size();
    // An unrecognised type yields "unshown " plus its type name, which matches no table value, so
    // the failing row names the type it could not render.
    if (size < 0)
        return QStringLiteral("unshown ") + value.typeName();
    // A container with three entries would show as "3 items"; every container row in the tables
    // expects "empty".
    return size == 0 ? QStringLiteral("empty") : QStringLiteral("%1 items").arg(size);
}

// The properties of each class as the pages and machines rely on them: name, type, value after construction.
struct ClassTable
{
    // Class name, used as the first half of each data row tag, for example "PageEvent.filePage".
    const char* name;
    // The object whose properties are checked, taken from the class's Solo member when the tables
    // are first built.
    QObject* object;
    // How many properties the class declares itself; propertyCountPerClass checks it both against
    // the rows and against the meta-object.
    int count;
    // One property per line as "name type value". The value is the rest of the line, so it may
    // contain spaces, as in (0, 0) or " ".
    const char* rows;
};

// Splits the raw text into lines, trims each one and drops blank lines. This removes the empty
// first line that each raw string starts with, so the result's size equals the number of
// properties listed.
QStringList rowsOf(const ClassTable& table)
{
    QStringList rows;
    for (const QString& line : QString::fromLatin1(table.rows).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            rows << line.trimmed();
    return rows;
}

// Built once on first call as a function-local static, so both data functions see the same list
// and the same object pointers.
const QList<ClassTable>& classTables()
{
    static const QList<ClassTable> tables{
        {"DatabaseEvent", DatabaseEvent::dbEventSolo, 48, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty
            language QString "english"
            sncode QString "583164"
            version QString "V1.0"
            doorHave int 0
            linScaleX double 0
            linScaleY double 0
            ucamName QString ""
            ucamFocus double 0
            ucamExp double 0
            ucamScale double 0
            ucamRotation double 0
            ucamLight int 0
            dcamName QString ""
            dcamFocus double 0
            dcamExp double 0
            dcamScale double 0
            dcamRotation double 0
            dcamLight int 0
            dcamLightSize int 0
            dcamROIx int 0
            dcamROIy int 0
            dcamROIradius int 0
            pickHeightBase double 0
            placeHeightBase double 0
            needleHigh double 0
            shootingHeightBase double 0
            nozzleHead1 QString ""
            nozzleRadiusH1 double 0
            nozzleRadiusV1 double 0
            nozzleHead2 QString ""
            nozzleRadiusH2 double 0
            nozzleRadiusV2 double 0
            nozzleBank1 QString ""
            nozzleBank2 QString ""
            nozzleBank3 QString ""
            nozzleBank4 QString ""
            nozzleBank5 QString ""
            nozzleBankExist bool false
            feedTwice bool false
            logWrite bool false
            originFix int 0
            movingSpeed int 0
            leftBankName QString ""
            rightBankName QString ""
            head1Enable bool false
            head2Enable bool false)"},
        {"PageEvent", PageEvent::pageEventSolo, 6, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty
            currentPage QString ""
            filePage QString "manual"
            pageSize QString "normal"
            setModify bool false)"},
        {"EditEvent", EditEvent::editEventSolo, 27, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty
            fileSaved bool false
            dbSync bool false
            panelDomain QString ""
            fiducialType QString ""
            pcbAngle double 0
            cdntMode int 0
            compListExist int 0
            pcbThickness double 0
            pcbLeftBottomX double 0
            pcbLeftBottomY double 0
            pcbRightBottomX double 0
            pcbRightBottomY double 0
            panelLeftTopX double 0
            panelLeftTopY double 0
            panelLeftBottomX double 0
            panelLeftBottomY double 0
            panelRightBottomX double 0
            panelRightBottomY double 0
            currentPage QString ""
            currentFile QString " "
            modifyPcbColRow bool false
            usbCount int 0
            manualAdd bool false
            cameraCross QString "original"
            fixList QList<QString> empty)"},
        {"WorkEvent", WorkEvent::workEventSolo, 23, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty
            dbSync bool false
            pcbThinkness double 0
            currentPage QString "work"
            currentFile QString " "
            affineCoe QString ""
            movingSpeed int 0
            controlSpeedPercentage int 0
            workState QString ""
            pause bool true
            stepMode bool false
            pcbAnchorHistory bool false
            runpyDraw bool false
            currentPanelNum int 0
            currentCompNum int -1
            sumCompNum int -1
            affineAngle double 0
            head1Num int 0
            head2Num int 0
            standbyBusy bool false
            filesFlushing bool false
            refusal QString "")"},
        {"AssembleEvent", AssembleEvent::AssembleEventSolo, 11, R"(
            busy bool false
            comp1 QSqlRecord empty
            comp2 QSqlRecord empty
            result1 QVariantMap empty
            result2 QVariantMap empty
            globalSpeed int 100
            pcbThinkness double 0
            affine QString ""
            affineAngle double 0
            placing int 0
            anchorStand int -1)"},
        {"SecurityEvent", SecurityEvent::SecurityEventSolo, 14, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty
            srvResult QVariantMap empty
            safeCover bool true
            keyStart bool false
            airPum bool false
            lamp QString "Yellow"
            beep bool false
            refresh int 1000
            p1 int 0
            p2 int 0
            nozzle1Safe bool false
            nozzle2Safe bool false
            needleSafe bool false)"},
        {"ManualEvent", ManualEvent::ManualEventSolo, 3, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty
            currentPage QString "drivexyInit")"},
        {"LibraryEvent", LibraryEvent::LibraryEventSolo, 3, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty
            currentPage QString "materielInit")"},
        {"SettingEvent", SettingEvent::SettingEventSolo, 9, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty
            currentPage QString "platformInit"
            dbSync bool true
            vibrationFeederMaterial QString ""
            trayMaterial QString ""
            bulkModel QString ""
            bulkMaterial QString ""
            fixList QList<QString> empty)"},
        {"ToolsEvent", ToolsEvent::ToolsEventSolo, 24, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty
            currentPage QString "ccdInit"
            nzlHghRight1 int 0
            nzlHghWrong1 int 0
            nzlCcdRight1 int 0
            nzlCcdWrong1 int 0
            nzlAge1 bool false
            nzlHghRight2 int 0
            nzlHghWrong2 int 0
            nzlCcdRight2 int 0
            nzlCcdWrong2 int 0
            nzlAge2 bool false
            needleRight int 0
            needleWrong int 0
            needleAge bool false
            moveOpt QString "Stop"
            peelAge bool false
            pickPos QPointF (0, 0)
            dcamScale double 0
            angle double 0
            length double 0
            width double 0
            center QPointF (0, 0))"},
        {"LogEvent", LogEvent::LogEventSolo, 3, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty
            currentPage QString "workLog")"},
        {"DialogEvent", DialogEvent::DialogEventSolo, 3, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty
            infoDialog int 0)"},
        {"BootEvent", BootEvent::BootEventSolo, 2, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty)"},
        {"SpecialEvent", SpecialEvent::SpecialEventSolo, 37, R"(
            cppMsg QVariantMap empty
            qmlMsg QVariantMap empty
            ccd1Busy bool false
            ccd2Busy bool false
            ccd1Comp QSqlRecord empty
            ccd2Comp QSqlRecord empty
            dcamBusy bool false
            dcamAbort bool false
            dcam1Comp QSqlRecord empty
            dcam2Comp QSqlRecord empty
            comp1Out QVariantMap empty
            comp2Out QVariantMap empty
            safe1Busy bool false
            safe2Busy bool false
            safe1Comp QSqlRecord empty
            safe2Comp QSqlRecord empty
            safe1Out QVariantMap empty
            safe2Out QVariantMap empty
            affineBusy bool false
            affinePts QVariantList empty
            affineTmp QVariantList empty
            affineSeek QVariantMap empty
            affineOut QVariantMap empty
            rplNzlBusy bool false
            rplNzlChl int 0
            rplNzlType QString ""
            rplNzlOK bool false
            originFixBusy bool false
            originFixOK bool false
            fixStackBusy bool false
            stackList QList<QString> empty
            failList QString ""
            findBulkBusy bool false
            bulkName QString ""
            bulkClear QString ""
            bulkOut QVariantMap empty
            bulkList QList<QVariantMap> empty)"},
        {"ImgEvent", ImgEvent::imgEventSolo, 6, R"(
            cppMsg QVariantMap empty
            ucamExp double 20
            ucamFocus int 50
            dcamExp double 1.66
            dcamFocus int 50
            queue QString "")"}};
    // Returns a reference to the static list, so callers iterate it without copying the fifteen
    // tables.
    return tables;
}
}

// Qt Test runs the private slots in declaration order, and all of them work on the same shared
// Event objects. The table check therefore comes first, while every property still holds its
// construction value, and later slots that change a checked value mostly put it back.
class TestEvents : public QObject
{
    Q_OBJECT
private slots:
    // Every property of the fifteen objects: name, type and value after construction, and no other.
    void everyPropertyAsSpecified_data()
    {
        QTest::addColumn<QObject*>("object");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("initial");
        for (const ClassTable& table : classTables()) {
            for (const QString& row : rowsOf(table)) {
                // The first two space-separated words give name and type, and section() keeps
                // everything from the third word to the end as the value. For example, "center
                // QPointF (0, 0)" becomes center, QPointF and "(0, 0)".
                const QStringList cells = row.split(QLatin1Char(' ')).mid(0, 2) << row.section(QLatin1Char(' '), 2);
                QTest::newRow(qPrintable(QString("%1.%2").arg(table.name, cells[0])))
                    << table.object << cells[0] << cells[1] << cells[2];
            }
        }
    }

    void everyPropertyAsSpecified()
    {
        QFETCH(QObject*, object);
        QFETCH(QString, property);
        QFETCH(QString, type);
        QFETCH(QString, initial);
        const QMetaObject* meta = object->metaObject();
        // indexOfProperty returns -1 for an unknown name. Indices below propertyOffset belong to
        // inherited properties such as objectName, so only properties the class declares itself
        // pass the check.
        const int index = meta->indexOfProperty(qPrintable(property));
        QVERIFY2(index >= meta->propertyOffset(), "no such property");
        // Compares the declared type name as the meta-object reports it, for example "QVariantMap"
        // or "double", with the table's type column.
        QCOMPARE(QString::fromLatin1(meta->property(index).typeName()), type);
        // The live value is read through the property system and rendered by shown(), so the
        // comparison uses the same text form as the table.
        QCOMPARE(shown(meta->property(index).read(object)), initial);
    }

    void propertyCountPerClass_data()
    {
        QTest::addColumn<QObject*>("object");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        // Each class gets one row carrying both its stated count and the number of lines in its
        // table, so a table that gains or loses a line without its count being updated fails here.
        for (const ClassTable& table : classTables())
            QTest::newRow(table.name) << table.object << table.count << rowsOf(table).size();
    }

    void propertyCountPerClass()
    {
        QFETCH(QObject*, object);
        QFETCH(int, count);
        QFETCH(int, rows);
        // Catches a mismatch between a table and its own count before the meta-object is
        // consulted.
        QCOMPARE(rows, count);
        // Subtracting propertyOffset counts only the class's own properties, leaving out QObject's
        // objectName.
        QCOMPARE(object->metaObject()->propertyCount() - object->metaObject()->propertyOffset(), count);
    }

    // Every property of every Event object reads, writes and signals through Qt's property system,
    // and writing the current value signals exactly once.
    void everyPropertyFollowsThePattern()
    {
        // Fifteen objects, the same set as the tables.
        QObject* all[] = {DatabaseEvent::dbEventSolo, PageEvent::pageEventSolo, EditEvent::editEventSolo,
                          WorkEvent::workEventSolo, AssembleEvent::AssembleEventSolo, SecurityEvent::SecurityEventSolo,
                          ManualEvent::ManualEventSolo, LibraryEvent::LibraryEventSolo, SettingEvent::SettingEventSolo,
                          ToolsEvent::ToolsEventSolo, LogEvent::LogEventSolo, DialogEvent::DialogEventSolo,
                          BootEvent::BootEventSolo, SpecialEvent::SpecialEventSolo, ImgEvent::imgEventSolo};
        int checked = 0;
        for (QObject* obj : all) {
            const QMetaObject* meta = obj->metaObject();
            // Starts at propertyOffset so that inherited QObject properties are not written.
            for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
                const QMetaProperty prop = meta->property(i);
                const QString where = QString("%1.%2").arg(meta->className(), prop.name());
                QVERIFY2(prop.isReadable() && prop.hasNotifySignal(), qPrintable(where));
                // queue is the one property expected to be read-only. It is checked for that and
                // then skipped, so it adds nothing to checked.
                if (QByteArray(prop.name()) == "queue") {
                    QVERIFY(!prop.isWritable());
                    continue;
                }
                QVERIFY2(prop.isWritable(), qPrintable(where));
                // The spy is created before the write so that it records only the notification
                // caused by that write.
                QSignalSpy spy(obj, prop.notifySignal());
                // Writes back the value just read. Exactly one notification is expected, so
                // setters must emit even when the value does not change.
                QVERIFY2(prop.write(obj, prop.read(obj)), qPrintable(where));
                QVERIFY2(spy.count() == 1, qPrintable(where));
                ++checked;
            }
        }
        // With the counts in the tables, 219 properties minus the one queue gives 218 writes. The
        // floor of 150 fails if the loop silently visits far fewer properties.
        QVERIFY(checked > 150);
    }

    void qmlWritesThroughTheSetter()
    {
        QQmlEngine engine;
        // Exposes the PageEvent object to QML under the name pageEvent, so the expression below
        // goes through the meta-object property path rather than a direct C++ call.
        engine.rootContext()->setContextProperty("pageEvent", PageEvent::pageEventSolo.get());
        QStringList seen;
        // Keeps the returned connection so that the lambda, which captures the local list, can be
        // disconnected before the function returns.
        auto conn = PageEvent::pageEventSolo->currentPageChangedWith([&](const QString& v) { seen << v; });
        QQmlExpression expr(engine.rootContext(), nullptr, "pageEvent.currentPage = 'tools'; pageEvent.currentPage");
        QCOMPARE(expr.evaluate().toString(), QString("tools"));
        // Exactly one entry, so the QML assignment calls the setter once and passes the new text
        // to the listener.
        QCOMPARE(seen, QStringList{"tools"});
        // currentPage is left at "tools", which is not a value any later slot checks.
        QObject::disconnect(conn);
    }

    void setterEmitsForUnchangedValue()
    {
        // lamp starts as "Yellow" according to the SecurityEvent table, so each write below
        // repeats the current value.
        SecurityEvent* sec = SecurityEvent::SecurityEventSolo;
        QSignalSpy spy(sec, &SecurityEvent::lampChanged);
        sec->lampSet(QStringLiteral("Yellow"));
        sec->lampSet(QStringLiteral("Yellow"));
        // Two identical writes give two signals, so the setter does not compare against the stored
        // value.
        QCOMPARE(spy.count(), 2);
        // setProperty goes through the meta-object, the path QML uses, and it must also emit for
        // an unchanged value; that makes the third signal.
        QVERIFY(sec->setProperty("lamp", QStringLiteral("Yellow")));
        QCOMPARE(spy.count(), 3);
    }

    void changedWithTakesValueOrNothing()
    {
        PageEvent* page = PageEvent::pageEventSolo;
        QStringList seen;
        int bare = 0;
        // pageSizeChangedWith accepts both a callable taking the new value and one taking nothing.
        // Both are called on every write.
        page->pageSizeChangedWith([&](const QString& v) { seen << v; });
        page->pageSizeChangedWith([&]() { ++bare; });
        page->pageSizeSet(QStringLiteral("max"));
        page->pageSizeSet(QStringLiteral("max"));
        QCOMPARE(seen, (QStringList{"max", "max"}));
        QCOMPARE(bare, 2);
        // Puts pageSize back to "normal", its construction value in the PageEvent table.
        page->pageSizeSet(QStringLiteral("normal"));
    }

    // A listener that writes the map again must not change what the remaining listeners receive.
    void nestedWriteKeepsOuterMessage()
    {
        ManualEvent* ev = ManualEvent::ManualEventSolo;
        QList<QVariantMap> second;
        bool rewritten = false;
        ev->onCppMsgChanged([&](const QVariantMap& msg) {
            // The flag limits the rewrite to one time, and checking for "outer" keeps the nested
            // "inner" delivery from triggering it.
            if (!rewritten && msg.value("head") == "outer") {
                rewritten = true;
                ev->cppMsg({{"head", "inner"}});
            }
        });
        ev->onCppMsgChanged([&](const QVariantMap& msg) { second << msg; });
        ev->cppMsg({{"head", "outer"}});
        // The second listener sees the nested "inner" write in full before the outer delivery
        // reaches it, and then still receives "outer", not the overwritten stored map.
        QCOMPARE(second.size(), 2);
        QCOMPARE(second.at(0).value("head").toString(), QString("inner"));
        QCOMPARE(second.at(1).value("head").toString(), QString("outer"));
        // The stored map ends as "inner", because that write came last even though its delivery
        // finished first.
        QCOMPARE(ev->cppMsgGet().value("head").toString(), QString("inner"));
    }

    void nestedPropertyWriteKeepsOuterValue()
    {
        WorkEvent* ev = WorkEvent::workEventSolo;
        QStringList later;
        bool once = false;
        ev->workStateChangedWith([&](const QString& v) {
            if (!once && v == "active") {
                once = true;
                ev->workStateSet(QStringLiteral("init"));
            }
        });
        ev->workStateChangedWith([&](const QString& v) { later << v; });
        ev->workStateSet(QStringLiteral("active"));
        // Same ordering for a plain property: the nested write is delivered first, and the outer
        // listener call still carries "active".
        QCOMPARE(later, (QStringList{"init", "active"}));
        // Puts workState back to the empty text from the WorkEvent table.
        ev->workStateSet(QString());
    }

    void sameMapDeliveredTwice()
    {
        BootEvent* ev = BootEvent::BootEventSolo;
        QSignalSpy spy(ev, &BootEvent::cppMsgChanged);
        // Two equal empty maps in a row both notify, so message writes are not deduplicated.
        ev->cppMsg({});
        ev->cppMsg({});
        QCOMPARE(spy.count(), 2);
    }

    void assembleSpeeds_data()
    {
        QTest::addColumn<QVariant>("s1");  // invalid: empty record
        QTest::addColumn<QVariant>("s2");
        QTest::addColumn<int>("global");
        QTest::addColumn<int>("chl");
        QTest::addColumn<int>("pick");
        QTest::addColumn<int>("place");
        // Columns are the two records' speeds, the global percentage, the channel, and the pick
        // and place speeds the rows expect.
        QTest::newRow("both 100, chl 0") << QVariant(100) << QVariant(100) << 100 << 0 << 100 << 100;
        QTest::newRow("both 100, chl 2") << QVariant(100) << QVariant(100) << 100 << 2 << 100 << 100;
        // 75 at a global speed of 50 would be 37.5; the row expects 37, so the product is
        // truncated.
        QTest::newRow("truncates") << QVariant(75) << QVariant(75) << 50 << 1 << 37 << 37;
        QTest::newRow("60/80 chl 1") << QVariant(60) << QVariant(80) << 100 << 1 << 60 << 60;
        QTest::newRow("60/80 chl 2") << QVariant(60) << QVariant(80) << 100 << 2 << 60 << 80;
        QTest::newRow("60/80 chl 0") << QVariant(60) << QVariant(80) << 100 << 0 << 60 << 60;
        // With no record for comp2, the row expects place at 100, as if an empty record counted as
        // full speed.
        QTest::newRow("empty comp2 counts 100") << QVariant(90) << QVariant() << 100 << 2 << 90 << 100;
        // For channel 3 the rows expect 10 regardless of the records, and 5 at a global speed of
        // 50, so only the global percentage scales it.
        QTest::newRow("other channel") << QVariant(60) << QVariant(80) << 100 << 3 << 10 << 10;
        QTest::newRow("other channel, half speed") << QVariant(60) << QVariant(80) << 50 << 3 << 5 << 5;
        // A text speed is expected to give 0 for both pick and place.
        QTest::newRow("not a number") << QVariant("fast") << QVariant(80) << 100 << 1 << 0 << 0;
    }

    void assembleSpeeds()
    {
        QFETCH(QVariant, s1);
        QFETCH(QVariant, s2);
        QFETCH(int, global);
        QFETCH(int, chl);
        QFETCH(int, pick);
        QFETCH(int, place);
        AssembleEvent* ev = AssembleEvent::AssembleEventSolo;
        // An invalid QVariant becomes a record with no fields at all, not a MovingSpeed field
        // holding a null value.
        ev->comp1Set(s1.isValid() ? speedRecord(s1) : QSqlRecord());
        ev->comp2Set(s2.isValid() ? speedRecord(s2) : QSqlRecord());
        ev->globalSpeedSet(global);
        QCOMPARE(ev->pickSpeed(chl), pick);
        QCOMPARE(ev->placeSpeed(chl), place);
        // Resets globalSpeed to 100, its construction value. comp1 and comp2 keep the last row's
        // records.
        ev->globalSpeedSet(100);
    }

    void imageQueueCountsPerId()
    {
        ImgEvent* img = ImgEvent::imgEventSolo;
        // Before any enqueue the queue property is an empty text.
        QCOMPARE(img->queueGet(), QString());
        // An id that was never enqueued still gets a URL, with count 0. The URL uses the second
        // argument and that id's enqueue count.
        QCOMPARE(img->filter("", "fiducialTemp"), QString("image://queue/fiducialTemp/0"));
        QSignalSpy spy(img, &ImgEvent::queueChanged);
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        QImage blue(4, 4, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        img->enqueue("UcamPreview", red);
        QCOMPARE(img->filter("", "UcamPreview"), QString("image://queue/UcamPreview/1"));
        img->enqueue("DcamPreview", blue);
        // The first argument does not change the result: the URL still names UcamPreview with its
        // count of 1.
        QCOMPARE(img->filter("DcamPreview", "UcamPreview"), QString("image://queue/UcamPreview/1"));
        img->enqueue("UcamPreview", blue);
        // A second enqueue under the same id raises its count to 2, so QML sees a new URL and
        // requests the image again.
        QCOMPARE(img->filter("anything", "UcamPreview"), QString("image://queue/UcamPreview/2"));
        QCOMPARE(spy.count(), 3);
        // Each enqueue emits queueChanged with the id just stored, so the second signal carries
        // DcamPreview.
        QCOMPARE(spy.at(1).at(0).toString(), QString("DcamPreview"));
        // The property holds the id of the most recent enqueue.
        QCOMPARE(img->queueGet(), QString("UcamPreview"));
        // The number after the slash does not select an older image; the newest image for the id
        // comes back, here the blue one.
        QCOMPARE(img->dequeue("UcamPreview/17").pixel(0, 0), blue.pixel(0, 0));
        // Dequeuing does not remove the image, so two reads return equal images.
        QCOMPARE(img->dequeue("UcamPreview"), img->dequeue("UcamPreview"));
        // An unknown id gives a null image.
        QVERIFY(img->dequeue("nothing").isNull());
        QSize untouched(-5, -5);
        // The provider returns the stored image at full size, ignoring the 1x1 requested size, and
        // leaves the size out-parameter untouched.
        QCOMPARE(img->imageProvider->requestImage("DcamPreview/1", &untouched, QSize(1, 1)).size(), QSize(4, 4));
        QCOMPARE(untouched, QSize(-5, -5));
        QCOMPARE(img->imageProviderName(), QString("queue"));
    }

    // The QML engine deletes the provider it was given; publishing and fetching must go on working.
    void queueOutlivesProvider()
    {
        ImgEvent* img = ImgEvent::imgEventSolo;
        // Deletes the provider as an engine would on destruction, then clears the pointer so the
        // Event object does not keep a dangling one. This slot is declared last, so no earlier
        // slot uses the provider after this.
        delete img->imageProvider;
        img->imageProvider = nullptr;
        QImage grey(2, 2, QImage::Format_Grayscale8);
        grey.fill(7);
        img->enqueue("afterEngine", grey);
        QCOMPARE(img->dequeue("afterEngine").size(), QSize(2, 2));
    }
};

// Generates a main that creates a core application and runs every private slot. The moc include
// below supplies the meta-object for the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestEvents)
#include "test_events.moc"
