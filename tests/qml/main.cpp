// Runs the Qt Quick tests of the shell with the program's own Event objects published under the
// names the QML uses, and a recording stand-in for the Python engine.
#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "eventobjects.h"
#include "paths.h"
#include "stubrunpy.h"

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QQmlContext* context = engine->rootContext();
        const QList<QPair<const char*, QObject*>> events = {
            {"dbEvent", DatabaseEvent::dbEventSolo},     {"securityEvent", SecurityEvent::SecurityEventSolo},
            {"pageEvent", PageEvent::pageEventSolo},     {"bootEvent", BootEvent::BootEventSolo},
            {"dialogEvent", DialogEvent::DialogEventSolo}, {"editEvent", EditEvent::editEventSolo},
            {"workEvent", WorkEvent::workEventSolo},     {"libraryEvent", LibraryEvent::LibraryEventSolo},
            {"manualEvent", ManualEvent::ManualEventSolo}, {"settingEvent", SettingEvent::SettingEventSolo},
            {"toolsEvent", ToolsEvent::ToolsEventSolo},  {"logEvent", LogEvent::LogEventSolo},
            {"imgEvent", ImgEvent::imgEventSolo},        {"assembleEvent", AssembleEvent::AssembleEventSolo},
            {"specialEvent", SpecialEvent::SpecialEventSolo}};
        for (const auto& e : events)
            context->setContextProperty(QString::fromLatin1(e.first), e.second);
        context->setContextProperty(QStringLiteral("runpy"), &runpy);
        context->setContextProperty(QStringLiteral("appDir"), Paths::appDir());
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
