#include "gates.h"

#include "eventobjects.h"

CheckPoint::CheckPoint(QState* parent) : Action(parent, QStringLiteral("CheckPoint")), loop(new Action(this, QString()))
{
    auto* wait = new Delay(100, this, QString());
    auto* done = new End(this);
    *this << *loop ^ *wait ^ *loop;
    loop->next(done, loop, &Action::abort);
    loop->bind([this]() {
        if (passes(behavior.takesStep))
            emit loop->abort();
        else
            emit loop->end();
    });
}

bool CheckPoint::passes(bool takesStep)
{
    if (!SecurityEvent::SecurityEventSolo->safeCoverGet())
        return false;
    const SpecialEvent* special = SpecialEvent::SpecialEventSolo;
    if (special->affineBusyGet() || special->originFixBusyGet() || special->rplNzlBusyGet())
        return true;
    const PageEvent* page = PageEvent::pageEventSolo;
    WorkEvent* work = WorkEvent::workEventSolo;
    const bool runOnScreen = page->currentPageGet() == QLatin1String("file")
        && page->filePageGet() == QLatin1String("work") && work->workStateGet() == QLatin1String("active");
    if (!runOnScreen)
        return true;
    if (work->pauseGet())
        return false;
    if (takesStep && work->stepModeGet())
        work->pauseSet(true);
    return true;
}

SyncPoint::SyncPoint(QState* parent, int msec)
    : Action(parent, QStringLiteral("SyncPoint")), loop(new Delay(msec, this, QString()))
{
    setObjectName(QStringLiteral("SyncPoint"));
    *this << *loop ^ *loop;
    loop->summary([this]() { emit syncRequest(); });
}

void SyncPoint::syncOver()
{
    emit sumUp(this);
    emit end();
}
