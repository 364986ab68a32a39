/*
 * Defines the gantry's XY drive actions and the tape peel. The XY steps fill a node exchange:
 * homing only passes on its time limit, while a move clamps its inputs on entry, picks the command
 * id from the accuracy and packs speed and both coordinates into the frame. A peel checks its
 * stack's port, waits its turn on the bank's command id in a CmdQueue, then sends one frame once.
 */
#include "driveactions.h"

#include "logcategories.h"
#include "nodeunits.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {
constexpr int SpeedMax = 150;
constexpr int XyCycle = 5;
constexpr double XMax = 65535, YMax = 4294967295.0;
}

DriveXyReset::DriveXyReset(QState* parent) : NodeAction(parent, staticMetaObject.className(), DriverxyCmd, DriverxyCmd_RST)
{
    // The limit is copied as the exchange starts, so the value set before each run applies.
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
    : NodeAction(parent, staticMetaObject.className(), DriverxyCmd, DriverxyCmd_HIGH_MODE)
{
    exec->behavior.cycle = XyCycle;
    bind([this]() {
        // Clamped on each entry, before the payload is built: a speed of 0 goes out as 1, and 200
        // as 150.
        in.speed = NodeUnits::hold(in.speed, 1, SpeedMax);
        // A target beyond the fields' range would wrap to a far-away position.
        in.position.setX(hold(in.position.x(), 0.0, XMax, "x"));
        in.position.setY(hold(in.position.y(), 0.0, YMax, "y"));
        // The command id follows the accuracy at each entry; the one given to the constructor
        // holds only until then.
        cmdId = mode(in.accuracy);
    });
    exec->startWith([this]() { exec->behavior.actionTimeMax = in.actionTimeMax; });
    payload = [this](quint8* p) {
        p[1] = quint8(in.speed);
        // Truncated toward zero after clamping, so 1234.9 counts go out as 1234.
        canPutU16(p + 2, quint16(std::trunc(in.position.x())));
        canPutU32(p + 4, quint32(std::trunc(in.position.y())));
    };
}

int Peel::port(const QString& stack)
{
    // For "LeftStack07" the parts are "Left" and "07", giving 7; a name without "Stack" gives 0.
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
    : Action(parent, QString::fromLatin1(staticMetaObject.className())),
      gate(new Action(this, QString())),
      queue(new CmdQueue(this)),
      sent(new SentMsg(this, QString()))
{
    End* done = new End(this);
    *this << *gate ^ *queue ^ *sent ^ *done;
    // A refused gate jumps straight to the end: no place in the queue is taken and no frame goes
    // out.
    gate->next(done, gate, &Action::abort);
    sent->behavior.once = true;
    // Cleared at each entry so the last peel's refusal or failure does not carry over.
    startWith([this]() { out = Out(); });
    connect(sent, &SentMsg::failed, this, [this]() {
        out.failed = true;
        emit failed();
    });
    // Port 0 or beyond the bank would make a peeler of no stack (or of another one) move.
    gate->bind([this]() {
        const int p = port(in.stack);
        out.refused = p < PortMin || p > PortMax;
        if (!out.refused) {
            emit gate->end();
            return;
        }
        qCWarning(lcDevice).noquote() << QStringLiteral("%1: stack \"%2\" gives port %3, not %4..%5: refused")
                                             .arg(objectName(), in.stack)
                                             .arg(p)
                                             .arg(PortMin)
                                             .arg(PortMax);
        emit gate->abort();
    });
    // Peels of the same bank share one command id and so take turns.
    queue->startWith([this]() { queue->in.fid = fid(in.stack); });
    sent->startWith([this]() {
        sent->in.fid = fid(in.stack);
        // Zeroed first, so byte 1 and bytes 5 to 7 go out as 0 rather than the last peel's values.
        std::fill(std::begin(sent->in.data), std::end(sent->in.data), quint8(0));
        sent->in.data[0] = PeelCmd_SET;
        sent->in.data[2] = quint8(port(in.stack));
        sent->in.data[3] = quint8(rate(in.pitch));
        sent->in.data[4] = quint8(in.torque);
    });
    debug(0);
}
