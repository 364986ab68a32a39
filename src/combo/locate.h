#pragma once
// The gantry move of the system: brings a tool of the head (top camera, nozzle or needle) over a
// named point of the settings plus an extra offset. The point is turned into encoder counts and held
// within the travel limits (see locatetarget.h); the move passes the motion gate first.

#include "driveactions.h"
#include "gates.h"
#include "locatetarget.h"

class Locate : public Action
{
    Q_OBJECT
public:
    explicit Locate(QState* parent);

    using In = LocateIn;
    In in;

    struct Behavior
    {
        CtrlFlow::Scene scene = CtrlFlow::Scene::None;
        // A part must not be picked or set down beside its target: a held target then stops the
        // move before the gantry leaves, and the operator is told which part (`subject`) it was.
        // Manual and teach moves keep the default and go to the limit.
        bool refuseHeld = false;
        QString subject;
        // The move's frame goes out only while this holds, judged as the frame is written (the
        // exchange may wait for the event loop's turn after a slow reply); none: it always goes out.
        std::function<bool()> clearance;
    } behavior;

    // What the last run did, for callers that must not work at a wrong position.
    struct Out
    {
        QPointF position;       // the target sent, counts
        bool heldX = false;     // the target was held at a travel limit on that axis
        bool heldY = false;
        bool refused = false;   // no move: the point could not be read, or a held target was refused
                                // (a tips dialog said why)
        bool withheld = false;  // no move: behavior.clearance did not hold as the frame was to go out
        bool held() const { return heldX || heldY; }
        bool onTarget() const { return !refused && !withheld && !held(); }
    } out;

    // Refresh the shared encoder and tool caches when the settings changed.
    void updataEncode();
    void updataHead();

signals:
    // Once for every axis whose target had to be held at a travel limit.
    void outOfRange();

private:
    void compute();

    CheckPoint* guard;
    Action* chkIn;
    DriveXyLocate* locate;
};
