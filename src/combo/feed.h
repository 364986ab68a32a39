#pragma once
// Tape feeding with the needle: a pin on the gantry lowered into a sprocket hole of the tape drags
// it forward by the feed length while the stack's peeler pulls the cover tape off.
//
//   Feed_1     needle over the stack's entry point (callers put it in place early)
//   Feed_2     needle down, peel, pull, back off, needle up
//   Feed       Feed_1 and Feed_2 filled from one record
//   Feed_Test  the whole feed for the peel tests of the settings and material pages, at a needle
//              point the caller gives (mm from the Platform row "Origin"), ending with the top
//              camera over it
//
// Only tape stacks (LeftStack01..29, RightStack01..29) are fed. The left bank pulls toward +X, the
// right bank toward -X. Sprocket holes lie 4 mm apart, so on tape of 2 mm pitch every other feed
// must enter 2 mm beyond the stack's needle point: `left2mm` and `right2mm` keep, per stack number,
// that half-step phase (0 or 1) for the life of the program.

#include "driveactions.h"
#include "gates.h"
#include "locate.h"
#include "motionsupport.h"
#include "needleactions.h"
#include "stackname.h"

#include <QPointF>
#include <QSqlRecord>

extern int left2mm[30];
extern int right2mm[30];

namespace TapeFeed {

// One feed of a stack: where the needle enters and where the pull and the back-off end, mm along
// X from the stack's needle point (already mirrored for the right bank).
struct Stroke
{
    Stack::Name name;
    double entry = 0;
    double pull = 0;
    double back = 0;
    int pitch = 4;
    int cnt = 1;
    QString table() const { return Stack::table(name.kind); }
};

// The stroke of a feed with the stack's current phase. `name` must be a valid tape stack.
Stroke stroke(const Stack::Name& name, int pitch, int cnt, double needleFix, double needleBack);
// The phase of a stack, and its update once the needle backs off (pitch 2: advance by `cnt`
// half-steps; any other pitch: back to 0).
int& phase(const Stack::Name& name);
void advance(const Stroke& s);
// Every phase back to 0 (the program's start).
void resetPhases();

// The needle's gantry move to the stack's bank row (columns NeedleX, NeedleY) plus `dx` mm.
void aimAtStack(LocateIn& in, const Stroke& s, const QString& stack, double dx, int speed);
// The needle's gantry move to the Platform row "Origin" plus `point` plus `dx` mm.
void aimAtPoint(LocateIn& in, QPointF point, double dx, int speed);

}

class Feed_1 : public Action
{
    Q_OBJECT
public:
    Feed_1(QState* parent, CtrlFlow::Scene scene);

    struct In
    {
        QString stack;
        int pitch = 4;          // mm
        int speed = 100;        // gantry speed
        double needleFix = 0;   // mm; filled, used by Feed_2
        double needleBack = 0;
    } in;
    struct Behavior
    {
        bool cancel = false;
    } behavior;
    struct Out
    {
        bool refused = false;   // a tape stack name that cannot be fed was refused (and reported)
    } out;

    void fillIn(const QSqlRecord& comp);

private:
    Motion::Verdict check();

    CtrlFlow::Scene scene;
    TapeFeed::Stroke s;
    Action* chkCancel;
    Locate* move2Stack;
};

class Feed_2 : public Action
{
    Q_OBJECT
public:
    Feed_2(QState* parent, CtrlFlow::Scene scene);

    struct In
    {
        QString stack;
        int pitch = 4;
        int cnt = 1;            // pitches fed
        int peelspeed = 100;    // gantry speed of the pull and the back-off
        int torque = 10;        // peeler force
        double needleFix = 0;   // mm pulled beyond the feed length
        double needleBack = 0;  // mm backed off before the needle lifts
    } in;
    struct Behavior
    {
        bool cancel = false;
    } behavior;
    struct Out
    {
        bool refused = false;
    } out;

    void fillIn(const QSqlRecord& comp);

private:
    Motion::Verdict check();

    CtrlFlow::Scene scene;
    TapeFeed::Stroke s;
    Action* chkCancel;
    CheckPoint* block;
    NeedleOut* needleOut;
    Peel* feeder;
    Locate* move;
    Locate* moveback;
    NeedleIn* needleIn;
};

class Feed : public Action
{
    Q_OBJECT
public:
    Feed(QState* parent, CtrlFlow::Scene scene);

    struct In
    {
        QString stack;
        int pitch = 4;
        int speed = 100;
        int cnt = 1;
        int peelspeed = 100;
        int torque = 10;
        double needleFix = 0;
        double needleBack = 0;
    } in;
    struct Behavior
    {
        bool cancel = false;
    } behavior;

    void fillIn(const QSqlRecord& comp);

private:
    Action* chkCancel;
    Feed_1* feed1;
    Feed_2* feed2;
};

class Feed_Test : public Action
{
    Q_OBJECT
public:
    Feed_Test(QState* parent, CtrlFlow::Scene scene);

    struct In
    {
        QPointF offset{0, 0};   // the stack's needle point, mm from the Platform row "Origin"
        QString stack;
        int pitch = 4;
        int cnt = 1;
        int peelspeed = 100;
        int torque = 10;
        double needleFix = 0;
        double needleBack = 0;
    } in;
    struct Out
    {
        bool refused = false;
    } out;

private:
    Motion::Verdict check();

    CtrlFlow::Scene scene;
    TapeFeed::Stroke s;
    Action* chkStack;
    Locate* move2Stack;
    NeedleOut* needleOut;
    Peel* feeder;
    Locate* move;
    Locate* moveback;
    NeedleIn* needleIn;
    Locate* moveBackToStack;
};
