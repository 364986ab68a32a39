#include "workstandby.h"

#include "changepoint.h"
#include "eventobjects.h"
#include "locate.h"
#include "nozzleactions.h"
#include "securitysrv.h"

namespace {
SecuritySync* request(QState* parent, const QString& srv)
{
    auto* sync = new SecuritySync(parent);
    sync->in.msg = {{QStringLiteral("srv"), srv}};
    return sync;
}

void scanPopup()
{
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("scan")}});
}

void busy(bool on) { WorkEvent::workEventSolo->standbyBusySet(on); }

bool headEnabled(int chl)
{
    const DatabaseEvent* db = DatabaseEvent::dbEventSolo;
    return chl == 1 ? db->head1EnableGet() : db->head2EnableGet();
}
}

WorkPrepare::WorkPrepare(QState* parent)
    : Action(parent, QString()),
      reset(request(this, QStringLiteral("InitHead"))),
      standby(new Locate(this)),
      scan(request(this, QStringLiteral("ScanNozzle")))
{
    *this << *reset ^ *standby ^ *scan ^ *new End(this);
    standby->in.table = QStringLiteral("LinerEncoder");
    standby->in.name = QStringLiteral("Max");
    // The scan's result is on the work page too. After a run, the run's last word ("Job done", or
    // the warning of a refused or stopped run) stays in view until the operator has read it, and the
    // popup, which closes on the next press, would take the press meant for it or for the buttons
    // that standby brings back.
    scan->summary([this]() {
        if (!afterRun && WorkEvent::workEventSolo->refusalGet().isEmpty())
            scanPopup();
    });
}

WorkNzlOpt::WorkNzlOpt(QState* parent)
    : Action(QState::ParallelStates, parent, QString()),
      replaceNozzle(new Action(this, QString())),
      replaceWait(new Action(replaceNozzle, QString())),
      headReset(request(replaceNozzle, QStringLiteral("InitHead"))),
      placePos(new LocateChangePoint(replaceNozzle)),
      setHeight(new Action(QState::ParallelStates, replaceNozzle, QString())),
      scanNozzle(new Action(this, QString())),
      scanWait(new Action(scanNozzle, QString())),
      scan(request(scanNozzle, QStringLiteral("ScanNozzle")))
{
    *replaceNozzle << *replaceWait ^ *headReset ^ *placePos ^ *setHeight ^ *replaceWait;
    for (int i = 0; i < 2; ++i) {
        const int chl = i + 1;
        auto* head = new Action(setHeight, QString());
        auto* done = new End(head);
        Head& h = heads[i];
        h.chk = new Action(head, QString());
        h.setHgh = new NzlSetHgh(head);
        h.setHgh->in = {chl, ChangeSpeed, ChangeHeight};
        *head << *h.chk ^ *h.setHgh ^ *done;
        h.chk->next(done, h.chk, &Action::abort);
        h.chk->startWith([chk = h.chk, chl]() {
            if (headEnabled(chl))
                emit chk->end();
            else
                emit chk->abort();
        });
    }
    *scanNozzle << *scanWait ^ *scan ^ *scanWait;
    scan->summary(&scanPopup);

    // A branch left in the middle when standby ended starts idle the next time.
    enterWith([this]() { replacing = scanning = false; });
    headReset->startWith([this]() { moving(&replacing, true); });
    replaceWait->enterWith([this]() { moving(&replacing, false); });
    scan->startWith([this]() { moving(&scanning, true); });
    scanWait->enterWith([this]() { moving(&scanning, false); });
    WorkEvent::workEventSolo->onCppMsgChanged([this](const QVariantMap& msg) {
        const QString nozzle = msg.value(QStringLiteral("nozzle")).toString();
        if (nozzle == QLatin1String("replace"))
            emit replaceWait->end();
        else if (nozzle == QLatin1String("scan"))
            emit scanWait->end();
    });
}

void WorkNzlOpt::moving(bool* branch, bool on)
{
    *branch = on;
    busy(replacing || scanning);
}

WorkStandby::WorkStandby(QState* parent)
    : Action(parent, QString()),
      prepare(new WorkPrepare(this)),
      mainLoop(new Action(QState::ParallelStates, this, QString())),
      nzlOpt(new WorkNzlOpt(mainLoop))
{
    *this << *prepare ^ *mainLoop;
    prepare->startWith([]() { busy(true); });
    mainLoop->startWith([]() { busy(false); });
    exitWith([]() { busy(false); });
}
