/*
 * Wires the nozzle-bank test as two parallel loops, each going wait, then one safety-service call,
 * then back to wait. A page request is routed to its loop by ending the matching wait.
 */
#include "replacenozzle.h"

#include "toolsupport.h"

ToolReplaceNozzle::ToolReplaceNozzle(QState* parent)
    : Action(QState::ParallelStates, parent, QString()),
      replaceNozzle(new Action(this, QString())),
      replaceWait(new Action(replaceNozzle, QString())),
      replace(new SecuritySync(replaceNozzle)),
      scanNozzle(new Action(this, QString())),
      scanWait(new Action(scanNozzle, QString())),
      scan(new SecuritySync(scanNozzle))
{
    *replaceNozzle << *replaceWait ^ *replace ^ *replaceWait;
    *scanNozzle << *scanWait ^ *scan ^ *scanWait;

    // The service message is built when the change starts, from the chl and nozzleType stored by
    // the latest request. The block opened here is closed by the summary below.
    replace->startWith([this]() {
        ToolsMsg::blockOpen(tr("更换吸嘴..."));
        replace->in.msg = {{QStringLiteral("srv"), QStringLiteral("ReplaceNozzle")},
                           {QStringLiteral("chl"), chl},
                           {QStringLiteral("type"), nozzleType}};
    });
    replace->summary([]() { ToolsMsg::blockClose(); });
    scan->startWith([this]() { scan->in.msg = {{QStringLiteral("srv"), QStringLiteral("ScanNozzle")}}; });
    // The scan sends only its service name. When it is done, it asks the dialog events to show the
    // "scan" popup.
    scan->summary([]() { DialogEvent::DialogEventSolo->qmlMsg({{QStringLiteral("dialog"), QStringLiteral("scan")}}); });

    ToolsMsg::onRequest(this, [this](const QVariantMap& msg) {
        const QString what = ToolsMsg::text(msg, "nozzleBank");
        if (what == QLatin1String("replace")) {
            // Stored before the wait is ended, so the change that starts from it reads these
            // values.
            chl = ToolsMsg::number(msg, "chl");
            nozzleType = ToolsMsg::text(msg, "type");
            emit replaceWait->end();
        } else if (what == QLatin1String("scanNozzle")) {
            emit scanWait->end();
        }
    });
}
