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
