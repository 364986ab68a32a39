#include "quitsafety.h"
#include "startup.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    {
        // Answered before the GUI application exists, so that a terminal without a display gets it too.
        QCoreApplication plain(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("davadi"));
        QTextStream out(stdout);
        const int answered = Startup::answerCommandLine(QCoreApplication::arguments(), out);
        if (answered >= 0)
            return answered;
    }
    QApplication app(argc, argv);
    QuitSafety::quitOnSignals();
    Startup startup(Startup::commandLineOptions(QCoreApplication::arguments()));
    const int status = startup.start();
    if (status != 0)
        return status;
    return app.exec();
}
