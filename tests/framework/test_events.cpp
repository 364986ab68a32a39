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
QSqlRecord speedRecord(const QVariant& speed)
{
    QSqlRecord rec;
    QSqlField field(QStringLiteral("MovingSpeed"), QVariant::Int);
    field.setValue(speed);
    rec.append(field);
    return rec;
}
}

class TestEvents : public QObject
{
    Q_OBJECT
private slots:
    void initialValues_data()
    {
        QTest::addColumn<QObject*>("object");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("initial");
        QTest::newRow("currentPage") << (QObject*)PageEvent::pageEventSolo.get() << "currentPage" << QVariant(QString(""));
        QTest::newRow("filePage") << (QObject*)PageEvent::pageEventSolo.get() << "filePage" << QVariant(QString("manual"));
        QTest::newRow("lamp") << (QObject*)SecurityEvent::SecurityEventSolo.get() << "lamp" << QVariant(QString("Yellow"));
        QTest::newRow("refresh") << (QObject*)SecurityEvent::SecurityEventSolo.get() << "refresh" << QVariant(1000);
        QTest::newRow("pause") << (QObject*)WorkEvent::workEventSolo.get() << "pause" << QVariant(true);
        QTest::newRow("currentFile") << (QObject*)WorkEvent::workEventSolo.get() << "currentFile" << QVariant(QString(" "));
        QTest::newRow("globalSpeed") << (QObject*)AssembleEvent::AssembleEventSolo.get() << "globalSpeed" << QVariant(100);
        QTest::newRow("moveOpt") << (QObject*)ToolsEvent::ToolsEventSolo.get() << "moveOpt" << QVariant(QString("Stop"));
        QTest::newRow("dbSync") << (QObject*)SettingEvent::SettingEventSolo.get() << "dbSync" << QVariant(true);
        QTest::newRow("sncode") << (QObject*)DatabaseEvent::dbEventSolo.get() << "sncode" << QVariant(QString("583164"));
        QTest::newRow("cameraCross") << (QObject*)EditEvent::editEventSolo.get() << "cameraCross" << QVariant(QString("original"));
        QTest::newRow("dcamExp") << (QObject*)ImgEvent::imgEventSolo.get() << "dcamExp" << QVariant(1.66);
        QTest::newRow("ucamFocus") << (QObject*)ImgEvent::imgEventSolo.get() << "ucamFocus" << QVariant(50);
    }

    void initialValues()
    {
        QFETCH(QObject*, object);
        QFETCH(QString, property);
        QFETCH(QVariant, initial);
        QCOMPARE(object->property(qPrintable(property)), initial);
    }

    // Every property of every Event object reads, writes and signals through Qt's property system,
    // and writing the current value signals exactly once.
    void everyPropertyFollowsThePattern()
    {
        QObject* all[] = {DatabaseEvent::dbEventSolo, PageEvent::pageEventSolo, EditEvent::editEventSolo,
                          WorkEvent::workEventSolo, AssembleEvent::AssembleEventSolo, SecurityEvent::SecurityEventSolo,
                          ManualEvent::ManualEventSolo, LibraryEvent::LibraryEventSolo, SettingEvent::SettingEventSolo,
                          ToolsEvent::ToolsEventSolo, LogEvent::LogEventSolo, DialogEvent::DialogEventSolo,
                          BootEvent::BootEventSolo, SpecialEvent::SpecialEventSolo, ImgEvent::imgEventSolo};
        int checked = 0;
        for (QObject* obj : all) {
            const QMetaObject* meta = obj->metaObject();
            for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
                const QMetaProperty prop = meta->property(i);
                const QString where = QString("%1.%2").arg(meta->className(), prop.name());
                QVERIFY2(prop.isReadable() && prop.hasNotifySignal(), qPrintable(where));
                if (QByteArray(prop.name()) == "queue") {
                    QVERIFY(!prop.isWritable());
                    continue;
                }
                QVERIFY2(prop.isWritable(), qPrintable(where));
                QSignalSpy spy(obj, prop.notifySignal());
                QVERIFY2(prop.write(obj, prop.read(obj)), qPrintable(where));
                QVERIFY2(spy.count() == 1, qPrintable(where));
                ++checked;
            }
        }
        QVERIFY(checked > 150);
    }

    void qmlWritesThroughTheSetter()
    {
        QQmlEngine engine;
        engine.rootContext()->setContextProperty("pageEvent", PageEvent::pageEventSolo.get());
        QStringList seen;
        auto conn = PageEvent::pageEventSolo->currentPageChangedWith([&](const QString& v) { seen << v; });
        QQmlExpression expr(engine.rootContext(), nullptr, "pageEvent.currentPage = 'tools'; pageEvent.currentPage");
        QCOMPARE(expr.evaluate().toString(), QString("tools"));
        QCOMPARE(seen, QStringList{"tools"});
        QObject::disconnect(conn);
    }

    void setterEmitsForUnchangedValue()
    {
        SecurityEvent* sec = SecurityEvent::SecurityEventSolo;
        QSignalSpy spy(sec, &SecurityEvent::lampChanged);
        sec->lampSet(QStringLiteral("Yellow"));
        sec->lampSet(QStringLiteral("Yellow"));
        QCOMPARE(spy.count(), 2);
        QVERIFY(sec->setProperty("lamp", QStringLiteral("Yellow")));
        QCOMPARE(spy.count(), 3);
    }

    void changedWithTakesValueOrNothing()
    {
        PageEvent* page = PageEvent::pageEventSolo;
        QStringList seen;
        int bare = 0;
        page->pageSizeChangedWith([&](const QString& v) { seen << v; });
        page->pageSizeChangedWith([&]() { ++bare; });
        page->pageSizeSet(QStringLiteral("max"));
        page->pageSizeSet(QStringLiteral("max"));
        QCOMPARE(seen, (QStringList{"max", "max"}));
        QCOMPARE(bare, 2);
        page->pageSizeSet(QStringLiteral("normal"));
    }

    // A listener that writes the map again must not change what the remaining listeners receive.
    void nestedWriteKeepsOuterMessage()
    {
        ManualEvent* ev = ManualEvent::ManualEventSolo;
        QList<QVariantMap> second;
        bool rewritten = false;
        ev->onCppMsgChanged([&](const QVariantMap& msg) {
            if (!rewritten && msg.value("head") == "outer") {
                rewritten = true;
                ev->cppMsg({{"head", "inner"}});
            }
        });
        ev->onCppMsgChanged([&](const QVariantMap& msg) { second << msg; });
        ev->cppMsg({{"head", "outer"}});
        QCOMPARE(second.size(), 2);
        QCOMPARE(second.at(0).value("head").toString(), QString("inner"));
        QCOMPARE(second.at(1).value("head").toString(), QString("outer"));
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
        QCOMPARE(later, (QStringList{"init", "active"}));
        ev->workStateSet(QString());
    }

    void sameMapDeliveredTwice()
    {
        BootEvent* ev = BootEvent::BootEventSolo;
        QSignalSpy spy(ev, &BootEvent::cppMsgChanged);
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
        QTest::newRow("both 100, chl 0") << QVariant(100) << QVariant(100) << 100 << 0 << 100 << 100;
        QTest::newRow("both 100, chl 2") << QVariant(100) << QVariant(100) << 100 << 2 << 100 << 100;
        QTest::newRow("truncates") << QVariant(75) << QVariant(75) << 50 << 1 << 37 << 37;
        QTest::newRow("60/80 chl 1") << QVariant(60) << QVariant(80) << 100 << 1 << 60 << 60;
        QTest::newRow("60/80 chl 2") << QVariant(60) << QVariant(80) << 100 << 2 << 60 << 80;
        QTest::newRow("60/80 chl 0") << QVariant(60) << QVariant(80) << 100 << 0 << 60 << 60;
        QTest::newRow("empty comp2 counts 100") << QVariant(90) << QVariant() << 100 << 2 << 90 << 100;
        QTest::newRow("other channel") << QVariant(60) << QVariant(80) << 100 << 3 << 10 << 10;
        QTest::newRow("other channel, half speed") << QVariant(60) << QVariant(80) << 50 << 3 << 5 << 5;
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
        ev->comp1Set(s1.isValid() ? speedRecord(s1) : QSqlRecord());
        ev->comp2Set(s2.isValid() ? speedRecord(s2) : QSqlRecord());
        ev->globalSpeedSet(global);
        QCOMPARE(ev->pickSpeed(chl), pick);
        QCOMPARE(ev->placeSpeed(chl), place);
        ev->globalSpeedSet(100);
    }

    void imageQueueCountsPerId()
    {
        ImgEvent* img = ImgEvent::imgEventSolo;
        QCOMPARE(img->queueGet(), QString());
        QCOMPARE(img->filter("", "fiducialTemp"), QString("image://queue/fiducialTemp/0"));
        QSignalSpy spy(img, &ImgEvent::queueChanged);
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        QImage blue(4, 4, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        img->enqueue("UcamPreview", red);
        QCOMPARE(img->filter("", "UcamPreview"), QString("image://queue/UcamPreview/1"));
        img->enqueue("DcamPreview", blue);
        QCOMPARE(img->filter("DcamPreview", "UcamPreview"), QString("image://queue/UcamPreview/1"));
        img->enqueue("UcamPreview", blue);
        QCOMPARE(img->filter("anything", "UcamPreview"), QString("image://queue/UcamPreview/2"));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(1).at(0).toString(), QString("DcamPreview"));
        QCOMPARE(img->queueGet(), QString("UcamPreview"));
        QCOMPARE(img->dequeue("UcamPreview/17").pixel(0, 0), blue.pixel(0, 0));
        QCOMPARE(img->dequeue("UcamPreview"), img->dequeue("UcamPreview"));
        QVERIFY(img->dequeue("nothing").isNull());
        QSize untouched(-5, -5);
        QCOMPARE(img->imageProvider->requestImage("DcamPreview/1", &untouched, QSize(1, 1)).size(), QSize(4, 4));
        QCOMPARE(untouched, QSize(-5, -5));
        QCOMPARE(img->imageProviderName(), QString("queue"));
    }

    // The QML engine deletes the provider it was given; publishing and fetching must go on working.
    void queueOutlivesProvider()
    {
        ImgEvent* img = ImgEvent::imgEventSolo;
        delete img->imageProvider;
        img->imageProvider = nullptr;
        QImage grey(2, 2, QImage::Format_Grayscale8);
        grey.fill(7);
        img->enqueue("afterEngine", grey);
        QCOMPARE(img->dequeue("afterEngine").size(), QSize(2, 2));
    }
};

QTEST_GUILESS_MAIN(TestEvents)
#include "test_events.moc"
