#pragma once
// What both QML test runners give every engine, as the program does: the fifteen Event objects under
// the names the QML uses, "appDir", "workDir" and "paths".
#include "eventobjects.h"
#include "paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQmlContext>

inline void publishEventsAndPaths(QQmlContext* context)
{
    const QList<QPair<const char*, QObject*>> events = {{"dbEvent", DatabaseEvent::dbEventSolo},
                                                        {"securityEvent", SecurityEvent::SecurityEventSolo},
                                                        {"pageEvent", PageEvent::pageEventSolo},
                                                        {"bootEvent", BootEvent::BootEventSolo},
                                                        {"dialogEvent", DialogEvent::DialogEventSolo},
                                                        {"editEvent", EditEvent::editEventSolo},
                                                        {"workEvent", WorkEvent::workEventSolo},
                                                        {"libraryEvent", LibraryEvent::LibraryEventSolo},
                                                        {"manualEvent", ManualEvent::ManualEventSolo},
                                                        {"settingEvent", SettingEvent::SettingEventSolo},
                                                        {"toolsEvent", ToolsEvent::ToolsEventSolo},
                                                        {"logEvent", LogEvent::LogEventSolo},
                                                        {"imgEvent", ImgEvent::imgEventSolo},
                                                        {"assembleEvent", AssembleEvent::AssembleEventSolo},
                                                        {"specialEvent", SpecialEvent::SpecialEventSolo}};
    for (const auto& e : events)
        context->setContextProperty(QString::fromLatin1(e.first), e.second);
    QmlPaths::publish(context);
}

// Copies the files below `from` to `to` (both ending in "/"), writable by their owner: a test's private
// install directory, so that what its pages write never reaches the assembled one the others copy.
inline bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QDir(from).relativeFilePath(source);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            return false;
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return true;
}
