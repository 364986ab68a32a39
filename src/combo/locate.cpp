/*
 * Runs a gantry move as checkpoint, target check, then drive. The check turns the request into a
 * target in counts from the cached settings and either hands it to the drive or aborts, which
 * skips to the end without moving. A refused or held target is logged and shown to the operator in
 * a tips dialog, and out tells callers how the run went.
 */
#include "locate.h"

#include "eventobjects.h"
#include "logcategories.h"

namespace {
void tips(const QString& content)
{
    // Sends the text to the shared dialog object as a "tips" dialog.
    DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("tips")},
                                          {QStringLiteral("content"), content}});
}
}

Locate::Locate(QState* parent)
    : Action(parent, QStringLiteral("Locate")),
      guard(new CheckPoint(this)),
      chkIn(new Action(this, QString())),
      locate(new DriveXyLocate(this))
{
    auto* done = new End(this);
    *this << *guard ^ *chkIn ^ *locate ^ *done;
    // An abort from the check jumps to the end, so the drive never starts.
    chkIn->next(done, chkIn, &Action::abort);

    guard->startWith([this]() { guard->behavior.scene = behavior.scene; });
    // compute runs as the check's body and must finish with that action's end or abort.
    chkIn->bind([this]() { compute(); });
    locate->startWith([this]() { locate->exec->behavior.clearance = behavior.clearance; });
    // Read as the drive exits, so a move held back by clearance shows in out.withheld.
    locate->exitWith([this]() { out.withheld = locate->exec->out.withheld; });
    // Connected first, so it runs before any caller's summary: the next move needs its offset again.
    summary([this]() { in.offset = QPointF(0, 0); });
    connect(this, &Locate::outOfRange, this, []() { tips(tr("移动超出范围")); });
}

void Locate::updataEncode() { LocateCaches::updataEncode(); }
void Locate::updataHead() { LocateCaches::updataHead(); }

void Locate::compute()
{
    // Cleared first, so flags from the previous run never carry over.
    out = Out();
    const LocateTarget t = LocateCaches::target(in);
    if (!t.ok()) {
        // A move to a point that cannot be read would go to a default somewhere on the platform.
        qCWarning(lcCombo).noquote() << QStringLiteral("Locate: move refused: %1").arg(t.fault);
        tips(tr("移动目标无效: %1/%2").arg(in.table, in.name));
        out.refused = true;
        emit chkIn->abort();
        return;
    }
    out.position = t.position;
    out.heldX = t.heldX;
    out.heldY = t.heldY;
    if (out.held() && behavior.refuseHeld) {
        qCWarning(lcCombo).noquote()
            << QStringLiteral("Locate: move for %1 refused: target (%2, %3) beyond the travel limits")
                   .arg(behavior.subject)
                   .arg(t.position.x())
                   .arg(t.position.y());
        tips(behavior.subject.isEmpty() ? tr("移动超出范围") : tr("%1 移动超出范围").arg(behavior.subject));
        out.refused = true;
        emit chkIn->abort();
        return;
    }
    // Without refuseHeld, the held target is still driven to, at the limit, and outOfRange fires
    // once per held axis, so twice when both X and Y were held.
    if (t.heldX)
        emit outOfRange();
    if (t.heldY)
        emit outOfRange();
    locate->in.position = t.position;
    locate->in.speed = in.speed;
    locate->in.accuracy = in.accuracy;
    if (t.scaled)
        qCDebug(lcCombo) << "position: " << t.position << in.accuracy;
    emit chkIn->end();
}
