/*
 * Publishes the program's Event objects and path values on a QML context, so that test QML finds
 * the same root names the program's own QML uses. The context passed in must be valid. Call this
 * before QML that refers to these names is created in that context.
 */
#pragma once
// What both QML test runners give every engine, as the program does: the fifteen Event objects under
// the names the QML uses, "appDir", "workDir" and "paths".
#include "eventobjects.h"
#include "paths.h"

#include <QQmlContext>

// setContextProperty does not take ownership, so the Event objects stay with their classes and
// outlive any test engine.
inline void publishEventsAndPaths(QQmlContext* context)
{
    // The Solo members are static, so every context this runs on gets the same objects, along with
    // any state an earlier test left in them.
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
    // If one name is set twice on the same context, the later object replaces the earlier one.
    for (const auto& e : events)
        context->setContextProperty(QString::fromLatin1(e.first), e.second);
    QmlPaths::publish(context);
}
