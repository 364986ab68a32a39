// davadi_tryout: the try-out window of the built pages (tryout.h), against the bridge the
// environment names, with no time limit: it runs until its window is closed or a stop signal.
#include "tryout.h"
#include "quitsafety.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QuitSafety::quitOnSignals();
    Startup::Options options;
    options.root = TryOut::root();
    Startup startup(options);
    if (startup.start() != 0)
        return 1;
    TryOut::openJobMachines(&app);
    return app.exec();
}
