#pragma once
// The try-out window of the built pages (scripts/run --all-pages): every page folder in one window,
// on the program's own machines. The start-up timers open the start-up machine; the edit and work
// machines are opened after it, as the page tests open them.
#include "eventobjects.h"

#include <QTimer>
#include <QUrl>

namespace TryOut {

inline QUrl root() { return QUrl(QStringLiteral("qrc:/tryout/AllPages.qml")); }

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
