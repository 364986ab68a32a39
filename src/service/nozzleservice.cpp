/*
 * Answers two nozzle requests from the safety service. SecurityNozzleScan runs one branch per head
 * in parallel. Each branch goes on only if the request names its head and the head is enabled; it
 * then closes the valve, sets the height, resets, measures coaxiality and resets again. The
 * Python-classified type and the radii go into the database and the answer. SecurityNozzleReplace
 * checks the requested head, protects the heads, changes to the requested nozzle type and answers
 * whether that failed.
 */
#include "nozzleservice.h"

#include "eventobjects.h"
#include "headinit.h"
#include "nozzlechange.h"
#include "nozzleactions.h"
#include "protection.h"
#include "runpy.h"
#include "valveactions.h"

#include <QDebug>

namespace {
DatabaseEvent* db() { return DatabaseEvent::dbEventSolo.get(); }

// Any channel other than 1 reads head 2's flag.
bool enabled(int chl) { return chl == 1 ? db()->head1EnableGet() : db()->head2EnableGet(); }
}

// Stored and answered in place of a type Python could not give.
const QString SecurityNozzleScan::ErrorType = QStringLiteral("Error");

SecurityNozzleScan::SecurityNozzleScan(QState* parent)
    : SecurityAnswer(parent, QStringLiteral("SecurityNozzleScan"), QStringLiteral("ScanNozzle"), SrvMatch::Contains),
      scan(new Action(QState::ParallelStates, this, QStringLiteral("srv:ScanNozzle")))
{
    headBranch(1)->setObjectName(QStringLiteral("h1"));
    headBranch(2)->setObjectName(QStringLiteral("h2"));
    serve(scan);
    answerAtEnd(scan);
}

bool SecurityNozzleScan::selects(const QString& srv, int chl)
{
    // "ScanNozzle" selects both heads and "ScanNozzle2" only head 2; "ScanNozzle3" selects
    // neither, so both branches end at once.
    return srv == QLatin1String("ScanNozzle") || srv == QStringLiteral("ScanNozzle%1").arg(chl);
}

Action* SecurityNozzleScan::headBranch(int chl)
{
    auto* branch = new Action(scan, QString());
    auto* chk = new Action(branch, QString());
    auto* close = new ValveOpt(branch);
    auto* in = new NzlSetHgh(branch);
    auto* reset = new NzlResetHgh(branch);
    // Kept per head (index chl - 1) because measured reads each head's own measurement.
    get[chl - 1] = new HeadGetCoaxiality(branch);
    reset2[chl - 1] = new HeadReset(branch);
    auto* done = new End(branch);
    *branch << *chk ^ *close ^ *in ^ *reset ^ *get[chl - 1] ^ *reset2[chl - 1] ^ *done;
    // A head not selected, or not enabled, skips to done without moving.
    chk->next(done, chk, &Action::abort);

    close->in = {chl, QStringLiteral("Close")};
    in->in = {chl, 100, 0.0};
    reset->in.chl = chl;
    get[chl - 1]->in.chl = chl;
    reset2[chl - 1]->in.chl = chl;
    chk->bind([this, chk, chl]() {
        if (selects(msgBak.value(QStringLiteral("srv")).toString(), chl) && enabled(chl))
            emit chk->end();
        else
            emit chk->abort();
    });
    get[chl - 1]->summary([this, chl]() { measured(chl); });
    return branch;
}

void SecurityNozzleScan::measured(int chl)
{
    const HeadGetCoaxiality::Out& m = get[chl - 1]->out;
    // The radii go to the classifier vertical first, then horizontal.
    const QVariant answer = RunPy::callFunc(QStringLiteral("database.nozzle_type"), {m.nozzleRadiusV, m.nozzleRadiusH});
    QString type = answer.toString();
    // A failed call, a non-string answer or an empty one is stored as ErrorType, so each scan
    // overwrites the head's stored type either way.
    if (RunPy::isFailure(answer) || answer.userType() != QMetaType::QString || type.isEmpty()) {
        qWarning().noquote() << QStringLiteral("SecurityNozzleScan: head %1's nozzle could not be classified (%2); stored as %3")
                                    .arg(chl).arg(type, ErrorType);
        type = ErrorType;
    }
    if (chl == 1) {
        db()->nozzleHead1Set(type);
        db()->nozzleRadiusH1Set(m.nozzleRadiusH);
        db()->nozzleRadiusV1Set(m.nozzleRadiusV);
    } else {
        db()->nozzleHead2Set(type);
        db()->nozzleRadiusH2Set(m.nozzleRadiusH);
        db()->nozzleRadiusV2Set(m.nozzleRadiusV);
    }
    // For head 2 the answer gains "head2", "h2", "v2" and, with a known axis, "offset2".
    const QString n = QString::number(chl);
    result.insert(QStringLiteral("head") + n, type);
    result.insert(QStringLiteral("h") + n, m.nozzleRadiusH);
    result.insert(QStringLiteral("v") + n, m.nozzleRadiusV);
    // Against an axis not found since start the deviation means nothing; this run's own reset finds it.
    if (m.valid)
        result.insert(QStringLiteral("offset") + n, m.deviation);
    else
        qWarning().noquote() << QStringLiteral("SecurityNozzleScan: head %1's axis not known yet; answered without offset%1").arg(chl);
}

SecurityNozzleReplace::SecurityNozzleReplace(QState* parent)
    : SecurityAnswer(parent, QStringLiteral("SecurityNozzleReplace"), QStringLiteral("ReplaceNozzle"), SrvMatch::Contains),
      replace(new Action(this, QStringLiteral("srv:ReplaceNozzle"))),
      chk(new Action(replace, QString())),
      safe(new HeadProtection(replace)),
      change(new ChangeNozzle(replace, CtrlFlow::Scene::None))
{
    auto* done = new End(replace);
    *replace << *chk ^ *safe ^ *change ^ *done;
    chk->next(done, chk, &Action::abort);
    serve(replace);
    answerAtEnd(replace);

    // A head the change cannot drive: answered at once, the heads left as they are.
    chk->bind([this]() {
        // channelOf gives 0 for anything but head 1 or 2.
        if (channelOf(msgBak)) {
            emit chk->end();
            return;
        }
        qWarning().noquote() << "SecurityNozzleReplace: no head 1 or 2 in the request; nothing changed:"
                             << msgBak.value(QStringLiteral("chl")).toString();
        result.insert(QStringLiteral("failed"), true);
        emit chk->abort();
    });
    change->startWith([this]() {
        // Read when the change starts, from the request chk accepted.
        change->in.chl = channelOf(msgBak);
        change->in.nzlType = msgBak.value(QStringLiteral("type")).toString();
    });
    // Also when the change ends without its summary (the head already carries the type).
    change->endWith([this]() { result.insert(QStringLiteral("failed"), change->out.failed); });
}

int SecurityNozzleReplace::channelOf(const QVariantMap& msg)
{
    bool ok = false;
    // "2" gives 2, while "3" or a text that is no number gives 0, the value chk refuses.
    const int chl = msg.value(QStringLiteral("chl")).toInt(&ok);
    return ok && (chl == 1 || chl == 2) ? chl : 0;
}
