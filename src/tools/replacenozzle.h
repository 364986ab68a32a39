#pragma once
// The nozzle-bank test: has a head change its nozzle, or has both nozzles scanned, through the
// safety service ("ReplaceNozzle", "ScanNozzle"), whose own answers report the outcome.
//
//   {"nozzleBank": "replace", "chl": n, "type": t}  -> block "更换吸嘴..." while
//                                                     {"srv": "ReplaceNozzle", "chl": n, "type": t} is served
//   {"nozzleBank": "scanNozzle"}                    -> {"srv": "ScanNozzle"}, then the "scan" popup
//
// A "replace" request stores its head and type whether or not the branch waits; they are read when
// the next change starts, so one that arrives during a change starts nothing.

#include "securitysrv.h"

class ToolReplaceNozzle : public Action
{
    Q_OBJECT
public:
    explicit ToolReplaceNozzle(QState* parent);

    int chl = 0;
    QString nozzleType;

    Action* const replaceNozzle;
    Action* const replaceWait;
    SecuritySync* const replace;
    Action* const scanNozzle;
    Action* const scanWait;
    SecuritySync* const scan;
};
