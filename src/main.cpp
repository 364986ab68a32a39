#include "quitsafety.h"
#include "startup.h"

#include <QApplication>
#include <QTextStream>

#include <cstdlib>
#include <vector>

namespace {

// "--help" and "--version" need none of what is set up before main (the Python and vision engines,
// the databases, the cameras, the bridge socket), which takes seconds on a busy machine. The first
// of the program's own constructors answers them, before any of those of default priority runs, and
// ends the process; every other command line goes on to main untouched. The C library hands the
// program's own constructors the command line.
__attribute__((constructor(101))) void answerBeforeStarting(int argc, char** argv, char** /*environment*/)
{
    // A copy: the application removes the options it takes from the list it is given, and main's
    // list has to stay whole.
    std::vector<char*> copy(argv, argv + argc);
    copy.push_back(nullptr);
    int count = argc;
    int status = -1;
    {
        // Answered before the GUI application exists, so that a terminal without a display gets it too.
        QCoreApplication plain(count, copy.data());
        QCoreApplication::setApplicationName(QStringLiteral("davadi"));
        QTextStream out(stdout);
        status = Startup::answerCommandLine(QCoreApplication::arguments(), out);
    }
    if (status >= 0)
        std::exit(status);
}

}

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QuitSafety::quitOnSignals();
    Startup startup(Startup::commandLineOptions(QCoreApplication::arguments()));
    const int status = startup.start();
    if (status != 0)
        return status;
    return app.exec();
}
