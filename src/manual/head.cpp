/*
 * Builds the manual head's parallel branches in the constructor and routes each page message to
 * them through handle. The handler writes a message's values into the per-head arrays (opt,
 * height, rotation) or needleHgh. It then either ends a branch's wait, so that branch runs its
 * step once, or posts a lane to a Follow loop. Every step reads the stored values in its own start
 * callback, so the value sent is the one stored last before the step starts. The replace branch
 * chains a head reset, the move to the nozzle-change point and a height move per head, each
 * guarded by that head's enable setting.
 */
#include "head.h"

#include "eventobjects.h"
#include "manualsupport.h"
#include "needleactions.h"
#include "nozzleactions.h"
#include "valveactions.h"

namespace {
// Returns a new branch owned by parent. The mode defaults to exclusive, so callers pass
// ParallelStates only where the children must run together, as in the valve branch.
Action* branch(QState* parent, const char* name, QState::ChildMode mode = QState::ExclusiveStates)
{
    // Named for finding it, after construction: the branches log nothing.
    auto* b = new Action(mode, parent, QString());
    b->setObjectName(QLatin1String(name));
    return b;
}

// Lane 0 reads the head-1 enable setting and any other lane reads the head-2 one; callers here
// pass only 0 or 1.
bool headEnabled(int lane)
{
    const DatabaseEvent* db = DatabaseEvent::dbEventSolo;
    return lane == 0 ? db->head1EnableGet() : db->head2EnableGet();
}
}

// Runs parallel, so every branch built below is active at once. The handler is connected last,
// after every wait and follow pointer that handle dereferences has been created.
MtHead::MtHead(QState* parent) : Action(QState::ParallelStates, parent, QString())
{
    setObjectName(QStringLiteral("MtHead"));
    buildValves();
    buildFollows();
    buildUpdate();
    buildNeedle();
    buildReplace();
    connect(ManualEvent::ManualEventSolo.get(), &ManualEvent::cppMsgChanged, this, &MtHead::handle);
}

void MtHead::buildValves()
{
    // Parallel, so the loops of head 1 and head 2 wait on their own; a valve message for one lane
    // does not hold up the other.
    soloValve = branch(this, "soloValve", QState::ParallelStates);
    for (int lane = 0; lane < 2; ++lane) {
        // Each lane gets its own wait, ValveOpt, wait loop, and its wait is stored in
        // valveWait[lane] for the handler to end.
        auto* valve = ManualMsg::solo<ValveOpt>(new Action(soloValve, QString()), &valveWait[lane]);
        // lane is captured by value, so each loop sends its own channel (lane 0 gives chl 1, lane
        // 1 gives chl 2). opt[lane] is read when the step starts, not when the loop is built.
        valve->startWith([this, valve, lane]() {
            valve->in.chl = lane + 1;
            valve->in.opt = opt[lane];
        });
    }
}

void MtHead::buildFollows()
{
    // The fill callback gets the posted lane and reads height[lane] when the move is filled in, so
    // it sends the height stored last.
    followHeight = Follow::over<NzlSetHgh>(this, 2, [this](NzlSetHgh::In& in, int lane) {
        in.chl = lane + 1;
        in.hgh = height[lane];
        in.spd = HeightSpeed;
    });
    followHeight->setObjectName(QStringLiteral("followHeight"));
    // Same pattern for rotation. The fill sets no speed, which leaves the action's own speed in
    // place.
    followRotation = Follow::over<NzlSetAgl>(this, 2, [this](NzlSetAgl::In& in, int lane) {
        in.chl = lane + 1;
        in.agl = rotation[lane];
    });
    followRotation->setObjectName(QStringLiteral("followRotation"));
}

void MtHead::buildUpdate()
{
    // Exclusive branch: it sits in updateWait until startUpdateVacuum, runs update until
    // stopUpdateVacuum ends it, then returns to updateWait.
    soloUpdate = branch(this, "soloUpdate");
    updateWait = new Action(soloUpdate, QString());
    update = new Action(soloUpdate, QString());
    *soloUpdate << *updateWait ^ *update ^ *updateWait;
    // Inside update, get and the delay alternate with no end: a read, a 100 ms pause, another
    // read. Only ending update from outside stops the cycle.
    auto* get = new ValveGetPressure(update);
    auto* gap = new Delay(VacuumPeriodMs, update, QString());
    *update << *get ^ *gap ^ *get;
    // After each read, the page receives an update message of kind vacuum carrying both heads'
    // pressures.
    get->summary([get]() {
        ManualEvent::ManualEventSolo->qmlMsg(
            {{QStringLiteral("update"), QStringLiteral("vacuum")},
             {QStringLiteral("data"),
              QVariantMap{{QStringLiteral("1001"), get->out.pressure1}, {QStringLiteral("1002"), get->out.pressure2}}}});
    });
}

void MtHead::buildNeedle()
{
    // Needle-in takes no parameter, so its loop only waits for the handler to end inWait.
    soloIn = branch(this, "soloIn");
    ManualMsg::solo<NeedleIn>(soloIn, &inWait);
    soloOut = branch(this, "soloOut");
    auto* out = ManualMsg::solo<NeedleOut>(soloOut, &outWait);
    // Reads needleHgh at step start; the handler sets it from the same message just before ending
    // outWait.
    out->startWith([this, out]() { out->in.height = needleHgh; });
    // A follow loop with a single lane. Lane 0 is the only one ever posted, which is why the lane
    // argument is ignored.
    followNeedleHeight = Follow::over<NeedleOut>(this, 1, [this](NeedleOut::In& in, int) {
        in.height = needleHgh;
        in.spd = NeedleFollowSpeed;
    });
    followNeedleHeight->setObjectName(QStringLiteral("followNeedleHeight"));
}

void MtHead::buildReplace()
{
    // Exclusive chain: wait, head reset through the safety service, move to the change point, both
    // heads' height moves, then back to wait.
    replaceNozzle = branch(this, "replaceNozzle");
    replaceWait = new Action(replaceNozzle, QString());
    headReset = new SecuritySync(replaceNozzle);
    placePos = new LocateChangePoint(replaceNozzle);
    // Parallel, so the height moves of the two heads run together.
    setHeight = new Action(QState::ParallelStates, replaceNozzle, QString());
    *replaceNozzle << *replaceWait ^ *headReset ^ *placePos ^ *setHeight ^ *replaceWait;
    // Filled at step start, so every replace sends the same InitHead request.
    headReset->startWith([this]() { headReset->in.msg = {{QStringLiteral("srv"), QStringLiteral("InitHead")}}; });
    for (int lane = 0; lane < 2; ++lane) {
        auto* head = new Action(setHeight, QString());
        auto* chk = new Action(head, QString());
        auto* setHgh = new NzlSetHgh(head);
        auto* done = new End(head);
        *head << *chk ^ *setHgh ^ *done;
        // An abort of chk goes straight to done, which skips this lane's height move.
        chk->next(done, chk, &Action::abort);
        // A refused move leaves the gantry where it was: no nozzle comes down there.
        chk->bind([this, chk, lane]() {
            // placePos->out is read when chk runs, after placePos has finished earlier in the
            // chain. Each lane decides on its own: e.g. with head 2 disabled, only channel 1
            // moves.
            if (headEnabled(lane) && !placePos->out.refused)
                emit chk->end();
            else
                emit chk->abort();
        });
        // Lane 0 drives channel 1 and lane 1 drives channel 2, both to ReplaceHeight (-17) at
        // ReplaceSpeed (50).
        setHgh->startWith([setHgh, lane]() {
            setHgh->in.chl = lane + 1;
            setHgh->in.hgh = ReplaceHeight;
            setHgh->in.spd = ReplaceSpeed;
        });
    }
}

// The valve key is checked apart from the head command, so one message can carry both a valve
// request and a head command.
void MtHead::handle(const QVariantMap& msg)
{
    // Overwritten only when the message names channel 1 or 2; otherwise that command is logged and
    // skipped.
    int lane = 0;
    if (msg.contains(QStringLiteral("valve")) && ManualMsg::lane(msg, "MtHead", &lane)) {
        opt[lane] = msg.value(QStringLiteral("valve")).toString();
        emit valveWait[lane]->end();
    }
    const QString head = msg.value(QStringLiteral("head")).toString();
    // A message without a head command stops here, after any valve part has been handled.
    if (head.isEmpty())
        return;
    if (head == QLatin1String("setHeight") && ManualMsg::lane(msg, "MtHead", &lane)) {
        height[lane] = msg.value(QStringLiteral("height")).toDouble();
        // The follow loop fills in height[lane] itself when it sends, so only the lane is passed.
        followHeight->post(lane);
    } else if (head == QLatin1String("setRotation") && ManualMsg::lane(msg, "MtHead", &lane)) {
        rotation[lane] = msg.value(QStringLiteral("rotation")).toDouble();
        followRotation->post(lane);
    } else if (head == QLatin1String("startUpdateVacuum")) {
        emit updateWait->end();
    } else if (head == QLatin1String("stopUpdateVacuum")) {
        // Ending update breaks the read, pause, read cycle and returns the branch to updateWait.
        emit update->end();
    } else if (head == QLatin1String("needleIn")) {
        emit inWait->end();
    } else if (head == QLatin1String("needleOut")) {
        // needleOut and needleDown share needleHgh, so the last message received sets the height
        // for both the out step and the follow loop.
        needleHgh = msg.value(QStringLiteral("height")).toDouble();
        emit outWait->end();
    } else if (head == QLatin1String("needleDown")) {
        needleHgh = msg.value(QStringLiteral("height")).toDouble();
        // Lane 0 is the only lane this follow loop has.
        followNeedleHeight->post(0);
    } else if (head == QLatin1String("replace")) {
        emit replaceWait->end();
    }
}
