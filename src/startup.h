#pragma once
#include "installcheck.h"
#include "translationfile.h"

#include <QObject>
#include <QTranslator>
#include <QUrl>
#include <memory>

class QQmlApplicationEngine;
class QTextStream;
class QQmlContext;
struct MachineObjects;

// Assembles the running program in its fixed order and takes it down again. main() creates the
// application, then a Startup, calls start() and runs the event loop; tests do the same with a
// temporary install directory and their own root QML.
class Startup : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QUrl root = QUrl(QStringLiteral("qrc:/main.qml"));
        bool installMessageHandler = true;
        // This run's language (its translation, and what the pages read as the language); empty: the
        // stored one. The stored value is left as it is.
        QString language;
    };

    Startup();
    explicit Startup(const Options& options);
    ~Startup() override;

    // Everything from the message handler to the start-up timers and the quit handler. Returns 0,
    // or -1 when the QML gives no root object (then no timer is armed).
    int start();

    // The quit handler: the air pump is switched off at the machine, then the Python side stops.
    void shutdown();

    QQmlApplicationEngine* engine() const { return qml.get(); }

    // Answers "--help" and "--version" on `out` and gives the exit status; -1 when the program is
    // to start (other arguments, Qt's own among them, are left to the application).
    static int answerCommandLine(const QStringList& arguments, QTextStream& out);

    // The options the command line sets ("--language NAME"); unknown arguments are left to the
    // application, as answerCommandLine leaves them.
    static Options commandLineOptions(const QStringList& arguments);

    // The seven machine objects of the process, made on first use and never freed.
    static MachineObjects* machines();

    // Milliseconds the quit handler waits at most for the machine to take the air-pump command.
    static constexpr int airPumpOffBudget = 300;

private:
    void reportInstallation();
    void publishEngines(QQmlContext* context);
    void createDatabases(QQmlContext* context);
    void publishEvents(QQmlContext* context);
    void addImageProvider();
    void installTranslation();
    void armTimers();

    Options options;
    TranslationFile translation; // before the translator: it holds the bytes the translator reads
    QTranslator translator;
    struct Databases;
    std::unique_ptr<Databases> databases;
    // Declared last so it goes first: no page outlives the objects it shows.
    std::unique_ptr<QQmlApplicationEngine> qml;
    bool shutDown = false;
    InstallCheck::Report installReport; // for the operator once the window shows, in the installed language
};
