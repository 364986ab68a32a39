#pragma once
// Bringing the machine into a known state on request: {"srv": "InitHead"} resets both heads and the
// needle (the reset takes them home itself, the gantry stays); {"srv": "InitCoordinate"} protects the
// head, homes the gantry and finds the machine origin again.

#include "securitysrv.h"

class CoordinateInit;
class HeadFullInit;
class HeadProtection;

class SecurityHeadInit : public SecurityRequest
{
    Q_OBJECT
public:
    explicit SecurityHeadInit(QState* parent);

    HeadFullInit* const init;
};

class SecurityCoordinateInit : public SecurityRequest
{
    Q_OBJECT
public:
    explicit SecurityCoordinateInit(QState* parent);

    Action* const init;
    HeadProtection* const safe;
    CoordinateInit* const opt;
};
