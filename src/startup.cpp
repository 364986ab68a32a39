#include "startup.h"

#include "database.h"
#include "eventobjects.h"
#include "imgqueue.h"
#include "installcheck.h"
#include "logcategories.h"
#include "loghandler.h"
#include "machines.h"
#include "paths.h"
#include "quitsafety.h"
#include "runhal.h"
#include "runpy.h"
#include "sqlmodel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QtQml>
#include <QTimer>

#include <cstdio>

// Pulls the resource collection in even where the linker would drop an unreferenced object.
static void initQmlResources()
{
    Q_INIT_RESOURCE(qml);
}

struct Startup::Databases : DatabaseWrappers
{};

Startup::Startup() : Startup(Options()) {}

Startup::Startup(const Options& opts) : options(opts)
{
    initQmlResources();
}

Startup::~Startup() = default;

namespace {

QCommandLineOption languageOption()
{
    return {QStringLiteral("language"),
            QStringLiteral("Shows this run in the language NAME (language/NAME.qm of the install directory) "
                           "whatever language is stored; the stored one stays."),
            QStringLiteral("NAME")};
}

}

int Startup::answerCommandLine(const QStringList& arguments, QTextStream& out)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Operator program of the pick-and-place machine. DAVADI_APP_DIR names the install directory, "
        "DAVADI_WORK_DIR the work directory, DAVADI_BRIDGE_HOST and DAVADI_BRIDGE_PORT the machine."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(languageOption());
    // Unknown options are not refused here: the GUI application takes its own (-platform, -style).
    parser.parse(arguments);
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        out << parser.helpText();
        return 0;
    }
    if (parser.isSet(version)) {
        out << QStringLiteral("davadi %1\n").arg(QStringLiteral(DAVADI_VERSION));
        return 0;
    }
    return -1;
}

Startup::Options Startup::commandLineOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption language = languageOption();
    parser.addOption(language);
    parser.parse(arguments);
    Options options;
    options.language = parser.value(language);
    return options;
}

MachineObjects* Startup::machines()
{
    static MachineObjects* const objects = new MachineObjects;
    return objects;
}

int Startup::start()
{
    reportInstallation();
    if (options.installMessageHandler)
        qInstallMessageHandler(LogHandler::outputMessage);
    EventObjects::createAll();
    qmlRegisterType<SqlModel>("SqlModel", 1, 0, "SqlModel");
    qml = std::make_unique<QQmlApplicationEngine>();
    QQmlContext* context = qml->rootContext();
    publishEngines(context);
    createDatabases(context);
    // A broken row is logged by the load and leaves its default; start-up goes on.
    DatabaseEvent::dbEventSolo->syncFromDatabase();
    // In memory only: the language is never written back, so the next run starts in the stored one.
    if (!options.language.isEmpty())
        DatabaseEvent::dbEventSolo->languageSet(options.language);
    publishEvents(context);
    machines();
    addImageProvider();
    installTranslation();
    RunPy::callFunc(QStringLiteral("thread.start"));
    qml->load(options.root);
    if (qml->rootObjects().isEmpty())
        return -1;
    armTimers();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Startup::shutdown);
    return 0;
}

// Said once, before anything reads the directories: on the console now, to the operator as soon as
// the window shows. Neither goes through the log, which may be what is broken.
void Startup::reportInstallation()
{
    const InstallCheck::Report report = InstallCheck::check(Paths::appDir(), Paths::workDir());
    if (report.ok())
        return;
    std::fputs(report.console.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    installReport = report;
}

void Startup::publishEngines(QQmlContext* context)
{
    context->setContextProperty(QStringLiteral("runpy"), RunPy::runPySolo);
    // QML only calls its invokables; the engine itself stays unchanged behind them.
    context->setContextProperty(QStringLiteral("runhal"), const_cast<RunHal*>(RunHal::runHalSolo));
}

void Startup::createDatabases(QQmlContext* context)
{
    databases = std::make_unique<Databases>();
    databases->publish(context);
}

void Startup::publishEvents(QQmlContext* context)
{
    const QList<QPair<QString, QObject*>> events = {
        {QStringLiteral("dbEvent"), DatabaseEvent::dbEventSolo},
        {QStringLiteral("securityEvent"), SecurityEvent::SecurityEventSolo},
        {QStringLiteral("pageEvent"), PageEvent::pageEventSolo},
        {QStringLiteral("bootEvent"), BootEvent::BootEventSolo},
        {QStringLiteral("dialogEvent"), DialogEvent::DialogEventSolo},
        {QStringLiteral("editEvent"), EditEvent::editEventSolo},
        {QStringLiteral("workEvent"), WorkEvent::workEventSolo},
        {QStringLiteral("libraryEvent"), LibraryEvent::LibraryEventSolo},
        {QStringLiteral("manualEvent"), ManualEvent::ManualEventSolo},
        {QStringLiteral("settingEvent"), SettingEvent::SettingEventSolo},
        {QStringLiteral("toolsEvent"), ToolsEvent::ToolsEventSolo},
        {QStringLiteral("logEvent"), LogEvent::LogEventSolo},
        {QStringLiteral("imgEvent"), ImgEvent::imgEventSolo},
        {QStringLiteral("assembleEvent"), AssembleEvent::AssembleEventSolo},
        {QStringLiteral("specialEvent"), SpecialEvent::SpecialEventSolo}};
    for (const auto& event : events)
        context->setContextProperty(event.first, event.second);
    // The pages name files of the install and work directories through these, never through fixed paths.
    QmlPaths::publish(context);
}

void Startup::addImageProvider()
{
    ImgEvent* img = ImgEvent::imgEventSolo;
    // The engine takes the provider and deletes it with itself; a later engine (tests start up more
    // than once) gets a provider of its own over the same image store.
    ImgQueue* provider = img->imageProvider ? img->imageProvider : new ImgQueue(img->store);
    img->imageProvider = nullptr;
    qml->addImageProvider(img->imageProviderName(), provider);
}

void Startup::installTranslation()
{
    const QString file =
        QStringLiteral("%1/language/%2.qm").arg(Paths::appDir(), DatabaseEvent::dbEventSolo->language);
    // A refused file leaves every text in its source language; the empty translator is installed
    // all the same.
    if (!translation.load(translator, file))
        qCWarning(lcApp).noquote()
            << QStringLiteral("translation %1 not loaded: source texts shown").arg(file);
    QCoreApplication::installTranslator(&translator);
}

void Startup::armTimers()
{
    QTimer::singleShot(50, this, [] {
        BootEvent::BootEventSolo->cppMsg({{QStringLiteral("machine"), QStringLiteral("open")}});
    });
    QTimer::singleShot(2000, this, [] { SecurityEvent::SecurityEventSolo->lampSet(QStringLiteral("Yellow")); });
    QTimer::singleShot(50, this, [] { PageEvent::pageEventSolo->currentPageSet(QStringLiteral("manual")); });
    if (!installReport.ok()) {
        QTimer::singleShot(100, this, [report = installReport] {
            DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("warning")},
                                                  {QStringLiteral("opt"), QStringLiteral("open")},
                                                  {QStringLiteral("content"), report.dialog()}});
        });
    }
}

void Startup::shutdown()
{
    if (shutDown)
        return;
    shutDown = true;
    SecurityEvent::SecurityEventSolo->airPumSet(false);
    // The pump watcher's exchange would need the event loop, which is ending: tell the machine now.
    QuitSafety::airPumpOff(airPumpOffBudget);
    // The counts of repeated lines still open reach the log before it closes.
    LogHandler::closeRepeatPeriod();
    RunPy::callFunc(QStringLiteral("thread.stop"));
}
