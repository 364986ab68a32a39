#pragma once
// Nothing may hang below the head while the gantry moves: both nozzles turned to 0 and at their home
// height, the needle pulled in. HeadProtection does what the safety flags of "securityEvent" say is
// still needed; every safety service that moves the gantry runs it first, and the protection service
// runs it alone on {"srv": "Protection"}.

#include "securitysrv.h"

class NzlSetAgl;
class ValveOpt;

class HeadProtection : public Action
{
    Q_OBJECT
public:
    explicit HeadProtection(QState* parent);

    struct In { bool valve = true; } in;   // close both valves on the way
    // `cancel`, read on entry, skips everything (the step ends with `end` alone); cleared on every exit.
    struct Behavior { bool cancel = false; } behavior;

    // Whether the step would find nothing to bring home now (a disabled head is never homed).
    static bool nothingToHome();

private:
    Action* headBranch(QState* heads, int chl);
    Action* needleBranch(QState* parent);

    Action* chkCancel;
    NzlSetAgl* aglZero[2];
    Action* valve;
    Action* chkSafe;
    Action* hghZero;
};

class SecurityProtection : public SecurityRequest
{
    Q_OBJECT
public:
    explicit SecurityProtection(QState* parent);

    HeadProtection* const safe;
};
