#pragma once
// The special services (part checks, affine alignment, nozzle change, origin and stack correction,
// bulk-part search), driven through the properties of "specialEvent". Each joins this parallel step
// as a child that loops for the program's whole life; until then the step just stays active.

#include "action.h"

class SpecialSrv : public Action
{
    Q_OBJECT
public:
    explicit SpecialSrv(QState* parent);
};
