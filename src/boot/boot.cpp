#include "boot.h"

#include "videosrv.h"

SysService::SysService(QState* parent)
    : Action(QState::ParallelStates, parent, QStringLiteral("SysService")), video(new VideoSrv(this))
{
}

Boot::Boot(QState* parent)
    : Action(QState::ParallelStates, parent, QStringLiteral("Boot")), service(new SysService(this))
{
}
