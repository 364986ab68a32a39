#pragma once
#include "action.h"

// Scopes the context a combo motion runs in and the gate's feature.
class CtrlFlow
{
public:
    enum class Scene { None = 0, Work = 1, Edit = 2 };
    enum class Feature { Block = 1, Abort = 2 };
};

// The gate every combo motion passes before it moves: holds while the cover is open, lets motions
// through while a special service that moves on its own runs, and holds a paused run on screen
// (in step mode it lets one motion through and pauses again).
//
// It also counts the stands of a running job (workState "active") that the run did not make itself,
// each once, as it begins: a pause set (the operator's Pause, or one of the run's own: a pick failure,
// a part kept on a nozzle) and the cover opened. The pause a gate sets after its step in step mode
// is the run's own and not counted; nothing is counted while no run is active. The count never goes
// down: a change tells that the board may have been touched since it was last read.
class CheckPoint : public Action
{
    Q_OBJECT
public:
    explicit CheckPoint(QState* parent);

    struct Behavior
    {
        CtrlFlow::Scene scene = CtrlFlow::Scene::None;
        CtrlFlow::Feature feature = CtrlFlow::Feature::Block;
        // A gate waited out ahead of the motion's own (which takes the step) leaves the step alone.
        bool takesStep = true;
    } behavior;

    // The gate's decision on the current Event objects: true lets the motion through (and, taking
    // the step, pauses a run in step mode again).
    static bool passes(bool takesStep = true);

    // The stands counted since the program started (see above).
    static int stands();

private:
    Action* loop;
};

// Asks its owner once per period whether the awaited condition holds, until syncOver().
class SyncPoint : public Action
{
    Q_OBJECT
public:
    SyncPoint(QState* parent, int msec);

    void syncOver();
    template<class F> void syncRequestWith(F f) { connect(this, &SyncPoint::syncRequest, this, f); }

signals:
    void syncRequest();

private:
    Delay* loop;
};
