/*
 * Builds Follow's init, pass, pause, pass loop: pass holds one parallel child per lane, each
 * running its check, its device action and an end. post() raises the flag that the check consumes.
 */
#include "follow.h"

Follow::Follow(QState* parent, int lanes, const MakeAction& make)
    : Action(parent, QString()),
      init(new Action(this, QString())),
      pass(new Action(QState::ParallelStates, this, QString())),
      pause(new Delay(PauseMs, this, QString())),
      flags(lanes, false)
{
    *this << *init ^ *pass ^ *pause ^ *pass;
    init->bind([this]() {
        flags.fill(false);
        emit init->end();
    });
    for (int lane = 0; lane < lanes; ++lane) {
        auto* laneStep = new Action(pass, QString());
        auto* chk = new Action(laneStep, QString());
        Action* action = make(laneStep, lane);
        auto* done = new End(laneStep);
        *laneStep << *chk ^ *action ^ *done;
        // With no flag set, the check aborts straight to the lane's end and the action is skipped.
        chk->next(done, chk, &Action::abort);
        chk->bind([this, chk, lane]() {
            if (!flags[lane]) {
                emit chk->abort();
                return;
            }
            flags[lane] = false;
            emit chk->end();
        });
        actions << action;
    }
}

void Follow::post(int lane)
{
    // Lanes out of range are ignored silently.
    if (lane >= 0 && lane < flags.size())
        flags[lane] = true;
}
