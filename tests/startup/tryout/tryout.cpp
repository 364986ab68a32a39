// davadi_tryout: the try-out window of the built pages (tryout.h), against the bridge the
// environment names, with no time limit: it runs until its window is closed or a stop signal.
//   davadi_tryout [--language NAME] [--job NAME]
#include "tryout.h"
#include "quitsafety.h"
#include "startup.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QuitSafety::quitOnSignals();
    Startup::Options options = Startup::commandLineOptions(QCoreApplication::arguments());
    options.root = TryOut::root();
    QCommandLineParser parser;
    const QCommandLineOption job = TryOut::jobOption();
    parser.addOption(job);
    parser.parse(QCoreApplication::arguments()); // the language and Qt's own are not its business
    Startup startup(options);
    if (startup.start() != 0)
        return 1;
    TryOut::holdJob(parser.value(job));
    TryOut::openJobMachines(&app);
    return app.exec();
}
