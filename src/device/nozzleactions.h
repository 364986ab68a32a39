#pragma once
// The nozzle axes of the placement head: height moves, scans and homing, rotation, and the line
// sensor that looks at the nozzle and the part it holds. `chl` 1 is the nozzle "Head1", 2 "Head2".
// Heights are millimetres and angles degrees; they travel as signed hundredths.

#include "nodeaction.h"

class NzlSetHgh : public NodeAction
{
    Q_OBJECT
public:
    explicit NzlSetHgh(QState* parent);
    struct In {
        int chl = 1;
        int spd = 150;
        double hgh = 0;
    } in;
};

class NzlScanHgh : public NodeAction
{
    Q_OBJECT
public:
    explicit NzlScanHgh(QState* parent);
    struct In {
        int chl = 1;
        int spd = 60;
        double hghStart = -0.5;
        double hghEnd = 0.5;
    } in;
};

class NzlResetHgh : public NodeAction
{
    Q_OBJECT
public:
    explicit NzlResetHgh(QState* parent);
    struct In { int chl = 1; } in;
};

class NzlChkZero : public NodeAction
{
    Q_OBJECT
public:
    explicit NzlChkZero(QState* parent);
    struct In { int chl = 1; } in;
    struct Out {
        double hgh_zero = 0;
        bool zeroExist = false;
    } out;
};

class NzlSetAgl : public NodeAction
{
    Q_OBJECT
public:
    explicit NzlSetAgl(QState* parent);
    struct In {
        int chl = 1;
        int spd = 150;
        double agl = 0;
    } in;
    int angle = 0;   // the angle sent, hundredths of a degree within -19000 .. 19000
};

class NzlScanAgl : public NodeAction
{
    Q_OBJECT
public:
    explicit NzlScanAgl(QState* parent);
    struct In {
        int chl = 1;
        int spd = 150;
        double aglStart = 0;
        double aglEnd = 0;
    } in;
};

class NzlChkMin : public NodeAction
{
    Q_OBJECT
public:
    explicit NzlChkMin(QState* parent);
    struct In { int chl = 1; } in;
    struct Out {
        int mdl = 0;
        int spn = 0;
        double aglMin = 0;
    } out;
};

class NzlSnap : public NodeAction
{
    Q_OBJECT
public:
    explicit NzlSnap(QState* parent);
    struct In { int chl = 1; } in;
    struct Out {
        double agl = 0;
        int mdl = 0;
        int spn = 0;
    } out;
};

class NzlSetExposure : public NodeAction
{
    Q_OBJECT
public:
    explicit NzlSetExposure(QState* parent);
    struct In {
        int chl = 1;
        int exposure = 0;
    } in;
};

class NzlGetExposure : public NodeAction
{
    Q_OBJECT
public:
    explicit NzlGetExposure(QState* parent);
    struct In { int chl = 1; } in;
    struct Out { int exposure = 0; } out;
};

// Reads the line sensor's 1100 samples, four per exchange.
class NzlGetCcdData : public NodeAction
{
    Q_OBJECT
public:
    static constexpr int Samples = 1100;
    explicit NzlGetCcdData(QState* parent);
    struct In { int chl = 1; } in;
    struct Out { int data[Samples] = {}; } out;
    int ccdCnt = 0;   // index of the next sample block
};
