#pragma once
// The safety service's nozzle requests. {"srv": "ScanNozzle"} (both heads), "ScanNozzle1" or
// "ScanNozzle2" measures the nozzle of each selected, enabled head on its line sensor, names its
// type and stores type and radii in the settings; the gantry does not move. {"srv": "ReplaceNozzle",
// "chl": head, "type": nozzle type} protects the heads and changes the head's nozzle in the bank.

#include "securityanswer.h"

class ChangeNozzle;
class HeadGetCoaxiality;
class HeadProtection;
class HeadReset;

class SecurityNozzleScan : public SecurityAnswer
{
    Q_OBJECT
public:
    explicit SecurityNozzleScan(QState* parent);

    // The type a failed or empty classification stores: what the production run already refuses.
    static const QString ErrorType;

    // Whether a request's "srv" selects head `chl` (the head must still be enabled to be measured).
    static bool selects(const QString& srv, int chl);

    Action* const scan;   // one branch per head, both at once
    HeadGetCoaxiality* get[2];
    HeadReset* reset2[2];

private:
    Action* headBranch(int chl);
    void measured(int chl);
};

class SecurityNozzleReplace : public SecurityAnswer
{
    Q_OBJECT
public:
    explicit SecurityNozzleReplace(QState* parent);

    // The head a request names: 1 or 2, else 0.
    static int channelOf(const QVariantMap& msg);

    Action* const replace;
    Action* const chk;
    HeadProtection* const safe;
    ChangeNozzle* const change;
};
