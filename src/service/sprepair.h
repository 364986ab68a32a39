#pragma once
// The two special services that run one combo motion under the safety service's head protection,
// for the production run:
//
//   SpRplNzl     rplNzlBusy set true: after 1000 ms, the protection, then the nozzle of head
//                `rplNzlChl` changed to `rplNzlType`; rplNzlOK = the change did not fail.
//   SpOriginFix  originFixBusy set true: the protection, then the origin mark found again;
//                originFixOK = the mark was centred and the origin row rewritten.
//
// Each holds a block dialog for its whole run and publishes its outcome, then clears its flag, then
// closes the dialog. Neither can be stopped: clearing the flag during a run changes nothing. A
// channel other than 1 or 2 fails before the protection, so nothing moves for it.

#include "specialservice.h"

class ChangeNozzle;
class GetCoorOrigin;
class SecuritySync;

class SpRplNzl : public SpecialService
{
    Q_OBJECT
public:
    explicit SpRplNzl(QState* parent);

    static constexpr int WaitMs = 1000;
    bool isOk = false;

    Action* const run;
    SecuritySync* const safe;
    ChangeNozzle* const change;
};

class SpOriginFix : public SpecialService
{
    Q_OBJECT
public:
    explicit SpOriginFix(QState* parent);

    bool isOk = false;

    Action* const run;
    SecuritySync* const safe;
    GetCoorOrigin* const origin;
};

// {"srv": "Protection"}: the request a special service posts before it moves on its own.
QVariantMap protectionRequest();
