#pragma once
// The line-sensor scope: reads and sets a nozzle sensor's exposure and hands one whole read-out of
// the sensor (1100 values) to the scope page. Three loops side by side, each `wait` -> its action ->
// `wait`; a request ends its loop's `wait`, so one that arrives while the loop works is dropped
// (the inputs it wrote are overwritten by the next request before they are used).
//
//   {"ccdScope": "getExp", "chl": n}           -> {"ccdScope": "exposure", "exp": e}
//   {"ccdScope": "setExp", "chl": n, "exp": e} -> no reply
//   {"ccdScope": "updateChart", "chl": n}      -> block "读取中..." for 1000 ms and the read-out, then
//                                                 {"updateChart": "start", "data": {"0": v0, ..., "1099": v1099}}
// "chl" and "exp" may come as numbers or as their text.

#include "nozzleactions.h"

#include <QVariantMap>

class HeadCcdScope : public Action
{
    Q_OBJECT
public:
    explicit HeadCcdScope(QState* parent);

    Action* const getExpLoop;
    Action* const setExpLoop;
    Action* const updateChartLoop;

    // The reply of one read-out: its values under their indices written in decimal.
    static QVariantMap chartReply(const int* data, int count);

private:
    void request(const QVariantMap& msg);

    Action* getExpWait;
    NzlGetExposure* nzlGetExp;
    Action* setExpWait;
    NzlSetExposure* nzlSetExp;
    Action* chartWait;
    Delay* blockTime;
    NzlGetCcdData* nzlGetCcdData;
};
