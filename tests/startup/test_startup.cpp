// The whole start-up of the program against a private copy of the install directory and a private
// work directory: the test re-runs itself with both in its environment, so the Python side, which
// reads them once when its interpreter starts, sees the same directories as the program.
// The simulator's headers go first: they use a member named like a Qt keyword macro.
#include "simulator.h"
#include "world.h"

#include "eventobjects.h"
#include "paths.h"
#include "quitsafety.h"
#include "socket.h"
#include "startup.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

const char childFlag[] = "DAVADI_STARTUP_TEST_CHILD";

const QStringList publishedNames{
    "runpy", "runhal", "settingDB", "logDB", "libraryDB", "workfileDB", "editfileDB", "systemDB", "versionDB", "dbEvent", "securityEvent", "pageEvent", "bootEvent", "dialogEvent", "editEvent", "workEvent",
    "libraryEvent", "manualEvent", "settingEvent", "toolsEvent", "logEvent", "imgEvent", "assembleEvent",
    "specialEvent"};

// Changes one stored value of a database of the private install directory before start-up reads it.
bool storeValue(const QString& file, const QString& sql)
{
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-edit"));
        db.setDatabaseName(Paths::appDir() + file);
        QSqlQuery query(db);
        done = db.open() && query.exec(sql) && query.numRowsAffected() == 1;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test-edit"));
    return done;
}

QString logText()
{
    QString text;
    QDirIterator files(Paths::workDir() + QStringLiteral("log"), {QStringLiteral("*.log")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

}

class TestStartup : public QObject
{
    Q_OBJECT

    sim::Simulator simulator{0.0};
    std::unique_ptr<Startup> startup;
    QStringList order;

private slots:
    void initTestCase()
    {
        QVERIFY(Paths::appDir().startsWith(QDir::tempPath()));
        QVERIFY(storeValue(QStringLiteral("setting.db"),
                           QStringLiteral("UPDATE [SystemOptions] SET [Value] = 'SN-4711' WHERE [Name] = 'SNCode'")));
        QVERIFY(storeValue(QStringLiteral("version.db"),
                           QStringLiteral("UPDATE [Options] SET [Value] = '9.9' WHERE [Name] = 'version'")));
        QVERIFY(simulator.start(0));
        // The machine's node models: the start-up machine's watchers read the cover and the keys.
        sim::installMachineNodes(simulator.core());
        Socket::configure(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), simulator.port());
        BootEvent::BootEventSolo->onCppMsgChanged([this](const QVariantMap& msg) {
            order << QStringLiteral("boot:") + msg.value(QStringLiteral("machine")).toString();
        });
        PageEvent::pageEventSolo->currentPageChangedWith(
            [this](const QString& page) { order << QStringLiteral("page:") + page; });
    }

    void cleanupTestCase() { simulator.stop(); }

    // Publishes everything under its name and loads the shell; the pages wait for the timers.
    void startsUp()
    {
        startup = std::make_unique<Startup>();
        QCOMPARE(startup->start(), 0);
        QQmlApplicationEngine* engine = startup->engine();
        for (const QString& name : publishedNames)
            QVERIFY2(engine->rootContext()->contextProperty(name).value<QObject*>(), qPrintable(name));
        QCOMPARE(engine->rootContext()->contextProperty(QStringLiteral("appDir")).toString(), Paths::appDir());
        QVERIFY(engine->imageProvider(QStringLiteral("queue")));
        QCOMPARE(engine->rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Q9"));
        QCOMPARE(PageEvent::pageEventSolo->currentPageGet(), QString());
        QVERIFY(order.isEmpty());
        // The settings were loaded before the window showed them.
        QCOMPARE(DatabaseEvent::dbEventSolo->sncodeGet(), QStringLiteral("SN-4711"));
        QCOMPARE(DatabaseEvent::dbEventSolo->versionGet(), QStringLiteral("9.9"));
        QStringList texts;
        QList<QQuickItem*> items{window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            texts << item->property("text").toString();
            items += item->childItems();
        }
        QVERIFY(texts.contains(QStringLiteral("SN-4711")));
        QVERIFY(texts.contains(QStringLiteral("9.9")));
    }

    // 50 ms: the start-up machine opens, then the manual page shows; 2000 ms: the lamp is set
    // again although it already is yellow. Before that only the cover watcher's first reading (the
    // seeded machine has a cover switch, closed) sets it, yellow too.
    void timersRunInOrder()
    {
        QVERIFY(startup);
        QElapsedTimer clock;
        clock.start();
        QList<QPair<qint64, QString>> lamps;
        const auto watch = connect(SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::lampChanged, this,
                                   [&](const QString& colour) { lamps << qMakePair(clock.elapsed(), colour); });
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 2000);
        QCOMPARE(order, (QStringList{"boot:open", "page:manual"}));
        QVERIFY(Startup::machines());
        QTRY_VERIFY_WITH_TIMEOUT(!lamps.isEmpty() && lamps.last().first >= 1800, 3000);
        disconnect(watch);
        QVERIFY2(lamps.size() <= 2, qPrintable(QString::number(lamps.size())));
        for (const auto& lamp : lamps)
            QCOMPARE(lamp.second, QStringLiteral("Yellow"));
    }

    // Log messages pass through "thread.message" into the day's log file of the work directory.
    void logLinesReachTheLogFile()
    {
        qDebug() << "start-up probe line";
        const QRegularExpression line(QStringLiteral(R"(\(\d{4}-\d{1,2}-\d{1,2} \d\d:\d\d:\d\d \) : start-up probe line)"));
        QTRY_VERIFY_WITH_TIMEOUT(line.match(logText()).hasMatch(), 3000);
    }

    // Quitting tells the machine to switch the air pump off before anything else goes.
    void quitSwitchesTheAirPumpOff()
    {
        QVERIFY(startup);
        simulator.core().clearTrace();
        QSignalSpy pump(SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::airPumChanged);
        QElapsedTimer clock;
        clock.start();
        startup->shutdown();
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(pump.count(), 1);
        QCOMPARE(pump.first().first().toBool(), false);
        QVERIFY(simulator.core().countBusOut(ExtCmd) >= 1);
        const auto frame = simulator.core().frameOf(ExtCmd);
        QCOMPARE(int(frame[0]), int(ExtCmd_AIR_PUMP));
        QCOMPARE(int(frame[2]), 0);
    }

    // Without a machine the quit path gives up within its budget instead of hanging.
    void quitWithoutMachineIsBounded()
    {
        simulator.stop();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!QuitSafety::airPumpOff(Startup::airPumpOffBudget));
        QVERIFY2(clock.elapsed() < Startup::airPumpOffBudget + 1500, qPrintable(QString::number(clock.elapsed())));
    }

    // A termination signal quits through the event loop, so the quit handler runs.
    void terminationSignalQuitsNormally()
    {
        QuitSafety::quitOnSignals();
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        bool fellBack = false;
        QTimer::singleShot(20, [] { ::raise(SIGTERM); });
        QTimer::singleShot(5000, [&fellBack] {
            fellBack = true;
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        QVERIFY(!fellBack);
        QCOMPARE(quitting.count(), 1);
    }

    // A user interface that fails to load ends start-up with -1 and arms no timer.
    void noRootObjectGivesMinusOne()
    {
        startup.reset();
        QTemporaryDir dir;
        QFile broken(dir.filePath(QStringLiteral("broken.qml")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("import QtQuick 2.4\nItem {\n");
        broken.close();
        order.clear();
        Startup::Options options;
        options.root = QUrl::fromLocalFile(broken.fileName());
        Startup failing(options);
        QCOMPARE(failing.start(), -1);
        QTest::qWait(200);
        QVERIFY(order.isEmpty());
    }
};

namespace {

bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(source, target))
            return false;
    }
    return true;
}

// Copies the assembled install directory into a temporary one and runs the tests in a child
// process that has it, and a fresh work directory, as its own.
int runInPrivateDirectories(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    const QString appDir = root.filePath(QStringLiteral("app/"));
    const QString workDir = root.filePath(QStringLiteral("work/"));
    if (!root.isValid() || !copyTree(Paths::appDir(), appDir) || !QDir().mkpath(workDir)) {
        qCritical("cannot prepare the private install directory from %s", qPrintable(Paths::appDir()));
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DAVADI_APP_DIR"), appDir);
    env.insert(QStringLiteral("DAVADI_WORK_DIR"), workDir);
    env.insert(QString::fromLatin1(childFlag), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
    if (!child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished(5000);
        qCritical("start-up test did not finish in time");
        return 1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty(childFlag))
        return runInPrivateDirectories(argc, argv);
    QApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup.moc"
