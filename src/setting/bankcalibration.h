#pragma once
// The settings operations served by the special services through "specialEvent".
//
// AffineBank: calibrates a whole stack bank from its two marks. The side ("left" or "right") names
// the table (`LeftStackBank`, `RightStackBank`); the marks are its rows "Mark1" and "Mark2", the
// template the install directory's temp/wc1_0.png (once per mark). The special affine alignment
// measures the marks (`affinePts`, `affineTmp`, `affineBusy`, polled every 20 ms), then
// "database.stack_fix" moves every row of the bank by the measured transform.
//   - another side: nothing at all (no service run, no dialog, no video request);
//   - a missing mark row or template picture: "料栈校准失败!", the table unchanged, no service run;
//   - alignment not "ok", or stack_fix answering anything but "ok": "料栈校准失败!", no reselect;
//   - success: "料栈校准完成!" and the bank's table model selected again;
//   - every run that reached the service ends with the preview request (the service closed it);
//   - a service that keeps its flag past `bound.limitMs`: the flag cleared (stopping it), "料栈校准失败!".
//
// StFixStack: corrects the stacks of `fixList` of "settingEvent" through the special stack-position
// correction (`stackList`, `fixStackBusy`, polled every 20 ms). At its end: when `failList` is not
// empty the info dialogs "以下料栈校正失败:" and the list; then the preview request; then
// {"fixstack": table} to `qmlMsg` of "settingEvent", the table being the one of this run's request.
// A service that keeps its flag past `bound.limitMs`: the flag cleared, "料栈校准失败!" in place of the
// failures, then the preview request and the reply as above.
#include "action.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QVariantMap>
#include <functional>
#include <optional>

class SyncPoint;

// How long the settings operations wait for a special service: far beyond a bank's run (two marks,
// or a bank of stacks, a second or two each), so only a service that will never answer reaches it;
// without a bound every later settings request would be dropped for good.
constexpr int ServiceLimitMs = 60000;

// A wait for a special service's busy flag that gives up after `limitMs`: the flag is then cleared
// here, which stops the service, and `timedOut` tells the summary.
struct ServiceBound
{
    int limitMs = ServiceLimitMs;
    bool timedOut = false;

    void start();
    // Whether the wait is over: the service cleared `busy`, or the limit passed and `stop` cleared it.
    bool over(bool busy, const std::function<void()>& stop, const char* service, const char* run);

private:
    QElapsedTimer since;
};

class AffineBank : public Action
{
    Q_OBJECT
public:
    explicit AffineBank(QState* parent);

    QString table;
    ServiceBound bound;

    Action* const wait;
    Action* const affine;
    SyncPoint* const poll;

    void take(const QVariantMap& msg);

    // The settings table of a bank side, or nothing for another text.
    static std::optional<QString> bankTable(const QString& side);
    static QString templatePath();

private:
    bool startAlignment();
    void finish();
};

class StFixStack : public Action
{
    Q_OBJECT
public:
    explicit StFixStack(QState* parent);

    QString tableName;
    ServiceBound bound;

    Action* const wait;
    Action* const fix;
    SyncPoint* const loop;

    void take(const QVariantMap& msg);

private:
    void finish();
};
