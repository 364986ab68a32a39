/*
 * Builds the services that always run and ties three SecurityEvent property callbacks to static
 * handlers. The cover opens or closes a warning dialog and sets the lamp, and the lamp sets the
 * buzzer. The start key toggles run or pause. The buzzer and the start key act only while the file
 * page's work sub-page is shown.
 */
#include "boot.h"

#include "assemble.h"
#include "eventobjects.h"
#include "securitysrv.h"
#include "specialsrv.h"
#include "videosrv.h"

namespace {
bool workPageShown()
{
    const PageEvent* page = PageEvent::pageEventSolo;
    return page->currentPageGet() == QLatin1String("file") && page->filePageGet() == QLatin1String("work");
}
}

SysService::SysService(QState* parent)
    : Action(QState::ParallelStates, parent, QStringLiteral("SysService")),
      video(new VideoSrv(this)),
      security(new SecuritySrv(this)),
      special(new SpecialSrv(this)),
      assemble(new Assemble(this))
{
    SecurityEvent* s = SecurityEvent::SecurityEventSolo;
    s->safeCoverChangedWith(&SysService::onCover);
    s->lampChangedWith(&SysService::onLamp);
    s->keyStartChangedWith(&SysService::onStartKey);
}

void SysService::onCover(bool closed)
{
    QVariantMap warning{{QStringLiteral("dialog"), QStringLiteral("warning")}};
    if (closed) {
        warning.insert(QStringLiteral("opt"), QStringLiteral("close"));
    } else {
        warning.insert(QStringLiteral("opt"), QStringLiteral("open"));
        warning.insert(QStringLiteral("content"), tr("舱门打开..."));
    }
    DialogEvent::DialogEventSolo->qmlMsg(warning);
    // Setting the lamp fires onLamp, so an open cover (Red) on the work page also sounds the
    // buzzer.
    SecurityEvent::SecurityEventSolo->lampSet(closed ? QStringLiteral("Yellow") : QStringLiteral("Red"));
}

void SysService::onLamp(const QString& colour)
{
    SecurityEvent::SecurityEventSolo->beepSet(colour == QLatin1String("Red") && workPageShown());
}

void SysService::onStartKey()
{
    if (!workPageShown())
        return;
    WorkEvent* work = WorkEvent::workEventSolo;
    // Asks for the opposite of the current state: a paused job is told to run, a running one to
    // pause.
    work->qmlMsg({{QStringLiteral("workOpt"), work->pauseGet() ? QStringLiteral("run") : QStringLiteral("pause")}});
}

Boot::Boot(QState* parent)
    : Action(QState::ParallelStates, parent, QStringLiteral("Boot")), service(new SysService(this))
{
}
