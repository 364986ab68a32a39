#include "nodeaction.h"

#include <cstring>
#include <utility>

NodeAction::NodeAction(QState* parent, const char* name, quint32 fidCmd, quint8 cmdId, bool repeat,
                       Effect effect)
    : Action(parent, QString::fromLatin1(name)),
      exec(new Executing(this, QString())),
      queue(new CmdQueue(this)),
      fidCmd(fidCmd),
      fidRsp(canRspFid(fidCmd)),
      cmdId(cmdId),
      done(new End(this))
{
    *this << *queue ^ *exec;
    exec->behavior.once = effect == Effect::Relative;
    exec->next(done, this, &NodeAction::failed);
    connect(exec, &Executing::failed, this, &NodeAction::failed);
    if (repeat) {
        *exec ^ *exec;
        exec->next(done, exec, &Action::abort);
    } else {
        *exec ^ *done;
    }
    queue->startWith([this]() { queue->in.fid = this->fidCmd; });
    exec->startWith([this]() {
        idleRead = false;
        exec->in.fidCmd = this->fidCmd;
        exec->in.fidRsp = fidRsp;
        std::memset(exec->in.cmdData, 0, sizeof exec->in.cmdData);
        exec->in.cmdData[0] = this->cmdId;
        if (payload)
            payload(exec->in.cmdData);
    });
    // The bridge's frames carry no checksum: one garbled busy byte would end a motion under way.
    // The node is taken as idle when two reads in a row say so, the second made at once.
    exec->checkBusyWith([this](Action* reading) {
        if (exec->out.rspData[0] != 0) {
            idleRead = false;
            return;
        }
        if (!std::exchange(idleRead, true)) {
            exec->readAgainAtOnce();
            return;
        }
        idleRead = false;
        if (idle)
            idle(exec->out.rspData);
        emit reading->abort();
    });
    debug(0);
}

int NodeAction::holdChannel(int& chl) const
{
    chl = hold(chl, 1, 2, "channel");
    return chl;
}

void NodeAction::useHeadChannel(int chl)
{
    fidCmd = chl == 1 ? Head1Cmd : Head2Cmd;
    fidRsp = canRspFid(fidCmd);
}
