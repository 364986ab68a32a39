/*
 * Builds the valve unit's commands as NodeActions that write the channel and option into payload
 * bytes 2 and 3, and reads the two pressures from the unit's response.
 */
#include "valveactions.h"

namespace {
// The option is stored as one byte, so -1 ("Suck") goes out as 0xFF.
void putValve(quint8* p, int chl, qint8 opt)
{
    p[2] = quint8(chl);
    p[3] = quint8(opt);
}
}

qint8 ValveOpt::code(const QString& opt)
{
    // The comparison is exact and case-sensitive: "suck" maps to 0, the same as close.
    if (opt == QLatin1String("Suck"))
        return -1;
    if (opt == QLatin1String("Blow"))
        return 1;
    return 0;
}

ValveOpt::ValveOpt(QState* parent) : NodeAction(parent, staticMetaObject.className(), Valve1Cmd, ValveCmd_SET)
{
    bind([this]() { holdChannel(in.chl); });
    payload = [this](quint8* p) { putValve(p, in.chl, code(in.opt)); };
}

ValveFixed::ValveFixed(QState* parent, const char* name, qint8 opt)
    : NodeAction(parent, name, Valve1Cmd, ValveCmd_SET)
{
    bind([this]() { holdChannel(in.chl); });
    payload = [this, opt](quint8* p) { putValve(p, in.chl, opt); };
}

ValveGetPressure::ValveGetPressure(QState* parent)
    : Action(parent, QString::fromLatin1(staticMetaObject.className())), queue(new CmdQueue(this)), get(new ReadMsg(this, QString()))
{
    *this << *queue ^ *get ^ *new End(this);
    queue->in.fid = Valve1Cmd;
    get->in.fid = Valve1CmdRsp;
    get->summary([this]() {
        // The readings come from bytes 2–3 and 4–5 of the response data.
        out.pressure1 = canGetS16(get->out.data + 2);
        out.pressure2 = canGetS16(get->out.data + 4);
    });
    debug(0);
}

UcamLight::UcamLight(QState* parent) : NodeAction(parent, staticMetaObject.className(), Valve1Cmd, ValveCmd_UCAM_LIGHT)
{
    bind([this]() { in.light = NodeUnits::hold(in.light, 0, 1); });
    payload = [this](quint8* p) { p[2] = quint8(in.light); };
}
