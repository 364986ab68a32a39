// Runs the page tests, tests/qml/pages/page_*.qml, with a page started the way the program starts it.
//
// Each file runs in a child process of its own (so each gets a fresh program), with a private
// install directory, a copy of the assembled one (databases, job-file template, Python modules,
// procedures), and a private work directory that holds "page.pcb", a copy of the job-file template.
// Both reach the child through DAVADI_APP_DIR and DAVADI_WORK_DIR before its Python engine starts.
//
// The child publishes what the program publishes: the fifteen Event objects, "appDir", "workDir"
// and "paths", "runpy" and "runhal" (the real engines, on the installed modules and procedures), the
// seven database wrappers, the image queue; it creates the seven machine objects and loads the
// machine settings into "dbEvent". It adds "simulator" (tests/qml/simrig.h): a file that needs the
// machine calls simulator.start(); the simulator stops with the file.
//
// Page files are named page_*.qml, not tst_*.qml, so that the widget runner of this folder, which
// takes every tst_*.qml below it, never runs them without their program. Arguments are handed to
// every child (a function name selects test functions, -v2 shows signals); a .qml argument runs
// only that file.
//
// A file whose log holds a QML ReferenceError, TypeError or binding loop fails (qmlerrors.h).
// A child that ends otherwise than by exiting with 0 is named with how it ended, and one that dies of
// a fault prints its stack first (crashreport.h).
//
// "logged" counts the child's log lines: logged.count(text) is how many held the text since
// logged.clear() (none before it), for a file that checks what its page logs or does not.
// "pictures" reads a picture an item drew (grabToImage's image): pictures.pixel(image, x, y) is the
// colour there (the window grab of the test's grabImage() is empty under the offscreen platform).
//
// A file whose text holds the marker "runner: recorded python" gets, as "runpy", the recording
// stand-in of stubrunpy.h instead of the engine: its test checks the page's calls and answers them
// from a queue, while the machines keep the real engine.
//
// A file whose text holds "runner: language NAME" runs with the translation the program installs
// for that language, "language/NAME.qm" of the install directory.
#include "copytree.h"
#include "crashreport.h"
#include "database.h"
#include "eventobjects.h"
#include "imgqueue.h"
#include "logcapture.h"
#include "machines.h"
#include "paths.h"
#include "qmlcontext.h"
#include "qmlerrors.h"
#include "runhal.h"
#include "runpy.h"
#include "simrig.h"
#include "sqlmodel.h"
#include "startup.h"
#include "stubrunpy.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtQml>
#include <QtQuickTest>

#include <memory>

// Pulls the resource collection in, so a test can load the program's own pages from "qrc:/".
static void initQmlResources() { Q_INIT_RESOURCE(qml); }

namespace {

// The text of the page file this child runs.
QByteArray inputText()
{
    const QStringList args = QCoreApplication::arguments();
    const int input = args.indexOf(QStringLiteral("-input"));
    QFile file(args.value(input + 1));
    return input > 0 && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

// The child's log lines for "logged", printed as ever. Counting starts at clear(): the test
// framework puts its own handler in place only as the tests start, and passes no line on.
class LoggedLines : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE int count(const QString& text) const { return capture ? capture->count(text) : 0; }
    Q_INVOKABLE void clear()
    {
        capture.reset();
        capture = std::make_unique<testkit::LogCapture>(testkit::LogCapture::PassOn);
    }
    void stop() { capture.reset(); }

private:
    std::unique_ptr<testkit::LogCapture> capture;
};

// A picture's pixels for "pictures".
class Pictures : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QColor pixel(const QImage& image, int x, int y) const { return image.pixelColor(x, y); }
};

class PageSetup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        errors.watch(engine);
        QQmlContext* context = engine->rootContext();
        publishEventsAndPaths(context);
        databases.publish(context);
        context->setContextProperty(QStringLiteral("runpy"), RunPy::runPySolo);
        context->setContextProperty(QStringLiteral("runhal"), const_cast<RunHal*>(RunHal::runHalSolo));
        context->setContextProperty(QStringLiteral("simulator"), &simulator);
        context->setContextProperty(QStringLiteral("logged"), &logged);
        context->setContextProperty(QStringLiteral("pictures"), &pictures);
        if (recordsPython())
            context->setContextProperty(QStringLiteral("runpy"), &recorder);
        ImgEvent* img = ImgEvent::imgEventSolo;
        ImgQueue* provider = img->imageProvider ? img->imageProvider : new ImgQueue(img->store);
        img->imageProvider = nullptr;
        engine->addImageProvider(img->imageProviderName(), provider);
    }

    void cleanupTestCase()
    {
        logged.stop();
        simulator.stop();
    }

public:
    QmlErrors errors;

private:
    static bool recordsPython() { return inputText().contains("runner: recorded python"); }

    DatabaseWrappers databases;
    LoggedLines logged;
    Pictures pictures;
    SimRig simulator;
    StubRunPy recorder;
};

namespace {

const char childFlag[] = "DAVADI_PAGE_TEST_CHILD";
// One page file may take this long before it is stopped and counted as failed.
constexpr int fileTimeLimitMs = 300000;

int runPageFile(int argc, char** argv)
{
    testkit::reportFatalSignals();
    QApplication app(argc, argv);
    initQmlResources();
    EventObjects::createAll();
    qmlRegisterType<SqlModel>("SqlModel", 1, 0, "SqlModel");
    PageSetup setup;
    QTranslator translator;
    const QRegularExpression languageMarker(QStringLiteral("runner: language (\\w+)"));
    const QRegularExpressionMatch language = languageMarker.match(QString::fromUtf8(inputText()));
    if (language.hasMatch()) {
        const QString file = Paths::appDir() + QStringLiteral("language/%1.qm").arg(language.captured(1));
        if (!translator.load(file)) {
            qCritical("cannot load %s", qPrintable(file));
            return 1;
        }
        QCoreApplication::installTranslator(&translator);
    }
    // A broken row is logged by the load and leaves its default, as at the program's start.
    DatabaseEvent::dbEventSolo->syncFromDatabase();
    Startup::machines();
    return setup.errors.verdict(
        quick_test_main_with_setup(argc, argv, "test_pages", QUICK_TEST_SOURCE_DIR, &setup));
}

// Runs one page file in a child with fresh private directories; true when every test passed.
bool runInChild(const QString& file, const QStringList& arguments)
{
    QTemporaryDir root;
    const QString appDir = root.filePath(QStringLiteral("app/"));
    const QString workDir = root.filePath(QStringLiteral("work/"));
    if (!root.isValid() || !testkit::copyTree(Paths::appDir(), appDir) || !QDir().mkpath(workDir) ||
        !QFile::copy(appDir + QStringLiteral("workfile.temp"), workDir + QStringLiteral("page.pcb"))) {
        qCritical("cannot prepare the private directories from %s", qPrintable(Paths::appDir()));
        return false;
    }
    QFile(workDir + QStringLiteral("page.pcb")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DAVADI_APP_DIR"), appDir);
    env.insert(QStringLiteral("DAVADI_WORK_DIR"), workDir);
    env.insert(QString::fromLatin1(childFlag), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                arguments + QStringList{QStringLiteral("-input"), file});
    if (!child.waitForFinished(fileTimeLimitMs)) {
        child.kill();
        child.waitForFinished(5000);
        qCritical("%s did not finish in time", qPrintable(file));
        return false;
    }
    // A child killed from outside, or dead of a fault before its tests started, prints nothing itself.
    if (child.exitStatus() == QProcess::CrashExit)
        qCritical("%s: the child was ended by signal %d", qPrintable(file), child.exitCode());
    else if (child.exitCode() != 0)
        qCritical("%s: the child exited with %d", qPrintable(file), child.exitCode());
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

int runEveryPageFile(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments;
    QStringList files;
    for (const QString& a : app.arguments().mid(1)) {
        if (a.endsWith(QLatin1String(".qml")))
            files << QFileInfo(a).absoluteFilePath();
        else
            arguments << a;
    }
    if (files.isEmpty()) {
        QDirIterator it(QStringLiteral(QUICK_TEST_SOURCE_DIR), {QStringLiteral("page_*.qml")}, QDir::Files);
        while (it.hasNext())
            files << it.next();
        files.sort();
    }
    QStringList failed;
    for (const QString& f : qAsConst(files)) {
        if (!runInChild(f, arguments))
            failed << QFileInfo(f).fileName();
    }
    if (!failed.isEmpty())
        qCritical("page tests failed: %s", qPrintable(failed.join(QStringLiteral(", "))));
    return failed.isEmpty() && !files.isEmpty() ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty(childFlag))
        return runEveryPageFile(argc, argv);
    return runPageFile(argc, argv);
}

#include "pagerunner.moc"
