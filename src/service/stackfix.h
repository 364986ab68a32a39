#pragma once
// The stack-position correction: for each tape stack of `stackList` the top camera goes over the
// stored pick position (its row of LeftStackBank or RightStackBank, mm from the platform origin),
// "fix_stack" finds the stack's reference mark in one frame, and the row is rewritten with the
// position corrected by the mark's offset. Stacks whose mark is not found are named in `failList`
// ("name;\n" each) and keep their rows.
//
// fixStackBusy true starts a run (the list is copied then; a start during a run changes nothing);
// fixStackBusy false stops it at once, the corrections made so far kept. Before it moves to a stack
// the run checks the name (a stack of either bank, with a row) and that the camera's target is
// within the travel limits: the camera would otherwise stand at the limit and the row would get an
// offset measured elsewhere. Such a stack fails without a move. Each stack is measured once.
//
// On exit, however the run ended: video and dialog closed, both banks' table models read again,
// failList published, then the flag cleared.

#include "specialservice.h"

#include "cameramotion.h"

#include <QPointF>
#include <QStringList>

class SecuritySync;
class VideoFrame;

class SpStackFix : public SpecialService
{
    Q_OBJECT
public:
    explicit SpStackFix(QState* parent);

    // Tape stacks lie 10 mm apart and the view is about twice as wide: a stack's own mark hidden
    // (empty feeder, covered mark), the nearest mark found can be a neighbour's. A correction that
    // long is never a teaching error; beyond a third of the pitch it is refused.
    static constexpr double StackPitch = 10.0;
    static constexpr double MaxCorrection = StackPitch / 3;

    QStringList list;   // the stacks still to do
    QString stack;      // the stack being corrected
    QString table;      // its bank table
    QString failList;   // the failures of this run
    QPointF pos;        // its position, mm: as stored, then corrected

    Action* const fixStack;
    Action* const chk;
    SecuritySync* const loc;
    VideoFrame* const get;

private:
    // Takes the next stack that can be measured; false when none is left.
    bool nextStack();
    bool aim(const QString& name);
    void evaluate();
    void fail(const QString& name, const QString& why);

    CameraMotion::VideoHold video{QStringLiteral("Ucam")};
};
