#include "gates.h"

#include "eventobjects.h"

namespace {
struct Stands
{
    int count = 0;
    bool paused = false;
    bool open = false;
    bool stepping = false; // a gate pausing the run after its step
};

Stands& tally()
{
    static Stands s;
    return s;
}

bool running() { return WorkEvent::workEventSolo->workStateGet() == QLatin1String("active"); }

// Connected once, before the first gate is built or the count read: a stand is counted as its signal
// comes, also one that begins and ends during a motion no gate polls. The setters emit on every
// setting, so a stand is the change of the value, not the signal.
void watchStands()
{
    static const bool watching = []() {
        WorkEvent* work = WorkEvent::workEventSolo;
        SecurityEvent* security = SecurityEvent::SecurityEventSolo;
        tally().paused = work->pauseGet();
        tally().open = !security->safeCoverGet();
        QObject::connect(work, &WorkEvent::pauseChanged, work, [](bool paused) {
            Stands& s = tally();
            if (paused && !s.paused && !s.stepping && running())
                ++s.count;
            s.paused = paused;
        });
        QObject::connect(security, &SecurityEvent::safeCoverChanged, security, [](bool closed) {
            Stands& s = tally();
            if (!closed && !s.open && running())
                ++s.count;
            s.open = !closed;
        });
        return true;
    }();
    Q_UNUSED(watching);
}
}

CheckPoint::CheckPoint(QState* parent) : Action(parent, QStringLiteral("CheckPoint")), loop(new Action(this, QString()))
{
    watchStands();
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
    if (takesStep && work->stepModeGet()) {
        watchStands();
        tally().stepping = true;
        work->pauseSet(true);
        tally().stepping = false;
    }
    return true;
}

int CheckPoint::stands()
{
    watchStands();
    return tally().count;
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
