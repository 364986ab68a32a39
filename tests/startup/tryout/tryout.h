#pragma once
// The try-out window of the built pages (scripts/run --all-pages): every page folder in one window,
// on the program's own machines. The start-up timers open the start-up machine; the edit and work
// machines are opened after it, as the page tests open them.
#include "eventobjects.h"

#include <QCommandLineOption>
#include <QTimer>
#include <QUrl>

namespace TryOut {

inline QUrl root() { return QUrl(QStringLiteral("qrc:/tryout/AllPages.qml")); }

// "--job NAME": a job file of the work directory that the job-file pages hold as their current file
// from the start, so that an edit or work page chosen by an expression shows that job.
inline QCommandLineOption jobOption()
{
    return {QStringLiteral("job"), QStringLiteral("job file of the work directory to hold as current"),
            QStringLiteral("NAME")};
}

inline void holdJob(const QString& name)
{
    if (name.isEmpty())
        return;
    EditEvent::editEventSolo->currentFileSet(name);
    WorkEvent::workEventSolo->currentFileSet(name);
}

inline void openJobMachines(QObject* context)
{
    // After the start-up timer's own request to the start-up machine (50 ms).
    QTimer::singleShot(200, context, [] {
        const QVariantMap open{{QStringLiteral("machine"), QStringLiteral("open")}};
        EditEvent::editEventSolo->cppMsg(open);
        WorkEvent::workEventSolo->cppMsg(open);
    });
}

}
