#pragma once
// The valve unit: the vacuum valves of the two nozzles and the top camera's ("Ucam") light. Both
// valves and the light are commanded on Valve1Cmd and answer on Valve1CmdRsp, so their exchanges
// (and the pressure read, which reads that response id) take turns.

#include "nodeaction.h"

class ValveOpt : public NodeAction
{
    Q_OBJECT
public:
    explicit ValveOpt(QState* parent);
    struct In {
        int chl = 1;                          // 1: nozzle "Head1", 2: "Head2"
        QString opt = QStringLiteral("Close");
    } in;
    // The option byte of a text: "Suck" -1, "Blow" 1, any other text 0 (close).
    static qint8 code(const QString& opt);
};

// A valve command with its option fixed by the class.
class ValveFixed : public NodeAction
{
    Q_OBJECT
public:
    struct In { int chl = 1; } in;

protected:
    ValveFixed(QState* parent, const char* name, qint8 opt);
};

class ValveSuck : public ValveFixed
{
    Q_OBJECT
public:
    explicit ValveSuck(QState* parent) : ValveFixed(parent, staticMetaObject.className(), -1) {}
};

class ValveClose : public ValveFixed
{
    Q_OBJECT
public:
    explicit ValveClose(QState* parent) : ValveFixed(parent, staticMetaObject.className(), 0) {}
};

class ValveBlow : public ValveFixed
{
    Q_OBJECT
public:
    explicit ValveBlow(QState* parent) : ValveFixed(parent, staticMetaObject.className(), 1) {}
};

// Reads the two vacuum readings from the valve unit's last response frame, without a command. It
// waits while a valve or light command runs, so as not to take that command's fresh response.
class ValveGetPressure : public Action
{
    Q_OBJECT
public:
    explicit ValveGetPressure(QState* parent);
    struct Out {
        int pressure1 = 0;
        int pressure2 = 0;
    } out;

private:
    CmdQueue* queue;
    ReadMsg* get;
};

class UcamLight : public NodeAction
{
    Q_OBJECT
public:
    explicit UcamLight(QState* parent);
    struct In { int light = 0; } in;   // above 0: on (held to 1), else off (0)
};
