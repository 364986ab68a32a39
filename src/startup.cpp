#include "startup.h"

#include "database.h"
#include "eventobjects.h"
#include "imgqueue.h"
#include "loghandler.h"
#include "machines.h"
#include "paths.h"
#include "quitsafety.h"
#include "runhal.h"
#include "runpy.h"
#include "sqlmodel.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QtQml>
#include <QTimer>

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

MachineObjects* Startup::machines()
{
    static MachineObjects* const objects = new MachineObjects;
    return objects;
}

int Startup::start()
{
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
    const QString file = QStringLiteral("%1/language/%2.qm").arg(Paths::appDir(), DatabaseEvent::dbEventSolo->language);
    // A missing file leaves every text in its source language.
    translator.load(file);
    QCoreApplication::installTranslator(&translator);
}

void Startup::armTimers()
{
    QTimer::singleShot(50, this, [] {
        BootEvent::BootEventSolo->cppMsg({{QStringLiteral("machine"), QStringLiteral("open")}});
    });
    QTimer::singleShot(2000, this, [] { SecurityEvent::SecurityEventSolo->lampSet(QStringLiteral("Yellow")); });
    QTimer::singleShot(50, this, [] { PageEvent::pageEventSolo->currentPageSet(QStringLiteral("manual")); });
}

void Startup::shutdown()
{
    if (shutDown)
        return;
    shutDown = true;
    SecurityEvent::SecurityEventSolo->airPumSet(false);
    // The pump watcher's exchange would need the event loop, which is ending: tell the machine now.
    QuitSafety::airPumpOff(airPumpOffBudget);
    RunPy::callFunc(QStringLiteral("thread.stop"));
}
