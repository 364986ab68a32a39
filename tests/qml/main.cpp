// Runs the Qt Quick tests of the shell with the program's own Event objects and database wrappers
// published under the names the QML uses, and a recording stand-in for the Python engine. A QML
// ReferenceError, TypeError or binding loop in the log fails the run (qmlerrors.h).
#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "copytree.h"
#include "database.h"
#include "eventobjects.h"
#include "qmlcontext.h"
#include "qmlerrors.h"
#include "stubrunpy.h"

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        errors.watch(engine);
        QQmlContext* context = engine->rootContext();
        publishEventsAndPaths(context);
        databases.publish(context);
        context->setContextProperty(QStringLiteral("runpy"), &runpy);
    }

public:
    QmlErrors errors;

private:
    DatabaseWrappers databases;
    StubRunPy runpy;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The pages write to their databases: these open on a private copy of the install directory.
    QTemporaryDir copy;
    const QString appDir = copy.filePath(QStringLiteral("app/"));
    if (!copy.isValid() || !testkit::copyTree(Paths::appDir(), appDir)) {
        qCritical("cannot copy the install directory %s", qPrintable(Paths::appDir()));
        return 1;
    }
    qputenv("DAVADI_APP_DIR", QFile::encodeName(appDir));
    EventObjects::createAll();
    Setup setup;
    return setup.errors.verdict(
        quick_test_main_with_setup(argc, argv, "test_qml", QUICK_TEST_SOURCE_DIR, &setup));
}

#include "main.moc"
