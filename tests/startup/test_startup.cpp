// The whole start-up of the program against a private copy of the install directory and a private
// work directory: the test re-runs itself with both in its environment, so the Python side, which
// reads them once when its interpreter starts, sees the same directories as the program.
// The simulator's headers go first: they use a member named like a Qt keyword macro.
#include "simulator.h"
#include "world.h"

#include "copytree.h"
#include "eventobjects.h"
#include "installcheck.h"
#include "logcapture.h"
#include "paths.h"
#include "quitsafety.h"
#include "runpy.h"
#include "socket.h"
#include "startup.h"
#include "stderrcapture.h"
#include "translationfile.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using testkit::LogCapture;

namespace {

const char childFlag[] = "DAVADI_STARTUP_TEST_CHILD";

bool damageFile(const QString& path, const QString& damage);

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

bool storeLanguage(const QString& language)
{
    return storeValue(
        QStringLiteral("setting.db"),
        QStringLiteral("UPDATE [SystemOptions] SET [Value] = '%1' WHERE [Name] = 'Language'").arg(language));
}

// The first column of the first row `sql` selects, or a null string.
QString storedText(const QString& file, const QString& sql)
{
    QString text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-read"));
        db.setDatabaseName(Paths::appDir() + file);
        QSqlQuery query(db);
        if (db.open() && query.exec(sql) && query.next())
            text = query.value(0).toString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test-read"));
    return text;
}

// Wraps the Python side's start and stop so that the test sees every call, in order.
const char recordThreadCalls[] = R"(
import thread
_thread_calls = []
def _recorded(name, original):
    def call(*args):
        _thread_calls.append(name)
        return original(*args)
    return call
thread.start = _recorded("start", thread.start)
thread.stop = _recorded("stop", thread.stop)
thread.recorded_calls = lambda: list(_thread_calls)
thread.clear_recorded_calls = lambda: _thread_calls.clear() or "ok"
)";

QStringList threadCalls()
{
    return RunPy::callFunc(QStringLiteral("thread.recorded_calls")).toStringList();
}

// What the Python side had been asked when the first window of the user interface came into being.
class FirstWindowWatch : public QObject
{
public:
    bool seen = false;
    QStringList callsThen;

protected:
    bool eventFilter(QObject* watched, QEvent*) override
    {
        if (!seen && qobject_cast<QQuickWindow*>(watched)) {
            seen = true;
            callsThen = threadCalls();
        }
        return false;
    }
};

// Every "text" an object tree holds: visual children, QObject children (popups and their content)
// and content items.
QStringList textsOf(QObject* root)
{
    QStringList texts;
    QSet<QObject*> seen;
    QList<QObject*> pending{root};
    while (!pending.isEmpty()) {
        QObject* object = pending.takeFirst();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        const QVariant text = object->property("text");
        if (text.userType() == QMetaType::QString)
            texts << text.toString();
        pending += object->children();
        if (auto* item = qobject_cast<QQuickItem*>(object))
            for (QQuickItem* child : item->childItems())
                pending << child;
        pending << object->property("contentItem").value<QObject*>();
    }
    return texts;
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

    sim::Simulator simulator{1.0};
    std::unique_ptr<Startup> startup;
    QStringList order;
    QMap<QString, int> settings; // settings of the lamp, buzzer and air-pump properties
    FirstWindowWatch firstWindow;

private slots:
    void initTestCase()
    {
        QVERIFY(Paths::appDir().startsWith(QDir::tempPath()));
        QVERIFY(storeValue(QStringLiteral("setting.db"),
                           QStringLiteral("UPDATE [SystemOptions] SET [Value] = 'SN-4711' WHERE [Name] = 'SNCode'")));
        QVERIFY(storeValue(QStringLiteral("version.db"),
                           QStringLiteral("UPDATE [Options] SET [Value] = '9.9' WHERE [Name] = 'version'")));
        QVERIFY(RunPy::evalScript(QString::fromLatin1(recordThreadCalls)));
        qApp->installEventFilter(&firstWindow);
        QVERIFY(simulator.start(0));
        // The machine's node models: the start-up machine's watchers read the cover and the keys.
        sim::installMachineNodes(simulator.core());
        Socket::configure(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), simulator.port());
        BootEvent::BootEventSolo->onCppMsgChanged([this](const QVariantMap& msg) {
            order << QStringLiteral("boot:") + msg.value(QStringLiteral("machine")).toString();
        });
        PageEvent::pageEventSolo->currentPageChangedWith(
            [this](const QString& page) { order << QStringLiteral("page:") + page; });
        SecurityEvent* security = SecurityEvent::SecurityEventSolo;
        security->lampChangedWith([this]() { ++settings["lamp"]; });
        security->beepChangedWith([this]() { ++settings["beep"]; });
        security->airPumChangedWith([this]() { ++settings["airPum"]; });
    }

    void cleanupTestCase() { simulator.stop(); }

    // ExtCmd frames the program wrote (Request) or the bridge sent on (BusOut), by command id.
    QMap<int, int> extCommands(sim::TraceEntry::Kind kind)
    {
        QMap<int, int> count;
        for (const sim::TraceEntry& e : simulator.core().trace())
            if (e.kind == kind && e.fid == ExtCmd && (kind != sim::TraceEntry::Request || e.opt == MSG_W))
                ++count[e.data[0]];
        return count;
    }

    QString trace()
    {
        QString text;
        for (const sim::TraceEntry& e : simulator.core().trace())
            if (e.fid == ExtCmd || e.fid == ExtState)
                text += QString::fromStdString(e.toString()) + QLatin1Char('\n');
        return text;
    }

    // Publishes everything under its name and loads the shell; the pages wait for the timers.
    void startsUp()
    {
        startup = std::make_unique<Startup>();
        QCOMPARE(startup->start(), 0);
        qApp->removeEventFilter(&firstWindow);
        // The Python side runs (log file, housekeeping) before any page can log or call it.
        QVERIFY(firstWindow.seen);
        QCOMPARE(firstWindow.callsThen, QStringList{"start"});
        QCOMPARE(threadCalls(), QStringList{"start"});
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
        QObject scope; // the handlers go with it, however the test ends
        const auto watch =
            connect(SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::lampChanged, &scope,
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

    // Every request for the lamp, the buzzer or the air pump goes out once: no more commands of each
    // than settings of its property, and none written to the bridge twice. The lamp and buzzer
    // frames the start-up repeats are two requests: the cover's first reading (cover handler:
    // yellow, then the buzzer off) and the lamp set again after 2 s.
    void startUpSendsEachRequestOnce()
    {
        QVERIFY(startup);
        QTRY_COMPARE_WITH_TIMEOUT(extCommands(sim::TraceEntry::Request).value(ExtCmd_BEEP), settings["beep"],
                                  5000);
        QTest::qWait(300);
        const QMap<int, int> written = extCommands(sim::TraceEntry::Request);
        QCOMPARE(extCommands(sim::TraceEntry::BusOut), written);
        QCOMPARE(settings["lamp"], 2);
        QVERIFY2(written.value(ExtCmd_RGB_LIGHT) <= settings["lamp"], qPrintable(trace()));
        QVERIFY2(written.value(ExtCmd_BEEP) <= settings["beep"], qPrintable(trace()));
        QVERIFY2(written.value(ExtCmd_AIR_PUMP) <= settings["airPum"], qPrintable(trace()));
        QVERIFY2(written.value(ExtCmd_DCAM_LIGHT) <= 1, qPrintable(trace()));
    }

    // The cover's state byte comes without a checksum: noise that turns it into another value, for
    // one reply at a time, shows no warning and sends no lamp or buzzer command while the program
    // stands idle.
    void idleNoiseSendsNothing()
    {
        QVERIFY(startup);
        simulator.core().clearTrace();
        QSignalSpy dialogs(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged);
        QSignalSpy cover(SecurityEvent::SecurityEventSolo.get(), &SecurityEvent::safeCoverChanged);
        // Closed (1) read as open (0), then as another closed value (3).
        for (const int param : {0, 0x0200, 0, 0x0200}) {
            sim::Fault noise{sim::FaultKind::Garble};
            noise.fid = ExtState;
            noise.opt = MSG_R;
            noise.param = param;
            simulator.core().addFault(noise);
            QTRY_COMPARE_WITH_TIMEOUT(simulator.core().faultsArmed(), 0, 2000);
        }
        const int reads = simulator.core().countRequests(MSG_R, ExtState);
        QTRY_VERIFY_WITH_TIMEOUT(simulator.core().countRequests(MSG_R, ExtState) >= reads + 2, 2000);
        QVERIFY2(extCommands(sim::TraceEntry::Request).isEmpty(), qPrintable(trace()));
        QCOMPARE(simulator.core().countBusOut(ExtCmd), 0);
        QCOMPARE(cover.count(), 0);
        QCOMPARE(dialogs.count(), 0);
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
        // Through the event loop, as the program quits: the handler hangs on aboutToQuit.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(threadCalls(), (QStringList{"start", "stop"}));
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
        // Both timers die with the test: the signal usually ends the loop first, and a timer left
        // running would fire in a later test's wait, into this frame gone.
        QObject scope;
        QTimer::singleShot(20, &scope, [] { ::raise(SIGTERM); });
        QTimer::singleShot(5000, &scope, [&fellBack] {
            fellBack = true;
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        QVERIFY(!fellBack);
        QCOMPARE(quitting.count(), 1);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage:";
        QTest::newRow("short help") << QStringList{"-h"} << 0 << "--version";
        QTest::newRow("help with Qt's options") << QStringList{"--help-all"} << 0 << "--version";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "davadi " DAVADI_VERSION "\n";
        QTest::newRow("nothing") << QStringList{} << -1 << "";
        QTest::newRow("Qt's own options") << QStringList{"-platform", "offscreen"} << -1 << "";
        QTest::newRow("help names the language") << QStringList{"--help"} << 0 << "--language <NAME>";
        QTest::newRow("a language starts") << QStringList{"--language", "english"} << -1 << "";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, answer);
        QString text;
        QTextStream out(&text);
        QCOMPARE(Startup::answerCommandLine(QStringList{"davadi"} + arguments, out), status);
        out.flush();
        QVERIFY2(answer.isEmpty() ? text.isEmpty() : text.contains(answer), qPrintable(text));
    }

    // The program answers and ends before anything that is set up ahead of main runs: neither engine
    // logs its start and no installed Python module is imported, also without a display.
    void programAnswersWithoutStarting_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("help") << "--help" << QByteArray("--version");
        QTest::newRow("version") << "--version" << QByteArray("davadi " DAVADI_VERSION "\n");
    }

    void programAnswersWithoutStarting()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, answer);
        QTemporaryDir app;
        const QString mark = app.filePath(QStringLiteral("imported"));
        QVERIFY(QDir(app.path()).mkpath(QStringLiteral("python")));
        QFile module(app.filePath(QStringLiteral("python/leavesmark.py")));
        QVERIFY(module.open(QIODevice::WriteOnly));
        module.write("open(r'" + QFile::encodeName(mark) + "', 'w').close()\n");
        module.close();
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("DAVADI_APP_DIR"), app.path() + QLatin1Char('/'));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("davadi.*=true"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(DAVADI_PROGRAM), {option});
        // A margin for a crowded machine: the answer itself takes milliseconds.
        if (!program.waitForFinished(60000)) {
            program.kill();
            program.waitForFinished(5000);
            QFAIL("the program started instead of answering");
        }
        const QByteArray said = program.readAllStandardError();
        QVERIFY2(said.isEmpty(), said.constData());
        QVERIFY(!QFile::exists(mark));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(program.readAllStandardOutput().contains(answer));
    }

    // The title bar's close button stops the Python side itself before it asks the program to quit.
    void closeButtonStopsThePythonSide()
    {
        QVERIFY(startup);
        QCOMPARE(RunPy::callFunc(QStringLiteral("thread.clear_recorded_calls")), QVariant("ok"));
        QObject* window = startup->engine()->rootObjects().value(0);
        QVERIFY(window);
        QVERIFY(QMetaObject::invokeMethod(window, "closeProgram"));
        QCOMPARE(threadCalls(), QStringList{"stop"});
        QTest::qWait(50);  // the quit request finds no running loop and ends nothing else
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

    // The texts follow the configured language: English from its file; the Chinese file only
    // replaces the texts that are not Chinese at their source; a language without a file leaves
    // every text as it stands, and start-up goes on. A dialog built in C++ (the cover warning) is
    // translated as it is sent; the base widgets' words come out of the same file. "--language NAME"
    // sets that run's language, also what the pages read as the language; the stored one stays for
    // the next run.
    void language_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("shell");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QStringList>("widgets");
        const QStringList sourceWidgets{"message", "confirm", "Text Input", "range_θ",
                                        "top_xxx", "middle",  "bottom_xxx"};
        const QStringList chineseShell{"Q9",     "手动测试", "出厂设置", "工具",
                                       "贴装头", "上相机",   "XY驱动",   "吸气"};
        const QStringList englishShell{"Q9",   "Manual",     "Settings", "Tools",
                                       "Head", "Top camera", "XY drive", "Vacuum"};
        const QStringList englishWidgets{"Message", "OK",     "Text input", "Angle range",
                                         "Top",     "Middle", "Bottom"};
        const QStringList chineseWidgets{"消息", "确定", "文本输入", "角度范围", "顶部", "中部", "底部"};
        const QStringList none;
        QTest::newRow("english") << "english" << none << "english" << englishShell << "Cover open..."
                                 << englishWidgets;
        QTest::newRow("chinese") << "chinese" << none << "chinese" << chineseShell << "舱门打开..."
                                 << chineseWidgets;
        QTest::newRow("no such file")
            << "klingon" << none << "klingon" << chineseShell << "舱门打开..." << sourceWidgets;
        QTest::newRow("chinese for the run") << "english" << QStringList{"--language", "chinese"} << "chinese"
                                             << chineseShell << "舱门打开..." << chineseWidgets;
        QTest::newRow("english for the run") << "chinese" << QStringList{"--language=english"} << "english"
                                             << englishShell << "Cover open..." << englishWidgets;
        QTest::newRow("among Qt's options")
            << "chinese" << QStringList{"-platform", "offscreen", "--language", "english"} << "english"
            << englishShell << "Cover open..." << englishWidgets;
    }

    void language()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, arguments);
        QFETCH(QString, language);
        QFETCH(QStringList, shell);
        QFETCH(QString, cover);
        QFETCH(QStringList, widgets);
        startup.reset();
        QVERIFY(storeLanguage(stored));
        Startup::Options options = Startup::commandLineOptions(QStringList{"davadi"} + arguments);
        options.installMessageHandler = false;
        auto started = std::make_unique<Startup>(options);
        QCOMPARE(started->start(), 0);
        QCOMPARE(DatabaseEvent::dbEventSolo->languageGet(), language);
        auto* window = qobject_cast<QQuickWindow*>(started->engine()->rootObjects().value(0));
        QVERIFY(window);
        QCOMPARE(window->title(), shell.first());
        PageEvent::pageEventSolo->currentPageSet(QStringLiteral("manual"));
        QTRY_VERIFY_WITH_TIMEOUT(textsOf(window->contentItem()).contains(shell.last()), 3000);
        const QStringList shown = textsOf(window->contentItem());
        for (const QString& text : shell.mid(1))
            QVERIFY2(shown.contains(text), qPrintable(text));

        SecurityEvent::SecurityEventSolo->safeCoverSet(false);
        QTRY_VERIFY_WITH_TIMEOUT(textsOf(window->contentItem()).contains(cover), 3000);
        SecurityEvent::SecurityEventSolo->safeCoverSet(true);

        QStringList widgetTexts;
        for (const char* name : {"ConfirmBox", "PopUpSaveFile", "InputBoxForm", "SensorInfo"}) {
            QQmlComponent component(started->engine(),
                                    QUrl(QStringLiteral("qrc:/base/%1.qml").arg(QLatin1String(name))));
            std::unique_ptr<QObject> widget(component.create());
            QVERIFY2(widget, qPrintable(component.errorString()));
            widgetTexts += textsOf(widget.get());
        }
        for (const QString& word : widgets)
            QVERIFY2(widgetTexts.contains(word),
                     qPrintable(word + QStringLiteral(" in ") + widgetTexts.join(QLatin1Char('|'))));
        started.reset();
        QCOMPARE(storedText(QStringLiteral("setting.db"),
                            QStringLiteral("SELECT [Value] FROM [SystemOptions] WHERE [Name] = 'Language'")),
                 stored);
        QVERIFY(storeLanguage(QStringLiteral("english")));
    }

    // A translation is taken only as the build wrote it: a damaged, cut or absent file (or one
    // without its digest) is refused with a log line, and the program starts with its source texts
    // instead of failing in the first text it translates.
    void damagedTranslation_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("loads");
        QTest::newRow("intact") << "" << true;
        QTest::newRow("bytes flipped") << "flip" << false;
        QTest::newRow("truncated") << "truncate" << false;
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("missing file") << "remove" << false;
        QTest::newRow("directory in its place") << "directory" << false;
        QTest::newRow("digest missing") << "no digest" << false;
        QTest::newRow("digest of another file") << "other digest" << false;
    }

    void damagedTranslation()
    {
        QFETCH(QString, damage);
        QFETCH(bool, loads);
        startup.reset();
        const QString dir = Paths::appDir() + QStringLiteral("/language/");
        const QString file = dir + QStringLiteral("probe.qm");
        const QString digest = TranslationFile::digestPath(file);
        for (const QString& stale : {file, digest}) {
            QFile::remove(stale);
            QDir(stale).removeRecursively();
            QVERIFY(!QFileInfo::exists(stale));
        }
        QVERIFY(QFile::copy(dir + QStringLiteral("english.qm"), file));
        QVERIFY(QFile::copy(TranslationFile::digestPath(dir + QStringLiteral("english.qm")), digest));
        QVERIFY(damageFile(file, damage));
        if (damage == "no digest")
            QVERIFY(QFile::remove(digest));
        if (damage == "other digest") {
            QVERIFY(QFile::remove(digest));
            QVERIFY(QFile::copy(TranslationFile::digestPath(dir + QStringLiteral("chinese.qm")), digest));
        }

        LogCapture log;
        Startup::Options options;
        options.installMessageHandler = false;
        options.language = QStringLiteral("probe");
        auto started = std::make_unique<Startup>(options);
        QCOMPARE(started->start(), 0);
        auto* window = qobject_cast<QQuickWindow*>(started->engine()->rootObjects().value(0));
        QVERIFY(window);
        const QStringList shown = textsOf(window->contentItem());
        QVERIFY2(shown.contains(loads ? QStringLiteral("Manual") : QStringLiteral("手动测试")),
                 qPrintable(shown.join(QLatin1Char('|'))));
        const QString refused = QStringLiteral("translation %1 not loaded: source texts shown").arg(file);
        QCOMPARE(log.count(refused), loads ? 0 : 1);
        started.reset();
    }

    // Each fault of the directories is named with the directory and what is wrong.
    void installCheck_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("console");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("complete") << "" << "" << "";
        QTest::newRow("no install directory") << "rm -r" << "install directory APP is missing" << "安装目录 APP 不存在";
        QTest::newRow("no settings") << "rm setting.db" << "install directory APP is broken: missing setting.db"
                                     << "安装目录 APP 不完整: 缺少 setting.db";
        QTest::newRow("no log writer") << "rm python/thread.py" << "broken: missing python/thread.py" << "缺少 python/thread.py";
        QTest::newRow("not a database") << "garble system.db" << "broken: not a database: system.db"
                                        << "不是数据库: system.db";
        QTest::newRow("work directory unwritable") << "work under a file" << "work directory WORK is not writable: "
                                                   << "工作目录 WORK 无法写入: ";
    }

    void installCheck()
    {
        QFETCH(QString, fault);
        QFETCH(QString, console);
        QFETCH(QString, dialog);
        QTemporaryDir root;
        QString app = root.filePath(QStringLiteral("app/"));
        QString work = root.filePath(QStringLiteral("work/"));
        QVERIFY(testkit::copyTree(Paths::appDir(), app));
        const QString target = app + fault.section(QLatin1Char(' '), 1);
        if (fault == "rm -r")
            QVERIFY(QDir(app).removeRecursively());
        else if (fault.startsWith("rm "))
            QVERIFY(QFile::remove(target));
        else if (fault.startsWith("garble ")) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not sqlite at all");
        } else if (fault == "work under a file") {
            QFile plain(root.filePath(QStringLiteral("plain")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            work = plain.fileName() + QStringLiteral("/work/");
        }
        const InstallCheck::Report report = InstallCheck::check(app, work);
        QCOMPARE(report.ok(), console.isEmpty());
        console.replace("APP", app).replace("WORK", work);
        dialog.replace("APP", app).replace("WORK", work);
        QVERIFY2(report.console.contains(console), qPrintable(report.console));
        QVERIFY2(report.dialog().contains(dialog), qPrintable(report.dialog()));
        QCOMPARE(report.console.count(QStringLiteral("davadi: ")), console.isEmpty() ? 0 : 1);
    }

    // Start-up with a broken install directory says so once on stderr and once to the operator, in
    // the seeded language.
    void brokenInstallationIsReportedOnce()
    {
        QTemporaryDir root;
        const QString app = root.filePath(QStringLiteral("app/"));
        QVERIFY(testkit::copyTree(Paths::appDir(), app));
        QVERIFY(QFile::remove(app + QStringLiteral("python/thread.py")));
        QFile shell(root.filePath(QStringLiteral("shell.qml")));
        QVERIFY(shell.open(QIODevice::WriteOnly));
        shell.write("import QtQuick 2.4\nItem {}\n");
        shell.close();
        const QByteArray realApp = qgetenv("DAVADI_APP_DIR");
        qputenv("DAVADI_APP_DIR", app.toUtf8());
        QList<QVariantMap> warnings;
        // Only the warnings about this directory: the running services warn of the cover and the
        // bridge on their own.
        auto conn = connect(DialogEvent::DialogEventSolo.get(), &DialogEvent::qmlMsgChanged, this,
                            [&warnings, app](const QVariantMap& msg) {
                                if (msg.value(QStringLiteral("dialog")) == QStringLiteral("warning")
                                    && msg.value(QStringLiteral("content")).toString().contains(app))
                                    warnings << msg;
                            });
        StderrCapture console;
        Startup::Options options;
        options.root = QUrl::fromLocalFile(shell.fileName());
        options.installMessageHandler = false;
        auto broken = std::make_unique<Startup>(options);
        const int status = broken->start();
        QTest::qWait(300);
        const QString stderrText = QString::fromLocal8Bit(console.text());
        broken.reset();
        disconnect(conn);
        qputenv("DAVADI_APP_DIR", realApp);
        QCOMPARE(status, 0);
        QCOMPARE(stderrText.count(QStringLiteral("install directory")), 1);
        QVERIFY2(stderrText.contains(QStringLiteral("install directory %1 is broken: missing python/thread.py").arg(app)),
                 qPrintable(stderrText));
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings.first().value(QStringLiteral("opt")).toString(), QStringLiteral("open"));
        // Said in the configured language although the check ran before the translator was installed.
        QVERIFY(
            warnings.first()
                .value(QStringLiteral("content"))
                .toString()
                .contains(QStringLiteral("The install directory %1 is incomplete: missing python/thread.py")
                              .arg(app)));
    }
};

namespace {

// Spoils a copied file as a bad medium or an interrupted copy would; "" leaves it whole.
bool damageFile(const QString& path, const QString& damage)
{
    if (damage == "remove")
        return QFile::remove(path);
    if (damage == "directory")
        return QFile::remove(path) && QDir().mkpath(path);
    if (damage != "flip" && damage != "truncate" && damage != "empty")
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    if (damage == "flip")
        for (int i = 0; i < bytes.size(); i += 97)
            bytes[i] = char(~bytes[i]);
    else
        bytes.truncate(damage == "truncate" ? bytes.size() / 2 : 0);
    return file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size();
}

// Copies the assembled install directory into a temporary one and runs the tests in a child
// process that has it, and a fresh work directory, as its own.
int runInPrivateDirectories(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    const QString appDir = root.filePath(QStringLiteral("app/"));
    const QString workDir = root.filePath(QStringLiteral("work/"));
    if (!root.isValid() || !testkit::copyTree(Paths::appDir(), appDir) || !QDir().mkpath(workDir)) {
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
