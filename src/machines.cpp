/*
 * Builds the seven machine objects, each from its name, its subsystem's single event object and a
 * factory that makes the machine's root state under a given parent. Six of the subsystems supply
 * their own root state class; the log-info machine gets a plain Action named "Loginfo". The
 * members are initialized in the order in which they are declared.
 */
#include "machines.h"

#include "boot.h"
#include "edit.h"
#include "eventobjects.h"
#include "manual.h"
#include "setting.h"
#include "tools.h"
#include "work.h"

namespace {
// The root of a machine whose subsystem supplies no steps of its own.
Machine::RootFactory plainRoot(const QString& name)
{
    // The name is captured by value, so the factory stays usable after plainRoot returns, and each
    // call makes a new Action.
    return [name](QState* parent) { return new Action(parent, name); };
}
}

MachineObjects::MachineObjects()
    : boot_machine(QStringLiteral("boot_machine"), BootEvent::BootEventSolo.get(),
                   [](QState* parent) { return new Boot(parent); })
    , manual_machine(QStringLiteral("manual_machine"), ManualEvent::ManualEventSolo.get(),
                     [](QState* parent) { return new Manual(parent); })
    , setting_machine(QStringLiteral("setting_machine"), SettingEvent::SettingEventSolo.get(),
                      [](QState* parent) { return new Setting(parent); })
    , tools_machine(QStringLiteral("tools_machine"), ToolsEvent::ToolsEventSolo.get(),
                    [](QState* parent) { return new Tools(parent); })
    , edit_machine(QStringLiteral("edit_machine"), EditEvent::editEventSolo.get(),
                   [](QState* parent) { return new Edit(parent); })
    , work_machine(QStringLiteral("work_machine"), WorkEvent::workEventSolo.get(),
                   [](QState* parent) { return new Work(parent); })
    , loginfo_machine(QStringLiteral("loginfo_machine"), LogEvent::LogEventSolo.get(), plainRoot(QStringLiteral("Loginfo")))
{
}
