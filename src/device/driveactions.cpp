#include "driveactions.h"

#include "nodeunits.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {
constexpr int SpeedMax = 150;
constexpr int XyCycle = 5;
constexpr double XMax = 65535, YMax = 4294967295.0;
}

DriveXyReset::DriveXyReset(QState* parent) : NodeAction(parent, "DriveXyReset", DriverxyCmd, DriverxyCmd_RST)
{
    exec->startWith([this]() { exec->behavior.actionTimeMax = in.actionTimeMax; });
    exec->timeoutWith([]() {});
}

quint8 DriveXyLocate::mode(const QString& accuracy)
{
    if (accuracy == QLatin1String("High"))
        return DriverxyCmd_HIGH_MODE;
    if (accuracy == QLatin1String("Normal"))
        return DriverxyCmd_MID_MODE;
    return DriverxyCmd_LOW_MODE;
}

DriveXyLocate::DriveXyLocate(QState* parent)
    : NodeAction(parent, "DriveXyLocate", DriverxyCmd, DriverxyCmd_HIGH_MODE)
{
    exec->behavior.cycle = XyCycle;
    bind([this]() {
        in.speed = std::clamp(in.speed, 1, SpeedMax);
        // A target beyond the fields' range would wrap to a far-away position.
        in.position.setX(NodeUnits::hold(in.position.x(), 0.0, XMax, "DriveXyLocate", "x"));
        in.position.setY(NodeUnits::hold(in.position.y(), 0.0, YMax, "DriveXyLocate", "y"));
        cmdId = mode(in.accuracy);
    });
    exec->startWith([this]() { exec->behavior.actionTimeMax = in.actionTimeMax; });
    payload = [this](quint8* p) {
        p[1] = quint8(in.speed);
        canPutU16(p + 2, quint16(std::trunc(in.position.x())));
        canPutU32(p + 4, quint32(std::trunc(in.position.y())));
    };
}

int Peel::port(const QString& stack)
{
    const QStringList parts = stack.split(QStringLiteral("Stack"));
    return parts.size() > 1 ? parts.at(1).toInt() : 0;
}

quint32 Peel::fid(const QString& stack)
{
    return stack.contains(QLatin1String("Left")) ? PeelLCmd : PeelRCmd;
}

int Peel::rate(int pitch)
{
    if (pitch == 8)
        return 11;
    if (pitch == 16)
        return 32;
    return pitch;
}

Peel::Peel(QState* parent)
    : Action(parent, QStringLiteral("Peel")), queue(new CmdQueue(this)), sent(new SentMsg(this, QString()))
{
    *this << *queue ^ *sent ^ *new End(this);
    bind([this]() {
        const int p = port(in.stack);
        if (p < 1 || p > 29)
            qDebug().noquote() << QStringLiteral("Peel: stack \"%1\" gives port %2").arg(in.stack).arg(p);
    });
    queue->startWith([this]() { queue->in.fid = fid(in.stack); });
    sent->startWith([this]() {
        sent->in.fid = fid(in.stack);
        std::fill(std::begin(sent->in.data), std::end(sent->in.data), quint8(0));
        sent->in.data[0] = PeelCmd_SET;
        sent->in.data[2] = quint8(port(in.stack));
        sent->in.data[3] = quint8(rate(in.pitch));
        sent->in.data[4] = quint8(in.torque);
    });
    debug(0);
}
