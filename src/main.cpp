#include "quitsafety.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QuitSafety::quitOnSignals();
    Startup startup;
    const int status = startup.start();
    if (status != 0)
        return status;
    return app.exec();
}
