// Runs the Qt Quick tests of the shell with the program's own Event objects published under the
// names the QML uses, and a recording stand-in for the Python engine.
#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "eventobjects.h"
#include "qmlcontext.h"
#include "stubrunpy.h"

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QQmlContext* context = engine->rootContext();
        publishEventsAndPaths(context);
        context->setContextProperty(QStringLiteral("runpy"), &runpy);
    }

private:
    StubRunPy runpy;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    EventObjects::createAll();
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "test_qml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "main.moc"
