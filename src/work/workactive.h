#pragma once
// The active run: a preparation (affine reset, "sync" with the strategy, head initialisation, nozzle
// scan), then for ever one decision and four waits. The decide step `next` asks the strategy for the
// next action and hands it to a service by setting its busy flag; each wait passes at once unless its
// service is busy, and reports the outcome when the service is done.
//
// Run is refused, before anything moves and before the strategy records anything, when the job's
// board cannot be read or changed since its generation, or when a component still to place lies off
// the board or beyond the travel, has no number for where it goes (X, Y, Rotation), or is not in the
// list on screen (each named), or when a mark the run will seek is taught at no number or was never
// taught (left at 0, 0; each named, with where to teach it).
//
// Contract of the decide step:
// - a reply is acted on only when it is whole: a map with a known "action" whose fields convert
//   (rows inside the component list, "chl" 1 or 2, "pts" pairs of numbers) and that waits for
//   something (an assembly of at least one row, a pause the run knows); anything else (also a
//   Python failure text) is logged and asked again after RetryMs, at most MaxRetries times in a row;
//   then the run fails with "运行策略出错!" and the reason "StrategyFail";
// - the failure path, in this order: lamp "Red", `pause`, the warning, run-log "Abort" with the
//   reason, `workState` "init" (which ends the run).
// - a head's row is recorded as being placed ("set-comp-placing") once its place motion's checks
//   have passed, right before the nozzle goes down, and "Done" when the place step reports
//   "CompOK"; a record that fails refuses the place (the part dumped, the operator told); a place
//   refused for its target sets the row aside (left out of the pass, the operator told); a row left
//   being placed (a crash, an abort during the motion) is put to the operator, row by row, by the
//   strategy's "placing" pause;
// - the run's stands (CheckPoint::stands: Pause, a Step after it, the cover opened, a pause of the
//   run's own): the strategy is told "run-resumed" at the first decision after one, once the run
//   is no longer paused (no decision is made while it is: a search passes the paused gates, and its
//   marks could be found before the board is left alone); a search during which one was counted is
//   not taken (its verdict not asked: the next decision asks again); the transformation in force
//   carries the count it was made at (`anchorStand`), and a place step whose nozzle would go down
//   after a later one holds its part back (dumped): its row is handed back ("hand-back"), no failed
//   pick, and placed after the marks were looked at again; a stand the strategy was told of before
//   it handed the row out is its fault ("运行策略出错!");
// - an anchoring passes only when the strategy takes the marks found ("affine-panel-ok"): its answer ""
//   anchors the panel by the search's transformation, a map {"affine", "affineAngle"} by the one the
//   strategy gives (the panel anchored by marks found before), anything else stops the run; the
//   warning "锚定拼板失败!" then says on a second line which panel and why: its marks not found where
//   sought (the mark the search missed named with its panel, where the search reports it, "missed",
//   and the strategy named each point's panel and mark, "marks"), or the strategy's refusal
//   ({"refused": the log's text, "reason": "moved" with "mark", "distance" and "limit", "misfit" with
//   "panels", or another}), or a fault of the strategy; also when the strategy asks a second time in a
//   row for the look it has just taken (same panel and points) with nothing else decided and no stand
//   since: those marks anchor nothing, and it would ask for ever (once is a look made once more);
// - "abort" ends the run: "工作完成" when the pass placed every row; a pass the strategy ended because
//   the job file's component list changed under the run ("changed": the rows of the list as it is now
//   that are not placed, each {"designator", "panel", "panels"}) takes the failure path with a warning
//   naming those rows and the reason "JobChanged";
// - completion and the failure path wait until both post-placement checks are idle.
// The run also watches both heads' post-placement checks it started: a part still on the nozzle
// ("Retention") pauses the run (lamp "Red", tips), is logged, and its row is pending again, also when
// the result arrives after the run has moved on or ended; a result for a job no longer on screen
// reopens nothing (a log line, the tips).
#include "action.h"

#include <QSqlRecord>
#include <QVariantMap>

#include <functional>

class QTimer;
class SecuritySync;

class WorkActive : public Action
{
    Q_OBJECT
public:
    explicit WorkActive(QState* parent);

    // The rows last given to head 1 and head 2 (the third is not used).
    int comp[3] = {-1, -1, -1};

    Action* const init;
    SecuritySync* const reset;
    SecuritySync* const scanNozzleType;
    Action* const mainLoop;
    Action* const next;
    Action* const waitAssemble;
    Action* const waitOriginFix;
    Action* const waitAffine;
    Action* const waitRplNzl;

    static constexpr int RetryMs = 100;
    static constexpr int MaxRetries = 3;
    // How many of the components a refused Run names; the rest are counted.
    static constexpr int NamedRefusals = 5;

    // Why a reply cannot be acted on ("" when it can).
    static QString refusal(const QVariant& reply);

private:
    // A look at a panel's marks: the panel, the points, and the stands counted when it was asked for.
    struct Look
    {
        int panel = -1;
        QVariantList pts;
        int stands = -1;
        int repeats = 0; // how many times in a row it was asked for again right after being taken
    };

    void prepare();
    bool boardAsGenerated();
    bool boardUnread(const QString& what, const QVariant& answer);
    bool allPlaceable();
    bool marksReadable();
    void setAside(int row, const QSqlRecord& r, const QString& why);
    void handBack(int row);
    bool asksTakenLookAgain(Look& look);
    void decide();
    void junk(const QVariant& reply, const QString& why);
    void dispatch(const QVariantMap& reply);
    void assemble(const QVariantMap& reply);
    QVariantMap seekOf(const QVariantMap& reply);
    void pause(const QVariantMap& reply);
    using PauseStep = void (WorkActive::*)(const QVariantMap& reply);
    static PauseStep pauseFor(const QString& tip);
    void pickFailed(const QVariantMap& reply);
    void placingInterrupted(const QVariantMap& reply);
    void nozzleNotFound(const QVariantMap& reply);
    void jobChanged(const QVariantList& left);
    QVariantMap missedMark(const QVariantMap& out) const;
    void complete();
    void fail(const QString& text, const QString& reason);
    void logResult(int head, const QVariantMap& result);
    void checkStarted(int head, const QSqlRecord& r);
    void onSafeOut(int head, const QVariantMap& out);
    void onPlacing(int head);
    void waitFor(Action* wait, bool busy);
    void afterChecks(std::function<void()> f);
    void checksIdle();

    QTimer* retry;
    int refused = 0;
    int toldStands = 0;             // the stands the strategy was last told of (CheckPoint::stands)
    Look sought;                    // the anchoring under way
    Look taken;                     // the look last taken, while nothing else has been decided since
    int checkRow[2] = {-1, -1};
    QString checkJob[2];
    std::function<void()> deferred; // what waits for the post-placement checks to end
    QString soughtWhere;            // where the anchoring under way looks for its marks, for the log
    QVariantList soughtMarks;       // its points' panels and marks, [panel, mark] each ("marks")
};
