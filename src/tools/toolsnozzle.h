#pragma once
// Run-in tests of the two nozzles and of the needle, five branches side by side:
//
//   reset1/2  on {"nozzle": "reset", "chl": n}: block "吸嘴n复位", the head's run-in off and its four
//             counters 0, 1500 ms, then (once run n stands at its flag check) HeadReset and a
//             line-sensor measurement that becomes the head's reference size; block closed.
//   run1/2    while `nzlAge1` (`nzlAge2`): HeadChkSafe (fail: re-home the height) and a line-sensor
//             measurement compared with the reference; counters in "toolsEvent", replies
//             {"ccdn": "start", "opt": "clear"} and {"ccdn": "start", "opt": "update", "data": ...}.
//             The flag is polled every 100 ms while off; cycles follow each other at once while on.
//   needle    while `needleAge`: out to -22 mm, then in, raced against 150 ms: every completed in-move
//             counts in `needleRight`, one still running at 150 ms in `needleWrong` as well.
//
// Contract of the reference: a head has none until its reference measurement saw the nozzle (both
// sizes below 0.1 mm is nothing seen, and clears it). Without one, a run-in measurement that saw
// something is published and counted as "CompErr"; nothing is compared with an undefined value.
// One nozzle is driven by one branch at a time: the reset waits for the head's running cycle to
// finish, and a run-in cycle does not start while its head's reset runs.

#include "ccdalign.h"
#include "headinit.h"
#include "needleactions.h"

#include <QPointF>
#include <QString>
#include <array>
#include <optional>

class ToolsNozzle : public Action
{
    Q_OBJECT
public:
    explicit ToolsNozzle(QState* parent);

    static constexpr double Band = 0.08;            // mm either side of the reference
    static constexpr double Allowance = 1e-9;       // mm, binary rounding of a size on the band's edge
    static constexpr double NothingSeen = 0.1;      // mm: both sizes below it, no nozzle was seen
    static constexpr int NeedleLimitMs = 150;

    // Reference sizes per head (index 1 and 2): `length` the larger, `width` the smaller.
    std::array<std::optional<double>, 3> length;
    std::array<std::optional<double>, 3> width;

    // A run-in measurement: nothing seen, or seen and judged against the reference.
    enum class Verdict { NothingSeen, CompOK, CompErr };
    static Verdict classify(std::optional<double> refLength, std::optional<double> refWidth, double sizeH, double sizeV);

    // Counts and publishes one run-in measurement of head `chl` (sizes and centre in mm, rotation in degrees).
    void judge(int chl, double sizeH, double sizeV, QPointF centre, double rotation);
    // Takes a reference measurement of head `chl`.
    void takeReference(int chl, double sizeH, double sizeV);

    struct Head
    {
        Action* reset;
        Action* wait;
        Delay* delayReset;
        Delay* idle;          // polls until the head's run-in branch is at its flag check
        HeadReset* headReset;
        CcdAlign* ccd;
        Action* run;
        Action* move;
        Action* chkStop;
        Action* chkSafe;
        HeadChkSafe* safe;
        NzlResetHgh* resetHgh;
        CcdAlign* scan;
    };
    Head head[3];   // 1 and 2

    Action* const needle;
    Action* const needleInOut;
    Action* const needleChkStop;
    NeedleOut* const needleOut;
    Action* const inReset;
    Delay* const needleDelay;
    NeedleIn* const needleIn;

private:
    void buildReset(int chl);
    void buildRun(int chl);
    void buildNeedle();
    bool cycleRunning(int chl) const;
    bool resetRunning(int chl) const;
};
