#pragma once
// The per-head part checks the assembly cycle starts, and the steps with which it waits for them.
//
//   SpCcdAlign  setting ccd1Comp / ccd2Comp to a "3DSensor" component aligns the part on that head's
//               line sensor; comp1Out / comp2Out get the alignment result map, then ccd1Busy /
//               ccd2Busy are cleared. The part is turned by the record's rotation plus the board's
//               (`affineAngle` of "assembleEvent"), as camera-aligned parts are.
//   SpChkSafe   setting safe1Comp / safe2Comp to a record checks that the head's nozzle is empty:
//               safe1Out / safe2Out {"state": "Safe" | "Retention"}, then the flag is cleared.
//   WaitCCD, WaitSafe  end once the named head's service is idle (chl 0: both heads).
//
// The busy flag is set within the record's setter, so a chain that set the record finds it set at its
// next step. The result map is written whole, before the flag is cleared, however the run ended: an
// alignment that cannot scan (an unreadable scan parameter string cancels it) answers "CompErr".

#include "action.h"

#include <QSqlRecord>
#include <QVariantMap>

class CcdAlign;
class CheckSafe;

class SpCcdAlign : public Action
{
    Q_OBJECT
public:
    explicit SpCcdAlign(QState* parent);

    CcdAlign* align(int chl) const { return aligns[chl == 1 ? 0 : 1]; }

    // Whether a record starts an alignment.
    static bool wanted(const QSqlRecord& comp);
    // The result map of an alignment that completed, classified against the record read again.
    static QVariantMap result(const CcdAlign& align, const QSqlRecord& comp);
    // The result map of an alignment that ended without completing.
    static QVariantMap unfinished();

private:
    void branch(int chl);
    CcdAlign* aligns[2] = {nullptr, nullptr};
    bool completed[2] = {false, false};
};

class SpChkSafe : public Action
{
    Q_OBJECT
public:
    explicit SpChkSafe(QState* parent);

    CheckSafe* check(int chl) const { return checks[chl == 1 ? 0 : 1]; }

private:
    void branch(int chl);
    CheckSafe* checks[2] = {nullptr, nullptr};
};

// Tests at once on entry and then every 5 ms whether the named head's flag (or both) is clear.
class WaitHeads : public Action
{
    Q_OBJECT
public:
    struct In
    {
        int chl = 0;   // 1, 2, or 0 for both heads
    } in;

    static constexpr int PollMs = 5;
    // Over for `chl` with the heads' busy flags: the named head idle, or both idle.
    static bool over(int chl, bool busy1, bool busy2);

protected:
    WaitHeads(QState* parent, const QString& name, bool (*busy)(int chl));
};

class WaitCCD : public WaitHeads
{
    Q_OBJECT
public:
    explicit WaitCCD(QState* parent);
};

class WaitSafe : public WaitHeads
{
    Q_OBJECT
public:
    explicit WaitSafe(QState* parent);
};
